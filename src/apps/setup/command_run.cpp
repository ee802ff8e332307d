/*
 * Prepares a session with no screen for the installer backend, then reports how a run ended. The
 * constructor fills the session's callbacks: message boxes go to stderr and are answered OK,
 * messages are pumped, and programs run to their end. It then builds the backend over that
 * session. printDialogBoxes and report print what the headless host and the progress view
 * gathered. report turns the build results into an exit code.
 */
#include "apps/setup/command_run.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "installer/wizard/wizard_resources.h"
#include "platform/fs/machine_root.h"
#include "platform/ui/message_pump.h"

namespace kvx::setup {

namespace ui = platform::ui;

namespace {

// Writes one "[caption] text" line to stderr. Both the session's own boxes and the boxes the
// headless dialogs showed are printed this way.
void printBox(const ui::MessageBoxRequest& box) {
    std::fprintf(stderr, "[%s] %s\n", box.caption.c_str(), box.text.c_str());
}

}  // namespace

CommandRun::CommandRun(const std::string& mediumDrive) : host_(resources_) {
    installer::wizard::addWizardResources(resources_);
    // Each box is printed and answered OK at once, so a run never waits for a person.
    session_.messageBox = [](const ui::MessageBoxRequest& box) {
        printBox(box);
        return static_cast<int>(ui::IDOK);
    };
    session_.pumpMessages = [](int ms) { ui::pumpMessages(static_cast<std::uint32_t>(ms)); };
    session_.starter = &starter_;
    session_.runAndWait = [](const std::string& commandLine) {
        int status = 0;
        return static_cast<std::uint32_t>(platform::shell::runAndWait(commandLine, &status));
    };
    session_.currentDirectory = mediumDrive;
    backend_ = std::make_unique<installer::wizard::InstallerBackend>(session_);
}

CommandRun::~CommandRun() = default;

void CommandRun::printDialogBoxes() {
    const auto& boxes = host_.messageBoxes().shown();
    // boxesPrinted_ persists between calls, so each box is printed only once. For example, with 3
    // boxes shown and 2 printed earlier, only the third is printed.
    for (; boxesPrinted_ < boxes.size(); ++boxesPrinted_) printBox(boxes[boxesPrinted_]);
}

int CommandRun::report(const installer::wizard::WizardState& state) {
    printDialogBoxes();
    for (const std::string* line : {&view_.top, &view_.status, &view_.from, &view_.to}) {
        if (!line->empty()) std::printf("%s\n", line->c_str());
    }
    if (state.usbResult) std::printf("usb: %d\n", *state.usbResult);
    if (state.networkResult) std::printf("net: %d\n", *state.networkResult);
    std::fflush(stdout);
    // Only a selected build has a result. With usb 0 and no network result the code is 0; with usb
    // 0 and net 61166 it is 1.
    const bool failed = (state.usbResult && *state.usbResult != 0) || (state.networkResult && *state.networkResult != 0);
    return failed ? 1 : 0;
}

bool machineRootWritable() {
    // The process id in the probe's name keeps two runs at once from sharing a probe file.
    const std::filesystem::path probe = platform::machineRoot() / (".kvx520-write-probe-" + std::to_string(::getpid()));
    // errno is cleared so the message names the open's own error. When the open set none, EACCES
    // is named instead.
    errno = 0;
    {
        std::ofstream out(probe);
        if (out) {
            out.close();
            std::error_code ignored;
            std::filesystem::remove(probe, ignored);
            return true;
        }
    }
    std::fprintf(stderr, "KVX520DLSetup: the machine %s cannot be written (access denied, error 5): %s\n",
                 platform::machineRoot().c_str(), std::strerror(errno != 0 ? errno : EACCES));
    return false;
}

}  // namespace kvx::setup
