// Restarting the machine: the process token's shutdown privilege and ExitWindowsEx.
//
// A machine root cannot really restart, so a granted restart is recorded in the root
// (<root>/.kvx/restart.txt: who asked, with which flags and reason, and when); the next
// logon played on that machine (`kvx520 logon`) carries it out and clears it. As on the
// platform, the call is refused unless the calling process has enabled the shutdown
// privilege first, and a machine can be told to refuse restarts (a program that blocks
// the shutdown), so callers' failure paths can be tested.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kvx::platform {

inline constexpr std::string_view SE_SHUTDOWN_NAME = "SeShutdownPrivilege";

inline constexpr std::uint32_t EWX_LOGOFF = 0x0;
inline constexpr std::uint32_t EWX_SHUTDOWN = 0x1;
inline constexpr std::uint32_t EWX_REBOOT = 0x2;
inline constexpr std::uint32_t EWX_FORCE = 0x4;
inline constexpr std::uint32_t EWX_POWEROFF = 0x8;
inline constexpr std::uint32_t EWX_FORCEIFHUNG = 0x10;

inline constexpr std::uint32_t SHTDN_REASON_MAJOR_HARDWARE = 0x00010000;

inline constexpr std::uint32_t ERROR_NO_SUCH_PRIVILEGE = 1313;
inline constexpr std::uint32_t ERROR_PRIVILEGE_NOT_HELD = 1314;

// OpenProcessToken + LookupPrivilegeValue + AdjustTokenPrivileges for this process:
// enables (or disables) the privilege. The administrator holds the shutdown privilege; any
// other name gives false with ERROR_NO_SUCH_PRIVILEGE.
bool adjustTokenPrivilege(std::string_view privilege, bool enable);
bool tokenPrivilegeEnabled(std::string_view privilege);

// ExitWindowsEx. Records the request in the machine root and answers true; false with
// ERROR_PRIVILEGE_NOT_HELD before the shutdown privilege was enabled, with
// ERROR_INVALID_PARAMETER for flags that name no known action, or with ERROR_ACCESS_DENIED
// when the machine refuses restarts.
bool exitWindowsEx(std::uint32_t flags, std::uint32_t reason);

struct RestartRequest {
    std::uint32_t flags = 0;
    std::uint32_t reason = 0;
    int requesterPid = 0;
    std::string requester;  // executable file name of the process that asked
    std::int64_t time = 0;  // seconds since 1970
};

// The request recorded by exitWindowsEx and not yet carried out; nullopt when none.
std::optional<RestartRequest> pendingRestart();
// Forgets the request (the logon that carries it out calls this). False when it cannot be
// removed.
bool clearPendingRestart();

// Makes the current machine refuse (true) or accept (false) restarts from now on.
bool setRestartsRefused(bool refused);

}  // namespace kvx::platform
