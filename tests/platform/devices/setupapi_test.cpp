// SetupAPI over simulated USB printers: the INF's class, the present devices with their
// hardware ids, driver lists from a single INF with their details, the Plug and Play
// driver update that installs the printer on the device's port, and removing a device.
#include <gtest/gtest.h>

#include "platform/base/last_error.h"
#include "platform/devices/setupapi.h"
#include "platform/devices/simulated_usb.h"
#include "platform/fs/paths.h"
#include "platform/process/services.h"
#include "platform/registry/registry.h"
#include "platform/spooler/spooler.h"
#include "support/temp_machine_root.h"

namespace kvx::platform::setupapi {
namespace {

namespace reg = registry;
namespace sec = security;

// The interface's id; its composite parent reports kCompositeId first.
constexpr std::string_view kPrinterId = "USB\\VID_4B56&PID_0520&REV_0001&MI_00";
// The composite parent's first id, which the INF model line names by default and which driver
// updates target.
constexpr std::string_view kCompositeId = "USB\\VID_4B56&PID_0520&REV_0001";
// A host path that writeMedium fills through root.writeHostFile; every test that reads it writes
// it first.
constexpr const char* kInf = "D:\\RER520OR_EradaziZOD.INF";

// A printer INF of the medium's kind, with the driver files beside it.
void writeMedium(test::TempMachineRoot& root, std::string_view hardwareId = kCompositeId) {
    // The undecorated [VARQ] section names a model for another id; only [VARQ.NTamd64] takes part,
    // which is why the driver list has one entry. The hardwareId argument lets a test write a
    // model line that the device does not match.
    root.writeHostFile(kInf, "; the printer's Plug and Play INF\r\n"
                             "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\n"
                             "ClassGUID={4D36E979-E325-11CE-BFC1-08002BE10318}\r\nProvider=%VARQ%\r\n\r\n"
                             "[Manufacturer]\r\n%VARQ%=VARQ,NTamd64\r\n\r\n"
                             "[VARQ]\r\n\"Wrong Decoration\" = WRONG, USB\\VID_0000&PID_0000\r\n"
                             "[VARQ.NTamd64]\r\n\"Duorexa\" = DUOREXA, " +
                                 std::string(hardwareId) +
                                 ", USBPRINT\\VARQKVX520DL ; the model\r\n\r\n"
                                 "[DUOREXA]\r\nCopyFiles=@P_DRV.DLL,DUOREXA_FILES\r\nDriverFile=P_UNIDRV.DLL\r\n"
                                 "DataFile=P_DRV.GPD\r\nConfigFile=P_UNIDRVUI.DLL\r\nHelpFile=P_UNIDRV.HLP\r\n"
                                 "LanguageMonitor=%MONITOR%,P_PLM.DLL\r\n\r\n"
                                 "[DUOREXA_FILES]\r\nP_UNIDRV.DLL\r\nP_DRV.GPD\r\nP_UNIDRVUI.DLL\r\nP_RES.DAT\r\n\r\n"
                                 "[Strings]\r\nVARQ=\"VARQ\"\r\nMONITOR=\"KVX520DL Language Monitor\"\r\n");
    // Each file holds its own name as content, so a later readHostFile shows which source file was
    // copied where.
    for (const char* file : {"P_DRV.DLL", "P_UNIDRV.DLL", "P_DRV.GPD", "P_UNIDRVUI.DLL", "P_UNIDRV.HLP", "P_RES.DAT", "P_PLM.DLL"}) {
        root.writeHostFile(std::string("D:\\") + file, file);
    }
}

// The property holds several zero-ended ids; reading the bytes as a C string stops at the first
// zero and keeps only the first id. Gives an empty string when the property cannot be read within
// 1024 bytes.
std::string firstId(const DeviceInfoSet& set, const DeviceInfoData& device) {
    std::vector<std::uint8_t> bytes;
    if (!set.getDeviceRegistryProperty(device, SPDRP_HARDWAREID, &bytes, 1024)) return {};
    return std::string(reinterpret_cast<const char*>(bytes.data()));
}

TEST(SetupApi, ReadsTheClassOfAnInf) {
    test::TempMachineRoot root;
    writeMedium(root);
    // A Version section without a Class line, which fails with ERROR_INVALID_CLASS.
    root.writeHostFile("D:\\NOCLASS.INF", "[Version]\r\nSignature=\"$Windows NT$\"\r\n");
    // Section and key written in lower case, with spaces around '=' and no ClassGUID line; the
    // GUID is still returned and the name is kept as written, "printer".
    root.writeHostFile("D:\\NAMEONLY.INF", "[version]\r\nclass = printer\r\n");
    struct Case {
        const char* inf;
        bool ok;
        std::string guid;
        std::string name;
        std::uint32_t error;
    };
    const std::vector<Case> cases = {
        {kInf, true, "{4D36E979-E325-11CE-BFC1-08002BE10318}", "Printer", 0},
        {"D:\\NAMEONLY.INF", true, "{4D36E979-E325-11CE-BFC1-08002BE10318}", "printer", 0},
        {"D:\\NOCLASS.INF", false, "", "", ERROR_INVALID_CLASS},
        {"D:\\MISSING.INF", false, "", "", ERROR_FILE_NOT_FOUND_CODE},
    };
    for (const auto& c : cases) {
        std::string guid, name;
        EXPECT_EQ(getInfClass(c.inf, &guid, &name), c.ok) << c.inf;
        if (c.ok) {
            EXPECT_EQ(guid, c.guid) << c.inf;
            EXPECT_EQ(name, c.name) << c.inf;
        } else {
            // Only failures set the code checked here; successes are judged by their outputs.
            EXPECT_EQ(lastError(), c.error) << c.inf;
        }
    }
}

TEST(SetupApi, PresentDevicesCarryTheirHardwareIds) {
    test::TempMachineRoot root;
    auto printer = devices::SimulatedUsbDevice::create("duorexa", {std::string(kPrinterId)});
    ASSERT_NE(printer, nullptr);
    // With DIGCF_ALLCLASSES the printer class GUID does not narrow the set; the composite parent,
    // which is no printer interface, is listed too.
    auto set = DeviceInfoSet::getClassDevs(kPrinterClassGuid, DIGCF_PRESENT | DIGCF_ALLCLASSES | DIGCF_PROFILE);
    ASSERT_NE(set, nullptr);
    std::vector<std::string> ids;
    DeviceInfoData device;
    // The loop stops at the first index that fails, and that failure leaves ERROR_NO_MORE_ITEMS.
    for (DWORD i = 0; set->enumDeviceInfo(i, &device); ++i) ids.push_back(firstId(*set, device));
    EXPECT_EQ(lastError(), ERROR_NO_MORE_ITEMS_CODE);
    // The composite device first: its first id is the printer's hardware id the installer
    // looks for, lower-cased.
    EXPECT_EQ(ids, (std::vector<std::string>{std::string(kCompositeId), std::string(kPrinterId)}));
    ASSERT_TRUE(set->enumDeviceInfo(1, &device));
    std::vector<std::uint8_t> bytes;
    DWORD required = 0;
    // Ten bytes are too few; required comes to 36+1 for the first id, 27+1 for the second and 1
    // closing zero, 66 bytes in all.
    EXPECT_FALSE(set->getDeviceRegistryProperty(device, SPDRP_HARDWAREID, &bytes, 10, &required));
    EXPECT_EQ(lastError(), ERROR_INSUFFICIENT_BUFFER_CODE);
    // Both ids, each with its zero, then the closing zero.
    EXPECT_EQ(required, kPrinterId.size() + 1 + std::string_view("USB\\VID_4B56&PID_0520&MI_00").size() + 1 + 1);
    ASSERT_TRUE(set->getDeviceRegistryProperty(device, SPDRP_DEVICEDESC, &bytes, 1024));
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data()), "USB Printing Support");
    // Fails while no driver is installed; the update test below writes the Driver value.
    EXPECT_FALSE(set->getDeviceRegistryProperty(device, SPDRP_DRIVER, &bytes, 1024));  // no driver yet
}

TEST(SetupApi, BuildsTheClassDriverListOfASingleInf) {
    test::TempMachineRoot root;
    writeMedium(root);
    std::string guid, name;
    ASSERT_TRUE(getInfClass(kInf, &guid, &name));
    auto set = DeviceInfoSet::getClassDevs(guid, DIGCF_PRESENT | DIGCF_ALLCLASSES | DIGCF_PROFILE);
    ASSERT_NE(set, nullptr);
    // Without the single-INF flag there is nothing to build from.
    EXPECT_FALSE(set->buildDriverInfoList(nullptr, SPDIT_CLASSDRIVER));
    DeviceInstallParams params;
    ASSERT_TRUE(set->getDeviceInstallParams(nullptr, &params));
    // The single INF is named by driverPath, and the flags take effect only once they are written
    // back with setDeviceInstallParams before the list is built.
    params.flags |= DI_ENUMSINGLEINF;
    params.flagsEx |= DI_FLAGSEX_ALLOWEXCLUDEDDRVS;
    params.driverPath = kInf;
    ASSERT_TRUE(set->setDeviceInstallParams(nullptr, params));
    ASSERT_TRUE(set->buildDriverInfoList(nullptr, SPDIT_CLASSDRIVER));
    DriverInfoData driver;
    ASSERT_TRUE(set->enumDriverInfo(nullptr, SPDIT_CLASSDRIVER, 0, &driver));
    EXPECT_EQ(driver.description, "Duorexa");
    EXPECT_EQ(driver.manufacturer, "VARQ");
    EXPECT_EQ(driver.provider, "VARQ");
    EXPECT_FALSE(set->enumDriverInfo(nullptr, SPDIT_CLASSDRIVER, 1, &driver));  // the decorated section only
    ASSERT_TRUE(set->enumDriverInfo(nullptr, SPDIT_CLASSDRIVER, 0, &driver));
    DriverInfoDetail detail;
    DWORD required = 0;
    // Required is 796 for the fixed record, 30+1 for the hardware id, 21+1 for the one compatible
    // id and 1 closing zero, 850 bytes in all.
    ASSERT_TRUE(set->getDriverInfoDetail(nullptr, driver, &detail, 1024, &required));
    EXPECT_EQ(detail.hardwareId, kCompositeId);
    EXPECT_EQ(detail.compatibleIds, (std::vector<std::string>{"USBPRINT\\VARQKVX520DL"}));
    EXPECT_EQ(detail.sectionName, "DUOREXA");
    EXPECT_EQ(detail.infFileName, kInf);
    // 796 bytes of fixed record, then the ids.
    EXPECT_EQ(required, 796u + kCompositeId.size() + 1 + std::string_view("USBPRINT\\VARQKVX520DL").size() + 1 + 1);
    // 800 bytes cover the fixed record but not the ids.
    EXPECT_FALSE(set->getDriverInfoDetail(nullptr, driver, &detail, 800, &required));
    EXPECT_EQ(lastError(), ERROR_INSUFFICIENT_BUFFER_CODE);
    ASSERT_TRUE(set->destroyDriverInfoList(nullptr, SPDIT_CLASSDRIVER));
    // After the list is destroyed, even index 0 is gone until it is built again.
    EXPECT_FALSE(set->enumDriverInfo(nullptr, SPDIT_CLASSDRIVER, 0, &driver));
}

// The Plug and Play route of the install: the INF's driver and monitor land in the spooler,
// the printer named after the model appears on the device's USB port, and the device knows
// its driver.
TEST(SetupApi, UpdatingTheDriverInstallsThePrinterOnTheDevicesPort) {
    test::TempMachineRoot root;
    writeMedium(root);
    auto printer = devices::SimulatedUsbDevice::create("duorexa", {std::string(kPrinterId)});
    ASSERT_NE(printer, nullptr);
    DeviceInfoData iface{std::string(), 0};
    {
        // An empty class GUID with DIGCF_ALLCLASSES lists the composite parent at index 0 and the
        // interface at index 1.
        auto set = DeviceInfoSet::getClassDevs("", DIGCF_PRESENT | DIGCF_ALLCLASSES);
        ASSERT_TRUE(set->enumDeviceInfo(1, &iface));
        std::uint32_t status = 0, problem = 0;
        ASSERT_EQ(devices::getDevNodeStatus(&status, &problem, iface.devInst), devices::CR_SUCCESS);
        // Before the update the interface node reports a failed install, so the checks below show
        // what the update changed.
        EXPECT_EQ(problem, CM_PROB_FAILED_INSTALL);
    }
    // Set to true first, so the assertion below shows that the call cleared it.
    bool reboot = true;
    // The id is given in lower case and still matches the composite device.
    ASSERT_TRUE(updateDriverForPlugAndPlayDevices("usb\\vid_4b56&pid_0520&rev_0001", kInf, INSTALLFLAG_FORCE, &reboot))
        << lastError();
    EXPECT_FALSE(reboot);

    auto drivers = spooler::enumPrinterDrivers(kEnvironmentX64);
    ASSERT_EQ(drivers.size(), 1u);
    EXPECT_EQ(drivers[0].name, "Duorexa");
    EXPECT_EQ(drivers[0].monitorName, "KVX520DL Language Monitor");
    // The copied files that are not named as driver, data, config or help file: P_DRV.DLL from the
    // @ entry and P_RES.DAT from DUOREXA_FILES.
    EXPECT_EQ(drivers[0].dependentFiles, (std::vector<std::string>{"P_DRV.DLL", "P_RES.DAT"}));
    // The file holds its own name, so this shows the GPD itself was copied into the "3"
    // subdirectory.
    EXPECT_EQ(root.readHostFile(printerDriverDirectory(kEnvironmentX64) + "\\3\\P_DRV.GPD"), "P_DRV.GPD");
    auto monitors = spooler::enumMonitors();
    ASSERT_EQ(monitors.size(), 1u);
    EXPECT_EQ(monitors[0].dllName, "P_PLM.DLL");
    auto printers = spooler::enumPrinters();
    ASSERT_EQ(printers.size(), 1u);
    EXPECT_EQ(printers[0].printerName, "Duorexa");
    // The simulated device is the first one in this root, so its port is USB001.
    EXPECT_EQ(printers[0].portName, "USB001");
    auto port = spooler::findPort("USB001");
    ASSERT_TRUE(port.has_value());
    EXPECT_EQ(port->kind, spooler::PortKind::Usb);
    EXPECT_EQ(port->device, printer->devicePath());

    // The composite device node (the id's owner) names its driver's key.
    const std::string device = "SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_4B56&PID_0520\\SIM.DUOREXA";
    auto driverValue = reg::readString(reg::Hive::LocalMachine, device, "Driver", 260);
    ASSERT_TRUE(driverValue.has_value());
    // The class GUID, a backslash and a four-digit index; this fresh root has no earlier driver
    // key, and the index is 0000.
    EXPECT_EQ(*driverValue, "{4D36E979-E325-11CE-BFC1-08002BE10318}\\0000");
    EXPECT_EQ(reg::readString(reg::Hive::LocalMachine, "SYSTEM\\CurrentControlSet\\Control\\Class\\" + *driverValue,
                              "MatchingDeviceId", 260),
              std::optional<std::string>(std::string(kCompositeId)));
    // The driver's Class key is protected from programs just like the Enum keys.
    EXPECT_EQ(reg::deleteTree(reg::Hive::LocalMachine, "SYSTEM\\CurrentControlSet\\Control\\Class\\" + *driverValue),
              reg::ERROR_ACCESS_DENIED_CODE);

    // Again: the existing driver, monitor and printer count as done.
    EXPECT_TRUE(updateDriverForPlugAndPlayDevices(std::string(kCompositeId), kInf, INSTALLFLAG_FORCE, nullptr));
    // The second run adds no second printer.
    EXPECT_EQ(spooler::enumPrinters().size(), 1u);
}

TEST(SetupApi, UpdateFailuresCarryThePlatformsCodes) {
    test::TempMachineRoot root;
    // The INF's model names REV_0002 while the device reports REV_0001, which sets up the first
    // three failures.
    writeMedium(root, "USB\\VID_4B56&PID_0520&REV_0002");
    auto printer = devices::SimulatedUsbDevice::create("duorexa", {std::string(kPrinterId)});
    ASSERT_NE(printer, nullptr);
    struct Case {
        const char* what;
        std::string id;
        const char* inf;
        std::uint32_t error;
    };
    const std::vector<Case> cases = {
        {"missing INF", std::string(kCompositeId), "D:\\MISSING.INF", ERROR_FILE_NOT_FOUND_CODE},
        {"no device has the id", "USB\\VID_4B56&PID_0520&REV_0002", kInf, ERROR_NO_SUCH_DEVINST},
        {"the INF has no model for it", std::string(kCompositeId), kInf, ERROR_NO_SUCH_DRIVER},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(updateDriverForPlugAndPlayDevices(c.id, c.inf, INSTALLFLAG_FORCE, nullptr)) << c.what;
        EXPECT_EQ(lastError(), c.error) << c.what;
    }
    // A stopped spooler takes no driver.
    writeMedium(root);
    // The matching INF is written again first, so the stopped spooler is the only cause left for
    // the failure.
    auto spoolerService = services::ServiceManager::open(services::SC_MANAGER_ALL_ACCESS)
                              ->openService("Spooler", services::SERVICE_ALL_ACCESS);
    services::ServiceStatus status;
    ASSERT_TRUE(spoolerService->control(services::SERVICE_CONTROL_STOP, &status));
    EXPECT_FALSE(updateDriverForPlugAndPlayDevices(std::string(kCompositeId), kInf, INSTALLFLAG_FORCE, nullptr));
    EXPECT_EQ(lastError(), services::RPC_S_SERVER_UNAVAILABLE);
}

TEST(SetupApi, RemovingTheCompositeDeviceTakesItsInterfacesUntilTheNextRescan) {
    test::TempMachineRoot root;
    writeMedium(root);
    auto printer = devices::SimulatedUsbDevice::create("duorexa", {std::string(kPrinterId)});
    ASSERT_NE(printer, nullptr);
    // Installing first leaves a Driver value and a Class key, so the removal below can be seen
    // taking them.
    ASSERT_TRUE(updateDriverForPlugAndPlayDevices(std::string(kCompositeId), kInf, INSTALLFLAG_FORCE, nullptr));
    const std::string enumUsb = "SYSTEM\\CurrentControlSet\\Enum\\USB\\";
    auto driverValue = reg::readString(reg::Hive::LocalMachine, enumUsb + "VID_4B56&PID_0520\\SIM.DUOREXA", "Driver", 260);
    ASSERT_TRUE(driverValue.has_value());
    auto set = DeviceInfoSet::getClassDevs("", DIGCF_PRESENT | DIGCF_ALLCLASSES);
    DeviceInfoData composite;
    // Index 0 is the composite parent; its first id is checked before it is removed.
    ASSERT_TRUE(set->enumDeviceInfo(0, &composite));
    ASSERT_EQ(firstId(*set, composite), kCompositeId);
    // Removing the composite parent takes its own Enum key, its interface child's key, the
    // driver's Class key and the port link.
    ASSERT_TRUE(set->removeDevice(composite));
    EXPECT_FALSE(reg::keyExists(reg::Hive::LocalMachine, enumUsb + "VID_4B56&PID_0520\\SIM.DUOREXA"));
    EXPECT_FALSE(reg::keyExists(reg::Hive::LocalMachine, enumUsb + "VID_4B56&PID_0520&MI_00\\SIM.DUOREXA"));
    EXPECT_FALSE(reg::keyExists(reg::Hive::LocalMachine, "SYSTEM\\CurrentControlSet\\Control\\Class\\" + *driverValue));
    EXPECT_EQ(devices::usbPortOfInterface(printer->devicePath()), std::nullopt);
    // Even without DIGCF_PRESENT nothing is listed, so the nodes are gone from the registry and
    // not only absent.
    EXPECT_EQ(DeviceInfoSet::getClassDevs("", DIGCF_ALLCLASSES)->enumDeviceInfo(0, &composite), false);
    // The stale entry names a node that no longer exists, so a second removal fails.
    EXPECT_FALSE(set->removeDevice(composite));
    // Plug and Play finds the device again, without a driver.
    ASSERT_TRUE(devices::plugAndPlayRescan());
    auto again = DeviceInfoSet::getClassDevs("", DIGCF_ALLCLASSES);
    DeviceInfoData found;
    ASSERT_TRUE(again->enumDeviceInfo(1, &found));
    std::uint32_t status = 0, problem = 0;
    ASSERT_EQ(devices::getDevNodeStatus(&status, &problem, found.devInst), devices::CR_SUCCESS);
    // The driver's Class key went with the removal, so the node comes back without a driver and
    // reports a failed install again.
    EXPECT_EQ(problem, CM_PROB_FAILED_INSTALL);
    // The port link comes back, with number 1 again.
    EXPECT_EQ(devices::usbPortOfInterface(printer->devicePath()), std::optional<std::string>("USB001"));
}

}  // namespace
}  // namespace kvx::platform::setupapi
