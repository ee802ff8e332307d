// RAD520ER_PSM and DAD520UDE_RAD: the status monitor of the USB and the network build, in
// the desktop's notification area. The build comes from the program's compile definition.
//
//   RAD520ER_PSM [--root DIR] [--offscreen] [ALE|INI|CMD|DRV|JBG]
//
// "--root DIR" picks the machine root; "--offscreen" draws with Qt's offscreen platform
// (no display needed). The mode word is the last argument, as on the platform's command
// line.
#include <cstring>
#include <string>
#include <vector>

#include "common/build_profile.h"
#include "common/settings.h"
#include "monitor/app/monitor_resources.h"
#include "monitor/status_monitor.h"
#include "monitor/vorn_usb.h"
#include "platform/devices/clock.h"
#include "platform/fs/machine_root.h"
#include "platform/fs/paths.h"
#include "platform/shell/program_start.h"
#include "platform/ui/qt/qt_desktop.h"
#include "platform/ui/qt/qt_ui.h"

int main(int argc, char** argv) {
    using namespace kvx;
    if (!platform::selectMachineRootFromArgs(argc, argv)) return 1;
    const BuildProfile& profile = KVX_MONITOR_NETWORK_BUILD ? networkProfile() : usbProfile();

    bool offscreen = false;
    std::string commandLine = std::string(profile.statusMonitorFile);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--offscreen") == 0) {
            offscreen = true;
            continue;
        }
        commandLine += " ";
        commandLine += argv[i];
    }

    Settings settings = loadSettings();
    platform::ui::Resources resources = monitor::makeMonitorResources(profile);
    platform::ui::qt::QtOptions options;
    options.offscreen = offscreen;
    options.programName = std::string(profile.statusMonitorName);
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
    monitor::StatusMonitor statusMonitor(services);
    return statusMonitor.run(commandLine);
}
