// USB printer-class devices: the present devices with their hardware ids and interface
// paths, and the two pipes of an interface ("\PIPE00" host to printer, "\PIPE01" printer
// to host).
//
// Two sources answer behind one interface:
//  - real printers bound to the host's usblp driver: /sys/class/usbmisc/lp* gives vendor,
//    product, revision and interface number, /dev/usb/lp* carries both pipes;
//  - simulated printers registered in the machine root (see simulated_usb.h), reached over
//    local sockets, so tests and demos run the same path as a real printer.
//
// Device paths have the platform's form,
//   \\?\usb#vid_1a2b&pid_3c4d#<instance>#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}
// where <instance> is "lp0" for /dev/usb/lp0 or "sim.<name>" for a simulated device.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/devices/clock.h"

namespace kvx::platform::devices {

// The USB printing device interface class.
inline constexpr std::string_view kUsbPrintInterfaceClass = "{28D78FAD-5A12-11D1-AE5B-0000F803A8C2}";

inline constexpr std::string_view kWritePipeName = "PIPE00";  // host to printer
inline constexpr std::string_view kReadPipeName = "PIPE01";   // printer to host

struct UsbPrintDevice {
    // Hardware ids as the device reports them, most specific first
    // ("USB\VID_1A2B&PID_3C4D&REV_0100&MI_00", then shorter forms).
    std::vector<std::string> hardwareIds;
    // Device paths of its interfaces in the USB printing class, first interface first.
    std::vector<std::string> interfacePaths;
};

// Where the lookup looks. Tests point the real source at a fake sysfs tree.
struct DeviceSources {
    bool real = true;
    std::filesystem::path sysfsRoot = "/sys";
    std::filesystem::path devRoot = "/dev";
    bool simulated = true;  // records in the current machine root
};

// The present devices of the USB printing class, simulated ones first, then real ones in
// the order of their lp numbers. std::nullopt when the device list cannot be read at all.
std::optional<std::vector<UsbPrintDevice>> enumerateUsbPrintDevices(const DeviceSources& sources = {});

// Sharing asked for when opening; this host has no exclusive opens, so every device can
// be held by several programs at once, which is what the callers ask for anyway.
enum ShareMode : unsigned { kShareRead = 1, kShareWrite = 2 };

// Opens the device path itself for reading and writing and closes it at once: true when
// the device can be used.
bool probeDevice(std::string_view devicePath, unsigned shareMode = kShareRead | kShareWrite);

enum class PipeAccess { Write, Read };

// How long a write waits for a device that does not take data.
inline constexpr Millis kPendingWriteWait{1000};

// One open pipe. Closing is destruction.
class UsbPipe : public Waitable {
public:
    // Writes as much of `bytes` as the device takes, waiting at most kPendingWriteWait for a
    // pending write: the count, 0 when the device took nothing in that time, or std::nullopt
    // on failure.
    virtual std::optional<std::size_t> write(std::string_view bytes) = 0;

    // Starts a read of up to buffer.size() bytes and waits `timeout` on `clock` for it.
    // The count received (which may be 0 for an empty message), or std::nullopt when the
    // time ran out (the read is then cancelled) or the device failed.
    virtual std::optional<std::size_t> read(std::span<char> buffer, Clock& clock, Millis timeout) = 0;
};

// Opens "<device path>\PIPE00" for writing or "<device path>\PIPE01" for reading, on an
// existing device only. nullptr when the path names no pipe, no device or the device
// cannot be opened.
std::unique_ptr<UsbPipe> openPipe(std::string_view pipePath, PipeAccess access, unsigned shareMode);

}  // namespace kvx::platform::devices
