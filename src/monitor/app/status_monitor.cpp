/*
 * Runs one status monitor process. modeFromCommandLine reads the mode from the last word of the
 * command line. StatusMonitor::start takes a named mutex so that only one monitor runs. In the USB
 * build it then records the in-use and connection flags. After that it either runs one protocol
 * sequence and returns false, or opens the monitor dialog. run calls start, drives the desktop
 * loop while the dialog is open, and always ends in finish. finish kills the timers, removes the
 * tray icon, clears the flags and releases the mutex, and it does all this at most once.
 */
#include "monitor/status_monitor.h"

#include <cctype>

#include "common/shared_state.h"
#include "monitor/app/cmonitor_dlg.h"
#include "monitor/app/mailbox.h"
#include "monitor/app/monitor_resources.h"
#include "monitor/parameter_replies.h"
#include "platform/fs/file_attributes.h"
#include "platform/process/named_mutex.h"
#include "platform/profile/profile.h"
#include "platform/ui/dialog.h"

namespace kvx::monitor {

namespace {

namespace profile = platform::profile;
namespace winini = state::winini;

// Case-insensitive equality of equal-length texts. The cast to unsigned char keeps std::toupper
// defined for bytes above 127.
bool sameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

bool containsLetters(std::string_view text, std::string_view part) {
    // Slides a window of part's length over text. Writing the bound as i + part.size() <=
    // text.size() means the loop never runs when part is longer than text, so the result is false.
    // An empty part matches at i = 0.
    for (std::size_t i = 0; i + part.size() <= text.size(); ++i) {
        if (sameLetters(text.substr(i, part.size()), part)) return true;
    }
    return false;
}

// "USB003" is port 3; a parallel port is 0; any other name counts as the first USB port.
int portNumberOf(std::string_view port) {
    if (containsLetters(port, "LPT")) return 0;
    // For example, "USB003" has a digit after the prefix, so leadingNumber("003") gives 3. "USBX"
    // falls through to 1. The parallel check above matches "LPT" anywhere in the name, in any
    // case.
    if (port.size() > 3 && sameLetters(port.substr(0, 3), "USB") && std::isdigit(static_cast<unsigned char>(port[3]))) {
        return leadingNumber(port.substr(3));
    }
    return 1;
}

}  // namespace

MonitorMode modeFromCommandLine(std::string_view commandLine) {
    // Only up to three characters after the last blank count. So "monitor ALERT" gives "ALE",
    // which is Alert, and "monitor INITIALISE" gives "INI". A command line with no blank, or one
    // ending in a blank, gives Normal.
    std::size_t blank = commandLine.find_last_of(' ');
    if (blank == std::string_view::npos) return MonitorMode::Normal;
    std::string_view word = commandLine.substr(blank + 1, 3);
    if (sameLetters(word, "ALE")) return MonitorMode::Alert;
    if (sameLetters(word, "INI")) return MonitorMode::Initialise;
    if (sameLetters(word, "CMD")) return MonitorMode::Mailbox;
    if (sameLetters(word, "DRV")) return MonitorMode::Refresh;
    if (sameLetters(word, "JBG")) return MonitorMode::Nothing;
    return MonitorMode::Normal;
}

// Holds the one-instance mutex for as long as the monitor object keeps it.
struct StatusMonitor::Instance {
    platform::NamedMutex mutex;
};

// The protocol object gets the same shared-state and message-resource paths that start later uses.
StatusMonitor::StatusMonitor(MonitorServices services) : services_(std::move(services)) {
    ProtocolFiles files{state::sharedStatePath(*services_.profile),
                        state::messageResourcePath(*services_.profile, services_.environment)};
    // The general-error box of a refused command has no owner window.
    protocol_ = std::make_unique<CPPL_W3>(*services_.profile, *services_.link, files, *services_.clock,
                                          platform::ui::messageBoxesOf(services_.desktop->host(), nullptr),
                                          *services_.canceller);
}

StatusMonitor::~StatusMonitor() = default;

// Null until start has created the window, and always null for the one-shot modes.
platform::ui::Dialog* StatusMonitor::dialog() { return window_ ? window_->dialog() : nullptr; }

bool StatusMonitor::start(std::string_view commandLine) {
    const BuildProfile& build = *services_.profile;
    instance_ = std::make_unique<Instance>(Instance{platform::NamedMutex::create(build.statusMonitorMutex)});
    // Another process already holds the mutex. Setting finished_ makes finish a no-op here, and
    // run then returns 0.
    if (instance_->mutex.alreadyExisted()) {
        secondInstance_ = true;
        finished_ = true;  // the running monitor's flags are not ours to touch
        return false;
    }
    MonitorFiles files{state::sharedStatePath(build), state::messageResourcePath(build, services_.environment)};
    // Resets both shared files to normal attributes, which clears a read-only flag, before the
    // profile writes that follow.
    platform::setFileAttributes(files.sharedState, platform::FILE_ATTRIBUTE_NORMAL);
    platform::setFileAttributes(files.messageResource, platform::FILE_ATTRIBUTE_NORMAL);

    const bool usb = build.build == Build::Usb;
    int portNumber = 1;
    bool connected = false;
    if (usb) {
        // StmInUse is set before anything else can fail; finish writes it back to "0".
        profile::writeWinIniText(build.monitorSection, winini::kStmInUse, "1");
        std::string port = profile::readText(files.sharedState, state::drvspa::kSection, state::drvspa::kZPort,
                                             state::drvspa::kZPortDefault, state::drvspa::kZPortCapacity);
        portNumber = portNumberOf(port);
        // A parallel port never triggers the printer search, and the search runs only when a
        // callback was supplied.
        if (!containsLetters(port, "LPT") && services_.findPrinter) services_.findPrinter();
        // Port number 0 means a parallel port, which counts as not connected even when the link is
        // up.
        connected = services_.link->connected() && portNumber != 0;
        profile::writeWinIniText(build.monitorSection, winini::kConnect, connected ? "1" : "0");
    }

    mode_ = modeFromCommandLine(commandLine);
    // A USB monitor without a connection cannot run Mailbox, Refresh or Nothing, so it falls back
    // to the dialog. Alert also falls back, so it loses its alert flag. Initialise is the only
    // mode kept.
    if (usb && !connected && mode_ != MonitorMode::Initialise) mode_ = MonitorMode::Normal;
    // The one-shot modes return false without setting endedWithoutDisplay_, so run exits with code
    // 0. The network build skips the work and returns all the same.
    switch (mode_) {
        case MonitorMode::Initialise:
            if (usb) protocol_->initialisationSequence();
            return false;
        case MonitorMode::Mailbox:
            if (usb) workOffMailbox(files.sharedState, *protocol_);
            return false;
        case MonitorMode::Refresh:
            if (usb) protocol_->refreshSequence();
            return false;
        case MonitorMode::Nothing: return false;
        case MonitorMode::Normal:
        case MonitorMode::Alert: break;
    }
    // Without windows to show, run exits with code 1.
    if (!services_.windowsSeen) {
        endedWithoutDisplay_ = true;
        return false;
    }
    // This happens only for a USB monitor started with no argument at all (no blank anywhere in
    // the command line).
    if (usb && mode_ == MonitorMode::Normal && commandLine.find(' ') == std::string_view::npos) {
        profile::writeText(files.sharedState, state::drvmsg::kSection, state::drvmsg::kMsgCmd, "52");
    }
    // The dialog gets the Alert flag and the port number worked out above.
    window_ = std::make_unique<CMonitorDlg>(services_, *protocol_, files, mode_ == MonitorMode::Alert, portNumber);
    return window_->open();
}

// Exit code: 1 when start ended without a display. Otherwise it is the desktop loop's result while
// the dialog is open, else 0.
int StatusMonitor::run(std::string_view commandLine) {
    int code = 0;
    const bool windowOpened = start(commandLine);
    if (endedWithoutDisplay_) code = 1;
    if (windowOpened) {
        platform::ui::Dialog* window = dialog();
        // Open may already have ended the dialog, and then the loop is not entered.
        if (window && !window->ended()) code = services_.desktop->run();
    }
    finish();
    return code;
}

void StatusMonitor::finish() {
    // Makes finish idempotent. It also stops a second instance, marked finished in start, from
    // clearing the running monitor's flags.
    if (finished_) return;
    finished_ = true;
    // The timers exist only when a dialog was created.
    if (platform::ui::Dialog* window = dialog()) {
        window->killTimer(kPollTimer);
        window->killTimer(kIdleTimer);
    }
    // Removal is attempted whether or not a window was ever opened.
    services_.desktop->removeTrayIcon(IDI_TRAY);
    profile::writeWinIniText(services_.profile->monitorSection, winini::kStmInUse, "0");
    profile::writeWinIniText(services_.profile->monitorSection, winini::kPgmCode, "0");
    // The process ends here; so does its hold on the one-instance mutex.
    if (instance_) instance_->mutex.release();
}

}  // namespace kvx::monitor
