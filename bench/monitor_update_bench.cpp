// One update of the status monitor's window (timer 101: job information, the status poll
// over the USB pipes, the selection and the redraw) with a simulated printer that answers
// at once, on the real clock: the time the monitor's one thread spends in it.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "common/settings.h"
#include "common/shared_state.h"
#include "monitor/app/cmonitor_dlg.h"
#include "monitor/app/monitor_resources.h"
#include "monitor/status_monitor.h"
#include "monitor/vorn_usb.h"
#include "platform/fs/paths.h"
#include "platform/ui/headless_desktop.h"
#include "printer_sim/printer_sim.h"
#include "printer_sim/sim_thread.h"
#include "support/temp_machine_root.h"

namespace {

using namespace kvx;

// Reports kStarted for every winExec call without launching anything.
class NoStarter final : public platform::shell::ProgramStarter {
public:
    unsigned winExec(std::string_view, int) override { return platform::shell::kStarted; }
};

// Declines every cancel request by returning false.
class NoCanceller final : public monitor::PrintingJobCanceller {
public:
    bool cancelPrintingJob(std::string_view) override { return false; }
};

void BM_MonitorUpdate(benchmark::State& state) {
    test::TempMachineRoot root;
    std::filesystem::create_directories(root.host(state::programFolder()));
    std::filesystem::create_directories(root.host(state::driverFolder(platform::kEnvironmentX86)));
    // The monitor needs its program and driver folders and the message resource for the USB
    // profile on x86 under the temporary root before it starts.
    std::filesystem::copy_file(std::filesystem::path(KVX_DATA_DIR) / "messages/VER520OR_EDE.DAT",
                               root.host(state::messageResourcePath(usbProfile(), platform::kEnvironmentX86)));
    Settings settings = defaultSettings();
    printer_sim::PrinterSim sim;
    // The hardware id is built from the same vendor and product ids the link below is given, so
    // the link can find the simulated printer.
    sim.attachUsb("duorexa", {"USB\\VID_" + settings.usbVendorId + "&PID_" + settings.usbProductId + "&REV_0001&MI_00"});
    // Declared after `sim`, so it is destroyed before the simulator it runs on.
    printer_sim::SimThread simThread(sim);
    platform::devices::DeviceSources sources;
    sources.real = false;
    monitor::CVornUsb link(settings.usbVendorId, settings.usbProductId, platform::systemClock(), sources);

    platform::ui::Resources resources = monitor::makeMonitorResources(usbProfile());
    platform::ui::HeadlessDesktop desktop(resources);
    NoStarter starter;
    NoCanceller canceller;
    monitor::MonitorServices services;
    services.profile = &usbProfile();
    services.desktop = &desktop;
    services.link = &link;
    // Captures `link` by reference; `link` is declared before statusMonitor, so it outlives it.
    services.findPrinter = [&link] { return link.find(0); };
    services.clock = &platform::systemClock();
    services.today = monitor::hostLocalDate;
    services.starter = &starter;
    services.canceller = &canceller;
    services.settings = settings;
    services.environment = platform::kEnvironmentX86;
    monitor::StatusMonitor statusMonitor(services);
    // Timing starts only if the monitor starts and shows code 0; on an early return, finish is not
    // called.
    if (!statusMonitor.start("RAD520ER_PSM.EXE") || statusMonitor.window()->shownCode() != 0) {
        state.SkipWithError("the monitor did not start against the simulator");
        return;
    }
    // Each iteration is exactly one poll-timer update of the window.
    for (auto _ : state) statusMonitor.window()->onPollTimer();
    // Checked once after the loop, so a printer that stops answering still leaves its slower
    // iterations in the timing.
    if (statusMonitor.window()->shownCode() != 0) state.SkipWithError("the printer stopped answering");
    statusMonitor.finish();
}
// Runs for at least three seconds and reports in milliseconds.
BENCHMARK(BM_MonitorUpdate)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
