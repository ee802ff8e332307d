// The installer wizard as a program: one copy at a time (a second one ends silently), the
// wizard shown modally, the program ending when it closes.
//
//   KVX520DLSetup [--root DIR] [--medium DIR] [--headless SCRIPT]
//
// --medium names the installation medium (default: the current directory), a host folder
// the machine reads as a drive. --headless runs the
// wizard without a screen from the script file SCRIPT (installer/wizard/wizard_script.h)
// and prints what it shows, and the result lines of the run.
#include "apps/setup/wizard_command.h"

#include "apps/setup/installer_parts.h"
#include "apps/setup/medium_drive.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "installer/get_path_dialog.h"
#include "installer/wizard/install_sheet.h"
#include "installer/wizard/installer_backend.h"
#include "installer/wizard/wizard_resources.h"
#include "installer/wizard/wizard_script.h"
#include "installer/wizard/wizard_strings.h"
#include "common/settings.h"
#include "installer/file_set.h"
#include "platform/fs/file_ops.h"
#include "platform/fs/machine_root.h"
#include "platform/fs/paths.h"
#include "platform/process/named_mutex.h"
#include "platform/shell/folder_browser.h"
#include "platform/shell/program_start.h"
#include "platform/ui/headless.h"
#include "platform/ui/message_pump.h"

#ifdef KVX_HAVE_QT
#include <QCoreApplication>

#include "platform/ui/qt/qt_display.h"
#include "platform/ui/qt/qt_folder_browser.h"
#include "platform/ui/qt/qt_ui.h"
#endif

namespace kvx::apps::setup {

namespace {

namespace ui = platform::ui;
namespace wz = installer::wizard;

constexpr const char* kUsage =
    "usage: KVX520DLSetup [--root DIR] [--medium DIR] [--headless SCRIPT]\n"
    "  --medium DIR      the installation medium (default: the current directory)\n"
    "  --headless SCRIPT drive the wizard from the script file SCRIPT, without a screen\n";

struct Options {
    std::filesystem::path medium = std::filesystem::current_path();
    std::optional<std::filesystem::path> script;
};

// The maker's settings reach the machine with the first installation; later ones keep
// what the machine has.
void copyMakerSettings(const std::string& medium) {
    const std::string settings = settingsFilePath();
    if (platform::fileExists(settings)) return;
    std::error_code error;
    std::filesystem::create_directories(platform::hostPath(settings).parent_path(), error);
    platform::copyFile(platform::joinWindowsPath(medium, installer::kSettingsFileOnMedium), settings, true);
}

bool parse(const std::vector<std::string>& args, Options& options) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if ((arg == "--medium" || arg == "--headless") && i + 1 < args.size()) {
            (arg == "--medium" ? options.medium : options.script.emplace()) = args[++i];
        } else {
            std::fprintf(stderr, "KVX520DLSetup: unexpected argument '%s'\n%s", arg.c_str(), kUsage);
            return false;
        }
    }
    return true;
}

// The session every installation object of this run shares.
installer::InstallerSession makeSession(ui::Host& host, const std::string& medium,
                                        platform::shell::ProgramStarter& starter) {
    installer::InstallerSession session;
    session.messageBox = ui::messageBoxesOf(host);
    session.pumpMessages = [](int milliseconds) { ui::pumpMessages(static_cast<std::uint32_t>(milliseconds)); };
    session.starter = &starter;
    session.runAndWait = [](const std::string& commandLine) {
        int status = 0;
        return platform::shell::runAndWait(commandLine, &status);
    };
    session.currentDirectory = medium;
    // Cancelling the print-log folder dialog ends the installer at once (exit code 0).
    session.chooseLogFolder = [choose = chooseLogFolderWith(host)](int build) {
        std::optional<std::string> folder = choose(build);
        if (!folder) {
            std::fflush(nullptr);
            std::exit(0);
        }
        return folder;
    };
    return session;
}

int runHeadless(wz::InstallSheet& wizard, ui::HeadlessUi& host, const std::filesystem::path& scriptFile) {
    std::ifstream in(scriptFile);
    if (!in) {
        std::fprintf(stderr, "KVX520DLSetup: cannot read %s\n", scriptFile.c_str());
        return 2;
    }
    std::stringstream script;
    script << in.rdbuf();
    // Unless the script works the print-log folder dialog itself, it is answered as a
    // person would: "浏览" (the folder browser answers, from KVX520_BROWSE_FOLDER without a
    // screen), then OK.
    host.onModal(installer::IDD_GETPATH, [](ui::Dialog& dialog) {
        dialog.click(installer::IDC_BROWSE);
        dialog.click(ui::IDOK);
    });
    wizard.sheet().open();
    std::string error;
    const bool done = wz::runWizardScript(wizard, host, script.str(), std::cout, &error);
    std::cout.flush();
    if (!done) {
        std::fprintf(stderr, "KVX520DLSetup: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int wizardCommand(const std::vector<std::string>& args) {
    Options options;
    if (!parse(args, options)) return 2;
#ifdef KVX_HAVE_QT
    if (!options.script && !ui::qt::hasDisplay()) {
        std::fprintf(stderr, "KVX520DLSetup: %s to show the wizard on; use --headless SCRIPT\n",
                     ui::qt::noDisplayReason());
        return 1;
    }
#endif
    // One copy at a time: a second one ends at once, without a message.
    platform::NamedMutex mutex = platform::NamedMutex::create(wz::kMutexName);
    if (mutex.alreadyExisted()) return 0;

    const std::string medium = kvx::setup::mapMediumDrive(options.medium);
    if (medium.empty()) {
        std::fprintf(stderr, "KVX520DLSetup: the medium %s cannot be reached from the machine\n",
                     options.medium.c_str());
        return 2;
    }
    copyMakerSettings(medium);

    ui::Resources resources;
    wz::addWizardResources(resources);
    platform::shell::HostProgramStarter starter;

    if (options.script) {
        ui::HeadlessUi host(resources);
        installer::InstallerSession session = makeSession(host, medium, starter);
        wz::InstallerBackend backend(session);
        wz::InstallSheet wizard(host, backend);
        return runHeadless(wizard, host, *options.script);
    }
#ifdef KVX_HAVE_QT
    ui::qt::QtUi host(resources, {.offscreen = false, .programName = "KVX520DLSetup"});
    // "浏览" of the print-log folder dialog opens the folder chooser on the same screen.
    ui::qt::QtFolderBrowser folderBrowser;
    platform::shell::setFolderBrowser(&folderBrowser);
    // The run's waits keep the wizard painted.
    ui::setMessageDispatcher([] { QCoreApplication::processEvents(); });
    installer::InstallerSession session = makeSession(host, medium, starter);
    wz::InstallerBackend backend(session);
    wz::InstallSheet wizard(host, backend);
    host.runSheet(wizard.sheet());
    ui::setMessageDispatcher({});
    platform::shell::setFolderBrowser(nullptr);
    return 0;
#else
    std::fputs("KVX520DLSetup: this build has no screen (Qt 6 Widgets); use --headless SCRIPT\n", stderr);
    return 2;
#endif
}

}  // namespace kvx::apps::setup
