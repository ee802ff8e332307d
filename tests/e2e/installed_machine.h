// A private machine as a person has it after installing the USB build from the medium with
// KVX520DLSetup: the printer simulator plugged in over USB and answering, the printer
// "Duorexa" installed, and the real status monitor in the program folder (the test medium's
// monitor is a script that only notes its start).
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "e2e/e2e_support.h"
#include "printer_sim/printer_sim.h"
#include "printer_sim/sim_thread.h"
#include "support/temp_machine_root.h"

namespace kvx::e2e {

class InstalledMachine {
public:
    InstalledMachine();
    // Ends every program of the machine that is still running.
    ~InstalledMachine();

    // What the installer said; status 0 when the machine is ready.
    const RunResult& installation() const { return installed_; }
    const std::filesystem::path& dir() const { return root_.dir(); }
    std::filesystem::path host(std::string_view windowsPath) const { return root_.host(windowsPath); }
    // The status monitor where the installer put it (host path).
    std::filesystem::path statusMonitor() const;
    // A value of the USB build's win.ini section, read as another program reads it.
    std::string monitorFlag(const char* key) const;
    // A value of the USB build's shared state file in the program folder.
    std::string sharedState(const char* section, const char* key) const;

private:
    test::TempMachineRoot root_;
    printer_sim::PrinterSim sim_;
    std::unique_ptr<printer_sim::SimThread> running_;
    RunResult installed_;
};

}  // namespace kvx::e2e
