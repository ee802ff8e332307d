// The processes of one machine: a snapshot of the running programs with their executable
// file names (as the platform's process snapshot lists them, "RAD520ER_PSM.EXE"), and a
// handle that ends one of them.
//
// A process belongs to the machine root it was started in: the one its "--root DIR" option
// names, else its KVX520_ROOT at start, else the default root of its user (machine_root.h).
// Only processes of the current machine root are listed, so a removal in one test root
// never touches a program that runs for another root. Programs installed into a root are
// copies of the host executables under their installed names, so the executable file name
// is the installed name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kvx::platform {

struct ProcessEntry {
    int pid = 0;
    std::string exeFile;  // the executable's file name, without folder
    std::string exePath;  // the host path of the executable
};

// The running processes of the current machine root, by process id. Ended processes that
// wait for their parent to collect them are not listed.
std::vector<ProcessEntry> snapshotProcesses();

// Access rights of OpenProcess.
inline constexpr std::uint32_t PROCESS_TERMINATE = 0x0001;
inline constexpr std::uint32_t PROCESS_QUERY_INFORMATION = 0x0400;

// An open process; it stays the same process even when its id is reused after it ended.
class ProcessHandle {
public:
    // OpenProcess: nullopt with the last error ERROR_INVALID_PARAMETER when there is no such
    // process, ERROR_ACCESS_DENIED when it belongs to another user or another machine root.
    static std::optional<ProcessHandle> open(int pid, std::uint32_t access);

    ProcessHandle(ProcessHandle&& other) noexcept;
    ProcessHandle& operator=(ProcessHandle&& other) noexcept;
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;
    ~ProcessHandle();

    int pid() const { return pid_; }

    // TerminateProcess: ends the process at once, without letting it clean up (what it
    // added to the notification area stays there). False with the last error
    // ERROR_ACCESS_DENIED without the terminate right or when the signal is refused.
    bool terminate();

    // Waits up to `milliseconds` for the process to end; true when it has.
    bool waitEnded(int milliseconds);

private:
    ProcessHandle(int pid, int fd, std::uint32_t access) : pid_(pid), fd_(fd), access_(access) {}
    int pid_;
    int fd_;
    std::uint32_t access_;
};

}  // namespace kvx::platform
