// The USB printer's device and port: IsPrinterDevicePresent through SetupAPI,
// FindUsbPrinterPort through the registry of USB print interfaces.
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "installer/print_driver.h"
#include "installer/usb_ids.h"
#include "platform/devices/plug_and_play.h"
#include "platform/fs/paths.h"
#include "platform/registry/registry.h"

namespace kvx::installer {

namespace registry = platform::registry;
namespace security = platform::security;
namespace setupapi = platform::setupapi;

std::string lowerCase(std::string text) {
    // Bytes pass through unsigned char because std::tolower is undefined for negative values other
    // than EOF.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string upperCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

std::string printerHardwareId(std::string_view vendorId, std::string_view productId) {
    // The revision is fixed at 0001, so a device whose first hardware id names another revision
    // does not match.
    return "usb\\vid_" + lowerCase(std::string(vendorId)) + "&pid_" + lowerCase(std::string(productId)) + "&rev_0001";
}

std::string printerInterfaceId(std::string_view vendorId, std::string_view productId) {
    // MI_00 is the printer's interface; the scanner's id differs only in MI_01.
    return "VID_" + upperCase(std::string(vendorId)) + "&PID_" + upperCase(std::string(productId)) + "&MI_00";
}

std::optional<std::string> firstHardwareId(const setupapi::DeviceInfoSet& set, const setupapi::DeviceInfoData& device) {
    std::vector<std::uint8_t> data;
    // The property is a list of NUL-separated strings. The first id runs to the first zero byte,
    // or to the end of the data if there is none.
    if (!set.getDeviceRegistryProperty(device, setupapi::SPDRP_HARDWAREID, &data, 1024)) return std::nullopt;
    const auto end = std::find(data.begin(), data.end(), std::uint8_t{0});
    return std::string(data.begin(), end);
}

bool CPrintDriver::IsPrinterDevicePresent() {
    // PrepareFiles(kUsbBuild) runs first. infPath and deviceInfoSet are then replaced with those
    // of the printer INF's class.
    PrepareFiles(kUsbBuild);
    pump(500);
    std::string source, driverDir;
    if (GetDirectories(source, driverDir) != 0) return false;
    infPath = platform::joinWindowsPath(source, kPrinterInf);
    if (!setupapi::getInfClass(infPath, &setupClassGuid, &setupClassName)) return false;
    deviceInfoSet = setupapi::DeviceInfoSet::getClassDevs(
        setupClassGuid, setupapi::DIGCF_PRESENT | setupapi::DIGCF_ALLCLASSES | setupapi::DIGCF_PROFILE);
    if (!deviceInfoSet) return false;
    const std::string wanted = printerHardwareId(usbVendorId, usbProductId);
    setupapi::DeviceInfoData device;
    for (std::uint32_t index = 0; deviceInfoSet->enumDeviceInfo(index, &device); ++index) {
        const auto id = firstHardwareId(*deviceInfoSet, device);
        if (id && lowerCase(*id) == wanted) return true;
    }
    return false;
}

namespace {

// The port number of interface key `interfaceKey` when its "#\Control" says Linked = 1.
std::optional<std::uint32_t> linkedPortNumber(const std::string& interfaceKey) {
    // Value names are compared upper-cased, so "Linked" matches in any case.
    auto control = registry::Key::open(registry::Hive::LocalMachine, interfaceKey + "\\#\\Control", security::KEY_READ);
    if (!control) return std::nullopt;
    registry::Value value;
    for (std::uint32_t i = 0; control->enumValue(i, &value) == registry::ERROR_SUCCESS; ++i) {
        // At the first value named Linked that holds 1, the answer is that key's "Port Number".
        // Otherwise it is nullopt, even if later values hold 1.
        if (upperCase(value.name) != "LINKED" || value.number() != 1u) continue;
        auto parameters = registry::Key::open(registry::Hive::LocalMachine, interfaceKey + "\\#\\Device Parameters",
                                              security::KEY_READ);
        if (!parameters) return std::nullopt;
        registry::Value parameter;
        for (std::uint32_t j = 0; parameters->enumValue(j, &parameter) == registry::ERROR_SUCCESS; ++j) {
            if (upperCase(parameter.name) == "PORT NUMBER") return parameter.number();
        }
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

std::uint32_t CPrintDriver::FindUsbPrinterPort() {
    pump(500);
    const std::string classKey(platform::devices::kDeviceClassesKey);
    auto classes = registry::Key::open(registry::Hive::LocalMachine, classKey, security::KEY_READ);
    if (!classes) return kResultNoUsbPort;
    const std::string wanted = printerInterfaceId(usbVendorId, usbProductId);
    std::optional<std::uint32_t> portNumber;
    std::string name;
    // The scan looks at interface keys whose upper-cased name contains the printer interface id.
    // It stops at the first one that yields a linked port number.
    for (std::uint32_t index = 0; !portNumber && classes->enumSubkey(index, &name) == registry::ERROR_SUCCESS; ++index) {
        if (upperCase(name).find(wanted) == std::string::npos) continue;
        const std::string interfaceKey = classKey + "\\" + name;
        if (windowsKind > 9 &&
            !registry::Key::open(registry::Hive::LocalMachine, interfaceKey + "\\#\\Control", security::KEY_READ)) {
            // Windows 7 and later drop the link of an unplugged printer; the port number it
            // was given stays, so the link is made again.
            auto control = registry::Key::create(registry::Hive::LocalMachine, interfaceKey + "\\#\\Control",
                                                 security::KEY_READ | security::KEY_CREATE_SUB_KEY |
                                                     security::KEY_SET_VALUE);
            if (control) control->setDword("Linked", 1);
        }
        portNumber = linkedPortNumber(interfaceKey);
    }
    if (!portNumber) return kResultNoUsbPort;
    char port[16];
    // The number is zero-padded to three digits: 1 gives "USB001" and 1234 gives "USB1234". Even
    // ten digits fit the 16-byte buffer.
    std::snprintf(port, sizeof port, "USB%03u", static_cast<unsigned>(*portNumber));
    portName = port;
    pump(500);
    return 0;
}

}  // namespace kvx::installer
