/*
 * Writes to a non-blocking descriptor, retrying when a signal interrupts and using poll() to wait
 * for room until one steady-clock deadline. A short write is returned as it is, so the caller
 * loops for the rest; a poll error or a hang-up on the descriptor counts as failure.
 */
#include "platform/devices/bounded_write.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace kvx::platform::devices {

std::optional<std::size_t> writeWithin(int fd, std::string_view bytes, Millis wait) {
    // Nothing to send gives 0 at once, without a system call.
    if (bytes.empty()) return 0;
    // The deadline is fixed once, so interrupted polls and retries never stretch the total wait
    // past `wait`.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        // A partial count is returned without trying to send the rest.
        if (written >= 0) return static_cast<std::size_t>(written);
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return std::nullopt;
        const auto left = std::chrono::duration_cast<Millis>(deadline - std::chrono::steady_clock::now());
        // Also reached after a poll that timed out, since the loop writes once more before
        // checking the time.
        if (left.count() <= 0) return 0;
        pollfd entry{fd, POLLOUT, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR) return std::nullopt;
        if (ready > 0 && (entry.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return std::nullopt;
    }
}

}  // namespace kvx::platform::devices
