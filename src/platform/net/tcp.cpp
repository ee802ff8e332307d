/*
 * TCP client and loopback server sockets on POSIX descriptors. connect parses the address with the
 * shared strict IPv4 reader and connects without blocking so a time-out can apply. It then
 * switches the socket back to blocking, so send and receive wait up to the limits from
 * setTimeouts. A TcpStream owns its descriptor until close or destruction, and every method checks
 * for a closed descriptor first. TcpListener hands out accepted connections as TcpStreams.
 */
#include "platform/net/tcp.h"

#include "platform/net/ipv4_address.h"
#include "platform/net/socket_io.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace kvx::platform::net {

namespace {

// Milliseconds to the timeval SO_SNDTIMEO and SO_RCVTIMEO expect, e.g. 2500 gives 2 s and 500000
// µs.
timeval toTimeval(int ms) {
    timeval tv{};
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    return tv;
}

}  // namespace

std::unique_ptr<TcpStream> TcpStream::connect(std::string_view address, std::uint16_t port, int timeoutMs) {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    const std::optional<Ipv4Address> parsed = parseIpv4Address(address);
    if (!parsed) return nullptr;
    const Ipv4Address& bytes = *parsed;
    peer.sin_addr.s_addr = htonl(static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
                                 static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3]);
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return nullptr;
    // The stream takes the descriptor at once, so each early nullptr return below closes it
    // through the destructor.
    auto stream = std::make_unique<TcpStream>(fd);
    int result = ::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof(peer));
    if (result != 0) {
        // A non-blocking connect normally answers EINPROGRESS; any other error fails straight
        // away.
        if (errno != EINPROGRESS) return nullptr;
        // Writable within the time-out (-1: no limit) means the attempt has finished, well or
        // badly.
        if (!detail::pollReady(fd, POLLOUT, timeoutMs)) return nullptr;
        int error = 0;
        socklen_t length = sizeof(error);
        // SO_ERROR tells which: zero only when the connection was made.
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) return nullptr;
    }
    // Back to blocking: sends and receives wait up to their time-outs.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // TCP_NODELAY turns off Nagle's coalescing, so small writes leave immediately.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    return stream;
}

TcpStream::TcpStream(int fd) : fd_(fd) {}

TcpStream::~TcpStream() { close(); }

void TcpStream::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// A value of 0 ms sets no limit, which is how these socket options read zero.
void TcpStream::setTimeouts(int sendTimeoutMs, int receiveTimeoutMs) {
    timeval send = toTimeval(sendTimeoutMs);
    timeval receive = toTimeval(receiveTimeoutMs);
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &send, sizeof(send));
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &receive, sizeof(receive));
}

std::optional<std::size_t> TcpStream::send(std::string_view bytes) {
    if (fd_ < 0) return std::nullopt;
    return detail::sendOnce(fd_, bytes);
}

// Never waits: 0 when the send buffer is full, nullopt only on a real error.
std::optional<std::size_t> TcpStream::sendAvailable(std::string_view bytes) {
    if (fd_ < 0) return std::nullopt;
    ssize_t sent;
    do {
        sent = ::send(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        return std::nullopt;
    }
    return static_cast<std::size_t>(sent);
}

// SIOCOUTQ gives the bytes still queued for sending on a Linux TCP socket.
std::optional<std::size_t> TcpStream::unsentBytes() const {
    int queued = 0;
    if (fd_ < 0 || ::ioctl(fd_, SIOCOUTQ, &queued) != 0 || queued < 0) return std::nullopt;
    return static_cast<std::size_t>(queued);
}

// Half-close: no more sends, but receive keeps working until the peer closes.
bool TcpStream::shutdownSend() { return fd_ >= 0 && ::shutdown(fd_, SHUT_WR) == 0; }

// Waits up to the receive time-out. A count of 0 means the peer closed in order, and nullopt
// covers both errors and the time-out.
std::optional<std::size_t> TcpStream::receive(std::span<char> buffer) {
    if (fd_ < 0) return std::nullopt;
    ssize_t got;
    do {
        got = ::recv(fd_, buffer.data(), buffer.size(), 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return std::nullopt;
    return static_cast<std::size_t>(got);
}

// A stream already closed answers like a peer that has gone.
std::optional<std::string> TcpStream::receiveAvailable(std::size_t capacity, bool& closed) {
    closed = false;
    if (fd_ < 0) {
        closed = true;
        return std::string();
    }
    return detail::receiveAvailable(fd_, capacity, closed);
}

std::unique_ptr<TcpListener> TcpListener::listenLoopback(std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return nullptr;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(local);
    // On any failure the descriptor is closed here, since no listener owns it yet.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<TcpListener>(new TcpListener(fd, ntohs(local.sin_port)));
}

TcpListener::~TcpListener() {
    if (fd_ >= 0) ::close(fd_);
}

// The listening socket is non-blocking, so this returns nullptr at once when nobody is waiting. On
// Linux the accepted socket does not inherit O_NONBLOCK, so the stream blocks like one from
// connect.
std::unique_ptr<TcpStream> TcpListener::accept() {
    int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::make_unique<TcpStream>(fd);
}

}  // namespace kvx::platform::net
