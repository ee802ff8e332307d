// The device paths this layer hands out, and how a path leads back to a device.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kvx::platform::devices::detail {

enum class DeviceKind { UsbLp, Simulated };

struct DeviceLocation {
    DeviceKind kind;
    std::string instance;  // "3" for /dev/usb/lp3, the record name for a simulated device
};

// "\\?\usb#vid_1a2b&pid_3c4d#lp3#{…}" or "…#sim.<name>#{…}". vendor and product are
// four lower-case hexadecimal digits.
std::string formDevicePath(std::string_view vendor, std::string_view product, const DeviceLocation& where);

// The device a path names, or std::nullopt for a path this layer did not make (or one
// whose instance could escape its folder).
std::optional<DeviceLocation> parseDevicePath(std::string_view devicePath);

// A record name is kept to letters, digits, '-' and '_' so that it can never leave the
// devices folder of the machine root.
bool isSafeRecordName(std::string_view name);

}  // namespace kvx::platform::devices::detail
