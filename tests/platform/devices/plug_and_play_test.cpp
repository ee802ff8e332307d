// Plug and Play over simulated USB printers: the registry traces a printer's arrival and a
// rescan leave (device keys, interface keys with the port link and number), what a removal
// of the printer takes away, and the configuration manager's calls.
#include <gtest/gtest.h>

#include "platform/devices/plug_and_play.h"
#include "platform/devices/simulated_usb.h"
#include "platform/registry/registry.h"
#include "support/temp_machine_root.h"

namespace kvx::platform::devices {
namespace {

namespace reg = registry;
namespace sec = security;

// The interface's full hardware id, with revision and interface number; arrival files it under an
// Enum key that keeps only vendor, product and MI_00, and adds a composite parent key under vendor
// and product alone, as the first test checks.
constexpr std::string_view kPrinterId = "USB\\VID_4B56&PID_0520&REV_0001&MI_00";
// Handed to presentDeviceNodes in the last test, which expects exactly the three nodes of the two
// simulated devices it creates and nothing else.
const DeviceSources kSimulatedOnly{false, "/sys", "/dev", true};

// Builds the interface key of one instance, e.g. interfaceKey("SIM.FIRST") ends in
// "#SIM.FIRST#{...}"; below it the "#" subkey holds SymbolicLink, Control\Linked and Device
// Parameters\PORT NUMBER.
std::string interfaceKey(std::string_view instance) {
    return std::string(kDeviceClassesKey) + "\\##?#USB#VID_4B56&PID_0520&MI_00#" + std::string(instance) +
           "#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
}

// Gives nullopt both when the key cannot be opened for reading and when the value is missing;
// callers that only compare a number or text use value_or(reg::Value{}).
std::optional<reg::Value> valueAt(std::string_view key, std::string_view name) {
    auto open = reg::Key::open(reg::Hive::LocalMachine, key, sec::KEY_READ);
    if (!open) return std::nullopt;
    reg::Value value;
    if (open->queryValue(name, &value) != reg::ERROR_SUCCESS) return std::nullopt;
    return value;
}

TEST(PlugAndPlay, APrinterArrivingLeavesItsDeviceAndInterfaceKeys) {
    test::TempMachineRoot root;
    auto printer = SimulatedUsbDevice::create("duorexa", {std::string(kPrinterId)});
    ASSERT_NE(printer, nullptr);
    const std::string enumUsb = "SYSTEM\\CurrentControlSet\\Enum\\USB\\";
    // The instance id is "SIM." followed by the name given to create, upper-cased: "duorexa"
    // becomes SIM.DUOREXA.
    auto ids = valueAt(enumUsb + "VID_4B56&PID_0520&MI_00\\SIM.DUOREXA", "HardwareID");
    ASSERT_TRUE(ids.has_value());
    EXPECT_EQ(ids->texts(), (std::vector<std::string>{std::string(kPrinterId), "USB\\VID_4B56&PID_0520&MI_00"}));
    // The composite parent drops MI_00 and keeps the revision in its first id.
    auto composite = valueAt(enumUsb + "VID_4B56&PID_0520\\SIM.DUOREXA", "HardwareID");
    ASSERT_TRUE(composite.has_value());
    EXPECT_EQ(composite->texts(),
              (std::vector<std::string>{"USB\\VID_4B56&PID_0520&REV_0001", "USB\\VID_4B56&PID_0520"}));

    const std::string key = interfaceKey("SIM.DUOREXA");
    auto linked = valueAt(key + "\\#\\Control", "Linked");
    ASSERT_TRUE(linked.has_value());
    EXPECT_EQ(linked->type, reg::REG_DWORD);
    EXPECT_EQ(linked->number(), 1u);
    // Written "PORT NUMBER" here and "Port Number" further down, both read the same value, so
    // value names match without regard to case.
    EXPECT_EQ(valueAt(key + "\\#\\Device Parameters", "PORT NUMBER").value_or(reg::Value{}).number(), 1u);
    EXPECT_EQ(valueAt(key + "\\#", "SymbolicLink").value_or(reg::Value{}).text(), printer->devicePath());
    EXPECT_EQ(usbPortOfInterface(printer->devicePath()), std::optional<std::string>("USB001"));
    // Port names match without regard to case: "usb001" finds the device on USB001.
    EXPECT_EQ(interfaceOfUsbPort("usb001"), std::optional<std::string>(printer->devicePath()));
    EXPECT_EQ(interfaceOfUsbPort("USB002"), std::nullopt);

    // The traces belong to the system: a program reads them but cannot delete them.
    EXPECT_EQ(reg::deleteTree(reg::Hive::LocalMachine, enumUsb + "VID_4B56&PID_0520&MI_00"), reg::ERROR_ACCESS_DENIED_CODE);
    EXPECT_EQ(reg::deleteTree(reg::Hive::LocalMachine, key), reg::ERROR_ACCESS_DENIED_CODE);
}

// Port numbers stay with their device; the link goes when the device goes and comes back
// with it.
TEST(PlugAndPlay, PortNumbersStayWithTheirDeviceAcrossUnplugging) {
    test::TempMachineRoot root;
    auto first = SimulatedUsbDevice::create("first", {std::string(kPrinterId)});
    auto second = SimulatedUsbDevice::create("second", {std::string(kPrinterId)});
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const std::string firstPath = first->devicePath();
    EXPECT_EQ(usbPortOfInterface(firstPath), std::optional<std::string>("USB001"));
    EXPECT_EQ(usbPortOfInterface(second->devicePath()), std::optional<std::string>("USB002"));
    first.reset();  // unplugged
    // Unplugging removes the Control subkey with the link but leaves Device Parameters, so the
    // number 1 is still on record.
    EXPECT_FALSE(reg::keyExists(reg::Hive::LocalMachine, interfaceKey("SIM.FIRST") + "\\#\\Control"));
    EXPECT_EQ(valueAt(interfaceKey("SIM.FIRST") + "\\#\\Device Parameters", "Port Number").value_or(reg::Value{}).number(), 1u);
    EXPECT_EQ(usbPortOfInterface(firstPath), std::nullopt);
    EXPECT_EQ(interfaceOfUsbPort("USB001"), std::nullopt);
    // A new printer does not take the unplugged one's number.
    auto third = SimulatedUsbDevice::create("third", {std::string(kPrinterId)});
    // Numbers keep growing: 1 stays with the unplugged first device and 2 with the second, so the
    // third device gets 3.
    EXPECT_EQ(usbPortOfInterface(third->devicePath()), std::optional<std::string>("USB003"));
    // The same name gives the same instance SIM.FIRST, whose stored number 1 comes back.
    first = SimulatedUsbDevice::create("first", {std::string(kPrinterId)});
    EXPECT_EQ(usbPortOfInterface(first->devicePath()), std::optional<std::string>("USB001"));
}

TEST(PlugAndPlay, LocatesNodesAndRescansFromTheRoot) {
    test::TempMachineRoot root;
    auto printer = SimulatedUsbDevice::create("duorexa", {std::string(kPrinterId)});
    ASSERT_NE(printer, nullptr);
    DEVINST rootNode = 0;
    // No device id locates the root node, which the rescan below starts from.
    ASSERT_EQ(locateDevNode(&rootNode, std::nullopt, CM_LOCATE_DEVNODE_CANCELREMOVE), CR_SUCCESS);
    DEVINST device = 0;
    // A lower-cased instance id still finds the node.
    ASSERT_EQ(locateDevNode(&device, "usb\\vid_4b56&pid_0520&mi_00\\sim.duorexa", CM_LOCATE_DEVNODE_NORMAL), CR_SUCCESS);
    EXPECT_NE(device, rootNode);
    DEVINST none = 0;
    EXPECT_EQ(locateDevNode(&none, "USB\\VID_0000&PID_0000\\X", 0), CR_NO_SUCH_DEVNODE);
    // A port link deleted by hand comes back with a rescan from the root.
    {
        // Deleting a system trace is refused for a program, as the first test shows, so it is done
        // inside this scope; the scope ends before the rescan.
        sec::ActAsSystem system;
        ASSERT_EQ(reg::deleteTree(reg::Hive::LocalMachine, interfaceKey("SIM.DUOREXA") + "\\#\\Control"), reg::ERROR_SUCCESS);
    }
    EXPECT_EQ(usbPortOfInterface(printer->devicePath()), std::nullopt);
    EXPECT_EQ(reenumerateDevNode(rootNode, CM_REENUMERATE_NORMAL), CR_SUCCESS);
    EXPECT_EQ(usbPortOfInterface(printer->devicePath()), std::optional<std::string>("USB001"));
    // A handle that names no node is refused rather than ignored.
    EXPECT_EQ(reenumerateDevNode(0xFFFF, 0), CR_INVALID_DEVNODE);
    // A printing interface without its printer driver reports the problem.
    std::uint32_t status = 0, problem = 0;
    ASSERT_EQ(getDevNodeStatus(&status, &problem, device), CR_SUCCESS);
    // No driver is installed in this test, so the interface node reports a failed install.
    EXPECT_EQ(problem, CM_PROB_FAILED_INSTALL);
    EXPECT_TRUE(status & DN_HAS_PROBLEM);
}

TEST(PlugAndPlay, NodesOfPresentDevicesCompositeFirst) {
    test::TempMachineRoot root;
    auto printer = SimulatedUsbDevice::create("duorexa", {std::string(kPrinterId)});
    auto plain = SimulatedUsbDevice::create("plain", {"USB\\VID_1A2B&PID_3C4D&REV_0100"});
    ASSERT_NE(printer, nullptr);
    ASSERT_NE(plain, nullptr);
    std::vector<std::string> instances;
    for (const auto& node : presentDeviceNodes(kSimulatedOnly)) instances.push_back(node.instanceId);
    // The composite parent comes before its interface node; the single-function device's instance
    // key drops its REV_0100.
    EXPECT_EQ(instances, (std::vector<std::string>{"USB\\VID_4B56&PID_0520\\SIM.DUOREXA",
                                                   "USB\\VID_4B56&PID_0520&MI_00\\SIM.DUOREXA",
                                                   "USB\\VID_1A2B&PID_3C4D\\SIM.PLAIN"}));
}

}  // namespace
}  // namespace kvx::platform::devices
