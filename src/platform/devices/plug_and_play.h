// The configuration manager and what Plug and Play keeps in the registry for USB printers.
//
// A rescan (CM_Reenumerate_DevNode on the root node, and the arrival or removal of a
// simulated printer) writes, acting as the system, for every present USB printing device:
//   HKLM SYSTEM\CurrentControlSet\Enum\USB\<device id>\<instance>  HardwareID, DeviceDesc, ...
//     for the interface node and its composite parent (device id: "VID_1A2B&PID_3C4D&MI_00")
//   HKLM SYSTEM\CurrentControlSet\Control\DeviceClasses\{28d78fad-...}, subkey
//     "##?#USB#VID_1A2B&PID_3C4D&MI_00#SIM.NAME#{28d78fad-...}" with
//       "#\Control"            Linked = 1 (REG_DWORD; volatile: gone when the device is)
//       "#\Device Parameters"  PORT NUMBER (REG_DWORD), Base Name "USB", Port Description
//   and the spooler port "USBnnn" bound to the device's interface path (when the spooler
//   runs). A device keeps its port number across rescans; a new one gets the lowest free.
//   The "#\Control" key of an interface whose device is no longer present is deleted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/devices/usb_print.h"

namespace kvx::platform::devices {

using CONFIGRET = std::uint32_t;
using DEVINST = std::uint32_t;

inline constexpr CONFIGRET CR_SUCCESS = 0x00;
inline constexpr CONFIGRET CR_INVALID_DEVNODE = 0x05;
inline constexpr CONFIGRET CR_INVALID_FLAG = 0x04;
inline constexpr CONFIGRET CR_NO_SUCH_DEVNODE = 0x0D;
inline constexpr CONFIGRET CR_FAILURE = 0x13;

inline constexpr std::uint32_t CM_LOCATE_DEVNODE_NORMAL = 0;
inline constexpr std::uint32_t CM_LOCATE_DEVNODE_PHANTOM = 1;
inline constexpr std::uint32_t CM_LOCATE_DEVNODE_CANCELREMOVE = 2;
inline constexpr std::uint32_t CM_REENUMERATE_NORMAL = 0;

// Device-node status bits and the problem of a node without its driver.
inline constexpr std::uint32_t DN_DRIVER_LOADED = 0x00000002;
inline constexpr std::uint32_t DN_STARTED = 0x00000008;
inline constexpr std::uint32_t DN_HAS_PROBLEM = 0x00000400;
inline constexpr std::uint32_t CM_PROB_FAILED_INSTALL = 28;

inline constexpr std::string_view kRootDeviceId = "HTREE\\ROOT\\0";
inline constexpr std::string_view kDeviceClassesKey =
    "SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
inline constexpr std::string_view kEnumUsbKey = "SYSTEM\\CurrentControlSet\\Enum\\USB";
inline constexpr std::string_view kControlClassKey = "SYSTEM\\CurrentControlSet\\Control\\Class";

// CM_Locate_DevNode: `deviceId` empty or nullopt locates the root node; a present device's
// instance id locates it. CR_NO_SUCH_DEVNODE otherwise.
CONFIGRET locateDevNode(DEVINST* devInst, std::optional<std::string_view> deviceId, std::uint32_t flags);
// CM_Reenumerate_DevNode: rescans below the node (the root: every USB printing device).
CONFIGRET reenumerateDevNode(DEVINST devInst, std::uint32_t flags);
// CM_Get_DevNode_Status: DN_* bits and the problem number (CM_PROB_FAILED_INSTALL while
// no driver is installed on the node, 0 once one is).
CONFIGRET getDevNodeStatus(std::uint32_t* status, std::uint32_t* problem, DEVINST devInst);

// One node of the USB part of the device tree (see setupapi.h for how it is made).
struct DeviceNode {
    DEVINST devInst = 0;
    std::string instanceId;               // "USB\VID_1A2B&PID_3C4D&MI_00\SIM.NAME"
    std::vector<std::string> hardwareIds;  // most specific first
    std::string description;
    std::optional<std::string> interfacePath;  // the printing interface, when the node has one
};
// The nodes of the present devices, composite parents before their interfaces. Nodes that
// SetupDiRemoveDevice removed stay out until the next rescan.
std::vector<DeviceNode> presentDeviceNodes(const DeviceSources& sources = {});

// The rescan itself; false when the registry could not be written.
bool plugAndPlayRescan(const DeviceSources& sources = {});

// The USB port name Plug and Play gave an interface path ("USB001"), if any.
std::optional<std::string> usbPortOfInterface(std::string_view interfacePath);
// The other way, as the spooler's USB port monitor reads it: the interface path of a linked
// interface whose port number `portName` ("USB001", any letter case) names.
std::optional<std::string> interfaceOfUsbPort(std::string_view portName);

}  // namespace kvx::platform::devices
