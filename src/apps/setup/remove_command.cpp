// KVX520DLSetup remove: the wizard's removal run without its pages. Removes the USB build
// (and with it the scanner companion), the network build, or both, printing the status
// lines as they change and then the result lines the wizard's progress page would show.
#include <cstdio>
#include <string>

#include "apps/setup/command_run.h"
#include "apps/setup/medium_drive.h"
#include "apps/setup/setup_commands.h"
#include "installer/wizard/wizard_runs.h"

namespace kvx::setup {

namespace {

namespace wz = installer::wizard;

int usage() {
    std::fprintf(stderr, "usage: KVX520DLSetup [--root DIR] --medium DIR remove usb|net|both\n");
    return 2;
}

}  // namespace

int runRemoveCommand(int argc, char** argv) {
    std::string medium, selection;
    bool sawCommand = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--medium" && i + 1 < argc) {
            medium = argv[++i];
        } else if (arg == "remove" && !sawCommand) {
            sawCommand = true;
        } else if (sawCommand && selection.empty() && (arg == "usb" || arg == "net" || arg == "both")) {
            selection = arg;
        } else {
            return usage();
        }
    }
    if (medium.empty() || selection.empty()) return usage();
    if (!machineRootWritable()) return 1;
    const std::string drive = mapMediumDrive(medium);
    if (drive.empty()) {
        std::fprintf(stderr, "KVX520DLSetup: the medium %s is not a folder, or no drive letter is free for it\n",
                     medium.c_str());
        return 1;
    }

    CommandRun run(drive);
    wz::WizardBackend& backend = run.backend();
    // The first page makes sure the spooler runs before anything asks it.
    backend.prepare();
    backend.attach(run.view());
    wz::WizardState state;
    state.operation = wz::kRemove;
    state.selection[wz::kLocalPrint] = selection != "net";
    state.selection[wz::kNetworkPrint] = selection != "usb";
    wz::runRemoval(state, backend, run.view());
    return run.report(state);
}

}  // namespace kvx::setup
