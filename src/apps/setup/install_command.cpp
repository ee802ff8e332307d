// KVX520DLSetup install: the wizard's install run without its pages. The medium is a host
// folder; it is mapped to a drive of the machine (the first free letter from D:), as a
// disc or a share would be, and the installer runs from that drive's root. The run is the
// wizard's own: the spooler started as the first page starts it, the device check's rescan
// before a USB install, the builds installed and a failed one cleaned away. The dialogs are
// answered as a person would: the folder browser with --log-folder, the address dialog
// with --address.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "apps/setup/command_run.h"
#include "apps/setup/log_folder_check.h"
#include "apps/setup/medium_drive.h"
#include "apps/setup/setup_commands.h"
#include "common/settings.h"
#include "installer/get_path_dialog.h"
#include "installer/wizard/wizard_ids.h"
#include "installer/wizard/wizard_runs.h"
#include "platform/fs/file_ops.h"
#include "platform/fs/machine_root.h"
#include "platform/fs/paths.h"
#include "platform/shell/folder_browser.h"

namespace kvx::setup {

namespace {

namespace fs = std::filesystem;
namespace ui = platform::ui;
namespace wz = installer::wizard;

int usage() {
    std::fprintf(stderr,
                 "usage: KVX520DLSetup [--root DIR] --medium DIR install usb|net|both [--log-folder FOLDER] "
                 "[--address A.B.C.D]\n");
    return 2;
}

// The four fields of a dotted address that isIpv4Address accepted.
ui::IpFields addressFields(const std::string& address) {
    ui::IpFields fields{};
    std::size_t at = 0;
    for (auto& field : fields) {
        const std::size_t dot = address.find('.', at);
        field = static_cast<std::uint8_t>(std::stoi(address.substr(at, dot - at)));
        at = dot + 1;
    }
    return fields;
}

// Refuses a print-log folder that cannot take the audit database; makes a missing one.
void makeUsableOrEnd(const std::string& folder) {
    if (const std::optional<std::string> problem = makeLogFolderUsable(folder)) {
        std::fprintf(stderr, "KVX520DLSetup: the print-log folder cannot hold the audit database: %s\n",
                     problem->c_str());
        std::fflush(nullptr);
        std::exit(1);
    }
}

}  // namespace

int runInstallCommand(int argc, char** argv) {
    std::string medium, selection, logFolder, address;
    bool sawCommand = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--medium" && i + 1 < argc) {
            medium = argv[++i];
        } else if (arg == "--log-folder" && i + 1 < argc) {
            logFolder = argv[++i];
        } else if (arg == "--address" && i + 1 < argc) {
            address = argv[++i];
        } else if (arg == "install" && !sawCommand) {
            sawCommand = true;
        } else if (sawCommand && selection.empty() && (arg == "usb" || arg == "net" || arg == "both")) {
            selection = arg;
        } else {
            return usage();
        }
    }
    if (medium.empty() || selection.empty()) return usage();
    const bool usb = selection != "net";
    const bool network = selection != "usb";
    if (network) {
        if (address.empty()) address = loadSettings().defaultPrinterAddress;
        if (!isIpv4Address(address)) {
            std::fprintf(stderr, "KVX520DLSetup: %s is not an IPv4 address (A.B.C.D)\n", address.c_str());
            return 2;
        }
    }
    std::error_code ec;
    if (!fs::is_directory(medium, ec)) {
        std::fprintf(stderr, "KVX520DLSetup: the medium %s is not a folder\n", medium.c_str());
        return 1;
    }
    if (!machineRootWritable()) return 1;
    const std::string drive = mapMediumDrive(medium);
    if (drive.empty()) {
        std::fprintf(stderr, "KVX520DLSetup: no free drive letter in the machine for the medium\n");
        return 1;
    }
    // Before anything is installed: a folder the database cannot go into ends the command.
    if (!logFolder.empty()) makeUsableOrEnd(logFolder);
    // The maker's settings reach the machine with the first installation; later ones keep
    // what the machine has.
    const std::string settingsFile = settingsFilePath();
    if (!platform::fileExists(settingsFile)) {
        fs::create_directories(platform::hostPath(settingsFile).parent_path(), ec);
        platform::copyFile(platform::joinWindowsPath(drive, installer::kSettingsFileOnMedium), settingsFile, true);
    }

    // The folder browser gives --log-folder each time dialog 136 asks (once per build).
    platform::shell::ScriptedFolderBrowser browser;
    if (!logFolder.empty()) {
        for (int i = 0; i < 4; ++i) browser.answer(logFolder);
        platform::shell::setFolderBrowser(&browser);
    }

    CommandRun run(drive);
    // Dialog 136 answered as a person would: "浏览", then OK. A folder it refuses leaves the
    // dialog open, which then counts as cancelled; cancelling ends the installer at once
    // with exit code 0.
    run.host().onModal(installer::IDD_GETPATH, [](ui::Dialog& dialog) {
        dialog.click(installer::IDC_BROWSE);
        dialog.click(ui::IDOK);
    });
    run.session().chooseLogFolder = [&run](int build) -> std::optional<std::string> {
        const installer::LogFolderAnswer answer = installer::ChooseLogFolder(build, run.host());
        run.printDialogBoxes();
        if (answer.result != 0) {
            std::printf("the print-log folder was not chosen; the installer ends\n");
            std::fflush(stdout);
            return std::nullopt;
        }
        makeUsableOrEnd(answer.folder);
        return answer.folder;
    };
    // The address dialog takes --address as typed into its four fields, then OK.
    if (network) {
        run.host().onModal(wz::IDD_IPADDRESS, [fields = addressFields(address)](ui::Dialog& dialog) {
            dialog.typeAddress(wz::IDC_IPADDRESS, fields);
            dialog.click(ui::IDOK);
        });
    }

    wz::WizardBackend& backend = run.backend();
    // The first page makes sure the spooler runs before anything asks it.
    backend.prepare();
    backend.attach(run.view());
    wz::WizardState state;
    state.operation = wz::kAdd;
    state.selection[wz::kLocalPrint] = usb;
    state.selection[wz::kNetworkPrint] = network;
    // The device check's rescan lets Plug and Play see a printer whose device keys an
    // earlier removal deleted. A printer it does not find is the install run's to report
    // (61166, or the port Windows kept for it).
    if (usb) {
        wz::checkUsbDevice(backend, [](const std::string& text) {
            if (!text.empty()) std::printf("%s\n", text.c_str());
            std::fflush(stdout);
        });
    }

    ui::ProcedureFunction nothing([](ui::Dialog&, const ui::Message&) { return false; });
    ui::Dialog* page = run.host().open(wz::IDD_PROGRESS, nothing);
    const bool finished = page != nullptr && wz::runInstall(state, backend, run.view(), *page);
    platform::shell::setFolderBrowser(nullptr);
    if (!finished) return 1;
    return run.report(state);
}

}  // namespace kvx::setup
