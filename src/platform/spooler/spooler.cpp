/*
 * Carries out the calls of spooler.h over the machine's store. Handle-based calls find their
 * printer by the name behind the handle (printerNameOf), then read or change printers, printer
 * data and jobs in one store::transact callback; a callback ends with `return fail(code)` to fail
 * the call with that error. Spool folders jobs/<id> and claim files jobs/<id>.claim are removed
 * only after the transaction returns, their errors ignored. Claims are non-blocking flock locks
 * the kernel drops when their process ends, which lets takeOrphanedJobs find abandoned jobs.
 * GetPrinterData falls back to handlers in the table of languageMonitors().
 */
#include "platform/spooler/spooler.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/base/codepage.h"
#include "platform/base/last_error.h"
#include "platform/devices/plug_and_play.h"
#include "platform/fs/paths.h"
#include "platform/spooler/language_monitors.h"
#include "platform/spooler/store.h"

namespace kvx::platform::spooler {

namespace {

using store::PrinterRecord;
using store::sameName;
using store::Store;
using store::transact;

// openPrinter takes this exact byte string as a name although no store record carries it; it is
// compared as it stands, without the folding printer names get.
constexpr std::string_view kXcvMonitorLocalPort = ",XcvMonitor Local Port";

// Sets the thread's last error and returns false, so a transaction callback can end with `return
// fail(code)`.
bool fail(DWORD code) {
    setLastError(code);
    return false;
}

std::string_view kServiceStopped = "the Spooler service is not running";

// Counted in UTF-16 code units, as isValidPrinterName measures the converted name: 220 ASCII
// characters pass, 221 fail, and a character outside the Basic Multilingual Plane counts as two.
constexpr std::size_t kMaxPrinterNameCharacters = 220;

// FNV-1a over the bytes, from `basis`.
std::uint64_t fnv1a(std::string_view bytes, std::uint64_t basis) {
    std::uint64_t hash = basis;
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

// A file name for a printer's name: printer names may hold '/', "..", and be longer than
// a file name may, so the name is never used itself. Two hashes of the folded name, 32
// hexadecimal digits; the same for every spelling of one printer.
std::string fileNameOfPrinter(std::string_view printerName) {
    const std::string folded = store::foldName(printerName);
    // Room for 32 hexadecimal digits (each %016llx writes exactly 16) and the terminating zero.
    char text[33];
    std::snprintf(text, sizeof text, "%016llx%016llx",
                  static_cast<unsigned long long>(fnv1a(folded, 0xcbf29ce484222325ULL)),
                  static_cast<unsigned long long>(fnv1a(folded, 0x84222325cbf29ce4ULL)));
    return text;
}


std::filesystem::path claimFile(std::uint32_t jobId) {
    return store::folder() / "jobs" / (std::to_string(jobId) + ".claim");
}

// The printer's record with its job count, for the callers' copies.
PrinterInfo2 withJobCount(const Store& s, const PrinterRecord& p) {
    // The job count covers every queued job of the printer, including ones marked deleting, and is
    // worked out on each read rather than stored; the default bit likewise comes from the store's
    // defaultPrinter and appears only in this copy.
    PrinterInfo2 info = p.info;
    info.jobs = static_cast<DWORD>(std::count_if(s.jobs.begin(), s.jobs.end(), [&](const JobInfo1& j) {
        return sameName(j.printerName, p.info.printerName);
    }));
    if (sameName(s.defaultPrinter, p.info.printerName)) info.attributes |= PRINTER_ATTRIBUTE_DEFAULT;
    return info;
}

}  // namespace

// The rules are checked on the UTF-8 bytes: bytes of multibyte characters are 0x80 or above and
// pass, while ',', '\\', C0 controls and DEL are refused anywhere and '!' only in front.
bool isValidPrinterName(std::string_view name) {
    if (name.empty() || name.front() == '!') return false;
    if (utf8ToUtf16(name).size() > kMaxPrinterNameCharacters) return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return c == ',' || c == '\\' || byte < 0x20 || byte == 0x7F;
    });
}

// The damaged-store text comes from store::problem(); any code not listed is reported by its
// number.
std::string errorText(DWORD code) {
    switch (code) {
        case ERROR_FILE_CORRUPT_CODE: return store::problem();
        case RPC_S_SERVER_UNAVAILABLE_CODE: return std::string(kServiceStopped);
        case ERROR_BUSY_CODE: return "the spooler's store stayed locked by another process";
        case ERROR_INVALID_PRINTER_NAME: return "no such printer, or a name the spooler does not take";
        default: return "the spooler failed with error " + std::to_string(code);
    }
}

// ---- Printers ----

std::unique_ptr<Printer> openPrinter(std::string_view name) {
    // The lookup runs in a read transaction; the handle is then opened with the record's own
    // spelling of the name rather than the caller's.
    std::string found;
    const bool answered = transact(false, [&](Store& s) {
        if (name == kXcvMonitorLocalPort) {
            found = name;
        } else if (auto* p = s.printer(name)) {
            found = p->info.printerName;
        }
        return true;
    });
    // The store could not be read: the last error stays as the failed transaction left it.
    if (!answered) return nullptr;
    if (found.empty()) {
        setLastError(ERROR_INVALID_PRINTER_NAME);
        return nullptr;
    }
    // The handle is opened after the transaction ended; should the printer be deleted meanwhile,
    // later calls on the handle fail their lookup with ERROR_INVALID_PRINTER_NAME.
    return Printer::open(utf8ToUtf16(found));
}

// Answers from the handle alone, without reading the store, so a handle whose printer was deleted
// still gives its name.
std::optional<std::string> printerNameOf(HANDLE printer) {
    const Printer* p = Printer::fromHandle(printer);
    if (p == nullptr) {
        setLastError(ERROR_INVALID_HANDLE_CODE);
        return std::nullopt;
    }
    return utf16ToUtf8(p->name());
}

std::unique_ptr<Printer> addPrinter(const PrinterInfo2& printer) {
    // The name is checked before the store is opened, so a bad name fails with
    // ERROR_INVALID_PRINTER_NAME even when the store is unreadable.
    if (!isValidPrinterName(printer.printerName)) {
        setLastError(ERROR_INVALID_PRINTER_NAME);
        return nullptr;
    }
    bool added = transact(true, [&](Store& s) {
        // The order of checks decides the error: a taken name wins over an unknown driver, which
        // wins over an unknown port.
        if (s.printer(printer.printerName) != nullptr) return fail(ERROR_PRINTER_ALREADY_EXISTS);
        if (s.driverAnyEnvironment(printer.driverName) == nullptr) return fail(ERROR_UNKNOWN_PRINTER_DRIVER);
        // The USB port is added in the same write as the printer, so both reach the store in one
        // change.
        if (s.port(printer.portName) == nullptr) {
            // The USB port monitor knows the ports Plug and Play linked to printing interfaces.
            auto device = devices::interfaceOfUsbPort(printer.portName);
            if (!device) return fail(ERROR_UNKNOWN_PORT);
            PortInfo usb;
            usb.name = printer.portName;
            usb.kind = PortKind::Usb;
            usb.device = *device;
            s.ports.push_back(std::move(usb));
        }
        // The stored record drops the caller's job count and default bit, since withJobCount works
        // both out on each read, and always carries PRINTER_ATTRIBUTE_LOCAL.
        store::PrinterRecord record;
        record.info = printer;
        record.info.jobs = 0;
        record.info.attributes &= ~PRINTER_ATTRIBUTE_DEFAULT;
        record.info.attributes |= PRINTER_ATTRIBUTE_LOCAL;
        s.printers.push_back(std::move(record));
        return true;
    });
    if (!added) return nullptr;
    return Printer::open(utf8ToUtf16(printer.printerName));
}

bool deletePrinter(HANDLE handle) {
    auto name = printerNameOf(handle);
    if (!name) return false;
    // Ids of jobs taken out of the queue; their spool folders and claim files are removed only
    // after the transaction has returned.
    std::vector<std::uint32_t> removed;
    bool ok = transact(true, [&](Store& s) {
        auto it = std::find_if(s.printers.begin(), s.printers.end(),
                               [&](const PrinterRecord& p) { return sameName(p.info.printerName, *name); });
        if (it == s.printers.end()) return fail(ERROR_INVALID_PRINTER_NAME);
        s.printers.erase(it);
        if (sameName(s.defaultPrinter, *name)) s.defaultPrinter.clear();
        // A job being printed stays, cancelled, until its despooler ends it at a page end.
        std::erase_if(s.jobs, [&](JobInfo1& j) {
            if (!sameName(j.printerName, *name)) return false;
            if ((j.status & JOB_STATUS_PRINTING) && jobIsClaimed(j.jobId)) {
                j.status |= JOB_STATUS_DELETING;
                return false;
            }
            removed.push_back(j.jobId);
            return true;
        });
        return true;
    });
    // Errors from removing files are ignored and do not change the call's result.
    for (auto id : removed) {
        std::error_code error;
        std::filesystem::remove_all(jobSpoolFolder(id), error);
        std::filesystem::remove(claimFile(id), error);
    }
    return ok;
}

// An unreadable store gives an empty list, as no printers do; the bool overload tells the two
// apart.
std::vector<PrinterInfo2> enumPrinters() {
    std::vector<PrinterInfo2> printers;
    enumPrinters(printers);
    return printers;
}

bool enumPrinters(std::vector<PrinterInfo2>& printers) {
    // Cleared first, so the vector never keeps printers from an earlier call.
    printers.clear();
    return transact(false, [&](Store& s) {
        for (const auto& p : s.printers) printers.push_back(withJobCount(s, p));
        return true;
    });
}

std::optional<PrinterInfo2> getPrinter(HANDLE handle) {
    auto name = printerNameOf(handle);
    if (!name) return std::nullopt;
    std::optional<PrinterInfo2> info;
    transact(false, [&](Store& s) {
        // The job count and default bit are worked out while the store is open, since withJobCount
        // needs the whole queue.
        if (auto* p = s.printer(*name)) info = withJobCount(s, *p);
        return true;
    });
    if (!info) setLastError(ERROR_INVALID_PRINTER_NAME);
    return info;
}

// Only the driver, port, comment, print processor, attributes and device mode change; the name,
// status and job count in `info` are ignored, the default bit is dropped and
// PRINTER_ATTRIBUTE_LOCAL kept. Unlike addPrinter, an unknown port fails rather than being looked
// up among USB devices.
bool setPrinter(HANDLE handle, const PrinterInfo2& info) {
    auto name = printerNameOf(handle);
    if (!name) return false;
    return transact(true, [&](Store& s) {
        auto* p = s.printer(*name);
        if (p == nullptr) return fail(ERROR_INVALID_PRINTER_NAME);
        if (s.driverAnyEnvironment(info.driverName) == nullptr) return fail(ERROR_UNKNOWN_PRINTER_DRIVER);
        if (s.port(info.portName) == nullptr) return fail(ERROR_UNKNOWN_PORT);
        p->info.driverName = info.driverName;
        p->info.portName = info.portName;
        p->info.comment = info.comment;
        p->info.printProcessor = info.printProcessor;
        p->info.attributes = (info.attributes & ~PRINTER_ATTRIBUTE_DEFAULT) | PRINTER_ATTRIBUTE_LOCAL;
        p->info.devMode = info.devMode;
        return true;
    });
}

// A printer with no stored device mode gives an empty vector, not nullopt; nullopt means
// getPrinter failed.
std::optional<std::vector<std::uint8_t>> getDefaultDevMode(HANDLE handle) {
    auto info = getPrinter(handle);
    if (!info) return std::nullopt;
    return info->devMode;
}

// The whole stored block is replaced; an empty span leaves the printer with no default device
// mode.
bool setDefaultDevMode(HANDLE handle, std::span<const std::uint8_t> devMode) {
    auto name = printerNameOf(handle);
    if (!name) return false;
    return transact(true, [&](Store& s) {
        auto* p = s.printer(*name);
        if (p == nullptr) return fail(ERROR_INVALID_PRINTER_NAME);
        p->info.devMode.assign(devMode.begin(), devMode.end());
        return true;
    });
}

std::optional<std::string> getDefaultPrinter() {
    std::string name;
    const bool read = transact(false, [&](Store& s) {
        // A stored default whose printer no longer exists counts as no default.
        if (s.printer(s.defaultPrinter) != nullptr) name = s.defaultPrinter;
        return true;
    });
    if (!read) return std::nullopt;
    if (name.empty()) {
        setLastError(ERROR_FILE_NOT_FOUND);
        return std::nullopt;
    }
    return name;
}

bool setDefaultPrinter(std::string_view name) {
    return transact(true, [&](Store& s) {
        auto* p = s.printer(name);
        if (p == nullptr) return fail(ERROR_INVALID_PRINTER_NAME);
        // Stores the record's spelling of the name, not the caller's.
        s.defaultPrinter = p->info.printerName;
        return true;
    });
}

// ---- Printer data ----

DWORD getPrinterData(HANDLE handle, std::string_view valueName, DWORD* type, std::span<std::uint8_t> data,
                     DWORD* needed) {
    auto name = printerNameOf(handle);
    if (!name) return ERROR_INVALID_HANDLE_CODE;
    std::optional<store::PrinterData> value;
    std::optional<DeviceCommandContext> context;
    bool known = false;
    transact(false, [&](Store& s) {
        auto* p = s.printer(*name);
        if (p == nullptr) return true;
        known = true;
        // Values are looked up by folded name, and a stored value is answered without asking any
        // language monitor.
        if (auto it = p->data.find(store::foldName(valueName)); it != p->data.end()) {
            value = it->second;
            return true;
        }
        const DriverInfo3* driver = s.driverAnyEnvironment(p->info.driverName);
        const PortInfo* port = s.port(p->info.portName);
        const MonitorInfo2* monitor = driver ? s.monitor(driver->monitorName) : nullptr;
        // The context copies driver, monitor and port by value, as the store exists only inside
        // the callback; when any of the three is not installed, no device command is tried.
        if (driver && port && monitor) context = DeviceCommandContext{p->info.printerName, *driver, *monitor, *port};
        return true;
    });
    // `known` is the only thing that tells an unknown printer from an unknown value name once the
    // callback has returned.
    if (!known) return ERROR_INVALID_PRINTER_NAME;
    DWORD handlerError = 0;
    if (!value && context) {
        DeviceCommandHandler handler;
        {
            LanguageMonitorTable& monitors = languageMonitors();
            std::lock_guard lock(monitors.mutex);
            if (auto it = monitors.handlers.find(store::foldName(context->monitor.dllName));
                it != monitors.handlers.end()) {
                handler = it->second;
            }
        }
        if (handler) {
            // Cleared first, so a handler that returns nullopt without setting an error leaves 0
            // and the call answers ERROR_FILE_NOT_FOUND.
            setLastError(0);
            if (auto answer = handler(*context, valueName)) {
                value = store::PrinterData{REG_DWORD, {}};
                // The answer is stored little-endian as a REG_DWORD: 0x01020304 becomes the bytes
                // 04 03 02 01.
                for (int i = 0; i < 4; ++i) value->bytes.push_back(static_cast<std::uint8_t>(*answer >> (8 * i)));
            } else {
                handlerError = lastError();
            }
        }
    }
    if (!value) return handlerError != 0 ? handlerError : ERROR_FILE_NOT_FOUND;
    // Type and size are reported before the buffer is checked, so for any non-empty value a call
    // with an empty span learns both and gets ERROR_MORE_DATA with `data` untouched.
    if (type != nullptr) *type = value->type;
    if (needed != nullptr) *needed = static_cast<DWORD>(value->bytes.size());
    if (data.size() < value->bytes.size()) return ERROR_MORE_DATA_CODE;
    std::copy(value->bytes.begin(), value->bytes.end(), data.begin());
    return 0;
}

DWORD setPrinterData(HANDLE handle, std::string_view valueName, DWORD type, std::span<const std::uint8_t> data) {
    auto name = printerNameOf(handle);
    if (!name) return ERROR_INVALID_HANDLE_CODE;
    if (valueName.empty()) return ERROR_INVALID_PARAMETER;
    const bool ok = transact(true, [&](Store& s) {
        auto* p = s.printer(*name);
        if (p == nullptr) return fail(ERROR_INVALID_PRINTER_NAME);
        const auto key = store::foldName(valueName);
        // Values are keyed by the folded name, so two names that fold alike share one value, and
        // dataNames keeps the spelling of the latest write.
        p->data[key] = store::PrinterData{type, std::vector<std::uint8_t>(data.begin(), data.end())};
        p->dataNames[key] = std::string(valueName);
        return true;
    });
    // On failure the code is the thread's last error, set by fail() or by the transaction.
    return ok ? 0 : lastError();
}

void registerLanguageMonitor(std::string_view dllName, DeviceCommandHandler handler) {
    LanguageMonitorTable& monitors = languageMonitors();
    std::lock_guard lock(monitors.mutex);
    // A later registration under a name that folds alike replaces the earlier handler in the one
    // table every copy of this layer uses.
    monitors.handlers[store::foldName(dllName)] = std::move(handler);
}

// ---- Jobs ----

std::optional<std::vector<JobInfo1>> enumJobs(HANDLE handle, DWORD first, DWORD count) {
    auto name = printerNameOf(handle);
    if (!name) return std::nullopt;
    std::optional<std::vector<JobInfo1>> jobs;
    transact(false, [&](Store& s) {
        // An unknown printer leaves `jobs` empty, so the call answers nullopt with
        // ERROR_INVALID_PRINTER_NAME.
        if (s.printer(*name) == nullptr) return fail(ERROR_INVALID_PRINTER_NAME);
        jobs.emplace();
        // `position` counts only this printer's jobs: with its queue A B C D E F, first 2 and
        // count 3 give C D E; count 0 gives an empty list.
        DWORD position = 0;
        for (const auto& j : s.jobs) {
            if (!sameName(j.printerName, *name)) continue;
            if (position++ < first) continue;
            if (jobs->size() >= count) break;
            jobs->push_back(j);
        }
        return true;
    });
    return jobs;
}

std::optional<JobInfo1> getJob(HANDLE handle, std::uint32_t jobId) {
    auto name = printerNameOf(handle);
    if (!name) return std::nullopt;
    // findJob reads the jobs of every printer; a job queued on another printer is reported as
    // ERROR_INVALID_JOB, as a missing one is.
    auto job = findJob(jobId);
    if (!job || !sameName(job->printerName, *name)) {
        setLastError(ERROR_INVALID_JOB);
        return std::nullopt;
    }
    return job;
}

bool setJob(HANDLE handle, std::uint32_t jobId, DWORD command) {
    auto name = printerNameOf(handle);
    if (!name) return false;
    bool removeFolder = false;
    bool ok = transact(true, [&](Store& s) {
        auto it = std::find_if(s.jobs.begin(), s.jobs.end(), [&](const JobInfo1& j) {
            return j.jobId == jobId && sameName(j.printerName, *name);
        });
        if (it == s.jobs.end()) return fail(ERROR_INVALID_JOB);
        // Pause and resume only flip JOB_STATUS_PAUSED; any command other than these four fails
        // with ERROR_INVALID_PARAMETER.
        switch (command) {
            case JOB_CONTROL_PAUSE: it->status |= JOB_STATUS_PAUSED; return true;
            case JOB_CONTROL_RESUME: it->status &= ~JOB_STATUS_PAUSED; return true;
            case JOB_CONTROL_CANCEL:
            case JOB_CONTROL_DELETE:
                // Any job whose claim a live process holds, printing or not, is only marked
                // deleting and left for its despooler; an unclaimed job leaves the queue at once.
                if (jobIsClaimed(jobId)) {
                    it->status |= JOB_STATUS_DELETING;
                } else {
                    s.jobs.erase(it);
                    removeFolder = true;
                }
                return true;
            default: return fail(ERROR_INVALID_PARAMETER);
        }
    });
    if (removeFolder) {
        // A job nobody holds: what its dead despooler left goes with it.
        std::error_code error;
        std::filesystem::remove_all(jobSpoolFolder(jobId), error);
        std::filesystem::remove(claimFile(jobId), error);
    }
    return ok;
}

std::optional<std::uint32_t> startDocPrinter(HANDLE handle, std::string_view document, std::string_view user,
                                             std::unique_ptr<JobClaim>* claim) {
    auto name = printerNameOf(handle);
    if (!name) return std::nullopt;
    std::optional<std::uint32_t> id;
    transact(true, [&](Store& s) {
        auto* p = s.printer(*name);
        if (p == nullptr) return fail(ERROR_INVALID_PRINTER_NAME);
        // The counter may lag behind the queue (a store put back by hand): an id in use
        // would make two jobs one.
        std::uint32_t next = std::max<std::uint32_t>(s.nextJobId, 1);
        // Example: nextJobId 5 with job 7 still queued gives 8; a counter of 0 starts at 1.
        for (const auto& j : s.jobs) next = std::max(next, j.jobId + 1);
        JobInfo1 job;
        job.jobId = next;
        // What an earlier job of this number left is not this job's.
        std::error_code error;
        // The path is built here rather than through jobSpoolFolder, which would create the folder
        // it names.
        std::filesystem::remove_all(store::folder() / "jobs" / std::to_string(job.jobId), error);
        std::filesystem::remove(claimFile(job.jobId), error);
        // Taken while the store is locked for writing; a claim another process holds fails the
        // call with ERROR_ACCESS_DENIED and adds no job.
        if (claim != nullptr) {
            *claim = JobClaim::take(job.jobId);
            if (!*claim) return fail(ERROR_ACCESS_DENIED);
        }
        s.nextJobId = job.jobId + 1;
        job.printerName = p->info.printerName;
        job.document = std::string(document);
        job.userName = std::string(user);
        job.status = JOB_STATUS_SPOOLING;
        job.submitted = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
        s.jobs.push_back(job);
        id = job.jobId;
        return true;
    });
    // Should the transaction fail after the claim was taken, resetting it releases the lock and,
    // since take() claims remove their file, deletes jobs/<id>.claim.
    if (!id && claim != nullptr) claim->reset();
    return id;
}

std::string jobSpoolFolder(std::uint32_t jobId) {
    auto folder = store::folder() / "jobs" / std::to_string(jobId);
    std::error_code error;
    // Creation errors are ignored: the path is returned even when the folder could not be made.
    std::filesystem::create_directories(folder, error);
    return folder.string();
}

bool updateJob(std::uint32_t jobId, std::uint32_t setBits, std::uint32_t clearBits,
               std::optional<std::uint32_t> pagesPrinted, std::optional<std::uint32_t> totalPages,
               std::optional<std::string> statusText) {
    return transact(true, [&](Store& s) {
        auto it = std::find_if(s.jobs.begin(), s.jobs.end(), [&](const JobInfo1& j) { return j.jobId == jobId; });
        if (it == s.jobs.end()) return fail(ERROR_INVALID_JOB);
        // The job is found by id alone, on any printer; clearing comes before setting, so a bit in
        // both masks ends set: status 0x08 with set 0x10 and clear 0x08 gives 0x10.
        it->status = (it->status & ~clearBits) | setBits;
        if (pagesPrinted) it->pagesPrinted = *pagesPrinted;
        if (totalPages) it->totalPages = *totalPages;
        if (statusText) it->statusText = *statusText;
        return true;
    });
}

bool removeJob(std::uint32_t jobId) {
    bool ok = transact(true, [&](Store& s) {
        auto before = s.jobs.size();
        std::erase_if(s.jobs, [&](const JobInfo1& j) { return j.jobId == jobId; });
        // True when a job went; otherwise fail() sets ERROR_INVALID_JOB and yields false.
        return before != s.jobs.size() || fail(ERROR_INVALID_JOB);
    });
    std::error_code error;
    // The spool folder is removed even when no job had this id; the claim file is not touched
    // here.
    std::filesystem::remove_all(store::folder() / "jobs" / std::to_string(jobId), error);
    return ok;
}

std::optional<JobInfo1> findJob(std::uint32_t jobId) {
    std::optional<JobInfo1> job;
    const bool read = transact(false, [&](Store& s) {
        for (const auto& j : s.jobs) {
            if (j.jobId == jobId) job = j;
        }
        return true;
    });
    // ERROR_INVALID_JOB is set only when the store was read; an unreadable store keeps the
    // transaction's error.
    if (read && !job) setLastError(ERROR_INVALID_JOB);
    return job;
}

namespace {

// Creates the file and its folder when missing and takes an exclusive flock without waiting; -1
// when the file cannot be opened or the lock is held through another open file. The descriptor
// holds the lock until closed, and O_CLOEXEC keeps programs started by this process from
// inheriting it.
int lockWithoutWaiting(const std::filesystem::path& file) {
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

std::unique_ptr<JobClaim> JobClaim::takePrinter(std::string_view printerName) {
    auto file = store::folder() / "printers" / (fileNameOfPrinter(printerName) + ".turn");
    int fd = lockWithoutWaiting(file);
    if (fd < 0) return nullptr;
    // The turn file stays when the claim ends (removeFile false) and is locked again by the next
    // process, while job claim files are removed.
    return std::unique_ptr<JobClaim>(new JobClaim(fd, std::move(file), false));
}

std::unique_ptr<JobClaim> JobClaim::take(std::uint32_t jobId) {
    auto file = claimFile(jobId);
    int fd = lockWithoutWaiting(file);
    if (fd < 0) return nullptr;
    return std::unique_ptr<JobClaim>(new JobClaim(fd, std::move(file), true));
}

JobClaim::~JobClaim() {
    // Removed while still held: whoever looks at it now finds it gone or unheld, and the job
    // is over either way.
    if (removeFile_) ::unlink(file_.c_str());
    ::close(fd_);
}

bool jobIsClaimed(std::uint32_t jobId) {
    // Opened without O_CREAT, so a missing claim file means unclaimed; getting the lock means
    // nobody held it, and closing releases it at once. As flock locks belong to open files, a
    // claim held by this same process also reads as claimed.
    int fd = ::open(claimFile(jobId).c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    bool claimed = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return claimed;
}

std::vector<JobInfo1> takeOrphanedJobs() {
    std::vector<JobInfo1> orphans;
    transact(true, [&](Store& s) {
        for (auto& j : s.jobs) {
            // Jobs already marked failed are skipped, so each orphan is taken once even before its
            // claim file is gone.
            if (j.status & JOB_STATUS_ERROR) continue;
            std::error_code error;
            // Only a job some process claimed can have lost its process.
            if (!std::filesystem::exists(claimFile(j.jobId), error) || jobIsClaimed(j.jobId)) continue;
            // The copy is pushed before the status changes, so callers get the job as the dead
            // process left it.
            orphans.push_back(j);
            j.status = (j.status & ~(JOB_STATUS_PRINTING | JOB_STATUS_SPOOLING | JOB_STATUS_USER_INTERVENTION |
                                     JOB_STATUS_DELETING)) |
                       JOB_STATUS_ERROR;
            // Example: a job with 1 page printed reads "(after 1 page)", one with 3 pages "(after
            // 3 pages)".
            j.statusText = "the process printing it ended before the job did (after " +
                           std::to_string(j.pagesPrinted) + (j.pagesPrinted == 1 ? " page)" : " pages)");
        }
        return !orphans.empty();
    });
    // The claim files go after the transaction, so later searches no longer find the claim file at
    // all.
    for (const auto& j : orphans) {
        std::error_code error;
        std::filesystem::remove(claimFile(j.jobId), error);
    }
    return orphans;
}

}  // namespace kvx::platform::spooler
