/*
 * Keeps the spooler's state — the next job id, default printer, monitors, drivers, ports, printers
 * with their data, and jobs — in one tab-separated text file under the machine root. Callers reach
 * it only through transact. transact checks that the spooler service runs, takes a shared or
 * exclusive flock on a separate lock file, and loads the whole file into a fresh Store. It then
 * runs the caller's work on it and, for a write, saves the Store back. save writes a temporary
 * file and renames it over the store, first keeping the previous store as a backup through a hard
 * link. A store that cannot be read whole makes transact fail with a corrupt-file error, and
 * problem() then returns the reason for that thread.
 */
#include "platform/spooler/store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "platform/base/last_error.h"
#include "platform/process/services.h"
#include "platform/fs/machine_root.h"

namespace kvx::platform::spooler::store {

namespace {

// Version 2 ends with an "end" line, so a store cut at a line break is seen as cut;
// version 1 (no end line) is still read.
constexpr std::string_view kHeader = "kvx520-spooler 2";
constexpr std::string_view kHeaderVersion1 = "kvx520-spooler 1";
constexpr std::string_view kEndLine = "end";

// Set only by damaged and read by problem(); it is not cleared by a later successful load.
thread_local std::string tProblem;
// The lock is held only while a process reads or rewrites the store, a few milliseconds;
// a holder that takes longer than this has hung, and the caller gets ERROR_BUSY.
constexpr auto kLockWait = std::chrono::seconds(10);

// Fields are separated by tabs and lists by '|'; these and line breaks are written as %XX.
std::string escape(std::string_view text) {
    // For example a tab becomes "%09" and '%' itself becomes "%25", so unescape never mistakes
    // ordinary text for an escape.
    std::string out;
    for (char c : text) {
        if (c == '%' || c == '\t' || c == '\n' || c == '\r' || c == '|') {
            static constexpr char kHex[] = "0123456789ABCDEF";
            out += '%';
            out += kHex[(static_cast<unsigned char>(c) >> 4) & 0xF];
            out += kHex[static_cast<unsigned char>(c) & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

// Accepts upper- and lower-case hex digits; anything else gives -1.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A '%' not followed by two hex digits is kept as a literal character.
std::string unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = hexDigit(text[i + 1]);
            int low = hexDigit(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Empty fields are kept, so "a\t\tb" gives three fields and "" gives one empty field. Callers
// therefore always have f[0], and the field counts in parseLine are exact.
std::vector<std::string> split(std::string_view line, char separator) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        auto at = line.find(separator, start);
        fields.emplace_back(line.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) break;
        start = at + 1;
    }
    return fields;
}

// Writes two lower-case digits per byte; an empty vector gives an empty string.
std::string hex(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (auto b : bytes) {
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
    }
    return out;
}

// Any non-hex pair gives an empty vector, so a bad devMode or data value reads as none rather than
// failing the load.
std::vector<std::uint8_t> unhex(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        int high = hexDigit(text[i]);
        int low = hexDigit(text[i + 1]);
        if (high < 0 || low < 0) return {};
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return bytes;
}

// The from_chars result is not checked. Text that is not a number leaves the zero the value
// started with, and "12x" reads as 12.
template <typename T>
T number(const std::string& text) {
    T value{};
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::string_view kindName(PortKind kind) {
    switch (kind) {
        case PortKind::Usb: return "usb";
        case PortKind::Tcp: return "tcp";
        case PortKind::File: return "file";
    }
    // Reached only for a value outside the three named kinds.
    return "file";
}

// Any unknown kind name reads as a file port.
PortKind kindFrom(std::string_view name) {
    if (name == "usb") return PortKind::Usb;
    if (name == "tcp") return PortKind::Tcp;
    return PortKind::File;
}

std::filesystem::path storeFile() { return folder() / "store.txt"; }

// false when the line is a known record that does not hold its fields: a damaged store.
bool parseLine(Store& store, const std::string& line) {
    auto raw = split(line, '\t');
    std::vector<std::string> f;
    for (auto& field : raw) f.push_back(unescape(field));
    const std::string& tag = f[0];
    if (tag == "next" && f.size() == 2) {
        // A zero or unparsable next id becomes 1.
        store.nextJobId = std::max<std::uint32_t>(1, number<std::uint32_t>(f[1]));
    } else if (tag == "default" && f.size() == 2) {
        store.defaultPrinter = f[1];
    } else if (tag == "monitor" && f.size() == 4) {
        store.monitors.push_back({f[1], f[2], f[3]});
    } else if (tag == "driver" && f.size() == 11) {
        DriverInfo3 d;
        d.version = number<DWORD>(f[1]);
        d.name = f[2];
        d.environment = f[3];
        d.driverPath = f[4];
        d.dataFile = f[5];
        d.configFile = f[6];
        d.helpFile = f[7];
        d.monitorName = f[8];
        d.defaultDataType = f[9];
        // An empty list field means no dependents, not one empty name.
        if (!raw[10].empty()) {
            for (auto& dep : split(raw[10], '|')) d.dependentFiles.push_back(unescape(dep));
        }
        store.drivers.push_back(std::move(d));
    } else if (tag == "port" && f.size() == 7) {
        store.ports.push_back({f[1], kindFrom(f[2]), f[3], f[4], number<std::uint16_t>(f[5]), f[6]});
    } else if (tag == "printer" && f.size() == 9) {
        PrinterRecord p;
        p.info.printerName = f[1];
        p.info.driverName = f[2];
        p.info.portName = f[3];
        p.info.comment = f[4];
        p.info.printProcessor = f[5];
        p.info.attributes = number<DWORD>(f[6]);
        p.info.status = number<DWORD>(f[7]);
        p.info.devMode = unhex(f[8]);
        store.printers.push_back(std::move(p));
    } else if (tag == "data" && f.size() == 5) {
        // Data attaches only to a printer read earlier. save writes all printer lines before any
        // data line; data naming no known printer is dropped.
        if (auto* p = store.printer(f[1])) {
            // Keyed by the folded name so lookups ignore case, while dataNames keeps the spelling
            // that save writes back.
            p->data[foldName(f[2])] = PrinterData{number<DWORD>(f[3]), unhex(f[4])};
            p->dataNames[foldName(f[2])] = f[2];
        }
    } else if (tag == "job" && f.size() == 10) {
        JobInfo1 j;
        j.jobId = number<std::uint32_t>(f[1]);
        j.printerName = f[2];
        j.document = f[3];
        j.userName = f[4];
        j.status = number<std::uint32_t>(f[5]);
        j.pagesPrinted = number<std::uint32_t>(f[6]);
        j.totalPages = number<std::uint32_t>(f[7]);
        j.submitted = number<std::int64_t>(f[8]);
        j.statusText = f[9];
        store.jobs.push_back(std::move(j));
    } else if (tag == "next" || tag == "default" || tag == "monitor" || tag == "driver" || tag == "port" ||
               tag == "printer" || tag == "data" || tag == "job") {
        // A known tag with the wrong field count marks the store as damaged.
        return false;
    }
    return true;
}

std::filesystem::path backupFile() {
    auto file = storeFile();
    file += ".bak";
    return file;
}

// Builds the thread's problem text, adding the backup's path when one exists, sets the
// corrupt-file error, and returns false so load can return it directly.
bool damaged(std::string reason) {
    tProblem = "the spooler's store " + storeFile().string() + " " + reason;
    std::error_code error;
    if (std::filesystem::is_regular_file(backupFile(), error)) {
        tProblem += "; the last good store is " + backupFile().string();
    }
    setLastError(ERROR_FILE_CORRUPT_CODE);
    return false;
}

// Reads the store whole, or says why it cannot: a store that is not read whole is never
// written over.
bool load(Store& store) {
    const auto file = storeFile();
    std::error_code error;
    const auto status = std::filesystem::status(file, error);
    if (status.type() == std::filesystem::file_type::not_found) {
        // A new machine has no store; one whose store went missing still has its backup.
        if (std::filesystem::exists(backupFile(), error)) return damaged("is missing");
        return true;
    }
    if (status.type() != std::filesystem::file_type::regular) return damaged("is not a file");
    std::ifstream in(file, std::ios::binary);
    if (!in.is_open()) return damaged("cannot be read");
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return damaged("cannot be read");
    // An empty file is damaged, unlike a missing one.
    if (text.empty()) return damaged("is empty");
    // Text with no line break at all is taken whole as the header.
    const std::string_view header = std::string_view(text).substr(0, text.find('\n'));
    const bool version2 = header == kHeader;
    if (!version2 && header != kHeaderVersion1) return damaged("does not begin with \"" + std::string(kHeader) + "\"");
    // save always ends with "end\n", so a file whose last byte is not a newline was cut mid-line.
    if (text.back() != '\n') return damaged("is cut short in its last line");
    // The final newline is dropped first so splitting leaves no trailing empty line. For example
    // "kvx520-spooler 2\nnext\t1\nend\n" gives three lines.
    std::vector<std::string> lines = split(std::string_view(text).substr(0, text.size() - 1), '\n');
    if (version2) {
        // A single line means only the header is there.
        if (lines.size() < 2 || lines.back() != kEndLine) return damaged("is cut short (it has no end line)");
        lines.pop_back();
    }
    // Starts at 1 to pass over the header; blank lines are allowed.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].empty()) continue;
        if (!parseLine(store, lines[i])) return damaged("has a damaged line " + std::to_string(i + 1));
    }
    return true;
}

// Escapes each field, puts tabs between them and ends the line with a newline.
std::string join(std::initializer_list<std::string_view> fields) {
    std::string line;
    bool first = true;
    for (auto field : fields) {
        if (!first) line += '\t';
        first = false;
        line += escape(field);
    }
    return line + '\n';
}

// The order of sections matters: printer lines must come before data lines for parseLine to attach
// the data.
bool save(const Store& store) {
    std::ostringstream out;
    out << kHeader << '\n';
    out << join({"next", std::to_string(store.nextJobId)});
    if (!store.defaultPrinter.empty()) out << join({"default", store.defaultPrinter});
    for (const auto& m : store.monitors) out << join({"monitor", m.name, m.environment, m.dllName});
    for (const auto& d : store.drivers) {
        std::string deps;
        for (std::size_t i = 0; i < d.dependentFiles.size(); ++i) {
            if (i > 0) deps += '|';
            deps += escape(d.dependentFiles[i]);
        }
        std::string line = join({"driver", std::to_string(d.version), d.name, d.environment, d.driverPath, d.dataFile,
                                 d.configFile, d.helpFile, d.monitorName, d.defaultDataType});
        // The newline is removed so the dependent list, already escaped entry by entry, can be
        // appended as one more field without escaping its '|' separators.
        line.pop_back();
        out << line << '\t' << deps << '\n';
    }
    for (const auto& p : store.ports) {
        out << join({"port", p.name, kindName(p.kind), p.device, p.address, std::to_string(p.tcpPort), p.file});
    }
    for (const auto& p : store.printers) {
        const auto& i = p.info;
        out << join({"printer", i.printerName, i.driverName, i.portName, i.comment, i.printProcessor,
                     std::to_string(i.attributes), std::to_string(i.status), hex(i.devMode)});
    }
    for (const auto& p : store.printers) {
        for (const auto& [key, value] : p.data) {
            out << join({"data", p.info.printerName, p.dataNames.at(key), std::to_string(value.type), hex(value.bytes)});
        }
    }
    for (const auto& j : store.jobs) {
        out << join({"job", std::to_string(j.jobId), j.printerName, j.document, j.userName, std::to_string(j.status),
                     std::to_string(j.pagesPrinted), std::to_string(j.totalPages), std::to_string(j.submitted),
                     j.statusText});
    }

    out << kEndLine << '\n';

    // Written beside the store and renamed over it: a reader sees the old or the new store.
    // The store being replaced was read whole by this call; it stays as the backup.
    const auto file = storeFile();
    auto temporary = file;
    temporary += ".new";
    {
        std::ofstream stream(temporary, std::ios::binary | std::ios::trunc);
        stream << out.str();
        stream.flush();
        // A failed write leaves the store and backup as they were.
        if (!stream) {
            setLastError(ERROR_ACCESS_DENIED);
            return false;
        }
    }
    std::error_code error;
    if (std::filesystem::exists(file, error)) {
        // A hard link renamed into place: at no moment is there no store and no backup.
        auto backupTemporary = backupFile();
        backupTemporary += ".new";
        // Removes a link left by an earlier save that stopped between these steps.
        std::filesystem::remove(backupTemporary, error);
        // The current store gets a second name. Renaming that name onto the backup replaces the
        // old backup in one step.
        std::filesystem::create_hard_link(file, backupTemporary, error);
        if (!error) std::filesystem::rename(backupTemporary, backupFile(), error);
        if (error) {
            setLastError(ERROR_ACCESS_DENIED);
            return false;
        }
    }
    // The new store replaces the old name, and the backup still holds the old contents.
    std::filesystem::rename(temporary, file, error);
    if (error) {
        setLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

// Holds a flock on "store.lock" for its lifetime. held() is false when the file could not be
// opened or the wait ran out, and the descriptor is closed on destruction.
class StoreLock {
public:
    explicit StoreLock(bool exclusive) {
        std::error_code error;
        // The folder is made first so the O_CREAT open works on a machine with no store yet.
        std::filesystem::create_directories(folder(), error);
        fd_ = ::open((folder() / "store.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0) return;
        const auto deadline = std::chrono::steady_clock::now() + kLockWait;
        // Non-blocking, so the loop can give up at the deadline. Polling every 2 ms gives about
        // 5000 tries in the 10 seconds.
        const int operation = (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
        while (::flock(fd_, operation) != 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                ::close(fd_);
                fd_ = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        held_ = true;
    }
    ~StoreLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
    bool held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};

}  // namespace

// Folds only ASCII A–Z; all other bytes, including non-ASCII ones, are left as they are.
std::string foldName(std::string_view name) {
    std::string folded(name);
    for (auto& c : folded) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}

// Folding keeps the length, so the size test only skips the folding; it does not change the
// result.
bool sameName(std::string_view a, std::string_view b) { return a.size() == b.size() && foldName(a) == foldName(b); }

std::filesystem::path folder() { return machineRoot() / ".kvx" / "spooler"; }

std::string problem() { return tProblem; }

// Returns the first printer whose name matches case-insensitively, or null.
PrinterRecord* Store::printer(std::string_view name) {
    auto it = std::find_if(printers.begin(), printers.end(),
                           [&](const PrinterRecord& p) { return sameName(p.info.printerName, name); });
    return it == printers.end() ? nullptr : &*it;
}

const DriverInfo3* Store::driver(std::string_view name, std::string_view environment) const {
    auto it = std::find_if(drivers.begin(), drivers.end(), [&](const DriverInfo3& d) {
        return sameName(d.name, name) && sameName(d.environment, environment);
    });
    return it == drivers.end() ? nullptr : &*it;
}

// Returns the first match in store order when the name is installed for several environments.
const DriverInfo3* Store::driverAnyEnvironment(std::string_view name) const {
    auto it = std::find_if(drivers.begin(), drivers.end(), [&](const DriverInfo3& d) { return sameName(d.name, name); });
    return it == drivers.end() ? nullptr : &*it;
}

const MonitorInfo2* Store::monitor(std::string_view name) const {
    auto it = std::find_if(monitors.begin(), monitors.end(), [&](const MonitorInfo2& m) { return sameName(m.name, name); });
    return it == monitors.end() ? nullptr : &*it;
}

const PortInfo* Store::port(std::string_view name) const {
    auto it = std::find_if(ports.begin(), ports.end(), [&](const PortInfo& p) { return sameName(p.name, name); });
    return it == ports.end() ? nullptr : &*it;
}

// Every call loads the store fresh from disk, so nothing is cached between calls. A false from the
// work, like a failed load, returns before any save.
bool transact(bool write, const std::function<bool(Store&)>& work) {
    // The spooler answers nobody while its service is not running.
    if (!services::serviceIsRunning(services::kSpoolerService)) {
        setLastError(services::RPC_S_SERVER_UNAVAILABLE);
        return false;
    }
    // Writers take the lock exclusively and readers share it, so a save never overlaps another
    // process's load.
    StoreLock lock(write);
    if (!lock.held()) {
        setLastError(ERROR_BUSY_CODE);
        return false;
    }
    Store store;
    if (!load(store)) return false;
    if (!work(store)) return false;
    if (!write) return true;
    return save(store);
}

}  // namespace kvx::platform::spooler::store
