// The two pipes of a printer-class interface, for real and simulated devices.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/devices/bounded_write.h"
#include "platform/devices/device_path.h"
#include "platform/devices/sim_record.h"
#include "platform/devices/unix_socket.h"
#include "platform/devices/usb_print.h"

namespace kvx::platform::devices {

namespace {

using detail::Fd;

// Splits "<device path>\PIPE0x" into the device path and the pipe name.
std::optional<std::pair<std::string, std::string>> splitPipePath(std::string_view pipePath) {
    // Splits at the last backslash and upper-cases the pipe name so the match ignores case; e.g.
    // ...\SIM.NAME\pipe01 gives the device path and PIPE01, and a path with no backslash gives
    // nullopt.
    auto slash = pipePath.rfind('\\');
    if (slash == std::string_view::npos) return std::nullopt;
    std::string pipe(pipePath.substr(slash + 1));
    std::transform(pipe.begin(), pipe.end(), pipe.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return std::make_pair(std::string(pipePath.substr(0, slash)), pipe);
}

// A simulated device's pipe: one sequenced-packet connection.
class SimulatedPipe final : public UsbPipe {
public:
    explicit SimulatedPipe(Fd connection) : connection_(std::move(connection)) {}

    // Each piece is one message; a device that does not take one within kPendingWriteWait
    // (the socket's send timeout) ends the write with what it took.
    std::optional<std::size_t> write(std::string_view bytes) override {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            // Sends pieces of at most kMaxMessage bytes; e.g. 150000 bytes go out as 65536, 65536
            // and 18928.
            auto piece = bytes.substr(sent, detail::kMaxMessage);
            if (!detail::sendMessage(connection_, piece)) {
                // Only a failure on the first piece that is not a timeout counts as an error; a
                // timeout, or any failure after some pieces went out, returns the count sent so
                // far.
                if (sent == 0 && errno != EAGAIN && errno != EWOULDBLOCK) return std::nullopt;
                break;
            }
            sent += piece.size();
        }
        return sent;
    }

    std::optional<std::size_t> read(std::span<char> buffer, Clock& clock, Millis timeout) override {
        // Asks the device for at most buffer.size() bytes, e.g. R4096, because the device sends
        // nothing that was not requested.
        std::string request = std::string(1, detail::kReadRequest) + std::to_string(buffer.size());
        if (!detail::sendMessage(connection_, request)) return std::nullopt;
        if (!clock.waitReady(*this, timeout)) {
            // The cancel makes the device drop this connection's pending requests, so a late piece
            // is not sent into a read that has ended.
            detail::sendMessage(connection_, std::string_view(&detail::kReadCancel, 1));
            return std::nullopt;
        }
        bool closed = false;
        // The device never sends more than was asked for, so a capacity of buffer.size() takes the
        // whole piece.
        auto message = detail::receiveMessage(connection_, buffer.size(), closed);
        if (!message || closed) return std::nullopt;
        std::memcpy(buffer.data(), message->data(), message->size());
        return message->size();
    }

    bool waitReady(Millis realTimeout) override {
        return detail::waitReadable(connection_, static_cast<int>(realTimeout.count()));
    }

private:
    Fd connection_;
};

// A usblp character device; both pipes are the same device node.
class LpPipe final : public UsbPipe {
public:
    explicit LpPipe(Fd device) : device_(std::move(device)) {}

    std::optional<std::size_t> write(std::string_view bytes) override {
        // writeWithin limits the wait on the non-blocking node to kPendingWriteWait.
        return writeWithin(device_.get(), bytes, kPendingWriteWait);
    }

    std::optional<std::size_t> read(std::span<char> buffer, Clock& clock, Millis timeout) override {
        if (!clock.waitReady(*this, timeout)) return std::nullopt;
        ssize_t got;
        do {
            // Retries a read interrupted by a signal; any other error ends the read with nullopt.
            got = ::read(device_.get(), buffer.data(), buffer.size());
        } while (got < 0 && errno == EINTR);
        if (got < 0) return std::nullopt;
        return static_cast<std::size_t>(got);
    }

    bool waitReady(Millis realTimeout) override {
        pollfd entry{device_.get(), POLLIN, 0};
        int result;
        do {
            // Retries poll after EINTR; only a ready descriptor gives true, while a timeout or an
            // error gives false.
            result = ::poll(&entry, 1, static_cast<int>(realTimeout.count()));
        } while (result < 0 && errno == EINTR);
        return result > 0;
    }

private:
    Fd device_;
};

// The instance is the lp number; e.g. 0 gives /dev/usb/lp0.
std::string lpNode(const std::string& number) { return "/dev/usb/lp" + number; }

Fd connectSimulated(const std::string& name, std::string_view pipeName) {
    // The record is read on every connect, so the current endpoint of the served device is used.
    auto record = detail::readSimulatedRecord(name);
    if (!record) return {};
    return detail::connectPacket(detail::pipeSocketName(record->endpoint, pipeName));
}

}  // namespace

bool probeDevice(std::string_view devicePath, unsigned /*shareMode*/) {
    auto where = detail::parseDevicePath(devicePath);
    if (!where) return false;
    if (where->kind == detail::DeviceKind::Simulated) {
        // A simulated device is present when its write pipe accepts a connection, which closes
        // again when the Fd goes out of scope.
        return connectSimulated(where->instance, kWritePipeName).valid();
    }
    // Opening the node non-blocking checks that it is present without waiting, and the descriptor
    // closes on return.
    Fd device(::open(lpNode(where->instance).c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    return device.valid();
}

std::unique_ptr<UsbPipe> openPipe(std::string_view pipePath, PipeAccess access, unsigned /*shareMode*/) {
    auto parts = splitPipePath(pipePath);
    if (!parts) return nullptr;
    std::string_view expected = access == PipeAccess::Write ? kWritePipeName : kReadPipeName;
    // The pipe name must match the access, so opening the read pipe for writing, or the reverse,
    // gives nullptr.
    if (parts->second != expected) return nullptr;
    auto where = detail::parseDevicePath(parts->first);
    if (!where) return nullptr;
    if (where->kind == detail::DeviceKind::Simulated) {
        Fd connection = connectSimulated(where->instance, expected);
        if (!connection.valid()) return nullptr;
        return std::make_unique<SimulatedPipe>(std::move(connection));
    }
    // Non-blocking both ways: reads wait on the clock, writes wait in writeWithin.
    int flags = (access == PipeAccess::Write ? O_WRONLY : O_RDONLY) | O_NONBLOCK | O_CLOEXEC;
    Fd device(::open(lpNode(where->instance).c_str(), flags));
    if (!device.valid()) return nullptr;
    return std::make_unique<LpPipe>(std::move(device));
}

}  // namespace kvx::platform::devices
