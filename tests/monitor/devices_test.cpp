/*
 * Tests the USB print device layer: enumerating devices from a sysfs and device tree built under a
 * temporary machine root, parsing device paths into a kind and an instance, and simulated devices
 * that stay registered while their SimulatedUsbDevice object lives. The pipe test reads through
 * ServicingClock, which runs one device service step whenever the host waits, so host and device
 * take turns on a single thread and no real time passes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/devices/device_path.h"
#include "platform/devices/simulated_usb.h"
#include "platform/devices/usb_print.h"
#include "support/temp_machine_root.h"

namespace kvx::platform::devices {
namespace {

namespace fs = std::filesystem;

// Creates missing parent folders first; the temporary ofstream writes the text and closes the file
// at the end of the statement.
void writeFile(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// Lets the device answer whenever the host waits; no time passes.
class ServicingClock final : public Clock {
public:
    // Holds a reference, so the device must outlive the clock.
    explicit ServicingClock(SimulatedUsbDevice& device) : device_(device) {}
    Millis now() override { return Millis{0}; }
    void sleep(Millis) override {}
    // Services the device once, then polls with a zero timeout; the requested timeout is ignored,
    // so a wait fails at once if that one service step produced nothing.
    bool waitReady(Waitable& what, Millis) override {
        device_.service();
        return what.waitReady(Millis{0});
    }

private:
    SimulatedUsbDevice& device_;
};

// A sysfs tree as the usblp driver leaves it: the class entry points at the printer
// interface, whose parent is the USB device.
TEST(RealDevices, HardwareIdsFromSysfs) {
    test::TempMachineRoot root;
    fs::path sys = root.dir() / "fake-sys";
    fs::path dev = root.dir() / "fake-dev";
    // The USB device folder; its 1-2:1.1 subfolder is the printer interface that both lp class
    // entries link to.
    fs::path device = sys / "devices" / "pci0000:00" / "usb1" / "1-2";
    writeFile(device / "idVendor", "04b8\n");
    writeFile(device / "idProduct", "0a1f\n");
    writeFile(device / "bcdDevice", "0100\n");
    writeFile(device / "1-2:1.1" / "bInterfaceNumber", "01\n");
    fs::create_directories(sys / "class" / "usbmisc" / "lp3");
    fs::create_directory_symlink(device / "1-2:1.1", sys / "class" / "usbmisc" / "lp3" / "device");
    // lp1 has no device node: not present.
    fs::create_directories(sys / "class" / "usbmisc" / "lp1");
    fs::create_directory_symlink(device / "1-2:1.1", sys / "class" / "usbmisc" / "lp1" / "device");
    // Only lp3 gets a node under dev/usb, which is why exactly one device is expected.
    writeFile(dev / "usb" / "lp3", "");

    // Real-device enumeration is switched on and pointed at the fake sys and dev trees.
    DeviceSources sources{true, sys, dev, false};
    auto devices = enumerateUsbPrintDevices(sources);
    ASSERT_TRUE(devices);
    ASSERT_EQ(devices->size(), 1u);
    // The IDs use the upper-cased vendor, product and revision plus the interface number, first
    // with the revision and then without it.
    EXPECT_EQ((*devices)[0].hardwareIds,
              (std::vector<std::string>{"USB\\VID_04B8&PID_0A1F&REV_0100&MI_01", "USB\\VID_04B8&PID_0A1F&MI_01"}));
    ASSERT_EQ((*devices)[0].interfacePaths.size(), 1u);
    // The interface path is lower case and carries the lp node name as its instance part.
    EXPECT_EQ((*devices)[0].interfacePaths[0], "\\\\?\\usb#vid_04b8&pid_0a1f#lp3#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}");
}

TEST(DevicePaths, OnlyPathsOfThisLayerLeadToADevice) {
    using detail::parseDevicePath;
    // An lp path yields the digits after lp as its instance; a sim. path, accepted here in upper
    // case, yields the name after the prefix.
    auto lp = parseDevicePath("\\\\?\\usb#vid_04b8&pid_0a1f#lp3#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}");
    ASSERT_TRUE(lp);
    EXPECT_EQ(lp->kind, detail::DeviceKind::UsbLp);
    EXPECT_EQ(lp->instance, "3");
    auto sim = parseDevicePath("\\\\?\\USB#VID_04B8&PID_0A1F#sim.Front_Desk#{28D78FAD-5A12-11D1-AE5B-0000F803A8C2}");
    ASSERT_TRUE(sim);
    EXPECT_EQ(sim->kind, detail::DeviceKind::Simulated);
    EXPECT_EQ(sim->instance, "Front_Desk");
    // Each rejected path breaks one part: an instance of only dots, a name with a slash, lp
    // followed by a non-digit, a different braced suffix, or a path not in the device form.
    for (const char* bad : {
             "\\\\?\\usb#vid_04b8&pid_0a1f#sim...#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}",
             "\\\\?\\usb#vid_04b8&pid_0a1f#sim.a/b#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}",
             "\\\\?\\usb#vid_04b8&pid_0a1f#lp3x#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}",
             "\\\\?\\usb#vid_04b8&pid_0a1f#lp3#{00000000-0000-0000-0000-000000000000}",
             "C:\\Windows\\lp3",
         }) {
        EXPECT_FALSE(parseDevicePath(bad)) << bad;
    }
    // A pipe under a path that fails to parse cannot be opened.
    EXPECT_EQ(openPipe("\\\\?\\usb#vid_04b8&pid_0a1f#sim.a/b#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}\\PIPE00",
                       PipeAccess::Write, kShareWrite),
              nullptr);
}

TEST(SimulatedDevices, RecordLivesAsLongAsItsServer) {
    test::TempMachineRoot root;
    DeviceSources sources;
    sources.real = false;
    {
        // The device registers under its name on creation; a second create with the same name
        // fails while the first object lives.
        auto device = SimulatedUsbDevice::create("desk", {"USB\\VID_4B56&PID_0520&REV_0001&MI_00"});
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(SimulatedUsbDevice::create("desk", {"USB\\VID_1111&PID_2222"}), nullptr) << "name taken";
        auto devices = enumerateUsbPrintDevices(sources);
        ASSERT_TRUE(devices);
        ASSERT_EQ(devices->size(), 1u);
        // With real devices off, enumeration reports the simulated device under the same path the
        // device gives itself.
        EXPECT_EQ((*devices)[0].interfacePaths[0], device->devicePath());
        EXPECT_TRUE(probeDevice(device->devicePath()));
    }
    // The device object was destroyed at the end of the scope, so the enumeration now comes back
    // empty.
    auto devices = enumerateUsbPrintDevices(sources);
    ASSERT_TRUE(devices);
    EXPECT_TRUE(devices->empty());
    // A name that would leave the device folder is refused.
    EXPECT_EQ(SimulatedUsbDevice::create("../escape", {"USB\\VID_1111&PID_2222"}), nullptr);
}

TEST(SimulatedDevices, PipesCarryBytesBothWays) {
    test::TempMachineRoot root;
    auto device = SimulatedUsbDevice::create("desk", {"USB\\VID_4B56&PID_0520"});
    ASSERT_NE(device, nullptr);
    // Pipe suffixes match regardless of case: PIPE00 is opened for writing, pipe01 for reading.
    auto writer = openPipe(device->devicePath() + "\\PIPE00", PipeAccess::Write, kShareWrite);
    auto reader = openPipe(device->devicePath() + "\\pipe01", PipeAccess::Read, kShareRead);
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(reader, nullptr);
    // A second open of the read pipe, this time for writing, is refused.
    EXPECT_EQ(openPipe(device->devicePath() + "\\PIPE01", PipeAccess::Write, kShareWrite), nullptr);

    ASSERT_EQ(writer->write("Status?"), 7u);
    // service() returns the messages the host wrote since the previous call.
    EXPECT_EQ(device->service(), std::vector<std::string>{"Status?"});

    // Nothing queued: the read times out and is withdrawn.
    ServicingClock clock(*device);
    char buffer[8];
    EXPECT_FALSE(reader->read(buffer, clock, Millis{100}));
    // One more service step lets the device see the withdrawn read, after which hostIsReading is
    // false.
    device->service();
    EXPECT_FALSE(device->hostIsReading());

    // A queued message goes out in pieces the size of the host's reads.
    device->queueToHost("0,Status,Ready;");
    // The buffer holds 8 bytes, so the 15-byte message arrives as 8 bytes and then 7.
    for (std::string expected : {"0,Status", ",Ready;"}) {
        auto got = reader->read(buffer, clock, Millis{100});
        ASSERT_TRUE(got);
        EXPECT_EQ(std::string(buffer, *got), expected);
    }
    // Once both pieces are delivered, nothing stays queued for the host.
    EXPECT_EQ(device->queuedToHost(), 0u);
}

}  // namespace
}  // namespace kvx::platform::devices
