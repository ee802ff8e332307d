// What SetupAPI shares with the configuration manager inside the devices family.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/devices/plug_and_play.h"

namespace kvx::platform::devices::detail {

inline constexpr std::string_view kUsbClassGuid = "{36FC9E60-C465-11CF-8056-444553540000}";

// The handle of an instance id in this process (stable for the process's life).
DEVINST devInstFor(std::string_view instanceId);
std::optional<std::string> instanceIdOf(DEVINST devInst);

// The registry key of a device instance below HKLM ("SYSTEM\CurrentControlSet\Enum\USB\...").
std::string enumKeyOf(std::string_view instanceId);

// SetupDiRemoveDevice's part: the node (and the nodes below it) stays out of the present
// devices until the next rescan.
void markRemoved(std::string_view instanceId);

}  // namespace kvx::platform::devices::detail
