// An installer that answers the wizard from a table and records every call in order, so a
// test sees exactly what the wizard asked for and when.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "installer/wizard/wizard_backend.h"

namespace kvx::installer::wizard::testing {

// Each override that acts appends a short text to calls in the order the wizard makes the call,
// and the tests compare that list whole. The queries answered straight from a field (the two
// installed checks, scannerInterfacePresent, printerDevicePresent) are not recorded, so they never
// show in an expected sequence.
class RecordingBackend final : public WizardBackend {
public:
    // What the machine looks like and how the installer answers.
    bool localInstalled = false;
    bool networkInstalled = false;
    bool scannerPresent = false;
    // This is the answer printerDevicePresent gives now; rescanDevices overwrites it with
    // printerPresentAfterRescan. A test can therefore have the device missing before the rescan
    // and present after it.
    bool printerPresent = true;
    bool printerPresentAfterRescan = true;
    bool logFolderChosen = true;
    bool restartAllowed = true;
    // These maps are read with operator[], so a build missing from a map is inserted with 0. The
    // result lines treat 0 as success.
    std::map<Build, int> installResults{{Build::Usb, 0}, {Build::Network, 0}};
    std::map<Build, int> removeResults{{Build::Usb, 0}, {Build::Network, 0}};
    int portResult = 0;
    int scannerRemoveResult = 0;

    std::vector<std::string> calls;
    // Holds only the addresses passed to addNetworkPort, so a test can check that no port was
    // added while calls holds other entries.
    std::vector<std::string> ports;
    // Stays -1 until endProgram runs, so any other value shows the installer was ended and with
    // what status.
    int endedWith = -1;
    // The progress page's lines at the moment each driver call started (what a person saw).
    RunView* view = nullptr;

    // Any build other than Usb is named "net".
    static std::string name(Build build) { return build == Build::Usb ? "usb" : "net"; }

    void prepare() override { calls.push_back("prepare"); }
    bool localPrinterInstalled() override { return localInstalled; }
    bool networkPrinterInstalled() override { return networkInstalled; }
    // Keeps the view so that installPrintDriver can move the progress bar. Before attach, view is
    // null and installs leave the progress alone.
    void attach(RunView& v) override {
        view = &v;
        calls.push_back("attach");
    }
    void classifyWindows(Build build) override { calls.push_back("classify " + name(build)); }
    void setBothBuilds(bool both) override { calls.push_back(both ? "both" : "one"); }
    bool chooseLogFolder(Build build) override {
        calls.push_back("logfolder " + name(build));
        return logFolderChosen;
    }
    int installPrintDriver(Build build) override {
        calls.push_back("install " + name(build));
        if (view) view->setProgress(60);
        return installResults[build];
    }
    int removePrintDriver(Build build) override {
        calls.push_back("remove " + name(build));
        return removeResults[build];
    }
    int addNetworkPort(const std::string& port) override {
        calls.push_back("port " + port);
        ports.push_back(port);
        return portResult;
    }
    bool scannerInterfacePresent() override { return scannerPresent; }
    int installScanner(Build build) override {
        calls.push_back("scanner install " + name(build));
        // Always 1, whatever the build.
        return 1;  // its result does not count
    }
    int removeScanner(Build build) override {
        calls.push_back("scanner remove " + name(build));
        return scannerRemoveResult;
    }
    void rescanDevices() override {
        calls.push_back("rescan");
        printerPresent = printerPresentAfterRescan;
    }
    bool printerDevicePresent() override { return printerPresent; }
    // The pump and sleep overrides record the milliseconds but never wait, so the wizard's waits
    // show up in calls without costing test time.
    void pumpWait(std::uint32_t ms) override { calls.push_back("pump " + std::to_string(ms)); }
    void sleep(std::uint32_t ms) override { calls.push_back("sleep " + std::to_string(ms)); }
    void openManual() override { calls.push_back("manual"); }
    bool restartMachine() override {
        calls.push_back("restart");
        return restartAllowed;
    }
    void endProgram(int status) override {
        calls.push_back("end " + std::to_string(status));
        endedWith = status;
    }

    // An exact match anywhere in calls, whatever its position or how often it occurs.
    bool called(const std::string& call) const {
        for (const auto& c : calls) {
            if (c == call) return true;
        }
        return false;
    }
};

}  // namespace kvx::installer::wizard::testing
