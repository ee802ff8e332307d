// The status monitor program of either build: start-up (one instance per machine), the
// modes of its command line, and the window that sits in the notification area, polls the
// printer, shows the status to the operator and sends the operator's answers.
//
// Everything the program touches outside its own state comes in through MonitorServices,
// so one test binary runs both builds headless: the desktop (tray and window), the link to
// the printer, the clock of the link's waits, the date of the day check, the program
// starter that opens the supplies page, and the spooler's job canceller.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/build_profile.h"
#include "common/settings.h"
#include "monitor/app/notices.h"
#include "monitor/device_link.h"
#include "monitor/ppl_w3.h"
#include "platform/devices/clock.h"
#include "platform/shell/program_start.h"
#include "platform/ui/desktop.h"

namespace kvx::monitor {

enum class MonitorMode { Normal, Alert, Initialise, Mailbox, Refresh, Nothing };

// The mode named by the three characters after the last blank of `commandLine`.
MonitorMode modeFromCommandLine(std::string_view commandLine);

struct MonitorServices {
    const BuildProfile* profile = nullptr;
    platform::ui::Desktop* desktop = nullptr;
    DeviceLink* link = nullptr;
    // USB build: looks for the printer again; the link's connected flag. Unset: the link
    // never changes.
    std::function<int()> findPrinter;
    platform::Clock* clock = nullptr;
    DateSource today;
    platform::shell::ProgramStarter* starter = nullptr;
    PrintingJobCanceller* canceller = nullptr;
    Settings settings;
    // The printer-driver environment of the message resource file.
    std::string environment;
    // False when nobody can see the desktop's windows (the program has no display). The
    // modes with a window then end at once instead of running unseen: an unseen monitor
    // would hold the one-instance mutex, so the monitor of the next logon, which has a
    // display, would end as a second instance and no prompt would ever be answered.
    bool windowsSeen = true;
};

class CMonitorDlg;

class StatusMonitor {
public:
    explicit StatusMonitor(MonitorServices services);
    ~StatusMonitor();
    StatusMonitor(const StatusMonitor&) = delete;
    StatusMonitor& operator=(const StatusMonitor&) = delete;

    // Start-up and the mode of `commandLine`. True when a window was opened and the
    // program goes on in the desktop's loop; false when the program is done (a second
    // instance, a mode without a window, or a window nobody would see).
    bool start(std::string_view commandLine);
    // The mode start() ran.
    MonitorMode mode() const { return mode_; }
    bool secondInstance() const { return secondInstance_; }
    // The mode needed a window and windowsSeen was false: nothing was opened.
    bool endedWithoutDisplay() const { return endedWithoutDisplay_; }

    // start(), the desktop's loop while a window runs, then finish(): the exit code.
    int run(std::string_view commandLine);
    // What every way out writes.
    void finish();

    // The window while it runs, for tests and screenshots.
    CMonitorDlg* window() { return window_.get(); }
    platform::ui::Dialog* dialog();
    CPPL_W3& protocol() { return *protocol_; }

private:
    MonitorServices services_;
    std::unique_ptr<CPPL_W3> protocol_;
    std::unique_ptr<CMonitorDlg> window_;
    struct Instance;
    std::unique_ptr<Instance> instance_;
    MonitorMode mode_ = MonitorMode::Normal;
    bool secondInstance_ = false;
    bool endedWithoutDisplay_ = false;
    bool finished_ = false;
};

}  // namespace kvx::monitor
