// A status monitor of either build on the headless desktop, with a simulated USB printer,
// a fixed date, a program starter that records command lines and a job canceller that
// records its calls. Time moves only when a test moves it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/shared_state.h"
#include "monitor/app/cmonitor_dlg.h"
#include "monitor/app/monitor_resources.h"
#include "monitor/status_monitor.h"
#include "platform/fs/paths.h"
#include "platform/profile/profile.h"
#include "platform/ui/headless_desktop.h"
#include "monitor/sim_fixture.h"

namespace kvx::monitor::testing {

// Stands in for starting programs: it keeps each command line and show value in call order and
// reports every call as started without running anything.
class RecordingStarter final : public platform::shell::ProgramStarter {
public:
    unsigned winExec(std::string_view commandLine, int show) override {
        commandLines.emplace_back(commandLine);
        shows.push_back(show);
        return platform::shell::kStarted;
    }
    std::vector<std::string> commandLines;
    std::vector<int> shows;
};

// Replaces job cancellation: it records the driver name of each call and always reports success.
class RecordingCanceller final : public PrintingJobCanceller {
public:
    bool cancelPrintingJob(std::string_view driverName) override {
        calls.emplace_back(driverName);
        return true;
    }
    std::vector<std::string> calls;
};

// The shipped message resource file of a build.
inline std::filesystem::path shippedMessageFile(const BuildProfile& profile) {
    // The message file of a build lies in the messages folder under the data folder, named by the
    // profile.
    return std::filesystem::path(KVX_DATA_DIR) / "messages" / std::string(profile.messageResourceFile);
}

// Keeps every resource set, desktop and monitor a test starts alive until the fixture ends, so
// earlier monitors stay valid after another start(); the accessors below always reach the last one
// started.
class MonitorTest : public SimulatedUsbTest {
protected:
    using Millis = std::chrono::milliseconds;

    // Creates the program folder and the x86 driver folder under the temporary root and installs
    // the message files of both builds, so either build can start with its texts.
    void SetUp() override {
        SimulatedUsbTest::SetUp();
        std::filesystem::create_directories(root.host(state::programFolder()));
        std::filesystem::create_directories(root.host(state::driverFolder(platform::kEnvironmentX86)));
        installMessageFile(usbProfile());
        installMessageFile(networkProfile());
    }

    void TearDown() override {
        // Finishes every monitor the test started, not only the last one.
        for (auto& monitor : monitors_) monitor->finish();
    }

    void installMessageFile(const BuildProfile& profile) {
        // overwrite_existing stops copy_file from throwing when the target file is already there.
        std::filesystem::copy_file(shippedMessageFile(profile),
                                   root.host(state::messageResourcePath(profile, platform::kEnvironmentX86)),
                                   std::filesystem::copy_options::overwrite_existing);
    }

    // Starts a monitor of `profile` with `commandLine`; true when its window runs.
    bool start(std::string commandLine = "RAD520ER_PSM.EXE", const BuildProfile& profile = usbProfile()) {
        // Also sets the build that shared() and writeShared() address.
        profile_ = &profile;
        // The resources are built before the desktop that uses them; unique_ptr keeps each object
        // at a fixed address while the vectors grow.
        resources_.push_back(std::make_unique<platform::ui::Resources>(makeMonitorResources(profile)));
        desktops_.push_back(std::make_unique<platform::ui::HeadlessDesktop>(*resources_.back()));
        MonitorServices services;
        services.profile = &profile;
        services.desktop = desktops_.back().get();
        // Only the USB build gets the simulated link and a printer finder that looks up device 0;
        // the network build gets its own link and no finder.
        if (profile.build == Build::Usb) {
            services.link = &link;
            services.findPrinter = [this] { return link.find(0); };
        } else {
            services.link = &networkLink_;
        }
        services.clock = &clock;
        // The date field is read at each call, so a test can change today between starts.
        services.today = [this] { return today; };
        services.starter = &starter;
        services.canceller = &canceller;
        services.settings = defaultSettings();
        services.environment = platform::kEnvironmentX86;
        // The flag is copied here, so changing windowsSeen later affects only the next start().
        services.windowsSeen = windowsSeen;
        monitors_.push_back(std::make_unique<StatusMonitor>(services));
        // The monitor stays in monitors_ even when its start returns false, so monitor() and
        // finish() still reach it.
        return monitors_.back()->start(commandLine);
    }

    // The build whose files shared() and writeShared() address (start() sets it too).
    void useBuild(const BuildProfile& profile) { profile_ = &profile; }

    StatusMonitor& monitor() { return *monitors_.back(); }
    platform::ui::HeadlessDesktop& desktop() { return *desktops_.back(); }
    // Dereferences dialog() unchecked, so it needs a monitor that has a dialog.
    platform::ui::Dialog& window() { return *monitor().dialog(); }
    CMonitorDlg& procedure() { return *monitor().window(); }

    // One period of the polling timer.
    void tick(int periods = 1) { desktop().advance(Millis{3000} * periods); }

    void setStatus(std::vector<printer_sim::Record> status) {
        // Replaces the whole status list the simulated printer reports.
        sim.update([&](printer_sim::SimState& s) { s.status = std::move(status); });
    }

    std::string shared(std::string_view section, std::string_view key) const {
        // A key absent from the shared file reads as "<missing>", which tests compare against;
        // reads are limited to 64.
        return platform::profile::readText(state::sharedStatePath(*profile_), section, key, "<missing>", 64);
    }
    void writeShared(std::string_view section, std::string_view key, std::string_view value) const {
        platform::profile::writeText(state::sharedStatePath(*profile_), section, key, value);
    }
    std::string winIni(std::string_view key) const {
        // Reads the monitor section of the profile settings rather than the shared file.
        return platform::profile::readWinIniText(profile_->monitorSection, key, "<missing>", 64);
    }
    std::string msg(std::string_view key) const { return shared(state::drvmsg::kSection, key); }

    // Commands the printer received since the last call.
    std::vector<std::string> newCommands() {
        std::vector<std::string> all = sim.receivedCommands();
        // Skips the seenCommands_ commands returned before, which assumes the simulator's list
        // only grows.
        std::vector<std::string> fresh(all.begin() + static_cast<std::ptrdiff_t>(seenCommands_), all.end());
        seenCommands_ = all.size();
        return fresh;
    }
    bool received(const std::vector<std::string>& commands, std::string_view command) const {
        return std::find(commands.begin(), commands.end(), command) != commands.end();
    }

    // The date the monitor sees through services.today.
    LocalDate today{2026, 12, 16};
    RecordingStarter starter;
    bool windowsSeen = true;  // for the next start()
    RecordingCanceller canceller;

private:
    // Starts at the USB build, so shared() works before any start().
    const BuildProfile* profile_ = &usbProfile();
    NetworkMonitorLink networkLink_;
    std::vector<std::unique_ptr<platform::ui::Resources>> resources_;
    std::vector<std::unique_ptr<platform::ui::HeadlessDesktop>> desktops_;
    std::vector<std::unique_ptr<StatusMonitor>> monitors_;
    std::size_t seenCommands_ = 0;
};

}  // namespace kvx::monitor::testing
