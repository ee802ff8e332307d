// The scanner companion: its interface is found only with its INF on the medium and the
// interface present; without the INF the install ends with 61166; the removal deletes the
// scanner's registry traces, and the printer interface's only when the printer queue is gone.
#include <gtest/gtest.h>

#include "installer/print_driver.h"
#include "installer/scan_driver.h"
#include "installer/usb_ids.h"
#include "platform/base/security.h"
#include "platform/devices/plug_and_play.h"
#include "platform/fs/paths.h"
#include "platform/registry/registry.h"
#include "platform/spooler/spooler.h"
#include "platform/ui/message_pump.h"
#include "printer_sim/printer_sim.h"
#include "support/temp_machine_root.h"

namespace kvx::installer {
namespace {

namespace registry = platform::registry;
namespace security = platform::security;
namespace spooler = platform::spooler;

// Runs CScanDriver against a temporary machine root with simulated USB interfaces. The fixture
// sets up an InstallerSession whose runAndWait records command lines instead of running them.
// plugInPrinter attaches a printer interface and, optionally, a scanner interface before a Plug
// and Play rescan. The tests cover scanner detection, the install's early exit without an INF,
// what PrepareFiles records, and which registry keys RemoveScanner deletes depending on whether a
// printer queue exists. This constant is the scanner INF placed on the medium; its Models entry
// carries the MI_01 hardware id that PrepareFiles is expected to report.
constexpr const char* kScannerInfText =
    "[Version]\r\n"
    "Signature=\"$Windows NT$\"\r\n"
    "Class=Image\r\n"
    "ClassGuid={6BDD1FC6-810F-11D0-BEC7-08002BE2092F}\r\n"
    "[Manufacturer]\r\n"
    "\"VARQ\"=Models\r\n"
    "[Models]\r\n"
    "\"VARQ KVX520DL SCAN\"=ScanSection,USB\\VID_4B56&PID_0520&REV_0001&MI_01\r\n";

class ScannerCompanion : public ::testing::Test {
protected:
    // waits_ is constructed from clock_, which is declared before it and is therefore already
    // initialized here.
    ScannerCompanion() : waits_(clock_) {
        session.progress = &view;
        // Message pumping is passed to the platform pump with the requested number of
        // milliseconds.
        session.pumpMessages = [](int ms) { platform::ui::pumpMessages(static_cast<std::uint32_t>(ms)); };
        // The medium is D:\, so paths built from the current directory, such as infPath and
        // fallbackInstallerPath, resolve under D:.
        session.currentDirectory = "D:\\";
        // The fallback installer never runs: each command line is recorded and reported as exit
        // code 0, and tests read fallbackRuns to see whether it was invoked.
        session.runAndWait = [this](const std::string& commandLine) {
            fallbackRuns.push_back(commandLine);
            return 0u;
        };
    }

    // Writes the INF at the root of the medium, where PrepareFiles and IsScannerInterfacePresent
    // are expected to find it.
    void putInfOnMedium() { root.writeHostFile("D:\\DOR520EV_AdovOVU.INF", kScannerInfText); }

    // The printer with its two interfaces (printer and scanner), as Plug and Play sees it.
    void plugInPrinter(bool withScanner) {
        // The simulations are kept in members so that they stay with the fixture for the rest of
        // the test.
        printer = std::make_unique<printer_sim::PrinterSim>();
        ASSERT_TRUE(printer->attachUsb("printer", {"USB\\VID_4B56&PID_0520&REV_0001&MI_00"}));
        if (withScanner) {
            scanner = std::make_unique<printer_sim::PrinterSim>();
            ASSERT_TRUE(scanner->attachUsb("scanner", {"USB\\VID_4B56&PID_0520&REV_0001&MI_01"}));
        }
        // The rescan after attaching lets Plug and Play report the new interfaces.
        platform::devices::plugAndPlayRescan();
    }

    test::TempMachineRoot root;
    platform::ui::ManualClock clock_;
    platform::ui::ScopedWaitClock waits_;
    RecordingProgressView view;
    InstallerSession session;
    std::vector<std::string> fallbackRuns;
    std::unique_ptr<printer_sim::PrinterSim> printer, scanner;
};

TEST_F(ScannerCompanion, TheInterfaceIsFoundOnlyWithItsInfAndTheScannerPresent) {
    // present is the expected answer, and it is true only when the INF is on the medium and the
    // MI_01 interface is attached.
    struct Case {
        const char* what;
        bool inf;
        bool scannerInterface;
        bool present;
    };
    const Case cases[] = {
        {"INF and scanner interface", true, true, true},
        {"no INF on the medium", false, true, false},
        {"printer interface only", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new root for each case keeps one case's INF or devices from affecting the next.
        test::TempMachineRoot fresh;
        if (c.inf) fresh.writeHostFile("D:\\DOR520EV_AdovOVU.INF", kScannerInfText);
        // The printer interface is attached in every case, so a false result can only come from
        // the missing INF or the missing scanner interface.
        printer_sim::PrinterSim printerInterface, scannerInterface;
        ASSERT_TRUE(printerInterface.attachUsb("printer", {"USB\\VID_4B56&PID_0520&REV_0001&MI_00"}));
        if (c.scannerInterface) {
            ASSERT_TRUE(scannerInterface.attachUsb("scanner", {"USB\\VID_4B56&PID_0520&REV_0001&MI_01"}));
        }
        CScanDriver companion(session);
        EXPECT_EQ(companion.IsScannerInterfacePresent(), c.present);
    }
}

TEST_F(ScannerCompanion, WithoutItsInfTheInstallEndsWith61166AndChangesNothing) {
    plugInPrinter(true);
    CScanDriver companion(session);
    // No INF is put on the medium, so the install returns kResultNoUsbPort, the 61166 named in the
    // header comment.
    EXPECT_EQ(companion.InstallScanner(kUsbBuild), kResultNoUsbPort);
    // An empty command list and no spooler printers show that the early exit ran no fallback and
    // added no queue.
    EXPECT_TRUE(fallbackRuns.empty());
    EXPECT_TRUE(spooler::enumPrinters().empty());
}

TEST_F(ScannerCompanion, TheInstallKeepsTheInfsLastHardwareIdAndTheFallbackBesideTheAmd64Files) {
    putInfOnMedium();
    plugInPrinter(true);
    CScanDriver companion(session);
    // In this setup, with the INF and both interfaces present, PrepareFiles returns 1 and fills in
    // the three fields checked next.
    ASSERT_EQ(companion.PrepareFiles(kUsbBuild), 1);
    // The hardware id is compared in lower case, so only its text is checked, not the casing
    // PrepareFiles keeps.
    EXPECT_EQ(lowerCase(companion.lastDriverHardwareId), "usb\\vid_4b56&pid_0520&rev_0001&mi_01");
    // The fallback path joins the current directory, pc, the amd64 folder of the default 64-bit
    // root, and ScanInstall.exe.
    EXPECT_EQ(companion.fallbackInstallerPath, "D:\\pc\\amd64\\ScanInstall.exe");
    EXPECT_EQ(companion.infPath, "D:\\DOR520EV_AdovOVU.INF");
}

// Creates the key while acting as SYSTEM for the scope of this function and gives it one value;
// any failure ends the calling test through ASSERT.
void writeSystemKey(const std::string& path) {
    security::ActAsSystem system;
    auto key = registry::Key::create(registry::Hive::LocalMachine, path, security::KEY_ALL_ACCESS);
    ASSERT_TRUE(key) << path;
    ASSERT_EQ(key->setString("x", "1"), registry::ERROR_SUCCESS);
}

// Looks only in the local machine hive.
bool exists(const std::string& path) { return registry::keyExists(registry::Hive::LocalMachine, path); }

TEST_F(ScannerCompanion, TheRemovalDeletesTheScannersTracesAndThePrintersOnlyWithoutItsQueue) {
    const std::string usb = "SYSTEM\\CurrentControlSet\\Enum\\USB\\";
    const std::string stillImage(kStillImageClassKey);
    const std::string scannerKey = usb + "VID_4B56&PID_0520&MI_01";
    const std::string printerKey = usb + "VID_4B56&PID_0520&MI_00";
    // The composite key uses mixed-case Vid and Pid, yet it is expected to be deleted, so the
    // removal has to match names without regard to case.
    const std::string compositeKey = usb + "Vid_4b56&Pid_0520";
    // This key belongs to a device with other ids and must survive the removal.
    const std::string otherDevice = usb + "VID_1111&PID_2222";
    const std::string classKey = "SYSTEM\\CurrentControlSet\\Control\\Class\\{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}\\0000";
    // Each pass uses a new root, and only whether the printer interface key survives depends on
    // the queue.
    for (bool queueExists : {true, false}) {
        SCOPED_TRACE(queueExists ? "the printer queue is there" : "the printer queue is gone");
        test::TempMachineRoot fresh;
        writeSystemKey(scannerKey + "\\SIM.SCANNER");
        {
            security::ActAsSystem system;
            auto instance = registry::Key::open(registry::Hive::LocalMachine, scannerKey + "\\SIM.SCANNER",
                                                security::KEY_ALL_ACCESS);
            ASSERT_TRUE(instance);
            // The Driver value links the scanner instance to classKey, which is expected to be
            // gone after removal.
            ASSERT_EQ(instance->setString("Driver", "{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}\\0000"), 0);
        }
        writeSystemKey(classKey);
        writeSystemKey(printerKey + "\\SIM.PRINTER");
        writeSystemKey(compositeKey + "\\SIM.PRINTER");
        writeSystemKey(otherDevice + "\\X");
        // The USB print device key gets one subkey, and the whole key is expected to be deleted.
        writeSystemKey(std::string(kUsbPrintDeviceKey) + "\\1");
        // Of the two still-image entries, only the one whose name carries VID_4B56&PID_0520&MI_01
        // must be deleted; the one with VID_9999 must stay.
        writeSystemKey(stillImage + "\\##?#USB#VID_4B56&PID_0520&MI_01#SIM.SCANNER#{6bdd1fc6-810f-11d0-bec7-08002be2092f}");
        writeSystemKey(stillImage + "\\##?#USB#VID_9999&PID_0001&MI_01#Y#{6bdd1fc6-810f-11d0-bec7-08002be2092f}");
        // The queue is a printer named Duorexa on a file port, using an x64 driver whose three
        // files are written into the spooler's driver folder first.
        if (queueExists) {
            spooler::PortInfo port;
            port.name = "FILE1";
            port.file = "C:\\out.prn";
            ASSERT_TRUE(spooler::addPort(port));
            const std::string folder = "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";
            for (const char* file : {"P_UNIDRV.DLL", "P_DRV.GPD", "P_UNIDRVUI.DLL"}) fresh.writeHostFile(folder + file, "x");
            spooler::DriverInfo3 driver;
            driver.name = "Duorexa";
            driver.environment = platform::kEnvironmentX64;
            driver.driverPath = folder + "P_UNIDRV.DLL";
            driver.dataFile = folder + "P_DRV.GPD";
            driver.configFile = folder + "P_UNIDRVUI.DLL";
            ASSERT_TRUE(spooler::addPrinterDriverEx(driver));
            spooler::PrinterInfo2 info;
            info.printerName = "Duorexa";
            info.driverName = "Duorexa";
            info.portName = "FILE1";
            ASSERT_TRUE(spooler::addPrinter(info));
        }

        CScanDriver companion(session);
        // The removal returns 0 whether or not the queue exists.
        EXPECT_EQ(companion.RemoveScanner(kUsbBuild), 0u);

        EXPECT_FALSE(exists(scannerKey));
        EXPECT_FALSE(exists(classKey));
        EXPECT_FALSE(exists(compositeKey));
        EXPECT_FALSE(exists(std::string(kUsbPrintDeviceKey)));
        EXPECT_FALSE(exists(stillImage + "\\##?#USB#VID_4B56&PID_0520&MI_01#SIM.SCANNER#{6bdd1fc6-810f-11d0-bec7-08002be2092f}"));
        EXPECT_TRUE(exists(stillImage + "\\##?#USB#VID_9999&PID_0001&MI_01#Y#{6bdd1fc6-810f-11d0-bec7-08002be2092f}"));
        EXPECT_TRUE(exists(otherDevice));
        // The printer interface key survives exactly when a Duorexa queue still exists.
        EXPECT_EQ(exists(printerKey), queueExists);
    }
}

}  // namespace
}  // namespace kvx::installer
