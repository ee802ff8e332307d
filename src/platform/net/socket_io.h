// Socket descriptor calls shared by the platform's stream and datagram sockets: each retries a
// call that a signal interrupted, and none raises SIGPIPE. Internal to src/platform.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kvx::platform::net::detail {

// Whether `events` (poll flags) are ready on fd within timeoutMs (-1: no limit).
bool pollReady(int fd, short events, int timeoutMs);

// One send of `bytes`: the count the kernel took, or nullopt on an error.
std::optional<std::size_t> sendOnce(int fd, std::string_view bytes);

// What can be read at once, up to capacity bytes: nullopt when nothing has come yet; an empty
// string with `closed` set when the peer has gone or the socket failed.
std::optional<std::string> receiveAvailable(int fd, std::size_t capacity, bool& closed);

}  // namespace kvx::platform::net::detail
