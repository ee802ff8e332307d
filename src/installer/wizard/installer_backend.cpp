/*
 * Implements the wizard's backend over one InstallerSession: two CPrintDriver objects for the USB
 * and network builds and a CScanDriver are created on first need, and each Build maps to the build
 * number the installation functions take. PageLines forwards the installation objects' progress to
 * the progress page once attach has hooked it into the session, and the destructor unhooks it.
 * Plug and Play rescans, waits, the restart and the program's end go to platform calls; the manual
 * opens in a separately started program whose process ids are kept for reaping.
 */
#include "installer/wizard/installer_backend.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

#include "installer/install_sequence.h"
#include "installer/remove_sequence.h"
#include "installer/wizard/wizard_strings.h"
#include "platform/base/trace.h"
#include "platform/devices/plug_and_play.h"
#include "platform/fs/paths.h"
#include "platform/process/restart.h"
#include "platform/ui/message_pump.h"

// The environment handed to posix_spawnp, so the opener inherits this process's environment.
extern char** environ;

namespace kvx::installer::wizard {

namespace {

// Indexed by the Build value: Usb gives 0, Network gives 1.
constexpr int kBuildNumber[] = {0, 1};

int buildNumber(Build build) { return kBuildNumber[static_cast<int>(build)]; }

}  // namespace

// The page's lines as the installation objects write them.
class InstallerBackend::PageLines final : public ProgressView {
public:
    // Adapts the string_view calls of ProgressView to the std::string calls of RunView, building a
    // string from each text.
    explicit PageLines(RunView& view) : view_(view) {}
    void setStatusLine(std::string_view text) override { view_.setStatusLine(std::string(text)); }
    void setFromLine(std::string_view text) override { view_.setFromLine(std::string(text)); }
    void setToLine(std::string_view text) override { view_.setToLine(std::string(text)); }
    void setProgress(int position) override { view_.setProgress(position); }

private:
    RunView& view_;
};

InstallerBackend::InstallerBackend(InstallerSession& session)
    : session_(session), end_([](int status) {
          std::fflush(nullptr);
          std::exit(status);
      }) {}

InstallerBackend::~InstallerBackend() {
    // The session's pointer is cleared only while it still points at these lines, so it is not
    // left pointing at freed memory.
    if (session_.progress == lines_.get()) session_.progress = nullptr;
    // WNOHANG reaps openers that have already exited without waiting for those still running.
    for (int pid : openers_) waitpid(pid, nullptr, WNOHANG);
}

CPrintDriver& InstallerBackend::driver(Build build) {
    // Driver objects are created on first use even when prepare was not called; the spooler start
    // then happens too.
    if (!usb_) prepare();
    return build == Build::Usb ? *usb_ : *network_;
}

void InstallerBackend::prepare() {
    // Repeated calls keep the same objects and only repeat the spooler start.
    if (!usb_) {
        usb_ = std::make_unique<CPrintDriver>(session_);
        network_ = std::make_unique<CPrintDriver>(session_);
        scanner_ = std::make_unique<CScanDriver>(session_);
    }
    StartSpoolerService("Spooler");
}

bool InstallerBackend::localPrinterInstalled() { return IsLocalPrinterInstalled(); }

bool InstallerBackend::networkPrinterInstalled() { return IsNetworkPrinterInstalled(); }

void InstallerBackend::attach(RunView& view) {
    lines_ = std::make_unique<PageLines>(view);
    session_.progress = lines_.get();
}

void InstallerBackend::classifyWindows(Build build) {
    CPrintDriver& object = driver(build);
    // The current kind is passed in so ClassifyWindows can keep it when the version cannot be
    // read.
    object.windowsKind = ClassifyWindows(object.windowsKind);
}

void InstallerBackend::setBothBuilds(bool both) { session_.bothBuilds = both; }

bool InstallerBackend::chooseLogFolder(Build build) {
    // No dialog hook in the session counts as cancelled.
    if (!session_.chooseLogFolder) return false;
    std::optional<std::string> folder = session_.chooseLogFolder(buildNumber(build));
    if (!folder) return false;
    session_.logFolder = *folder;
    return true;
}

int InstallerBackend::installPrintDriver(Build build) {
    return static_cast<int>(InstallPrintDriver(driver(build), buildNumber(build)));
}

int InstallerBackend::removePrintDriver(Build build) {
    return static_cast<int>(RemovePrintDriver(driver(build), buildNumber(build)));
}

int InstallerBackend::addNetworkPort(const std::string& portName) {
    CPrintDriver& object = driver(Build::Network);
    // The address goes both to the network driver object and to the session before the port is
    // added.
    object.portName = portName;
    session_.networkAddress = portName;
    return static_cast<int>(object.AddNetworkPort());
}

CScanDriver& InstallerBackend::scanner() {
    if (!scanner_) prepare();
    return *scanner_;
}

bool InstallerBackend::scannerInterfacePresent() { return scanner().IsScannerInterfacePresent(); }

int InstallerBackend::installScanner(Build build) {
    return static_cast<int>(scanner().InstallScanner(buildNumber(build)));
}

int InstallerBackend::removeScanner(Build build) {
    return static_cast<int>(scanner().RemoveScanner(buildNumber(build)));
}

void InstallerBackend::rescanDevices() {
    namespace dev = platform::devices;
    dev::DEVINST root = 0;
    // A located root node is needed; on failure the error is traced and no rescan happens.
    if (dev::locateDevNode(&root, std::nullopt, dev::CM_LOCATE_DEVNODE_CANCELREMOVE) != dev::CR_SUCCESS) {
        platform::tracef(platform::kTraceLevelError, "ERROR installer: the root device node cannot be located\n");
        return;
    }
    dev::reenumerateDevNode(root, dev::CM_REENUMERATE_NORMAL);
}

bool InstallerBackend::printerDevicePresent() { return driver(Build::Usb).IsPrinterDevicePresent(); }

void InstallerBackend::pumpWait(std::uint32_t milliseconds) { platform::ui::pumpMessages(milliseconds); }

void InstallerBackend::sleep(std::uint32_t milliseconds) { platform::ui::sleepOnWaitClock(milliseconds); }

void InstallerBackend::openManual() {
    // The shell's "open" on a document: the desktop's opener (or KVX520_OPENER) gets the
    // file as its one argument, never through a shell.
    const std::string manual = platform::joinWindowsPath(session_.currentDirectory, kManualPath + 2);
    const std::string file = platform::hostPath(manual).string();
    const char* opener = std::getenv("KVX520_OPENER");
    // An empty KVX520_OPENER counts as unset.
    std::string program = opener != nullptr && *opener != '\0' ? opener : "xdg-open";
    // posix_spawnp takes non-const strings, hence the cast; the array ends with the null it
    // requires.
    std::vector<char*> argv{program.data(), const_cast<char*>(file.c_str()), nullptr};
    pid_t pid = 0;
    // posix_spawnp searches PATH for the program; on failure no process id is kept.
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        platform::tracef(platform::kTraceLevelError, "ERROR installer: %s cannot be started\n", program.c_str());
        return;
    }
    openers_.push_back(pid);
}

bool InstallerBackend::restartMachine() {
    // Without the shutdown privilege no restart is tried and false is returned.
    if (!platform::adjustTokenPrivilege(platform::SE_SHUTDOWN_NAME, true)) return false;
    return platform::exitWindowsEx(platform::EWX_FORCE | platform::EWX_REBOOT, platform::SHTDN_REASON_MAJOR_HARDWARE);
}

void InstallerBackend::endProgram(int status) { end_(status); }

}  // namespace kvx::installer::wizard
