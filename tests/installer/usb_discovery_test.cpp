// The printer's device through SetupAPI and its USB port through the registry of USB print
// interfaces.
#include <gtest/gtest.h>

#include "installer/installer_fixture.h"
#include "platform/devices/plug_and_play.h"
#include "platform/devices/simulated_usb.h"
#include "platform/registry/registry.h"

namespace kvx::installer {
namespace {

namespace registry = platform::registry;
using test::InstallerFixture;

// Checks CPrintDriver::FindUsbPrinterPort and IsPrinterDevicePresent on a fixture root.
// writeInterface builds USB print interface keys under the device-classes key, with an optional
// Control\Linked DWORD and a Device Parameters key holding an optional PORT NUMBER.
// FindUsbPrinterPort must choose the first linked MI_00 interface of the configured vendor and
// product and turn its port number into a USBnnn name. The recorded pumps show one 500 ms pump on
// failure and two on success. IsPrinterDevicePresent is checked against simulated devices by
// hardware id.
const std::string kClasses(platform::devices::kDeviceClassesKey);

// linkedName and portName default to the expected value names; one case changes their case to show
// that value names match without regard to case.
struct Interface {
    std::string name;                     // subkey name below the class key
    std::optional<std::uint32_t> linked;  // nullopt: no "#\Control" key
    std::optional<std::uint32_t> port;    // nullopt: no PORT NUMBER
    std::string linkedName = "Linked";
    std::string portName = "PORT NUMBER";
};

// Creates the interface key, then #\Control holding the Linked DWORD if one is given. It always
// creates #\Device Parameters with Base Name set to USB, and adds the port number if one is given.
void writeInterface(const Interface& i) {
    const std::string key = kClasses + "\\" + i.name;
    auto k = registry::Key::create(registry::Hive::LocalMachine, key, platform::security::KEY_ALL_ACCESS);
    ASSERT_TRUE(k);
    if (i.linked) {
        auto control = registry::Key::create(registry::Hive::LocalMachine, key + "\\#\\Control",
                                             platform::security::KEY_ALL_ACCESS);
        ASSERT_TRUE(control);
        ASSERT_EQ(control->setDword(i.linkedName, *i.linked), 0);
    }
    auto parameters = registry::Key::create(registry::Hive::LocalMachine, key + "\\#\\Device Parameters",
                                            platform::security::KEY_ALL_ACCESS);
    ASSERT_TRUE(parameters);
    ASSERT_EQ(parameters->setString("Base Name", "USB"), 0);
    if (i.port) {
        ASSERT_EQ(parameters->setDword(i.portName, *i.port), 0);
    }
}

// Builds the subkey name of a device interface: ##?#USB#, the ids, #, the instance, #, and the
// fixed GUID in braces.
std::string interfaceName(std::string_view ids, std::string_view instance) {
    return "##?#USB#" + std::string(ids) + "#" + std::string(instance) + "#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
}

TEST(FindUsbPrinterPort, PortOfTheLinkedPrinterInterface) {
    struct Case {
        const char* what;
        std::vector<Interface> interfaces;
        WindowsKind kind;
        std::uint32_t result;
        std::string port;
    };
    const std::string ours = "VID_4B56&PID_0520&MI_00";
    // Port numbers become three-digit names, so 3 gives USB003 and 12 gives USB012. An interface
    // without a Control key is still accepted on kind 11, where the link is written back, but not
    // on kind 6 or kind 9.
    const Case cases[] = {
        {"linked printer", {{interfaceName(ours, "A"), 1, 3}}, 11, 0, "USB003"},
        {"not linked", {{interfaceName(ours, "A"), 0, 3}}, 11, kResultNoUsbPort, ""},
        {"no port number", {{interfaceName(ours, "A"), 1, std::nullopt}}, 11, kResultNoUsbPort, ""},
        {"another printer", {{interfaceName("VID_1234&PID_0520&MI_00", "A"), 1, 4}}, 11, kResultNoUsbPort, ""},
        {"the scanner interface", {{interfaceName("VID_4B56&PID_0520&MI_01", "A"), 1, 4}}, 11, kResultNoUsbPort, ""},
        {"names in other cases",
         {{"##?#usb#vid_4b56&pid_0520&mi_00#a#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}", 1, 12, "LINKED", "port number"}},
         11, 0, "USB012"},
        {"first linked in registry order wins",
         {{interfaceName(ours, "A"), 0, 1}, {interfaceName(ours, "B"), 1, 2}, {interfaceName(ours, "C"), 1, 5}},
         11, 0, "USB002"},
        {"unplugged on Windows 7: the link is made again", {{interfaceName(ours, "A"), std::nullopt, 7}}, 11, 0,
         "USB007"},
        {"unplugged on Windows XP", {{interfaceName(ours, "A"), std::nullopt, 7}}, 6, kResultNoUsbPort, ""},
        {"unplugged on 32-bit Vista", {{interfaceName(ours, "A"), std::nullopt, 7}}, 9, kResultNoUsbPort, ""},
        {"no interfaces at all", {}, 11, kResultNoUsbPort, ""},
    };
    for (const Case& c : cases) {
        InstallerFixture f;
        for (const Interface& i : c.interfaces) writeInterface(i);
        CPrintDriver driver(f.session);
        // The ids are given in lower case while the key names use upper case, so the matching must
        // ignore case.
        driver.usbVendorId = "4b56";
        driver.usbProductId = "0520";
        driver.windowsKind = c.kind;
        EXPECT_EQ(driver.FindUsbPrinterPort(), c.result) << c.what;
        if (c.result == 0) {
            EXPECT_EQ(driver.portName, c.port) << c.what;
            // A successful search pumps messages twice for 500 ms each, and a failed one pumps
            // once.
            EXPECT_EQ(f.pumped, (std::vector<int>{500, 500})) << c.what;
        } else {
            EXPECT_EQ(f.pumped, (std::vector<int>{500})) << c.what;
        }
    }
}

TEST(FindUsbPrinterPort, RemadeLinkIsADword) {
    InstallerFixture f;
    const std::string name = interfaceName("VID_4B56&PID_0520&MI_00", "A");
    writeInterface({name, std::nullopt, 1});
    CPrintDriver driver(f.session);
    driver.usbVendorId = "4b56";
    driver.usbProductId = "0520";
    driver.windowsKind = 10;
    // Kind 10 also rebuilds a missing link, just as kind 11 does in the table test.
    ASSERT_EQ(driver.FindUsbPrinterPort(), 0u);
    auto control = registry::Key::open(registry::Hive::LocalMachine, kClasses + "\\" + name + "\\#\\Control",
                                       platform::security::KEY_READ);
    ASSERT_TRUE(control);
    registry::Value linked;
    ASSERT_EQ(control->queryValue("Linked", &linked), 0);
    // The rebuilt Linked value must be a REG_DWORD equal to 1, the same form that writeInterface
    // uses for linked interfaces.
    EXPECT_EQ(linked.type, registry::REG_DWORD);
    EXPECT_EQ(linked.number(), 1u);
}

TEST(IsPrinterDevicePresent, MatchesThePrinterByItsFirstHardwareId) {
    struct Case {
        std::string hardwareId;
        bool present;
    };
    // Only the vendor id's case may differ; a different product or revision means no match, so the
    // whole first hardware id is compared.
    const Case cases[] = {
        {"USB\\VID_4B56&PID_0520&REV_0001&MI_00", true},
        {"USB\\VID_4b56&PID_0520&REV_0001&MI_00", true},
        {"USB\\VID_4B56&PID_0521&REV_0001&MI_00", false},
        {"USB\\VID_4B56&PID_0520&REV_0002&MI_00", false},
    };
    for (const Case& c : cases) {
        InstallerFixture f;
        f.writeMedium();
        // The printer INF on the medium is read whether or not a device matches, and infPath is
        // checked after every call.
        f.root.writeHostFile("D:\\RER520OR_EradaziZOD.INF",
                             "[Version]\r\nClass=Printer\r\nClassGUID={4D36E979-E325-11CE-BFC1-08002BE10318}\r\n");
        auto device = platform::devices::SimulatedUsbDevice::create("printer", {c.hardwareId});
        ASSERT_TRUE(device);
        CPrintDriver driver(f.session);
        EXPECT_EQ(driver.IsPrinterDevicePresent(), c.present) << c.hardwareId;
        EXPECT_EQ(driver.infPath, "D:\\RER520OR_EradaziZOD.INF");
    }
    // With no simulated device at all, the answer is false.
    InstallerFixture f;  // no device at all
    f.writeMedium();
    f.root.writeHostFile("D:\\RER520OR_EradaziZOD.INF",
                         "[Version]\r\nClass=Printer\r\nClassGUID={4D36E979-E325-11CE-BFC1-08002BE10318}\r\n");
    CPrintDriver driver(f.session);
    EXPECT_FALSE(driver.IsPrinterDevicePresent());
}

}  // namespace
}  // namespace kvx::installer
