// The stored form of a row that waits in the pending file: the seven texts, each as its
// decimal length, ':' and its bytes, sealed with ProtectSecret (the machine key), which
// gives one line of printable text. It holds who printed what, so it is never written in
// clear.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "auditlog/audit_logger.h"

namespace kvx::auditlog {

std::string serializeRow(const Row& row);
std::optional<Row> parseRow(std::string_view text);

std::optional<std::string> sealRow(const Row& row);
std::optional<Row> openSealedRow(std::string_view line);

}  // namespace kvx::auditlog
