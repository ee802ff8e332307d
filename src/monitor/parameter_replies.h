// Parameter replies: setting and counter records stored into [DRVGET] and, for the
// printer settings, in index or flag form into [DRVSET] of the shared state file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "monitor/reply.h"

namespace kvx::monitor {

// The text after the last "=" of `value`, or all of it.
std::string_view afterLastEquals(std::string_view value);
// The leading signed decimal number ("-3x" gives -3, "x" gives 0).
int leadingNumber(std::string_view text);
// Sleep minutes to the settings index: 0 → 0, 15 → 2, 30 → 3, 60 → 4, 120 → 5, 180 → 6,
// 240 → 7, anything else 1; a value starting with "O" or "o" (off) is 0 minutes.
int sleepModeIndex(std::string_view value);

struct StoredParameter {
    std::optional<int> tonerFigure;  // code 300
    std::optional<int> drumFigure;   // code 500
};

// Stores one record; std::nullopt when its code is not a parameter code.
std::optional<StoredParameter> storeParameterRecord(const std::string& sharedStateFile, const ReplyEntry& entry);

// Stores the version record: FWVersion from its name, OPLVersion from its value.
void storeVersionRecord(const std::string& sharedStateFile, const ReplyEntry& entry);

}  // namespace kvx::monitor
