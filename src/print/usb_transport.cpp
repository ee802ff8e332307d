// A job sent to the first USB printer of ours that is connected, through its write pipe.
#include <cctype>

#include "common/settings.h"
#include "platform/devices/usb_print.h"
#include "print/interrupt.h"
#include "print/transport.h"

namespace kvx::print {
namespace {

// Writes that may find the printer taking nothing before it counts as no longer reading.
constexpr int kIdleWrites =
    static_cast<int>(kPrinterStallSeconds * 1000 / platform::devices::kPendingWriteWait.count());

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The first USB printer whose first hardware id is the one of our printer (a device
// reporting a shorter id still matches), as the status monitor finds it.
std::optional<std::string> findUsbPrinter(std::string* error) {
    const Settings settings = loadSettings();
    const std::string expected = lower("usb\\vid_" + settings.usbVendorId + "&pid_" + settings.usbProductId);
    auto devices = platform::devices::enumerateUsbPrintDevices();
    if (!devices) {
        *error = "the USB printer list cannot be read";
        return std::nullopt;
    }
    for (const auto& device : *devices) {
        if (device.hardwareIds.empty() || device.interfacePaths.empty()) continue;
        const std::string id = lower(device.hardwareIds.front());
        if (id.compare(0, expected.size(), expected) == 0 || expected.compare(0, id.size(), id) == 0) {
            return device.interfacePaths.front();
        }
    }
    *error = "no USB printer with vendor " + settings.usbVendorId + " and product " + settings.usbProductId +
             " is connected";
    return std::nullopt;
}

class UsbTransport final : public Transport {
public:
    std::filesystem::path spoolFolder() const override { return temporaryFolder(); }

    bool deliver(SpooledJob& job, const ProgressFn&, std::string* error) override {
        auto device = findUsbPrinter(error);
        if (!device) return false;
        const std::string pipePath = *device + "\\" + std::string(platform::devices::kWritePipeName);
        auto pipe = platform::devices::openPipe(pipePath, platform::devices::PipeAccess::Write,
                                                platform::devices::kShareWrite);
        if (!pipe) {
            *error = "the USB printer " + *device + " cannot be opened";
            return false;
        }
        // Every write waits a bounded time for the printer; a job goes on through pauses of
        // up to kPrinterStallSeconds (a printer warming up, a page being printed), as over
        // the network.
        const auto writeSome = [&](std::string_view rest) -> std::optional<std::size_t> {
            for (int wait = 0; wait < kIdleWrites && stopRequested() == StopReason::None; ++wait) {
                auto n = pipe->write(rest);
                if (!n || *n != 0) return n;
            }
            return 0;
        };
        const auto send = [&](std::span<const char> bytes) {
            if (writeAll({bytes.data(), bytes.size()}, writeSome)) return true;
            *error = stopRequested() != StopReason::None
                         ? "the job was stopped"
                         : "the USB printer stopped reading the job (nothing taken for " +
                               std::to_string(kPrinterStallSeconds) + " s)";
            return false;
        };
        return job.forEachChunk(send, error);
    }
};

}  // namespace

std::unique_ptr<Transport> usbTransport() { return std::make_unique<UsbTransport>(); }

}  // namespace kvx::print
