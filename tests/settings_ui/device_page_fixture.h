// The device sheet of an installed printer whose port leads to the printer simulator on a
// loopback TCP port, with the spooler path as the printer's language monitor: device
// commands the page asks for as printer data reach the simulator as they would a printer.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/shared_state.h"
#include "platform/fs/paths.h"
#include "platform/profile/profile.h"
#include "platform/spooler/spooler.h"
#include "printer_sim/printer_sim.h"
#include "settings_ui/pages.h"
#include "printer_sim/sim_thread.h"
#include "spooler_path/language_monitor.h"
#include "ui_plugin_fixture.h"

namespace kvx::test {

// The initial administrator password of the test machine (not the shipped default, so a
// test that passes shows the setting was read).
inline constexpr const char* kInitialAdministrator = "4821";

class DeviceSheetTest : public UiPluginTest {
protected:
    void SetUp() override {
        UiPluginTest::SetUp();
        root.writeHostFile("C:\\ProgramData\\VARQ\\kvx520.ini",
                           std::string("[Passwords]\r\nInitialAdministrator=") + kInitialAdministrator + "\r\n");
        // The program folder holds the shared state file; the installer makes it.
        std::filesystem::create_directories(root.host(state::programFolder()));
    }

    // Installs the build's monitor, driver, a TCP port to the simulator and the printer
    // named as the build's product, as the installer would.
    void installPrinter(Build build) {
        using namespace platform;
        using namespace platform::spooler;
        const BuildProfile& profile = profileFor(build);
        auto tcp = sim.listenTcp();
        ASSERT_TRUE(tcp.has_value());
        ASSERT_TRUE(addMonitor({std::string(profile.languageMonitorName), kEnvironmentX64,
                                std::string(profile.languageMonitorFile)}));
        const std::string folder = printerDriverDirectory(kEnvironmentX64) + "\\3\\";
        for (const char* file : {"P_UNIDRV.DLL", "P_DRV.GPD", "P_UNIDRVUI.DLL"}) root.writeHostFile(folder + file, "x");
        DriverInfo3 driver;
        driver.name = std::string(profile.productName);
        driver.environment = kEnvironmentX64;
        driver.driverPath = folder + "P_UNIDRV.DLL";
        driver.dataFile = folder + "P_DRV.GPD";
        driver.configFile = folder + "P_UNIDRVUI.DLL";
        driver.monitorName = std::string(profile.languageMonitorName);
        ASSERT_TRUE(addPrinterDriverEx(driver));
        PortInfo port;
        port.name = "127.0.0.1";
        port.kind = PortKind::Tcp;
        port.address = "127.0.0.1";
        port.tcpPort = *tcp;
        ASSERT_TRUE(addPort(port));
        PrinterInfo2 printer;
        printer.printerName = std::string(profile.productName);
        printer.driverName = std::string(profile.productName);
        printer.portName = port.name;
        ASSERT_NE(addPrinter(printer), nullptr);
        spooler_path::Timings timings;
        timings.connect = std::chrono::milliseconds(2000);
        timings.reply = std::chrono::milliseconds(2000);
        spooler_path::registerWithSpooler(timings);
        pump = std::make_unique<printer_sim::SimThread>(sim);
    }

    // Opens the device sheet and shows its device functions page.
    platform::ui::Dialog* openFunctionsPage(Build build) {
        host = makeHost(build);
        if (!host) return nullptr;
        sheet = host->openDeviceSheet(host->defaultDevMode(), ui);
        sheet->sheet().activate(0);
        return sheet->sheet().dialog(0);
    }

    // Proves the administrator password through the page's button.
    void logIn(platform::ui::Dialog& page, std::string password = kInitialAdministrator) {
        ui.onModal(settings_ui::kAdministratorLoginDialog, [password](platform::ui::Dialog& dialog) {
            dialog.type(1530, password);
            dialog.click(1531);
        });
        ASSERT_TRUE(page.click(1126));
    }

    std::string stateValue(Build build, std::string_view section, std::string_view key) {
        return platform::profile::readText(state::sharedStatePath(profileFor(build)), section, key, "<missing>", 3000);
    }
    void setStateValue(Build build, std::string_view section, std::string_view key, std::string_view value) {
        platform::profile::writeText(state::sharedStatePath(profileFor(build)), section, key, value);
    }

    // The fingerprint commands the simulator received, in order.
    std::vector<std::string> fingerCommands() const {
        std::vector<std::string> found;
        for (const std::string& command : sim.receivedCommands()) {
            if (command.find("Finger") != std::string::npos) found.push_back(command);
        }
        return found;
    }

    printer_sim::PrinterSim sim;
    std::unique_ptr<printer_sim::SimThread> pump;
    std::unique_ptr<platform::unidrv::UnidrvUiHost> host;
    std::unique_ptr<platform::unidrv::UiSheet> sheet;
};

}  // namespace kvx::test
