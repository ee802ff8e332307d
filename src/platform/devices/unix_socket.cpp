/*
 * Implements the Fd handle and the local sequenced-packet socket calls. Names become abstract
 * AF_UNIX addresses. Listeners and accepted connections are non-blocking, while client connections
 * block but have a send timeout. Sending and receiving go through the net::detail helpers.
 */
#include "platform/devices/unix_socket.h"
#include "platform/devices/usb_print.h"

#include "platform/net/socket_io.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kvx::platform::devices::detail {

Fd& Fd::operator=(Fd&& other) noexcept {
    // The self check stops a self-move from closing the descriptor it would then keep.
    if (this != &other) {
        reset();
        fd_ = other.release();
    }
    return *this;
}

Fd::~Fd() { reset(); }

int Fd::release() {
    int fd = fd_;
    // The caller now owns the descriptor; setting -1 makes a later reset or the destructor do
    // nothing.
    fd_ = -1;
    return fd;
}

void Fd::reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

namespace {

// Abstract address: sun_path starts with NUL and the length counts only the name used.
std::optional<std::pair<sockaddr_un, socklen_t>> abstractAddress(std::string_view name) {
    sockaddr_un address{};
    // The name and its leading NUL must fit in sun_path; no trailing NUL is added.
    if (name.empty() || name.size() + 1 > sizeof(address.sun_path)) return std::nullopt;
    address.sun_family = AF_UNIX;
    address.sun_path[0] = '\0';
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    // The length covers only the family, the leading NUL and the name, so a 20-character name
    // gives offsetof plus 21, and the kernel matches exactly those bytes.
    auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return std::make_pair(address, length);
}

}  // namespace

Fd listenPacket(std::string_view name) {
    auto address = abstractAddress(name);
    if (!address) return {};
    Fd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.valid()) return {};
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address->first), address->second) != 0) return {};
    // A backlog of 64 lets up to that many connections wait for the next accept.
    if (::listen(fd.get(), 64) != 0) return {};
    return fd;
}

Fd connectPacket(std::string_view name) {
    auto address = abstractAddress(name);
    if (!address) return {};
    Fd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (!fd.valid()) return {};
    // A device that stops taking data must fail the write rather than hold the host for
    // ever: a pending write waits as long as on a real device.
    timeval sendTimeout{};
    // kPendingWriteWait is read as milliseconds and split into seconds and microseconds; e.g. 2500
    // gives 2 s and 500000 us.
    sendTimeout.tv_sec = static_cast<time_t>(kPendingWriteWait.count() / 1000);
    sendTimeout.tv_usec = static_cast<suseconds_t>(kPendingWriteWait.count() % 1000 * 1000);
    ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof(sendTimeout));
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address->first), address->second) != 0) return {};
    return fd;
}

Fd acceptPacket(const Fd& listener) {
    return Fd(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
}

bool waitReadable(const Fd& fd, int timeoutMs) { return net::detail::pollReady(fd.get(), POLLIN, timeoutMs); }

bool sendMessage(const Fd& fd, std::string_view bytes) {
    const auto sent = net::detail::sendOnce(fd.get(), bytes);
    return sent && *sent == bytes.size();
}

std::optional<std::string> receiveMessage(const Fd& fd, std::size_t capacity, bool& closed) {
    return net::detail::receiveAvailable(fd.get(), capacity, closed);
}

}  // namespace kvx::platform::devices::detail
