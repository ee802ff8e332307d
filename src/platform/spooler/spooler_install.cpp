// The installing half of the spooler: printer drivers, language monitors and ports.
#include <algorithm>
#include <filesystem>

#include "platform/base/codepage.h"
#include "platform/base/last_error.h"
#include "platform/fs/paths.h"
#include "platform/net/ipv4_address.h"
#include "platform/registry/registry.h"
#include "platform/spooler/spooler.h"
#include "platform/spooler/store.h"

namespace kvx::platform::spooler {

namespace {

using store::PrinterRecord;
using store::sameName;
using store::Store;
using store::transact;

// The name an Xcv handle must carry before xcvData acts on it. It is compared exactly, not through
// sameName, so the case must match.
constexpr std::string_view kXcvMonitorLocalPort = ",XcvMonitor Local Port";

// Sets the thread's last error and returns false. A failing check can then be one `return
// fail(code);`, also inside transact's work, where false makes transact skip the save.
bool fail(DWORD code) {
    setLastError(code);
    return false;
}

// Only the two known environments are accepted, compared case-insensitively by sameName.
bool knownEnvironment(std::string_view environment) {
    return sameName(environment, kEnvironmentX64) || sameName(environment, kEnvironmentX86);
}

// An empty environment means x64. Any other text is kept as given and is checked afterwards by
// knownEnvironment.
std::string orThisEnvironment(std::string_view environment) {
    return environment.empty() ? std::string(kEnvironmentX64) : std::string(environment);
}

// An empty path counts as missing, and so do directories. A filesystem error is caught in `error`
// and read as "not there" rather than thrown.
bool hostFileExists(std::string_view windowsPath) {
    std::error_code error;
    return !windowsPath.empty() && std::filesystem::is_regular_file(hostPath(windowsPath), error);
}

// A port name made of digits and dots is meant as a printer's address; when it is not one
// the connection could use, it must not quietly become a file of that name.
bool looksLikeAddress(std::string_view text) {
    return text.find('.') != std::string_view::npos && text.find_first_not_of("0123456789.") == std::string_view::npos;
}

// The printer's raw TCP port for an address port: 9100, unless the machine's registry keeps
// another one where the platform's TCP/IP port monitor keeps it (a printer that listens
// elsewhere, such as a simulator on loopback).
std::uint16_t rawPortNumberOf(std::string_view address) {
    // This is the value used whenever the registry gives no usable number.
    constexpr std::uint16_t kRawPort = 9100;
    const std::string key = "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\" +
                            std::string(address);
    // No key for this address, or a key that cannot be read, means the default.
    auto ports = registry::Key::open(registry::Hive::LocalMachine, key, security::KEY_READ);
    if (!ports) return kRawPort;
    registry::Value value;
    if (ports->queryValue("PortNumber", &value) != registry::ERROR_SUCCESS) return kRawPort;
    const std::optional<std::uint32_t> number = value.number();
    // The stored number must lie in 1..65535 to be used. For example 0 or 70000 both give 9100.
    return number && *number > 0 && *number < 65536 ? static_cast<std::uint16_t>(*number) : kRawPort;
}

// Returns the text before the last backslash or slash, so "C:\\d\\drv.dll" gives "C:\\d". A path
// with no separator gives an empty string.
std::string folderOf(std::string_view path) {
    const auto slash = path.find_last_of("\\/");
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

// Returns the text after the last separator, or the whole path when there is none.
std::string nameOf(std::string_view path) {
    const auto slash = path.find_last_of("\\/");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// As the platform's spooler does, the driver's files are copied from where the caller put
// them (usually the printer-driver directory) into the environment's version folder "3",
// and the record names them there. Dependent files are bare names taken from the driver
// path's folder (AddPrinterDriver has checked that they are all there).
bool placeDriverFiles(DriverInfo3& record) {
    const std::string versionFolder = joinWindowsPath(printerDriverDirectory(record.environment), "3");
    std::error_code error;
    // The error is ignored here; a folder that cannot be made shows up as a failed copy below.
    std::filesystem::create_directories(hostPath(versionFolder), error);
    auto copyInto = [&](const std::string& from, const std::string& name) {
        const auto source = hostPath(from);
        const auto target = hostPath(joinWindowsPath(versionFolder, name));
        std::error_code ec;
        // A source that is not a regular file is passed over as success. addPrinterDriverEx has
        // already required every named file to exist.
        if (!std::filesystem::is_regular_file(source, ec)) return true;
        // When the caller already put the file in the version folder, source and target are the
        // same file, and copying it onto itself is not attempted.
        if (std::filesystem::exists(target, ec) && std::filesystem::equivalent(source, target, ec)) return true;
        return std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing, ec);
    };
    const std::string sourceFolder = folderOf(record.driverPath);
    for (const std::string& dependent : record.dependentFiles) {
        // Dependents holding a separator or a colon are not copied and stay in the record exactly
        // as given.
        if (dependent.find_first_of("\\/:") != std::string::npos) continue;
        if (!copyInto(joinWindowsPath(sourceFolder, dependent), dependent)) return false;
    }
    // Pointers are used so each field can be rewritten in place to its copy's path once that copy
    // succeeds. A failure returns at once, leaving earlier fields already rewritten.
    for (std::string* file : {&record.driverPath, &record.dataFile, &record.configFile, &record.helpFile}) {
        // An empty field (typically the optional help file) is neither copied nor rewritten.
        if (file->empty()) continue;
        const std::string name = nameOf(*file);
        if (!copyInto(*file, name)) return false;
        *file = joinWindowsPath(versionFolder, name);
    }
    return true;
}

}  // namespace

// Checks the record, copies its files into the version folder, then stores it. The copy flags are
// ignored: files are always copied, overwriting older ones.
bool addPrinterDriverEx(const DriverInfo3& driver, DWORD /*copyFlags*/) {
    if (driver.name.empty()) return fail(ERROR_INVALID_PARAMETER);
    const std::string environment = orThisEnvironment(driver.environment);
    if (!knownEnvironment(environment)) return fail(ERROR_INVALID_ENVIRONMENT);
    // Every file the record names must be there to be copied, as the platform's spooler
    // copies them all: a driver short of a plug-in would register and then fail every job.
    for (const auto* file : {&driver.driverPath, &driver.dataFile, &driver.configFile}) {
        if (!hostFileExists(*file)) return fail(ERROR_FILE_NOT_FOUND);
    }
    // The help file is optional, but if it is named it must exist.
    if (!driver.helpFile.empty() && !hostFileExists(driver.helpFile)) return fail(ERROR_FILE_NOT_FOUND);
    for (const std::string& dependent : driver.dependentFiles) {
        const bool bare = dependent.find_first_of("\\/:") == std::string::npos;
        // A bare dependent is looked for beside the driver file, the same place placeDriverFiles
        // copies it from.
        const std::string path = bare ? joinWindowsPath(folderOf(driver.driverPath), dependent) : dependent;
        if (!hostFileExists(path)) return fail(ERROR_FILE_NOT_FOUND);
    }
    // The work is done on a copy, so the caller's record keeps its own paths. The stored one gets
    // the resolved environment and the version-folder paths.
    DriverInfo3 record = driver;
    record.environment = environment;
    // A copy failure leaves the store untouched, but files copied before the failure stay in the
    // version folder.
    if (!placeDriverFiles(record)) return fail(ERROR_ACCESS_DENIED);
    return transact(true, [&](Store& s) {
        auto it = std::find_if(s.drivers.begin(), s.drivers.end(), [&](const DriverInfo3& d) {
            return sameName(d.name, driver.name) && sameName(d.environment, environment);
        });
        // Reinstalling under the same name and environment (case-insensitive) overwrites that
        // entry instead of adding a second.
        if (it != s.drivers.end()) {
            *it = record;
        } else {
            s.drivers.push_back(record);
        }
        return true;
    });
}

// The flag passed on is ignored by addPrinterDriverEx.
bool addPrinterDriver(const DriverInfo3& driver) { return addPrinterDriverEx(driver, APD_COPY_NEW_FILES); }

bool deletePrinterDriver(std::string_view environment, std::string_view name) {
    const std::string env = orThisEnvironment(environment);
    if (!knownEnvironment(env)) return fail(ERROR_INVALID_ENVIRONMENT);
    return transact(true, [&](Store& s) {
        auto it = std::find_if(s.drivers.begin(), s.drivers.end(), [&](const DriverInfo3& d) {
            return sameName(d.name, name) && sameName(d.environment, env);
        });
        // A false from fail inside the work makes transact return without saving.
        if (it == s.drivers.end()) return fail(ERROR_UNKNOWN_PRINTER_DRIVER);
        // The check matches printers by driver name alone, whatever environment the driver was
        // installed for.
        const bool inUse = std::any_of(s.printers.begin(), s.printers.end(),
                                       [&](const PrinterRecord& p) { return sameName(p.info.driverName, name); });
        if (inUse) return fail(ERROR_PRINTER_DRIVER_IN_USE);
        s.drivers.erase(it);
        return true;
    });
}

// The flags and version are ignored; the call is a plain deletePrinterDriver.
bool deletePrinterDriverEx(std::string_view environment, std::string_view name, DWORD /*deleteFlags*/,
                           DWORD /*version*/) {
    return deletePrinterDriver(environment, name);
}

// An unknown environment, or a store that cannot be read, gives an empty list. In the second case
// transact has set the last error.
std::vector<DriverInfo3> enumPrinterDrivers(std::string_view environment) {
    const std::string env = orThisEnvironment(environment);
    std::vector<DriverInfo3> drivers;
    transact(false, [&](Store& s) {
        for (const auto& d : s.drivers) {
            if (sameName(d.environment, env)) drivers.push_back(d);
        }
        return true;
    });
    return drivers;
}

// Looks up the printer by its handle's name, then takes the first driver of that name in any
// environment.
std::optional<DriverInfo3> getPrinterDriver(HANDLE handle) {
    auto name = printerNameOf(handle);
    if (!name) return std::nullopt;
    std::optional<DriverInfo3> driver;
    transact(false, [&](Store& s) {
        auto* p = s.printer(*name);
        if (p == nullptr) return fail(ERROR_INVALID_PRINTER_NAME);
        const DriverInfo3* d = s.driverAnyEnvironment(p->info.driverName);
        if (d == nullptr) return fail(ERROR_UNKNOWN_PRINTER_DRIVER);
        driver = *d;
        return true;
    });
    // The result stays empty when any step fails, and the last error tells which.
    return driver;
}

std::optional<std::string> getPrinterDriverDirectory(std::string_view environment) {
    const std::string env = orThisEnvironment(environment);
    if (!knownEnvironment(env)) {
        setLastError(ERROR_INVALID_ENVIRONMENT);
        return std::nullopt;
    }
    // Passes the canonical constant, not the caller's spelling, so "X86" in any case gives the x86
    // folder.
    return printerDriverDirectory(sameName(env, kEnvironmentX86) ? kEnvironmentX86 : kEnvironmentX64);
}

bool addMonitor(const MonitorInfo2& monitor) {
    if (monitor.name.empty() || monitor.dllName.empty()) return fail(ERROR_INVALID_PARAMETER);
    const std::string env = orThisEnvironment(monitor.environment);
    if (!knownEnvironment(env)) return fail(ERROR_INVALID_ENVIRONMENT);
    return transact(true, [&](Store& s) {
        // A monitor name may be installed only once, whatever environment the existing entry
        // names.
        if (s.monitor(monitor.name) != nullptr) return fail(ERROR_PRINT_MONITOR_ALREADY_INSTALLED);
        // Stored with the resolved environment, so an empty one is kept as x64.
        s.monitors.push_back({monitor.name, env, monitor.dllName});
        return true;
    });
}

// The environment is only validated; the monitor is then found by name alone.
bool deleteMonitor(std::string_view environment, std::string_view name) {
    const std::string env = orThisEnvironment(environment);
    if (!knownEnvironment(env)) return fail(ERROR_INVALID_ENVIRONMENT);
    return transact(true, [&](Store& s) {
        auto it = std::find_if(s.monitors.begin(), s.monitors.end(),
                               [&](const MonitorInfo2& m) { return sameName(m.name, name); });
        if (it == s.monitors.end()) return fail(ERROR_UNKNOWN_PRINT_MONITOR);
        // A monitor is in use while any driver record names it as its monitor.
        const bool inUse = std::any_of(s.drivers.begin(), s.drivers.end(),
                                       [&](const DriverInfo3& d) { return sameName(d.monitorName, name); });
        if (inUse) return fail(ERROR_PRINT_MONITOR_IN_USE);
        s.monitors.erase(it);
        return true;
    });
}

std::vector<MonitorInfo2> enumMonitors() {
    std::vector<MonitorInfo2> monitors;
    transact(false, [&](Store& s) {
        monitors = s.monitors;
        return true;
    });
    return monitors;
}

bool addPort(const PortInfo& port) {
    // A name with a tab, carriage return, line feed or comma is rejected, as is an empty one.
    if (port.name.empty() || port.name.find_first_of("\t\r\n,") != std::string::npos) return fail(ERROR_INVALID_PARAMETER);
    // Only TCP ports have their address checked; the device and file fields of other kinds are
    // stored as given.
    if (port.kind == PortKind::Tcp && !net::isIpv4Address(port.address)) return fail(ERROR_INVALID_PARAMETER);
    return transact(true, [&](Store& s) {
        // Names are compared case-insensitively, so "LPT9" and "lpt9" clash.
        if (s.port(port.name) != nullptr) return fail(ERROR_ALREADY_EXISTS);
        s.ports.push_back(port);
        return true;
    });
}

bool deletePort(std::string_view name) {
    return transact(true, [&](Store& s) {
        auto it = std::find_if(s.ports.begin(), s.ports.end(), [&](const PortInfo& p) { return sameName(p.name, name); });
        if (it == s.ports.end()) return fail(ERROR_UNKNOWN_PORT);
        const bool inUse = std::any_of(s.printers.begin(), s.printers.end(),
                                       [&](const PrinterRecord& p) { return sameName(p.info.portName, name); });
        // A port used by any printer cannot be deleted.
        if (inUse) return fail(ERROR_BUSY_CODE);
        s.ports.erase(it);
        return true;
    });
}

std::vector<PortInfo> enumPorts() {
    std::vector<PortInfo> ports;
    transact(false, [&](Store& s) {
        ports = s.ports;
        return true;
    });
    return ports;
}

// The result is empty both when no port has the name and when the store cannot be read. Only the
// second sets the last error.
std::optional<PortInfo> findPort(std::string_view name) {
    std::optional<PortInfo> port;
    transact(false, [&](Store& s) {
        if (auto* p = s.port(name)) port = *p;
        return true;
    });
    return port;
}

// Returns false only for a handle that gives no name or names another object. Otherwise the result
// is true and the command's own outcome goes to *status.
bool xcvData(HANDLE xcv, std::u16string_view command, std::span<const std::uint8_t> input, DWORD* status) {
    auto name = printerNameOf(xcv);
    if (!name) return false;
    if (*name != kXcvMonitorLocalPort) return fail(ERROR_INVALID_HANDLE_CODE);
    // The input is the port name in UTF-16 (little-endian) with its terminating zero.
    std::u16string portName;
    // Bytes are paired low byte first; an odd trailing byte is dropped. For example 4C 00 50 00 00
    // 00 gives "LP", and reading stops at the zero pair.
    for (std::size_t i = 0; i + 1 < input.size(); i += 2) {
        char16_t c = static_cast<char16_t>(input[i] | (input[i + 1] << 8));
        if (c == 0) break;
        portName += c;
    }
    const std::string port = utf16ToUtf8(portName);
    bool ok = false;
    if (command == u"AddPort") {
        PortInfo info{port};
        // A valid dotted IPv4 name becomes a TCP port, with its raw port number looked up in the
        // registry.
        if (net::isIpv4Address(port)) {
            info.kind = PortKind::Tcp;
            info.address = port;
            info.tcpPort = rawPortNumberOf(port);
            ok = addPort(info);
        } else if (looksLikeAddress(port)) {
            setLastError(ERROR_INVALID_PARAMETER);
        } else {
            // Any other name becomes a file port whose file is the port name itself.
            info.kind = PortKind::File;
            info.file = port;
            ok = addPort(info);
        }
    } else if (command == u"DeletePort") {
        ok = deletePort(port);
    } else {
        setLastError(ERROR_NOT_SUPPORTED_CODE);
    }
    // The status is 0 on success; otherwise it is the last error set by the failing step or by the
    // refusal above.
    if (status != nullptr) *status = ok ? 0 : lastError();
    return true;
}

}  // namespace kvx::platform::spooler
