#include "spooler_path/driver_setup.h"

#include <fstream>

#include "common/shared_state.h"
#include "platform/base/last_error.h"
#include "platform/fs/paths.h"
#include "platform/profile/profile.h"

namespace kvx::spooler_path {

namespace {

namespace spooler = platform::spooler;

// One environment value is used for the driver folder, the monitor and the driver, so all three
// name the same environment.
constexpr const char* kEnvironment = platform::kEnvironmentX64;

// Reads the last platform error, so it must be called right after the failing spooler call; three
// spooler codes get the spooler's own text, any other code is given as a number, e.g. "AddMonitor
// failed with error 5".
std::string errorText(const std::string& what) {
    const auto code = platform::lastError();
    switch (code) {
        case spooler::ERROR_FILE_CORRUPT_CODE:
        case spooler::RPC_S_SERVER_UNAVAILABLE_CODE:
        case spooler::ERROR_BUSY_CODE: return what + " failed: " + spooler::errorText(code);
        default: return what + " failed with error " + std::to_string(code);
    }
}

}  // namespace

bool installDriver(const BuildProfile& profile, const std::filesystem::path& pluginLibrary,
                   const std::filesystem::path& printerDescription, std::string* error) {
    const std::string folder = state::driverFolder(kEnvironment);
    auto place = [&](std::string_view name) { return platform::joinWindowsPath(folder, name); };
    std::error_code ec;
    // The error of create_directories is not checked: a folder that could not be made shows up as
    // a failed copy below, which overwrites ec.
    std::filesystem::create_directories(platform::hostPath(folder), ec);
    for (const auto& [from, to] : {std::pair{pluginLibrary, place(profile.renderPluginFile)},
                                   std::pair{printerDescription, place(profile.driverGpdFile)}}) {
        // overwrite_existing lets a reinstall replace the files of an earlier one; on failure ec
        // holds the reason used in the message.
        if (!std::filesystem::copy_file(from, platform::hostPath(to), std::filesystem::copy_options::overwrite_existing,
                                        ec)) {
            *error = "cannot copy " + from.string() + ": " + ec.message();
            return false;
        }
    }
    // The driver and config paths registered below name these files, so each gets a one-line text
    // file; the temporary stream closes at the end of the statement, and a failed write is not
    // reported.
    for (std::string_view standIn : {profile.unidrvFile, profile.unidrvUiFile}) {
        std::ofstream(platform::hostPath(place(standIn))) << "Unidrv is built into this platform.\n";
    }
    // The program folder holds the shared state file the spooler path writes.
    std::filesystem::create_directories(platform::hostPath(state::programFolder()), ec);
    const std::string ini = place(profile.driverIniFile);
    // Only the OEMDriverFile1 key is written, so the INI's other keys stay as they were.
    platform::profile::writeText(ini, "OEMFiles", "OEMDriverFile1", profile.renderPluginFile);

    spooler::MonitorInfo2 monitor{std::string(profile.languageMonitorName), kEnvironment,
                                  std::string(profile.languageMonitorFile)};
    // An already installed monitor counts as success, so repeated installs go on to the driver.
    if (!spooler::addMonitor(monitor) && platform::lastError() != spooler::ERROR_PRINT_MONITOR_ALREADY_INSTALLED) {
        *error = errorText("AddMonitor");
        return false;
    }
    spooler::DriverInfo3 driver;
    driver.name = std::string(profile.productName);
    driver.environment = kEnvironment;
    driver.driverPath = place(profile.unidrvFile);
    driver.dataFile = place(profile.driverGpdFile);
    driver.configFile = place(profile.unidrvUiFile);
    // Dependent files are given as bare names, unlike the three full paths above.
    driver.dependentFiles = {std::string(profile.renderPluginFile), std::string(profile.driverIniFile)};
    driver.monitorName = std::string(profile.languageMonitorName);
    if (!spooler::addPrinterDriverEx(driver, spooler::APD_COPY_NEW_FILES)) {
        *error = errorText("AddPrinterDriverEx");
        return false;
    }
    return true;
}

bool installPrinter(const BuildProfile& profile, const std::string& name, const spooler::PortInfo& port,
                    std::string* error) {
    // A port that already exists under this name is used as it is; its settings are not compared
    // with `port`.
    if (!spooler::findPort(port.name) && !spooler::addPort(port)) {
        *error = errorText("adding port " + port.name);
        return false;
    }
    spooler::PrinterInfo2 printer;
    printer.printerName = name;
    printer.driverName = std::string(profile.productName);
    printer.portName = port.name;
    printer.comment = std::string(profile.productName);
    if (!spooler::addPrinter(printer)) {
        *error = errorText("AddPrinter " + name);
        return false;
    }
    return true;
}

}  // namespace kvx::spooler_path
