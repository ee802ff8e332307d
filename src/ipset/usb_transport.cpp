/*
 * Implements the USB side of Transport. openUsb looks through present USB print devices for the
 * first whose first hardware id equals the expected id, ignoring case, and checks that its first
 * interface path opens. UsbTransport then opens the write or read pipe under that path on each
 * send or receive call. Sends are written in pieces within the counted tries; a receive is a
 * single timed read.
 */
#include <algorithm>
#include <cctype>
#include <vector>

#include "ipset/counted_tries.h"
#include "ipset/transports.h"

namespace kvx::ipset {

namespace {

namespace devices = platform::devices;

// Paths longer than 259 characters are refused.
constexpr std::size_t kMaxDevicePath = 259;
constexpr platform::Millis kReadWait{100};

// tolower gets an unsigned char, since passing a negative char to it is undefined.
std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

class UsbTransport final : public Transport {
public:
    // The pipe paths are the device path, a backslash, then the pipe name.
    UsbTransport(const std::string& devicePath, platform::Clock& clock)
        : writePath_(devicePath + "\\" + std::string(devices::kWritePipeName)),
          readPath_(devicePath + "\\" + std::string(devices::kReadPipeName)),
          clock_(clock) {}

    // A UsbTransport exists only after openUsb found and probed the device, so it always reports
    // itself as connected.
    bool connected() const override { return true; }
    bool viaUsb() const override { return true; }

    SendResult send(std::string_view command) override {
        auto pipe = devices::openPipe(writePath_, devices::PipeAccess::Write, devices::kShareWrite);
        if (!pipe) return SendResult::NoChannel;
        std::string_view remaining = command;
        // Each write sends what is left. For a 19-byte command, writes of 10 then 9 bytes finish
        // on try two and return Sent. Writes of 8, 8 and 3 finish on try three and return NotSent.
        // A write error returns NotSent at once.
        bool sent = countedTries([&] {
            auto written = pipe->write(remaining);
            if (!written) return TryOutcome::Failed;
            // std::min keeps remove_prefix in range even if a write reports more than was left.
            remaining.remove_prefix(std::min(*written, remaining.size()));
            return remaining.empty() ? TryOutcome::Done : TryOutcome::Again;
        });
        return sent ? SendResult::Sent : SendResult::NotSent;
    }

    std::optional<Reply> receive() override {
        auto pipe = devices::openPipe(readPath_, devices::PipeAccess::Read, devices::kShareRead);
        if (!pipe) return std::nullopt;
        std::array<char, Reply{}.size()> buffer{};
        // The read waits up to kReadWait, timed by clock_.
        auto count = pipe->read(buffer, clock_, kReadWait);
        if (!count || *count == 0) return std::nullopt;
        Reply reply{};
        std::transform(buffer.begin(), buffer.end(), reply.begin(), [](char c) { return static_cast<std::uint8_t>(c); });
        return reply;
    }

private:
    std::string writePath_;
    std::string readPath_;
    platform::Clock& clock_;
};

}  // namespace

// For example, vendor "1A2B" and product "00FF" give "usb\vid_1a2b&pid_00ff&rev_0001&mi_00". The
// input case does not matter.
std::string expectedHardwareId(const TransportConfig& config) {
    return lowerCase("usb\\vid_" + config.usbVendorId + "&pid_" + config.usbProductId + "&rev_0001&mi_00");
}

std::unique_ptr<Transport> openUsb(const TransportConfig& config) {
    auto present = devices::enumerateUsbPrintDevices(config.devices);
    if (!present) return nullptr;
    std::string expected = expectedHardwareId(config);
    for (const auto& device : *present) {
        // Only an exact match: a device that reports a shorter id is some other function.
        if (device.hardwareIds.empty() || lowerCase(device.hardwareIds.front()) != expected) continue;
        // Once a device matches, any failure (no interface path, a path too long, or a failed
        // probe) ends the search with nullptr. The opener then falls back to TCP without trying
        // other devices.
        if (device.interfacePaths.empty()) return nullptr;
        const std::string& path = device.interfacePaths.front();
        if (path.size() > kMaxDevicePath) return nullptr;
        if (!devices::probeDevice(path, devices::kShareRead | devices::kShareWrite)) return nullptr;
        // When no clock is set, reads are timed by the system clock.
        platform::Clock& clock = config.clock ? *config.clock : platform::systemClock();
        return std::make_unique<UsbTransport>(path, clock);
    }
    return nullptr;
}

}  // namespace kvx::ipset
