// KVX520DLSetup: the driver installer. Without a command it opens the installer wizard.
#include <cstdio>
#include <string>
#include <vector>

#include "apps/setup/wizard_command.h"
#include "platform/fs/machine_root.h"

int main(int argc, char** argv) {
    if (!kvx::platform::selectMachineRootFromArgs(argc, argv)) return 2;
    std::vector<std::string> args(argv + 1, argv + argc);
    return kvx::apps::setup::wizardCommand(args);
}
