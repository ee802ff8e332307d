/*
 * Decides where the simulated machine root lives on the host and prepares its folders. machineRoot
 * reads an environment variable first, then XDG_DATA_HOME, then the home folder. selectMachineRoot
 * writes that variable, so later calls and child processes resolve the same root.
 * selectMachineRootFromArgs strips --root options from argv, selects the root, then lays out the
 * known folders and win.ini, failing the start when any of them cannot be made.
 */
#include "platform/fs/machine_root.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs/paths.h"

namespace kvx::platform {

namespace fs = std::filesystem;

namespace {

fs::path homeDirectory() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') return home;
    // Without a usable HOME, the passwd entry of the effective user is used, and "/" as a last
    // resort.
    if (const passwd* entry = getpwuid(geteuid()); entry != nullptr && entry->pw_dir != nullptr) return entry->pw_dir;
    return "/";
}

bool makeFolder(const std::string& windowsPath) {
    std::error_code ec;
    fs::create_directories(hostPath(windowsPath), ec);
    // create_directories returns false for a folder that is already there without setting ec, so
    // is_directory confirms the result.
    return !ec && fs::is_directory(hostPath(windowsPath), ec);
}

}  // namespace

fs::path machineRoot() {
    if (const char* root = std::getenv(kMachineRootVariable); root != nullptr && root[0] != '\0') return root;
    // A relative XDG_DATA_HOME is invalid and must be ignored.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/') {
        // For example, XDG_DATA_HOME=/data gives /data/kvx520; without it and with HOME=/home/u
        // the root is /home/u/.local/share/kvx520.
        return fs::path(data) / "kvx520";
    }
    return homeDirectory() / ".local" / "share" / "kvx520";
}

void selectMachineRoot(const fs::path& dir) {
    // Absolute, so that a child started in another working folder finds the same machine.
    std::error_code ec;
    fs::path absolute = fs::absolute(dir, ec);
    // If absolute fails, the folder is stored as given. Otherwise "m/../root" from /work becomes
    // "/work/root". The variable is overwritten on every call.
    setenv(kMachineRootVariable, (ec ? dir : absolute.lexically_normal()).c_str(), 1);
}

bool layOutMachineRoot() {
    std::vector<std::string> folders = {
        knownFolderPath(KnownFolder::Windows),
        knownFolderPath(KnownFolder::System32),
        knownFolderPath(KnownFolder::Temp),
        knownFolderPath(KnownFolder::Inf),
        knownFolderPath(KnownFolder::ProgramFiles),
        knownFolderPath(KnownFolder::ProgramFilesX86),
        knownFolderPath(KnownFolder::StartMenuPrograms),
    };
    // Each environment's printer driver folder gets its "3" subfolder.
    for (const char* environment : {kEnvironmentX64, kEnvironmentX86}) {
        folders.push_back(joinWindowsPath(printerDriverDirectory(environment), "3"));
    }
    for (const std::string& folder : folders) {
        // The layout stops at the first folder that cannot be made.
        if (!makeFolder(folder)) return false;
    }
    fs::path winIni = hostPath(winIniPath());
    std::error_code ec;
    if (!fs::exists(winIni, ec)) {
        // Append mode creates an empty win.ini without truncating one made concurrently.
        std::ofstream create(winIni, std::ios::binary | std::ios::app);
        if (!create) return false;
    }
    return true;
}

bool selectMachineRootFromArgs(int& argc, char** argv) {
    std::optional<std::string> chosen;
    int kept = 1;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // The "--" itself is kept in argv; options after it, including "--root", pass through
        // untouched.
        if (!optionsEnded && arg == "--") optionsEnded = true;
        if (!optionsEnded && arg == "--root") {
            if (i + 1 >= argc || argv[i + 1][0] == '\0') {
                std::fprintf(stderr, "--root needs a folder\n");
                return false;
            }
            // When --root appears more than once, the last one wins; both "--root x" and
            // "--root=x" are removed from argv.
            chosen = argv[++i];
            continue;
        }
        if (!optionsEnded && arg.substr(0, 7) == "--root=") {
            if (arg.size() == 7) {
                std::fprintf(stderr, "--root needs a folder\n");
                return false;
            }
            chosen = std::string(arg.substr(7));
            continue;
        }
        argv[kept++] = argv[i];
    }
    argc = kept;
    // Surviving arguments were shifted down, e.g. "prog --root /m x" leaves argc 2 and argv {prog,
    // x}; the null entry restores the argv terminator.
    argv[argc] = nullptr;
    if (chosen) selectMachineRoot(*chosen);
    // The layout runs even without --root, on the default root.
    if (!layOutMachineRoot()) {
        std::fprintf(stderr, "cannot lay out the machine root %s\n", machineRoot().c_str());
        return false;
    }
    return true;
}

}  // namespace kvx::platform
