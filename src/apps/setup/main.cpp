// KVX520DLSetup: the driver installer. The entry only picks the command: none opens the
// installer wizard (on the screen, or driven by --headless SCRIPT).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "apps/setup/setup_commands.h"
#include "apps/setup/wizard_command.h"
#include "platform/fs/machine_root.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: KVX520DLSetup [--root DIR] [--medium DIR] [--headless SCRIPT]\n"
                 "       KVX520DLSetup [--root DIR] --medium DIR install usb|net|both [--log-folder FOLDER] "
                 "[--address A.B.C.D]\n"
                 "       KVX520DLSetup [--root DIR] --medium DIR remove usb|net|both\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (!kvx::platform::selectMachineRootFromArgs(argc, argv)) return 1;
    // The command word is the first argument that is neither an option nor an option's value.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--medium") == 0 || std::strcmp(argv[i], "--headless") == 0) {
            ++i;
            continue;
        }
        if (std::strcmp(argv[i], "install") == 0) return kvx::setup::runInstallCommand(argc, argv);
        if (std::strcmp(argv[i], "remove") == 0) return kvx::setup::runRemoveCommand(argc, argv);
        return usage();
    }
    return kvx::apps::setup::wizardCommand(std::vector<std::string>(argv + 1, argv + argc));
}
