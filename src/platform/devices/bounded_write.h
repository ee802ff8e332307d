// A write to a device that may stop taking data: it waits a bounded time for the device to
// take some of the bytes, so that a printer that stops reading cannot hold the host for ever.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/devices/clock.h"

namespace kvx::platform::devices {

// Writes as much of `bytes` to the non-blocking descriptor `fd` as it takes, waiting at most
// `wait` for it to take anything. The count written; 0 when it took nothing in that time;
// std::nullopt when the write failed.
std::optional<std::size_t> writeWithin(int fd, std::string_view bytes, Millis wait);

}  // namespace kvx::platform::devices
