// kvx520 logon: a user logs on to the machine. When a restart was asked for since the last
// logon, the machine restarts first: its installed programs end and the notification area
// is empty again. Then the start-up entries run, as the platform runs them at logon: the
// values of HKEY_LOCAL_MACHINE and then of HKEY_CURRENT_USER
// "Software\Microsoft\Windows\CurrentVersion\Run", each a command line started without
// waiting. The installed status monitors start this way.
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "apps/kvx520/commands.h"
#include "platform/fs/machine_root.h"
#include "platform/process/process_snapshot.h"
#include "platform/process/restart.h"
#include "platform/registry/registry.h"
#include "platform/shell/program_start.h"
#include "platform/ui/notification_area.h"

extern char** environ;

namespace kvx::apps {

namespace {

namespace fs = std::filesystem;
namespace registry = platform::registry;

constexpr std::string_view kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

constexpr std::string_view kUsage =
    "usage: kvx520 [--root DIR] logon\n"
    "\n"
    "Plays a logon of the machine: carries out a restart that was asked for (the machine's\n"
    "installed programs end, the notification area empties), then starts the programs of\n"
    "the Run entries of the local machine and of the current user.\n";

bool isUnder(const fs::path& file, const fs::path& folder) {
    std::error_code ec;
    const fs::path dir = fs::weakly_canonical(folder, ec);
    const fs::path path = fs::weakly_canonical(file, ec);
    auto [end, rest] = std::mismatch(dir.begin(), dir.end(), path.begin(), path.end());
    return end == dir.end();
}

// The restart: everything the machine runs ends. Only the programs installed into the
// machine root are ended, so a shell or test that merely works on the root goes on.
void restart(const platform::RestartRequest& request) {
    std::printf("restart asked by %s (process %d), flags 0x%x\n",
                request.requester.empty() ? "?" : request.requester.c_str(), request.requesterPid, request.flags);
    const int self = static_cast<int>(::getpid());
    for (const platform::ProcessEntry& entry : platform::snapshotProcesses()) {
        if (entry.pid == self || !isUnder(entry.exePath, platform::machineRoot())) continue;
        auto process = platform::ProcessHandle::open(entry.pid, platform::PROCESS_TERMINATE);
        if (process && process->terminate()) {
            process->waitEnded(5000);
            std::printf("restart ended %s (process %d)\n", entry.exeFile.c_str(), entry.pid);
        } else {
            std::fprintf(stderr, "restart could not end %s (process %d)\n", entry.exeFile.c_str(), entry.pid);
        }
    }
    if (auto toolbar = platform::ui::TrayToolbar::find()) {
        while (toolbar->buttonCount() > 0) toolbar->deleteButton(0);
    }
    platform::clearPendingRestart();
}

// Starts a Run entry the way the shell does: detached from this command (its own session,
// no console), so that the program outlives the logon. Its output goes to the machine's
// logon log.
bool startDetached(const std::vector<std::string>& argv) {
    const fs::path log = platform::machineRoot() / ".kvx" / "logon.log";
    std::error_code ec;
    fs::create_directories(log.parent_path(), ec);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0;
}

// Runs the entries of one hive's Run key; the number that could not be started.
int runEntries(registry::Hive hive, const char* hiveName) {
    auto key = registry::Key::open(hive, kRunKey, platform::security::KEY_READ);
    if (!key) return 0;
    int failures = 0;
    registry::Value value;
    for (std::uint32_t index = 0; key->enumValue(index, &value) == registry::ERROR_SUCCESS; ++index) {
        std::optional<std::string> commandLine = value.text();
        if (!commandLine || commandLine->empty()) continue;
        std::optional<std::vector<std::string>> argv = platform::shell::hostCommandFor(*commandLine);
        if (argv && startDetached(*argv)) {
            std::printf("%s run %s: started %s\n", hiveName, value.name.c_str(), commandLine->c_str());
        } else {
            std::fprintf(stderr, "%s run %s: cannot start %s\n", hiveName, value.name.c_str(), commandLine->c_str());
            ++failures;
        }
    }
    return failures;
}

}  // namespace

int logonCommand(const std::vector<std::string>& args) {
    if (!args.empty()) {
        std::fputs(kUsage.data(), args[0] == "--help" || args[0] == "-h" ? stdout : stderr);
        return args[0] == "--help" || args[0] == "-h" ? 0 : 2;
    }
    if (std::optional<platform::RestartRequest> request = platform::pendingRestart()) restart(*request);
    int failures = runEntries(registry::Hive::LocalMachine, "HKLM");
    failures += runEntries(registry::Hive::CurrentUser, "HKCU");
    std::fflush(stdout);
    return failures == 0 ? 0 : 1;
}

}  // namespace kvx::apps
