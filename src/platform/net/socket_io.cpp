/*
 * Thin wrappers over poll, send and recv that the stream and datagram sockets share. Each loops
 * while the call fails with EINTR, so a signal arriving mid-call neither aborts it nor reaches the
 * caller as an error. receiveAvailable never blocks, and sendOnce passes MSG_NOSIGNAL so a dead
 * peer yields an error instead of SIGPIPE.
 */
#include "platform/net/socket_io.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace kvx::platform::net::detail {

// Only a single descriptor is polled.
bool pollReady(int fd, short events, int timeoutMs) {
    pollfd entry{fd, events, 0};
    int result;
    do {
        result = ::poll(&entry, 1, timeoutMs);
    } while (result < 0 && errno == EINTR);
    // Zero (time-out) and a non-EINTR error both read as not ready.
    return result > 0;
}

std::optional<std::size_t> sendOnce(int fd, std::string_view bytes) {
    ssize_t sent;
    do {
        // The kernel may take fewer bytes than offered; the count goes back to the caller.
        sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) return std::nullopt;
    return static_cast<std::size_t>(sent);
}

std::optional<std::string> receiveAvailable(int fd, std::size_t capacity, bool& closed) {
    closed = false;
    std::string buffer(capacity, '\0');
    ssize_t got;
    do {
        got = ::recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
    } while (got < 0 && errno == EINTR);
    // Any error other than "would block" is reported as a closed socket, so callers stop reading.
    if (got < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) return std::nullopt;
        closed = true;
        return std::string();
    }
    if (got == 0) {
        // A zero-length datagram and a hang-up look alike; neither socket family here ever
        // sends one, so this is the peer going away.
        closed = true;
        return std::string();
    }
    buffer.resize(static_cast<std::size_t>(got));
    return buffer;
}

}  // namespace kvx::platform::net::detail
