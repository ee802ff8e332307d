// The install of one build in this process, on a medium whose files hold their own names:
// what the spooler, the state files, win.ini, the registry and the log folder hold after it.
#include <gtest/gtest.h>

#include <algorithm>

#include "installer/install_sequence.h"
#include "installer/installer_fixture.h"
#include "platform/base/last_error.h"
#include "platform/devices/plug_and_play.h"
#include "platform/fs/file_attributes.h"
#include "platform/profile/profile.h"
#include "platform/registry/registry.h"

namespace kvx::installer {
namespace {

namespace spooler = platform::spooler;
using test::InstallerFixture;
using test::kProgramFolder;
using test::kVersionFolder;

// Takes the place of the program starter. It records each command line and show flag and reports
// kStarted, so no status monitor is actually launched.
class RecordingStarter final : public platform::shell::ProgramStarter {
public:
    unsigned winExec(std::string_view commandLine, int show) override {
        started.emplace_back(commandLine);
        shows.push_back(show);
        return platform::shell::kStarted;
    }
    std::vector<std::string> started;
    std::vector<int> shows;
};

// Sets up a network install. The medium is written, C:\PrintLog is made to exist, and the
// log-folder question is answered from `logFolder` while the build asked for is recorded.
// Resetting `logFolder` acts as a cancelled choice.
struct NetworkInstall : InstallerFixture {
    NetworkInstall() {
        writeMedium();
        // Writing a file into C:\PrintLog creates the folder on the host, so the database has a
        // folder to be copied into.
        root.writeHostFile("C:\\PrintLog\\keep", "");
        session.starter = &starter;
        session.chooseLogFolder = [this](int build) -> std::optional<std::string> {
            askedFor.push_back(build);
            return logFolder;
        };
        session.networkAddress = "10.1.2.3";
    }
    // Follows the network path: the TCP port is added first and its non-zero result is returned as
    // is, and only then is the driver installed for kNetworkBuild. 0 means the whole install
    // succeeded.
    std::uint32_t install() {
        CPrintDriver driver(session);
        driver.portName = session.networkAddress;
        const std::uint32_t port = driver.AddNetworkPort();
        if (port != 0) return port;
        return InstallPrintDriver(driver, kNetworkBuild);
    }
    RecordingStarter starter;
    std::optional<std::string> logFolder = "C:\\PrintLog";
    std::vector<int> askedFor;
};

TEST(InstallNetwork, SpoolerStateFilesRegistryAndWinIni) {
    NetworkInstall f;
    ASSERT_EQ(f.install(), 0u);
    // The log folder is asked for exactly once, and for the network build only.
    EXPECT_EQ(f.askedFor, std::vector<int>{kNetworkBuild});

    const auto monitors = spooler::enumMonitors();
    ASSERT_EQ(monitors.size(), 1u);
    EXPECT_EQ(monitors[0].name, "KVX520DL MONITOR Language Monitor");
    EXPECT_EQ(monitors[0].dllName, "ROV520EVU_PLM.DLL");
    // writeMedium filled the amd64 folder by default, so the driver is looked up under the x64
    // environment.
    const auto drivers = spooler::enumPrinterDrivers("Windows x64");
    ASSERT_EQ(drivers.size(), 1u);
    EXPECT_EQ(drivers[0].name, "Duorexa Net");
    EXPECT_EQ(drivers[0].monitorName, "KVX520DL MONITOR Language Monitor");
    EXPECT_EQ(drivers[0].dependentFiles,
              (std::vector<std::string>{"ROV520EVU_UNIRES.DLL", "ROV520EVU_PCL5ERES.DLL", "ROV520EVU_STDNAMES.GPD",
                                        "ROV520EVU_P6DISP.GPD", "VID520OZO_VUDED.exe", "ZOZ520UDE_ZAV.DAT",
                                        "VAD520ODA_VED.DLL", "ROV520EVU_PUI.DLL", "VAD520ODA_VED.INI"}));
    // The spooler keeps the driver's files in the environment's version folder.
    EXPECT_EQ(f.root.readHostFile("C:\\Windows\\System32\\spool\\drivers\\x64\\3\\VAD520ODA_VED.DLL"),
              "net\\amd64\\VAD520ODA_VED.DLL");
    auto printer = spooler::openPrinter("Duorexa Net");
    ASSERT_NE(printer, nullptr);
    const auto info = spooler::getPrinter(printer->handle());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->driverName, "Duorexa Net");
    EXPECT_EQ(info->portName, "10.1.2.3");
    EXPECT_EQ(info->printProcessor, "winprint");
    const auto port = spooler::findPort("10.1.2.3");
    ASSERT_TRUE(port);
    EXPECT_EQ(port->kind, spooler::PortKind::Tcp);
    EXPECT_EQ(spooler::getDefaultPrinter(), "Duorexa Net");

    // The database holds "net\RUV520EVU_VUv.MDB" because each medium file contains its own
    // relative path, which shows that it was copied from the network build's folder on D:.
    const std::string database = "C:\\PrintLog\\RUV520EVU_VUv.MDB";
    EXPECT_EQ(f.root.readHostFile(database), "net\\RUV520EVU_VUv.MDB");
    // The attributes must be exactly system plus hidden, with no other bits set.
    EXPECT_EQ(platform::getFileAttributes(database),
              platform::FILE_ATTRIBUTE_SYSTEM | platform::FILE_ATTRIBUTE_HIDDEN);
    // Both state files, the one in the version folder and the one in the program folder, store the
    // full database path under section FAX, key PrintLog. The streamed folder names the one that
    // failed.
    for (std::string folder : {std::string(kVersionFolder), std::string(kProgramFolder)}) {
        EXPECT_EQ(platform::profile::readText(folder + "\\REV520ARO_ZER.DAT", "FAX", "PrintLog", "", 260), database)
            << folder;
    }
    const std::string monitor = std::string(kProgramFolder) + "\\DAD520UDE_RAD.EXE";
    EXPECT_EQ(platform::registry::readString(platform::registry::Hive::LocalMachine,
                                             "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run",
                                             "DAD520IRORizezevAdara", 260),
              monitor);
    // The status monitor is registered under the Run key and also started once during install,
    // shown normally.
    EXPECT_EQ(f.starter.started, std::vector<std::string>{monitor});
    EXPECT_EQ(f.starter.shows, std::vector<int>{platform::shell::kShowNormal});

    // The "(missing)" default tells an absent key apart from one written with an empty value.
    auto winIni = [](const char* section, const char* key) {
        return platform::profile::readWinIniText(section, key, "(missing)", 64);
    };
    EXPECT_EQ(winIni("ZAD520IVIZiruv", "STM"), "1");
    EXPECT_EQ(winIni("ZAD520IVIZiruv", "Driver"), "0");
    EXPECT_EQ(winIni("VOZODA_DAD520AVA", "StmInUse"), "0");
    EXPECT_EQ(winIni("VOZODA_DAD520AVA", "Connect"), "1");
    EXPECT_EQ(winIni("VOZODA_DAD520AVA", "PgmCode"), "0");
    EXPECT_EQ(winIni("VOZODA_DAD520AVA", "PrintPortInUse"), "10.1.2.3");
    EXPECT_EQ(winIni("Q7Setup", "STM"), "(missing)");  // the USB build's keys stay unwritten

    // Collects the progress positions in the order they were shown, parsed from the recorded text.
    // The run must begin at 5 and end with 80, 90 and 100.
    std::vector<int> positions;
    for (const auto& e : f.progress.entries) {
        if (e.element == RecordingProgressView::Element::Progress) positions.push_back(std::stoi(e.text));
    }
    ASSERT_GE(positions.size(), 4u);
    EXPECT_EQ(positions.front(), 5);
    EXPECT_EQ(std::vector<int>(positions.end() - 3, positions.end()), (std::vector<int>{80, 90, 100}));
    // The status line is left empty at the end, and no message box was shown.
    EXPECT_EQ(f.progress.status, "");
    EXPECT_TRUE(f.boxes.shown().empty());
    // The waits: 3 s between stopping and starting the spooler first, 5 s at the end.
    EXPECT_EQ(f.pumped.front(), 3000);
    // The 5 s wait only has to occur somewhere among the recorded waits.
    EXPECT_NE(std::find(f.pumped.begin(), f.pumped.end(), 5000), f.pumped.end());
}

// A second install over a finished one returns 0 and keeps the existing database's contents
// instead of copying the medium file again. It also does not add a second printer.
TEST(InstallNetwork, ASecondInstallSucceedsAndKeepsTheDatabase) {
    NetworkInstall f;
    ASSERT_EQ(f.install(), 0u);
    f.root.writeHostFile("C:\\PrintLog\\RUV520EVU_VUv.MDB", "rows of the first installation");
    EXPECT_EQ(f.install(), 0u);
    EXPECT_EQ(f.root.readHostFile("C:\\PrintLog\\RUV520EVU_VUv.MDB"), "rows of the first installation");
    EXPECT_EQ(spooler::enumPrinters().size(), 1u);
    EXPECT_TRUE(f.boxes.shown().empty());
}

// When both builds are being installed, the network printer is not made the default, and the flag
// is reset by this install.
TEST(InstallNetwork, WithBothBuildsTheNetworkPrinterDoesNotBecomeTheDefault) {
    NetworkInstall f;
    f.session.bothBuilds = true;
    ASSERT_EQ(f.install(), 0u);
    EXPECT_FALSE(spooler::getDefaultPrinter());
    EXPECT_FALSE(f.session.bothBuilds);  // cleared for the rest of the run
}

// Each failure runs in its own scope, so it gets a fresh machine root and fixture.
TEST(InstallNetwork, ResultCodesOfTheFailures) {
    {
        NetworkInstall f;
        // With no folder chosen, the install ends before any driver is registered, which means the
        // folder is asked for before driver registration.
        f.logFolder.reset();
        EXPECT_EQ(f.install(), kResultLogFolderNotChosen);
        EXPECT_TRUE(spooler::enumPrinterDrivers("Windows x64").empty());
    }
    {
        NetworkInstall f;
        // NT 4 is rejected before the log folder is asked for and before the language monitor is
        // added.
        ASSERT_TRUE(platform::writeOsVersion(4, 0, platform::Processor::X86));  // Windows NT 4
        EXPECT_EQ(f.install(), kResultWindowsNotAccepted);
        EXPECT_TRUE(f.askedFor.empty());
        EXPECT_TRUE(spooler::enumMonitors().empty());
    }
    {
        // A medium without the driver's main file: the driver cannot be registered, and each
        // of the three attempts says so.
        NetworkInstall f;
        // The file is removed from the host directory that backs D:, and the install then returns
        // the platform's file-not-found code.
        std::filesystem::remove(f.root.host("D:\\net\\amd64\\ROV520EVU_UNIDRV.DLL"));
        EXPECT_EQ(f.install(), platform::ERROR_FILE_NOT_FOUND);
        ASSERT_EQ(f.boxes.shown().size(), 3u);
        for (const auto& box : f.boxes.shown()) {
            EXPECT_EQ(box.text, "正在添加打印驱动!");
            EXPECT_EQ(box.caption, "提示!");
        }
        EXPECT_FALSE(spooler::openPrinter("Duorexa Net"));
    }
}

struct UsbInstall : InstallerFixture {
    UsbInstall() {
        writeMedium();
        root.writeHostFile("D:\\RER520OR_EradaziZOD.INF",
                           "[Version]\r\nClass=Printer\r\nClassGUID={4D36E979-E325-11CE-BFC1-08002BE10318}\r\n");
        root.writeHostFile("E:\\keep", "");
        session.starter = &starter;
        session.logFolder = "E:\\";
    }
    RecordingStarter starter;
};

// With no USB port known for the printer, the driver is still registered but no printer is added
// and no monitor is started. The result is kResultNoUsbPort.
TEST(InstallLocal, NoPortOfThePrinterEndsWith61166AfterTheDriverIsRegistered) {
    UsbInstall f;
    CPrintDriver driver(f.session);
    EXPECT_EQ(InstallPrintDriver(driver, kUsbBuild), kResultNoUsbPort);
    EXPECT_EQ(spooler::enumPrinterDrivers("Windows x64").size(), 1u);
    EXPECT_TRUE(spooler::enumPrinters().empty());
    EXPECT_TRUE(f.starter.started.empty());
}

TEST(InstallLocal, WithoutTheDeviceThePrinterIsAddedOnTheKnownPort) {
    UsbInstall f;
    // Windows kept the unplugged printer's interface and its port.
    auto parameters = platform::registry::Key::create(
        platform::registry::Hive::LocalMachine,
        std::string(platform::devices::kDeviceClassesKey) +
            "\\##?#USB#VID_4B56&PID_0520&MI_00#X#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}\\#\\Device Parameters",
        platform::security::KEY_ALL_ACCESS);
    ASSERT_TRUE(parameters);
    // The interface key records port number 3, and USB003 is the port the printer is expected to
    // land on.
    ASSERT_EQ(parameters->setDword("PORT NUMBER", 3), 0);
    // The port's device path is the lower-case form of the interface named in the key above.
    spooler::PortInfo usb003{"USB003", spooler::PortKind::Usb, "\\\\?\\usb#vid_4b56&pid_0520&mi_00#x"};
    ASSERT_TRUE(spooler::addPort(usb003));

    CPrintDriver driver(f.session);
    EXPECT_EQ(InstallPrintDriver(driver, kUsbBuild), 0u);
    auto printer = spooler::openPrinter("Duorexa");
    ASSERT_NE(printer, nullptr);
    EXPECT_EQ(spooler::getPrinter(printer->handle())->portName, "USB003");
    EXPECT_EQ(spooler::getDefaultPrinter(), "Duorexa");
    // The USB build writes its own win.ini sections, Q7Setup and DRVSTM, instead of the network
    // build's.
    EXPECT_EQ(platform::profile::readWinIniText("Q7Setup", "AUTOSELECT", "", 8), "0");
    EXPECT_EQ(platform::profile::readWinIniText("DRVSTM", "Connect", "", 8), "1");
    const std::string database = "E:\\DOZ520UZ_ODa.MDB";  // a drive root is followed by the name
    EXPECT_EQ(f.root.readHostFile(database), "pc\\DOZ520UZ_ODa.MDB");
    EXPECT_EQ(platform::profile::readText(std::string(kVersionFolder) + "\\RAD520ER_SMD.DAT", "FAX", "PrintLog", "", 260),
              database);
    // The USB build starts a different monitor executable from the network build.
    EXPECT_EQ(f.starter.started, std::vector<std::string>{std::string(kProgramFolder) + "\\RAD520ER_PSM.EXE"});
}

}  // namespace
}  // namespace kvx::installer
