// The printer's USB ids in the spellings the discovery compares.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/devices/setupapi.h"

namespace kvx::installer {

std::string lowerCase(std::string text);
std::string upperCase(std::string text);

// "usb\vid_4b56&pid_0520&rev_0001": the printer device's hardware id, lower case.
std::string printerHardwareId(std::string_view vendorId, std::string_view productId);
// "VID_4B56&PID_0520&MI_00": the printer interface's id in interface key names, upper case.
std::string printerInterfaceId(std::string_view vendorId, std::string_view productId);

// The first of a device's hardware ids (read into a 1024-byte buffer), or nullopt.
std::optional<std::string> firstHardwareId(const platform::setupapi::DeviceInfoSet& set,
                                           const platform::setupapi::DeviceInfoData& device);

}  // namespace kvx::installer
