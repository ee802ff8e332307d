// What the install and remove commands share: the wizard's installer backend on a session
// without a screen (message boxes on stderr, the dialogs worked by scripts of a headless
// host), the progress page printed, and the result lines and codes of the run.
#pragma once

#include <memory>
#include <string>

#include "apps/setup/printed_status.h"
#include "installer/driver.h"
#include "installer/wizard/install_sheet.h"
#include "installer/wizard/installer_backend.h"
#include "platform/shell/program_start.h"
#include "platform/ui/headless.h"

namespace kvx::setup {

class CommandRun {
public:
    // `mediumDrive`: the drive root the medium is mapped to ("D:\").
    explicit CommandRun(const std::string& mediumDrive);
    ~CommandRun();

    installer::InstallerSession& session() { return session_; }
    installer::wizard::InstallerBackend& backend() { return *backend_; }
    platform::ui::HeadlessUi& host() { return host_; }
    PrintedStatus& view() { return view_; }

    // Prints the message boxes the headless dialogs showed since the last call.
    void printDialogBoxes();

    // Prints the result lines of the page and each selected build's code; the exit status:
    // 0 when every selected build ended with 0.
    int report(const installer::wizard::WizardState& state);

private:
    platform::ui::Resources resources_;
    platform::ui::HeadlessUi host_;
    platform::shell::HostProgramStarter starter_;
    installer::InstallerSession session_;
    PrintedStatus view_;
    std::unique_ptr<installer::wizard::InstallerBackend> backend_;
    std::size_t boxesPrinted_ = 0;
};

// Whether the machine root takes writes; when not, says so on stderr (access denied).
bool machineRootWritable();

}  // namespace kvx::setup
