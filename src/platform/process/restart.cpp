/*
 * Emulates ExitWindowsEx inside a machine root. A per-process set of enabled privilege names,
 * guarded by a mutex, stands in for the token. exitWindowsEx checks the flags, then the privilege,
 * then the refusal marker file, and writes the request as key=value lines to restart.txt.
 * pendingRestart reads those lines back, clearPendingRestart deletes the file, and
 * setRestartsRefused creates or deletes the marker, whose mere existence refuses requests.
 */
#include "platform/process/restart.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include "platform/base/last_error.h"
#include "platform/fs/machine_root.h"

namespace kvx::platform {

namespace fs = std::filesystem;

namespace {

fs::path recordFile() { return machineRoot() / ".kvx" / "restart.txt"; }
fs::path refusalFile() { return machineRoot() / ".kvx" / "restart_refused"; }

// The token's enabled privileges: one token per process.
std::mutex tokenLock;
// A function-local static is built on first use, whatever the order of static initialisation;
// std::less<> lets find and contains take a string_view without building a string.
std::set<std::string, std::less<>>& enabledPrivileges() {
    static std::set<std::string, std::less<>> enabled;
    return enabled;
}

// When the link cannot be read the name is empty, and the record then holds "requester=" with
// nothing after it.
std::string ownExeFile() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.filename().string();
}

}  // namespace

bool adjustTokenPrivilege(std::string_view privilege, bool enable) {
    // Only the shutdown privilege is known. Disabling it while it is not enabled still succeeds.
    if (privilege != SE_SHUTDOWN_NAME) {
        setLastError(ERROR_NO_SUCH_PRIVILEGE);
        return false;
    }
    std::lock_guard lock(tokenLock);
    if (enable) {
        enabledPrivileges().emplace(privilege);
    } else if (auto it = enabledPrivileges().find(privilege); it != enabledPrivileges().end()) {
        enabledPrivileges().erase(it);
    }
    return true;
}

bool tokenPrivilegeEnabled(std::string_view privilege) {
    std::lock_guard lock(tokenLock);
    return enabledPrivileges().contains(privilege);
}

bool exitWindowsEx(std::uint32_t flags, std::uint32_t reason) {
    // The action is the flags without FORCE and FORCEIFHUNG. For example, 0x6 (REBOOT|FORCE) gives
    // action 0x2 and is accepted; 0x3 names two actions and fails; 0x20 lies outside the known
    // bits and fails. EWX_LOGOFF is 0, so flags of only FORCE mean a logoff.
    const std::uint32_t action = flags & (EWX_SHUTDOWN | EWX_REBOOT | EWX_POWEROFF);
    const std::uint32_t known = EWX_SHUTDOWN | EWX_REBOOT | EWX_POWEROFF | EWX_FORCE | EWX_FORCEIFHUNG;
    if ((flags & ~known) != 0 || (action != EWX_LOGOFF && action != EWX_SHUTDOWN && action != EWX_REBOOT &&
                                  action != (EWX_SHUTDOWN | EWX_POWEROFF) && action != EWX_POWEROFF)) {
        setLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // Logging off needs no privilege; shutting down and restarting do.
    if (action != EWX_LOGOFF && !tokenPrivilegeEnabled(SE_SHUTDOWN_NAME)) {
        setLastError(ERROR_PRIVILEGE_NOT_HELD);
        return false;
    }
    std::error_code ec;
    // The refusal is checked after the privilege, so an unprivileged caller gets
    // ERROR_PRIVILEGE_NOT_HELD even on a machine that refuses.
    if (fs::exists(refusalFile(), ec)) {
        setLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    fs::create_directories(recordFile().parent_path(), ec);
    // The record is written to a ".new" file and renamed over restart.txt, so a reader sees either
    // the old record or the whole new one. A second request replaces the first.
    const fs::path temporary = recordFile().string() + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        char line[160];
        // The flags and reason are written as eight hex digits each, for example
        // "flags=0x00000002".
        std::snprintf(line, sizeof line, "flags=0x%08x\nreason=0x%08x\npid=%d\ntime=%lld\n", flags, reason,
                      static_cast<int>(::getpid()), static_cast<long long>(std::time(nullptr)));
        out << line << "requester=" << ownExeFile() << "\n";
        if (!out) {
            setLastError(ERROR_ACCESS_DENIED);
            return false;
        }
    }
    fs::rename(temporary, recordFile(), ec);
    if (ec) {
        setLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

std::optional<RestartRequest> pendingRestart() {
    std::ifstream in(recordFile(), std::ios::binary);
    // Only a missing or unreadable file gives nullopt; an empty file still gives a request whose
    // fields are all zero.
    if (!in) return std::nullopt;
    RestartRequest request;
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        // The value is everything after the first '=', so a requester name that contains '='
        // survives intact.
        const std::string value = line.substr(eq + 1);
        try {
            // stoul with base 16 accepts the "0x" prefix that exitWindowsEx writes.
            if (key == "flags") request.flags = static_cast<std::uint32_t>(std::stoul(value, nullptr, 16));
            if (key == "reason") request.reason = static_cast<std::uint32_t>(std::stoul(value, nullptr, 16));
            if (key == "pid") request.requesterPid = std::stoi(value);
            if (key == "time") request.time = std::stoll(value);
        } catch (const std::exception&) {
            // A damaged field reads as 0; the request itself still stands.
        }
        if (key == "requester") request.requester = value;
    }
    return request;
}

bool clearPendingRestart() {
    std::error_code ec;
    fs::remove(recordFile(), ec);
    // Removing a file that is not there raises no error, so clearing with nothing pending returns
    // true.
    return !ec;
}

bool setRestartsRefused(bool refused) {
    std::error_code ec;
    if (!refused) {
        fs::remove(refusalFile(), ec);
        return !ec;
    }
    fs::create_directories(refusalFile().parent_path(), ec);
    // Only the marker's existence counts, so an empty file is enough.
    std::ofstream out(refusalFile(), std::ios::binary | std::ios::trunc);
    return static_cast<bool>(out);
}

}  // namespace kvx::platform
