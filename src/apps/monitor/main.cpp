// RAD520ER_PSM and DAD520UDE_RAD: the status monitor of the USB and the network build, in
// the desktop's notification area. The build comes from the program's compile definition.
//
//   RAD520ER_PSM [--root DIR] [--offscreen] [--screenshot FILE] [--operator continue|cancel]
//                [ALE|INI|CMD|DRV|JBG]
//
// "--root DIR" picks the machine root; "--offscreen" draws with Qt's offscreen platform
// (no display needed). The mode word is the last argument, as on the platform's command
// line. For demonstrations without a person: "--screenshot FILE" writes the window as a PNG
// whenever it pops up with a prompt, and "--operator" answers the first prompt of a stopped
// job with the continue or the cancel button. SIGTERM and SIGINT end the program as its
// tray menu's exit does.
//
// Without a display (neither DISPLAY nor WAYLAND_DISPLAY nor QT_QPA_PLATFORM set, and no
// "--offscreen") the modes without a window (INI, CMD, DRV, JBG) run as usual; a mode with
// a window says so in one line on standard error and ends with exit code 1, leaving
// `StmInUse` at 0 and the one-instance mutex free for the next start.
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/build_profile.h"
#include "common/settings.h"
#include "monitor/app/cmonitor_dlg.h"
#include "monitor/app/monitor_resources.h"
#include "monitor/status_monitor.h"
#include "monitor/vorn_usb.h"
#include "platform/devices/clock.h"
#include "platform/fs/machine_root.h"
#include "platform/fs/paths.h"
#include "platform/shell/program_start.h"
#include "platform/ui/qt/qt_desktop.h"
#include "platform/ui/qt/qt_display.h"
#include "platform/ui/qt/qt_ui.h"

namespace {

int stopPipe[2] = {-1, -1};

void onStopSignal(int) {
    const char byte = 1;
    [[maybe_unused]] ssize_t written = ::write(stopPipe[1], &byte, 1);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace kvx;
    if (!platform::selectMachineRootFromArgs(argc, argv)) return 1;
    const BuildProfile& profile = KVX_MONITOR_NETWORK_BUILD ? networkProfile() : usbProfile();

    bool offscreen = false;
    std::string screenshot;
    std::string operatorAnswer;
    std::string commandLine = std::string(profile.statusMonitorFile);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--offscreen") == 0) {
            offscreen = true;
            continue;
        }
        if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) {
            screenshot = argv[++i];
            continue;
        }
        if (std::strcmp(argv[i], "--operator") == 0 && i + 1 < argc) {
            operatorAnswer = argv[++i];
            if (operatorAnswer != "continue" && operatorAnswer != "cancel") {
                std::fprintf(stderr, "--operator takes continue or cancel\n");
                return 2;
            }
            continue;
        }
        commandLine += " ";
        commandLine += argv[i];
    }

    const bool windowsSeen = offscreen || platform::ui::qt::hasDisplay();
    const monitor::MonitorMode asked = monitor::modeFromCommandLine(commandLine);
    if (!windowsSeen && (asked == monitor::MonitorMode::Normal || asked == monitor::MonitorMode::Alert)) {
        std::fprintf(stderr, "%s: %s to show the status monitor on\n", std::string(profile.statusMonitorName).c_str(),
                     platform::ui::qt::noDisplayReason());
        return 1;
    }

    Settings settings = loadSettings();
    platform::ui::Resources resources = monitor::makeMonitorResources(profile);
    platform::ui::qt::QtOptions options;
    options.offscreen = offscreen;
    options.programName = std::string(profile.statusMonitorName);
    // A mode without a window runs on a platform that needs no display; should the printer
    // be missing, the mode becomes the window, which the monitor then does not open.
    if (!windowsSeen) options.offscreen = true;
    platform::ui::qt::QtUi ui(resources, options);
    platform::ui::qt::QtDesktop desktop(ui);

    monitor::CVornUsb usb(settings.usbVendorId, settings.usbProductId, platform::systemClock());
    monitor::NetworkMonitorLink network;
    platform::shell::HostProgramStarter starter;
    monitor::SpoolerJobCanceller canceller;

    monitor::MonitorServices services;
    services.profile = &profile;
    services.desktop = &desktop;
    if (profile.build == Build::Usb) {
        services.link = &usb;
        services.findPrinter = [&usb] { return usb.find(0); };
    } else {
        services.link = &network;
    }
    services.clock = &platform::systemClock();
    services.today = monitor::hostLocalDate;
    services.starter = &starter;
    services.canceller = &canceller;
    services.settings = settings;
    // The monitor is a 32-bit program: its message file is the one of the x86 driver.
    services.environment = platform::kEnvironmentX86;
    services.windowsSeen = windowsSeen;
    monitor::StatusMonitor statusMonitor(services);

    if (::pipe(stopPipe) != 0) return 1;
    std::signal(SIGTERM, onStopSignal);
    std::signal(SIGINT, onStopSignal);
    QSocketNotifier stopNotifier(stopPipe[0], QSocketNotifier::Read);
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, [&desktop] { desktop.quit(0); });

    // The demonstration's operator looks at the window as a person would, every 200 ms.
    QTimer operatorTimer;
    bool answered = false;
    bool wasShown = false;
    QObject::connect(&operatorTimer, &QTimer::timeout, [&] {
        platform::ui::Dialog* window = statusMonitor.dialog();
        if (!window || window->ended()) return;
        const bool shown = desktop.placement(*window).visible;
        const int button = operatorAnswer == "cancel" ? monitor::IDC_CANCEL_JOB : monitor::IDC_CONTINUE;
        const bool prompt = shown && window->isVisible(button);
        if (prompt && !wasShown && !screenshot.empty()) {
            if (ui.grabPng(*window, screenshot)) std::printf("monitor window written to %s\n", screenshot.c_str());
            std::fflush(stdout);
        }
        wasShown = prompt;
        if (prompt && !answered && !operatorAnswer.empty()) {
            answered = true;
            std::printf("operator: %s (status %d)\n", operatorAnswer.c_str(), statusMonitor.window()->shownCode());
            std::fflush(stdout);
            window->click(button);
        }
    });
    if (!screenshot.empty() || !operatorAnswer.empty()) operatorTimer.start(200);

    const int code = statusMonitor.run(commandLine);
    if (statusMonitor.endedWithoutDisplay()) {
        std::fprintf(stderr, "%s: %s to show the status monitor on\n", std::string(profile.statusMonitorName).c_str(),
                     platform::ui::qt::noDisplayReason());
    }
    return code;
}
