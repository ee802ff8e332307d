// The machine's spooler: printer drivers, monitors, ports, printers with their printer data
// and default device mode, the default printer and the job queues, with the calls and error
// codes of the platform's spooler API.
//
// Everything lives in one store per machine root (<root>/.kvx/spooler/store.txt, format in
// docs/spooler.md). Every call reads the store under a lock file and every change is
// written beside the store and renamed over it, so any number of processes of one machine
// can use it at once and a reader never sees half a change. No daemon runs: a job is
// despooled by the process that printed it (see spooler_path/despool.h).
//
// While the "Spooler" service is not running every call that reads or changes the store
// fails with RPC_S_SERVER_UNAVAILABLE, as calls to a stopped spooler do.
//
// Calls return true on success; on failure false, with the platform's error code as the
// thread's last error (platform/base/last_error.h). Calls that return an error code in the
// platform (GetPrinterData, SetPrinterData) return it here too. Names are UTF-8.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/types.h"
#include "platform/spooler/forms.h"

namespace kvx::platform::spooler {

// ---- Error codes the calls set ----
inline constexpr DWORD ERROR_INVALID_HANDLE_CODE = 6;
inline constexpr DWORD ERROR_NOT_SUPPORTED_CODE = 50;
inline constexpr DWORD ERROR_BUSY_CODE = 170;
inline constexpr DWORD ERROR_MORE_DATA_CODE = 234;
inline constexpr DWORD ERROR_UNKNOWN_PRINTER_DRIVER = 1797;
inline constexpr DWORD ERROR_UNKNOWN_PORT = 1796;
inline constexpr DWORD ERROR_INVALID_PRINTER_NAME = 1801;
inline constexpr DWORD ERROR_PRINTER_ALREADY_EXISTS = 1802;
inline constexpr DWORD ERROR_INVALID_ENVIRONMENT = 1805;
inline constexpr DWORD ERROR_UNKNOWN_PRINT_MONITOR = 3000;
inline constexpr DWORD ERROR_PRINTER_DRIVER_IN_USE = 3001;
inline constexpr DWORD ERROR_PRINT_MONITOR_ALREADY_INSTALLED = 3006;
inline constexpr DWORD ERROR_PRINT_MONITOR_IN_USE = 3008;
inline constexpr DWORD ERROR_INVALID_JOB = 87;
// The store cannot be read whole (damaged, cut short, not a file): nothing is written over it.
inline constexpr DWORD ERROR_FILE_CORRUPT_CODE = 1392;
// Every call while the "Spooler" service is not running (platform/process/services.h).
inline constexpr DWORD RPC_S_SERVER_UNAVAILABLE_CODE = 1722;  // the platform answers ERROR_INVALID_PARAMETER

// ---- Job status bits (JOB_STATUS_*) and job control commands (JOB_CONTROL_*) ----
inline constexpr std::uint32_t JOB_STATUS_PAUSED = 0x01;
inline constexpr std::uint32_t JOB_STATUS_ERROR = 0x02;
inline constexpr std::uint32_t JOB_STATUS_DELETING = 0x04;
inline constexpr std::uint32_t JOB_STATUS_SPOOLING = 0x08;
inline constexpr std::uint32_t JOB_STATUS_PRINTING = 0x10;
inline constexpr std::uint32_t JOB_STATUS_OFFLINE = 0x20;
inline constexpr std::uint32_t JOB_STATUS_PRINTED = 0x80;
inline constexpr std::uint32_t JOB_STATUS_DELETED = 0x100;
inline constexpr std::uint32_t JOB_STATUS_USER_INTERVENTION = 0x400;

inline constexpr DWORD JOB_CONTROL_PAUSE = 1;
inline constexpr DWORD JOB_CONTROL_RESUME = 2;
inline constexpr DWORD JOB_CONTROL_CANCEL = 3;
inline constexpr DWORD JOB_CONTROL_DELETE = 5;

// Printer data value types (REG_*).
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;

// ---- Records ----

// DRIVER_INFO_3. File paths are Windows paths; dependent files are bare names (taken from
// the driver's folder) or full paths.
struct DriverInfo3 {
    DWORD version = 3;
    std::string name{};
    std::string environment{};
    std::string driverPath{};
    std::string dataFile{};
    std::string configFile{};
    std::string helpFile{};
    std::vector<std::string> dependentFiles{};
    std::string monitorName{};
    std::string defaultDataType{};
};

// MONITOR_INFO_2.
struct MonitorInfo2 {
    std::string name{};
    std::string environment{};
    std::string dllName{};
};

// A port and where its bytes go. The platform's port monitors decide this from the name
// (the USB monitor's "USBnnn" ports are bound to a device, a standard TCP/IP port to an
// address); here the binding is kept with the port.
enum class PortKind { Usb, Tcp, File };
struct PortInfo {
    std::string name{};
    PortKind kind = PortKind::File;
    std::string device{};        // Usb: the device interface path
    std::string address{};       // Tcp: dotted IPv4 address
    std::uint16_t tcpPort = 9100;
    std::string file{};          // File: Windows path of the file the port writes
};

inline constexpr DWORD PRINTER_ATTRIBUTE_QUEUED = 0x1;
inline constexpr DWORD PRINTER_ATTRIBUTE_DEFAULT = 0x4;
inline constexpr DWORD PRINTER_ATTRIBUTE_LOCAL = 0x40;

// PRINTER_INFO_2 (the members used here). `devMode` is the printer's default device mode:
// the public part with the driver's private block behind it, as the driver gave it.
struct PrinterInfo2 {
    std::string printerName{};
    std::string driverName{};
    std::string portName{};
    std::string comment{};
    std::string printProcessor = "winprint";
    DWORD attributes = PRINTER_ATTRIBUTE_LOCAL;
    DWORD status = 0;
    DWORD jobs = 0;  // filled by enumPrinters/getPrinter
    std::vector<std::uint8_t> devMode{};
};

// JOB_INFO_1 (with the page counts of JOB_INFO_2).
struct JobInfo1 {
    std::uint32_t jobId = 0;
    std::string document{};
    std::uint32_t status = 0;
    std::string printerName{};
    std::string userName{};
    std::string statusText{};    // why a job failed; empty otherwise
    std::uint32_t pagesPrinted = 0;
    std::uint32_t totalPages = 0;
    std::int64_t submitted = 0;  // seconds since 1970
};

// One line saying why a call failed with `code`, for a person: the damaged store and its
// last good copy, the stopped service, a busy store, or the error number.
std::string errorText(DWORD code);

// Whether the platform takes `name` as a printer name: 1 to 220 characters, no '\\' or
// ',', no control character, not beginning with '!'.
bool isValidPrinterName(std::string_view name);

// ---- Printers ----

// OpenPrinter: a handle of an installed printer, or of a port monitor's configuration
// interface (",XcvMonitor Local Port" and ",XcvPort NAME"). nullptr and
// ERROR_INVALID_PRINTER_NAME when there is no such printer.
std::unique_ptr<Printer> openPrinter(std::string_view name);
// The name behind a handle opened here or by Printer::open, or nullopt (ERROR_INVALID_HANDLE).
std::optional<std::string> printerNameOf(HANDLE printer);

// AddPrinter: the printer's driver and port must be installed. The new printer's handle.
std::unique_ptr<Printer> addPrinter(const PrinterInfo2& printer);
// DeletePrinter: removes the printer with its data and its queued jobs; a job that is
// printing is cancelled and ends at its despooler's next page end.
bool deletePrinter(HANDLE printer);
// EnumPrinters (local printers, level 2), in the order they were added.
std::vector<PrinterInfo2> enumPrinters();
// The same, false (with the error) when the spooler could not be asked.
bool enumPrinters(std::vector<PrinterInfo2>& printers);
// GetPrinter level 2 (level 5 is the name, port and attributes of the same record).
std::optional<PrinterInfo2> getPrinter(HANDLE printer);
// SetPrinter level 2: driver, port, comment, attributes and the default device mode.
bool setPrinter(HANDLE printer, const PrinterInfo2& info);

// The printer's default device mode (DocumentProperties' input when none is given);
// empty when none was stored.
std::optional<std::vector<std::uint8_t>> getDefaultDevMode(HANDLE printer);
bool setDefaultDevMode(HANDLE printer, std::span<const std::uint8_t> devMode);

// GetDefaultPrinter / SetDefaultPrinter. No default: nullopt with ERROR_FILE_NOT_FOUND.
std::optional<std::string> getDefaultPrinter();
bool setDefaultPrinter(std::string_view name);

// ---- Printer data ----

// GetPrinterData: a stored value; otherwise a value name that the printer's language
// monitor takes as a device command (see setDeviceCommandHandler). Returns the error code:
// 0, ERROR_MORE_DATA (`needed` says how much), ERROR_FILE_NOT_FOUND, ERROR_INVALID_HANDLE.
DWORD getPrinterData(HANDLE printer, std::string_view valueName, DWORD* type, std::span<std::uint8_t> data,
                     DWORD* needed);
DWORD setPrinterData(HANDLE printer, std::string_view valueName, DWORD type, std::span<const std::uint8_t> data);

// What a language monitor does with a device command: the 4-byte answer, or nullopt (with
// the reason as last error, which GetPrinterData then returns) when it has none. The platform loads monitors by DLL name; here whoever
// provides one registers it under that name for this process.
struct DeviceCommandContext {
    std::string printerName;
    DriverInfo3 driver;
    MonitorInfo2 monitor;
    PortInfo port;
};
using DeviceCommandHandler = std::function<std::optional<std::uint32_t>(const DeviceCommandContext&, std::string_view command)>;
void registerLanguageMonitor(std::string_view dllName, DeviceCommandHandler handler);

// ---- Jobs ----

// EnumJobs level 1: `count` jobs from position `first` in queue order.
std::optional<std::vector<JobInfo1>> enumJobs(HANDLE printer, DWORD first = 0, DWORD count = 0xFFFFFFFF);
// GetJob level 1.
std::optional<JobInfo1> getJob(HANDLE printer, std::uint32_t jobId);
// SetJob with a command. Cancelling (or deleting) a job nobody prints removes it at once;
// a job that is printing is marked deleting and its despooler stops at the next page end.
bool setJob(HANDLE printer, std::uint32_t jobId, DWORD command);

// The despooler's side of a job (StartDocPrinter and what the spooler does with a job).
// A new job, spooling, for `document` by `user`: its id, never one that a job in the
// queue has. With `claim` the job is claimed for this process (JobClaim) before any other
// process can see it.
class JobClaim;
std::optional<std::uint32_t> startDocPrinter(HANDLE printer, std::string_view document, std::string_view user,
                                             std::unique_ptr<JobClaim>* claim = nullptr);
// The job's folder for its spooled data (host path), made when missing.
std::string jobSpoolFolder(std::uint32_t jobId);
// Sets and clears status bits, and the page counts (nullopt leaves a count as it is).
bool updateJob(std::uint32_t jobId, std::uint32_t setBits, std::uint32_t clearBits,
               std::optional<std::uint32_t> pagesPrinted = std::nullopt,
               std::optional<std::uint32_t> totalPages = std::nullopt, std::optional<std::string> statusText = std::nullopt);
// Held by the process that despools a job, for as long as it does; a job whose claim
// nobody holds is not being printed (its printer process has ended). The claim is a lock
// on the file jobs/<id>.claim, which the kernel lets go when the process dies however it
// dies; the file is removed when the claim is given up.
class JobClaim {
public:
    // Takes the claim without waiting; nullptr when another holds it.
    static std::unique_ptr<JobClaim> take(std::uint32_t jobId);
    // The same for a printer: one process at a time sends jobs to it. The lock file's name
    // is made from the printer's name, never the name itself.
    static std::unique_ptr<JobClaim> takePrinter(std::string_view printerName);
    ~JobClaim();
    JobClaim(const JobClaim&) = delete;
    JobClaim& operator=(const JobClaim&) = delete;

private:
    JobClaim(int fd, std::filesystem::path file, bool removeFile) : fd_(fd), file_(std::move(file)), removeFile_(removeFile) {}
    int fd_;
    std::filesystem::path file_;
    bool removeFile_;
};
// Jobs whose despooling process died before it ended them (their claim file is there and
// nobody holds it). Each is marked failed with the reason and its claim file removed, so
// that exactly one caller gets it; returned as they were before (status, pages) so that the
// caller can end what the dead process had begun on the printer.
std::vector<JobInfo1> takeOrphanedJobs();
// Whether a live process holds the job's claim.
bool jobIsClaimed(std::uint32_t jobId);
// Removes a finished or cancelled job with its spool folder.
bool removeJob(std::uint32_t jobId);
// The job's record wherever it is queued (nullopt when gone).
std::optional<JobInfo1> findJob(std::uint32_t jobId);

// ---- Drivers, monitors, ports ----

inline constexpr DWORD APD_STRICT_UPGRADE = 0x1;
inline constexpr DWORD APD_COPY_ALL_FILES = 0x4;
inline constexpr DWORD APD_COPY_NEW_FILES = 0x8;

// AddPrinterDriverEx level 3. The driver, data and configuration files must exist
// (ERROR_FILE_NOT_FOUND); an unknown environment gives ERROR_INVALID_ENVIRONMENT. A driver
// of the same name and environment is replaced, as an upgrade is. The driver's files (and
// the dependent files found beside its driver path) are copied into the environment's
// version folder "3", where the stored record names them.
bool addPrinterDriverEx(const DriverInfo3& driver, DWORD copyFlags = APD_COPY_NEW_FILES);
bool addPrinterDriver(const DriverInfo3& driver);
// DeletePrinterDriver(Ex): ERROR_UNKNOWN_PRINTER_DRIVER, or ERROR_PRINTER_DRIVER_IN_USE
// while a printer uses it. An empty environment means this machine's (x64).
bool deletePrinterDriver(std::string_view environment, std::string_view name);
bool deletePrinterDriverEx(std::string_view environment, std::string_view name, DWORD deleteFlags, DWORD version);
std::vector<DriverInfo3> enumPrinterDrivers(std::string_view environment);
// GetPrinterDriver level 3 of an open printer.
std::optional<DriverInfo3> getPrinterDriver(HANDLE printer);
// GetPrinterDriverDirectory level 1 (Windows path); ERROR_INVALID_ENVIRONMENT.
std::optional<std::string> getPrinterDriverDirectory(std::string_view environment);

// AddMonitor level 2: ERROR_PRINT_MONITOR_ALREADY_INSTALLED for a known name.
bool addMonitor(const MonitorInfo2& monitor);
// DeleteMonitor: ERROR_UNKNOWN_PRINT_MONITOR, or ERROR_PRINT_MONITOR_IN_USE while a driver names it.
bool deleteMonitor(std::string_view environment, std::string_view name);
std::vector<MonitorInfo2> enumMonitors();

// Ports: ERROR_ALREADY_EXISTS for a known name; deleting an unknown port gives
// ERROR_UNKNOWN_PORT, one a printer uses ERROR_BUSY.
bool addPort(const PortInfo& port);
bool deletePort(std::string_view name);
std::vector<PortInfo> enumPorts();
std::optional<PortInfo> findPort(std::string_view name);
// XcvData on a ",XcvMonitor Local Port" handle: "AddPort" and "DeletePort" with the port
// name as input (UTF-16 with its terminating zero). A name that is a dotted IPv4 address
// makes a standard TCP/IP port to that address, raw port 9100 unless the registry value
// HKLM "SYSTEM\CurrentControlSet\Control\Print\Monitors\Standard TCP/IP Port\Ports\<address>"
// "PortNumber" (REG_DWORD) names another; any other name a file port of that name.
// The command's own result (0 or an error code) goes to `status`.
bool xcvData(HANDLE xcv, std::u16string_view command, std::span<const std::uint8_t> input, DWORD* status);

}  // namespace kvx::platform::spooler
