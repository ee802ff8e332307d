// Local sequenced-packet sockets in the abstract namespace, owned by RAII handles.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kvx::platform::devices::detail {

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd();

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release();
    void reset();

private:
    int fd_ = -1;
};

// A listening socket named `name` (without the leading NUL); invalid on failure.
Fd listenPacket(std::string_view name);
// A connection to `name`; invalid when nobody listens.
Fd connectPacket(std::string_view name);
// A pending connection, without waiting; invalid when none.
Fd acceptPacket(const Fd& listener);

// Waits up to `timeoutMs` (0: only looks) for `fd` to be readable (or hung up).
bool waitReadable(const Fd& fd, int timeoutMs);

// Sends one message; false when it could not go out whole.
bool sendMessage(const Fd& fd, std::string_view bytes);
// One message without waiting: std::nullopt when none is waiting, "" with `closed` set
// when the peer has gone.
std::optional<std::string> receiveMessage(const Fd& fd, std::size_t capacity, bool& closed);

}  // namespace kvx::platform::devices::detail
