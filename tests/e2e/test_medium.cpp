/*
 * Makes the installation medium once per process: the medium-making program fills a folder named
 * after the first caller's name and the process id, and the two status monitors are then
 * overwritten with shell scripts that log their own path. Statics cache the path for every later
 * call and remove the folder when the process exits.
 */
#include "test_medium.h"

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/process/program_run.h"

namespace kvx::e2e {

namespace fs = std::filesystem;

namespace {

struct MadeMedium {
    fs::path dir;
    ~MadeMedium() {
        std::error_code ignored;
        if (!dir.empty()) fs::remove_all(dir, ignored);
    }
};

fs::path makeMedium(const fs::path& dir) {
    platform::ProgramWait wait;
    wait.timeout = std::chrono::milliseconds(300'000);
    const platform::ProgramRun run =
        platform::runProgramAndWait({KVX_MAKE_MEDIUM, KVX_BUILD_DIR, KVX_SOURCE_DIR, dir.string()}, wait);
    // A run with no exit status or a nonzero one gives an empty path, and that empty path stays
    // cached for the rest of the process.
    if (!run.exitStatus || *run.exitStatus != 0) return fs::path();
    for (const char* monitor : {"pc/RAD520ER_PSM.EXE", "net/DAD520UDE_RAD.EXE"}) {
        std::ofstream(dir / monitor, std::ios::trunc)
            << "#!/bin/sh\necho \"$0\" >> \"$KVX520_ROOT/monitor-starts.txt\"\n";
        // Adds the owner's read, write and execute bits so the scripts can be started as programs.
        fs::permissions(dir / monitor, fs::perms::owner_all, fs::perm_options::add);
    }
    return dir;
}

}  // namespace

const fs::path& testMedium(std::string_view name) {
    static MadeMedium made;
    static const fs::path medium = [name] {
        made.dir = fs::path(KVX_TEST_OUTPUT_DIR) / (std::string(name) + "-" + std::to_string(::getpid()));
        return makeMedium(made.dir);
    }();
    return medium;
}

}  // namespace kvx::e2e
