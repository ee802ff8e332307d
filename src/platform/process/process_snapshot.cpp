/*
 * Lists and opens the processes that share this program's machine root, reading /proc for each
 * candidate. A process belongs when the root it would have chosen, rebuilt from its command line,
 * environment and working directory, equals ours after normalisation; zombies and unreadable
 * processes are left out. ProcessHandle holds a pidfd, which pins the process during the checks
 * and carries the kill and the end-of-process wait. Failures are reported through the platform's
 * last-error codes.
 */
#include "platform/process/process_snapshot.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>

#include "platform/base/last_error.h"
#include "platform/fs/machine_root.h"

namespace kvx::platform {

namespace fs = std::filesystem;

namespace {

// Through the system calls themselves: this C library's header declares them without C
// linkage.
int openPidFd(int pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
int sendSignal(int pidFd, int signal) { return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidFd, signal, nullptr, 0)); }

// With read() rather than a stream: a process that ends while its files are read makes
// read() fail with ESRCH, which the library's stream buffer throws out of an iterator.
std::optional<std::string> readProcFile(int pid, const char* name) {
    const std::string path = "/proc/" + std::to_string(pid) + "/" + name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // An interrupted read is retried; any other failure, including ESRCH when the process ends
        // mid-read, gives nullopt rather than partial bytes.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

std::vector<std::string> splitZeros(const std::string& bytes) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Example: the bytes a, 0, 0, b, 0 give "a", "" and "b"; empty parts between zeros stay, but a
    // final zero adds no empty part.
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\0', start);
        if (end == std::string::npos) end = bytes.size();
        parts.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

fs::path comparable(const fs::path& dir) {
    std::error_code ec;
    // weakly_canonical resolves links and dot parts of the existing prefix, so two spellings of
    // one root compare equal; on error the lexically normal form is used instead.
    fs::path canonical = fs::weakly_canonical(dir, ec);
    return ec ? dir.lexically_normal() : canonical;
}

// The machine root a process chose as it started, the way selectMachineRootFromArgs and
// machineRoot() choose it; nullopt when its files cannot be read (another user's process).
std::optional<fs::path> rootOfProcess(int pid) {
    std::optional<std::string> cmdline = readProcFile(pid, "cmdline");
    std::optional<std::string> environ = readProcFile(pid, "environ");
    if (!cmdline || !environ) return std::nullopt;

    std::optional<std::string> chosen;
    std::vector<std::string> args = splitZeros(*cmdline);
    // Scanning starts after the program name and stops at "--"; a later --root wins over an
    // earlier one, and a --root with nothing after it is ignored.
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--") break;
        if (args[i] == "--root" && i + 1 < args.size()) {
            chosen = args[++i];
        } else if (args[i].starts_with("--root=")) {
            chosen = args[i].substr(7);
        }
    }
    std::string rootVariable, dataHome, home;
    for (const std::string& entry : splitZeros(*environ)) {
        std::string_view e = entry;
        auto take = [&](std::string_view key, std::string& into) {
            // Only KEY= at the start of an entry matches, so HOME does not match HOMEDIR=...; a
            // key repeated in the environment keeps its last value.
            if (e.size() > key.size() && e.substr(0, key.size()) == key && e[key.size()] == '=') {
                into = std::string(e.substr(key.size() + 1));
            }
        };
        take(kMachineRootVariable, rootVariable);
        take("XDG_DATA_HOME", dataHome);
        take("HOME", home);
    }
    fs::path root;
    // Precedence: a non-empty --root, then the root variable, then an absolute XDG_DATA_HOME, then
    // HOME; with none of these the process counts as not belonging.
    if (chosen && !chosen->empty()) {
        root = *chosen;
        if (root.is_relative()) {
            std::error_code ec;
            // A relative --root is resolved against that process's own working directory, read
            // through /proc, not against ours.
            fs::path cwd = fs::read_symlink("/proc/" + std::to_string(pid) + "/cwd", ec);
            if (ec) return std::nullopt;
            root = cwd / root;
        }
    } else if (!rootVariable.empty()) {
        root = rootVariable;
    } else if (!dataHome.empty() && dataHome.front() == '/') {
        root = fs::path(dataHome) / "kvx520";
    } else if (!home.empty()) {
        root = fs::path(home) / ".local" / "share" / "kvx520";
    } else {
        return std::nullopt;
    }
    return comparable(root);
}

bool isZombie(int pid) {
    std::optional<std::string> stat = readProcFile(pid, "stat");
    if (!stat) return true;  // gone already
    // "pid (comm) S ...": the command may hold blanks and parentheses, the state follows
    // the last closing parenthesis.
    std::size_t close = stat->rfind(')');
    if (close == std::string::npos || close + 2 >= stat->size()) return true;
    // Example: in "42 (a) b) S" the last ')' is at index 8, so the state is read at index 10 and
    // is 'S'.
    char state = (*stat)[close + 2];
    return state == 'Z' || state == 'X';
}

std::optional<std::string> exePathOf(int pid) {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
    if (ec) return std::nullopt;
    std::string path = exe.string();
    // A program whose file was replaced or deleted while it runs.
    constexpr std::string_view kDeleted = " (deleted)";
    if (path.size() > kDeleted.size() && path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
    return path;
}

bool belongsToThisMachine(int pid, const fs::path& root) {
    std::optional<fs::path> theirs = rootOfProcess(pid);
    return theirs && *theirs == root;
}

}  // namespace

std::vector<ProcessEntry> snapshotProcesses() {
    // Our own root goes through the same normalisation as each process's root, so the equality
    // test compares like with like.
    const fs::path root = comparable(machineRoot());
    std::vector<ProcessEntry> entries;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        int pid = 0;
        auto [end, parsed] = std::from_chars(name.data(), name.data() + name.size(), pid);
        // Only entries whose whole name is a positive decimal number are processes; names such as
        // self or sys fail the parse.
        if (parsed != std::errc{} || end != name.data() + name.size() || pid <= 0) continue;
        if (isZombie(pid) || !belongsToThisMachine(pid, root)) continue;
        std::optional<std::string> exe = exePathOf(pid);
        if (!exe) continue;
        entries.push_back({pid, fs::path(*exe).filename().string(), *exe});
    }
    std::sort(entries.begin(), entries.end(), [](const ProcessEntry& a, const ProcessEntry& b) { return a.pid < b.pid; });
    return entries;
}

std::optional<ProcessHandle> ProcessHandle::open(int pid, std::uint32_t access) {
    if (pid <= 0) {
        setLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    int fd = openPidFd(pid);
    if (fd < 0) {
        // ESRCH means no such process and maps to an invalid parameter, as a non-positive id does;
        // any other failure counts as denied access.
        setLastError(errno == ESRCH ? ERROR_INVALID_PARAMETER : ERROR_ACCESS_DENIED);
        return std::nullopt;
    }
    ProcessHandle handle(pid, fd, access);
    // Opened first, checked after: the descriptor pins the process, so the check cannot
    // look at a newcomer that took over the id.
    if (isZombie(pid)) {
        setLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    if (!belongsToThisMachine(pid, comparable(machineRoot()))) {
        setLastError(ERROR_ACCESS_DENIED);
        return std::nullopt;
    }
    return handle;
}

ProcessHandle::ProcessHandle(ProcessHandle&& other) noexcept : pid_(other.pid_), fd_(other.fd_), access_(other.access_) {
    other.fd_ = -1;
}

ProcessHandle& ProcessHandle::operator=(ProcessHandle&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        pid_ = other.pid_;
        fd_ = other.fd_;
        access_ = other.access_;
        other.fd_ = -1;
    }
    return *this;
}

ProcessHandle::~ProcessHandle() {
    if (fd_ >= 0) ::close(fd_);
}

bool ProcessHandle::terminate() {
    if ((access_ & PROCESS_TERMINATE) == 0) {
        setLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    // Through the pidfd the signal reaches exactly the process that was opened, even if its id has
    // since been reused.
    if (sendSignal(fd_, SIGKILL) != 0) {
        // A process that has ended already is no failure of the platform's call either.
        if (errno == ESRCH) return true;
        setLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

bool ProcessHandle::waitEnded(int milliseconds) {
    pollfd ready{fd_, POLLIN, 0};
    // A pidfd becomes readable when its process ends; a negative time-out waits without limit and
    // 0 only polls. A time-out and a poll failure both give false.
    int n = ::poll(&ready, 1, milliseconds);
    return n > 0;
}

}  // namespace kvx::platform
