// Stream sockets over TCP/IPv4: a client connection with send and receive time-outs, and
// a listener for local test peers. Every socket is owned by its object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kvx::platform::net {

class TcpStream {
public:
    // Connects to `address` (dotted IPv4) and `port`, waiting at most `timeoutMs`.
    // nullptr when the address is not dotted IPv4 or nobody accepts in time.
    static std::unique_ptr<TcpStream> connect(std::string_view address, std::uint16_t port, int timeoutMs);

    explicit TcpStream(int fd);
    ~TcpStream();
    TcpStream(const TcpStream&) = delete;
    TcpStream& operator=(const TcpStream&) = delete;

    // Time-outs of later sends and receives (0: wait as long as it takes).
    void setTimeouts(int sendTimeoutMs, int receiveTimeoutMs);

    // One send: the bytes that went out, or std::nullopt on failure or time-out.
    std::optional<std::size_t> send(std::string_view bytes);
    // One send that never waits: the bytes the kernel took (0 while its buffer is full), or
    // std::nullopt when the connection failed.
    std::optional<std::size_t> sendAvailable(std::string_view bytes);
    // One receive of up to buffer.size() bytes: the count (0 when the peer closed), or
    // std::nullopt on failure or time-out.
    std::optional<std::size_t> receive(std::span<char> buffer);
    // What has arrived, without waiting: std::nullopt when nothing is waiting, "" with
    // `closed` set when the peer has closed.
    std::optional<std::string> receiveAvailable(std::size_t capacity, bool& closed);

    // Bytes sent that the peer has not yet acknowledged (still in our send queue), or
    // std::nullopt when that cannot be told.
    std::optional<std::size_t> unsentBytes() const;
    // Ends the sending direction (the peer reads the end of the data) and keeps receiving.
    bool shutdownSend();

    void close();
    bool isOpen() const { return fd_ >= 0; }

private:
    int fd_;
};

class TcpListener {
public:
    // Listens on 127.0.0.1:`port`; port 0 takes a free port. nullptr on failure.
    static std::unique_ptr<TcpListener> listenLoopback(std::uint16_t port);
    ~TcpListener();
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    std::uint16_t port() const { return port_; }
    // A pending connection without waiting, or nullptr.
    std::unique_ptr<TcpStream> accept();

private:
    TcpListener(int fd, std::uint16_t port) : fd_(fd), port_(port) {}
    int fd_;
    std::uint16_t port_;
};

}  // namespace kvx::platform::net
