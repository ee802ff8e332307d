// kvx520-make-auditdb: makes the empty audit database that the installation medium ships.
//
//   kvx520-make-auditdb [--root DIR] [--settings WINDOWS-PATH] OUTPUT
//
// OUTPUT is a host path; an existing file is never replaced. The database is keyed with the
// initial database password of the machine's settings (or of the settings file given); the
// password is never taken from the command line, where other users could read it.
#include <cstdio>
#include <cstring>
#include <string>

#include "auditlog/audit_logger.h"
#include "common/settings.h"
#include "platform/fs/machine_root.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: kvx520-make-auditdb [--root DIR] [--settings WINDOWS-PATH] OUTPUT\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (!kvx::platform::selectMachineRootFromArgs(argc, argv)) return 1;
    std::string settingsFile;
    std::string output;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--settings") == 0 && i + 1 < argc) {
            settingsFile = argv[++i];
        } else if (argv[i][0] == '-' || !output.empty()) {
            return usage();
        } else {
            output = argv[i];
        }
    }
    if (output.empty()) return usage();

    const kvx::Settings settings =
        settingsFile.empty() ? kvx::loadSettings() : kvx::loadSettingsFrom(settingsFile);
    const auto status = kvx::auditlog::createAuditDatabase(output, settings.initialDatabasePassword);
    if (status != kvx::platform::db::Status::Ok) {
        std::fprintf(stderr, "kvx520-make-auditdb: %s: %s\n", output.c_str(), kvx::platform::db::statusName(status));
        return 1;
    }
    return 0;
}
