// The device lookup: simulated printers from the machine root, real ones from sysfs.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/devices/device_path.h"
#include "platform/devices/sim_record.h"
#include "platform/devices/usb_print.h"

namespace kvx::platform::devices {

namespace {

namespace fs = std::filesystem;

std::optional<std::string> readAttribute(const fs::path& file) {
    std::ifstream in(file);
    std::string value;
    if (!in || !std::getline(in, value)) return std::nullopt;
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) value.pop_back();
    return value;
}

bool isHex(std::string_view text, std::size_t digits) {
    return text.size() == digits &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// "usb\vid_1a2b&pid_3c4d…" → ("1a2b", "3c4d"); zeros when the id has another form.
std::pair<std::string, std::string> vendorAndProduct(std::string_view hardwareId) {
    std::string id(hardwareId);
    std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    auto vid = id.find("vid_");
    auto pid = id.find("pid_");
    std::string vendor = vid == std::string::npos ? "" : id.substr(vid + 4, 4);
    std::string product = pid == std::string::npos ? "" : id.substr(pid + 4, 4);
    if (!isHex(vendor, 4)) vendor = "0000";
    if (!isHex(product, 4)) product = "0000";
    return {vendor, product};
}

void addSimulated(std::vector<UsbPrintDevice>& devices) {
    for (const auto& record : detail::readSimulatedRecords()) {
        auto [vendor, product] = vendorAndProduct(record.hardwareIds.front());
        UsbPrintDevice device;
        device.hardwareIds = record.hardwareIds;
        device.interfacePaths.push_back(detail::formDevicePath(
            vendor, product, detail::DeviceLocation{detail::DeviceKind::Simulated, record.name}));
        devices.push_back(std::move(device));
    }
}

// /sys/class/usbmisc/lpN/device is the printer-class interface; its parent is the USB
// device with the vendor, product and release numbers.
std::optional<UsbPrintDevice> realDevice(const DeviceSources& sources, const std::string& number) {
    if (!fs::exists(sources.devRoot / "usb" / ("lp" + number))) return std::nullopt;
    std::error_code error;
    fs::path interfaceDir = fs::canonical(sources.sysfsRoot / "class" / "usbmisc" / ("lp" + number) / "device", error);
    if (error) return std::nullopt;
    fs::path deviceDir = interfaceDir.parent_path();
    auto vendor = readAttribute(deviceDir / "idVendor");
    auto product = readAttribute(deviceDir / "idProduct");
    auto release = readAttribute(deviceDir / "bcdDevice");
    auto interfaceNumber = readAttribute(interfaceDir / "bInterfaceNumber");
    if (!vendor || !product || !isHex(*vendor, 4) || !isHex(*product, 4)) return std::nullopt;
    std::string base = "USB\\VID_" + upper(*vendor) + "&PID_" + upper(*product);
    std::string mi = interfaceNumber && isHex(*interfaceNumber, 2) ? "&MI_" + upper(*interfaceNumber) : "";
    UsbPrintDevice device;
    if (release && isHex(*release, 4)) device.hardwareIds.push_back(base + "&REV_" + upper(*release) + mi);
    device.hardwareIds.push_back(base + mi);
    device.interfacePaths.push_back(detail::formDevicePath(
        *vendor, *product, detail::DeviceLocation{detail::DeviceKind::UsbLp, number}));
    return device;
}

void addReal(const DeviceSources& sources, std::vector<UsbPrintDevice>& devices) {
    std::error_code error;
    std::vector<int> numbers;
    for (const auto& entry : fs::directory_iterator(sources.sysfsRoot / "class" / "usbmisc", error)) {
        std::string name = entry.path().filename().string();
        if (name.size() > 2 && name.starts_with("lp") &&
            std::all_of(name.begin() + 2, name.end(), [](unsigned char c) { return std::isdigit(c) != 0; }) &&
            name.size() < 8) {
            numbers.push_back(std::stoi(name.substr(2)));
        }
    }
    std::sort(numbers.begin(), numbers.end());
    for (int number : numbers) {
        if (auto device = realDevice(sources, std::to_string(number))) devices.push_back(std::move(*device));
    }
}

}  // namespace

std::optional<std::vector<UsbPrintDevice>> enumerateUsbPrintDevices(const DeviceSources& sources) {
    std::vector<UsbPrintDevice> devices;
    if (sources.simulated) addSimulated(devices);
    if (sources.real) addReal(sources, devices);
    return devices;
}

}  // namespace kvx::platform::devices
