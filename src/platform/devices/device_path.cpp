/*
 * Builds and parses the USB printer interface paths this layer hands out. formDevicePath lowers
 * vendor and product and tags the instance "lp" or "sim.". parseDevicePath lowers the whole path
 * and splits it at '#' into exactly three parts. It checks the class part and maps the tag back to
 * a DeviceLocation, keeping a simulated name in its original case.
 */
#include "platform/devices/device_path.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/devices/usb_print.h"

namespace kvx::platform::devices::detail {

namespace {

constexpr std::string_view kPrefix = "\\\\?\\usb#";
constexpr std::string_view kSimulatedTag = "sim.";
constexpr std::string_view kLpTag = "lp";

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool allDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

}  // namespace

bool isSafeRecordName(std::string_view name) {
    // Empty names and names over 64 characters are refused before any character is looked at.
    if (name.empty() || name.size() > 64) return false;
    return std::all_of(name.begin(), name.end(),
                       [](unsigned char c) { return std::isalnum(c) != 0 || c == '-' || c == '_'; });
}

std::string formDevicePath(std::string_view vendor, std::string_view product, const DeviceLocation& where) {
    std::string path(kPrefix);
    path += "vid_" + lower(vendor) + "&pid_" + lower(product) + "#";
    // Any kind other than UsbLp is written with the simulated tag.
    path += where.kind == DeviceKind::UsbLp ? std::string(kLpTag) : std::string(kSimulatedTag);
    path += where.instance;
    path += "#" + lower(kUsbPrintInterfaceClass);
    return path;
}

std::optional<DeviceLocation> parseDevicePath(std::string_view devicePath) {
    std::string path = lower(devicePath);
    // The prefix matches without regard to case, because the path has already been lowered.
    if (!path.starts_with(kPrefix)) return std::nullopt;
    std::vector<std::string_view> parts;
    std::string_view rest(path);
    rest.remove_prefix(kPrefix.size());
    while (true) {
        auto hash = rest.find('#');
        // A substr at npos takes the rest. For "vid_1a2b&pid_3c4d#lp3#{…}" the parts are
        // "vid_1a2b&pid_3c4d", "lp3" and the class.
        parts.push_back(rest.substr(0, hash));
        if (hash == std::string_view::npos) break;
        rest.remove_prefix(hash + 1);
    }
    // A '#' inside the instance makes more than three parts, so such a path is refused.
    if (parts.size() != 3 || parts[2] != lower(kUsbPrintInterfaceClass)) return std::nullopt;
    std::string_view instance = parts[1];
    if (instance.starts_with(kSimulatedTag)) {
        // Record names keep their case in the root, so take the name from the original text.
        auto at = lower(devicePath).find(std::string("#") + std::string(kSimulatedTag));
        std::string_view original = devicePath.substr(at + 1 + kSimulatedTag.size(), instance.size() - kSimulatedTag.size());
        if (!isSafeRecordName(original)) return std::nullopt;
        return DeviceLocation{DeviceKind::Simulated, std::string(original)};
    }
    // Needs "lp" and then at least one digit: "lp3" gives instance "3", while "lp" and "lpx" are
    // refused.
    if (instance.starts_with(kLpTag) && allDigits(instance.substr(kLpTag.size()))) {
        return DeviceLocation{DeviceKind::UsbLp, std::string(instance.substr(kLpTag.size()))};
    }
    return std::nullopt;
}

}  // namespace kvx::platform::devices::detail
