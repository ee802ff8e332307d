// NOT YET BUILT: every call fails until the implementation lands.
#include "platform/devices/plug_and_play.h"

namespace kvx::platform::devices {

CONFIGRET locateDevNode(DEVINST*, std::optional<std::string_view>, std::uint32_t) { return CR_FAILURE; }
CONFIGRET reenumerateDevNode(DEVINST, std::uint32_t) { return CR_FAILURE; }
CONFIGRET getDevNodeStatus(std::uint32_t*, std::uint32_t*, DEVINST) { return CR_FAILURE; }
std::vector<DeviceNode> presentDeviceNodes(const DeviceSources&) { return {}; }
bool plugAndPlayRescan(const DeviceSources&) { return false; }
std::optional<std::string> usbPortOfInterface(std::string_view) { return std::nullopt; }

}  // namespace kvx::platform::devices
