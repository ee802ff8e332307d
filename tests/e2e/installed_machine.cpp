/*
 * Builds a throwaway machine root, plugs a printer simulator in over USB, runs the setup program
 * against a test medium, and then overwrites the installed status monitor with the real one. The
 * constructor stops at the first step that fails and leaves a message in installed_.err, so tests
 * check installation() instead of catching exceptions. The destructor ends every process whose
 * executable path starts with the machine root before it stops the simulator thread. monitorFlag
 * and sharedState read profile values and return "(missing)" for an absent key, so an absent key
 * never reads as an empty value.
 */
#include "e2e/installed_machine.h"

#include "e2e/desktop_session.h"
#include "platform/devices/plug_and_play.h"
#include "platform/process/child_process.h"
#include "platform/process/process_snapshot.h"
#include "platform/profile/profile.h"
#include "test_medium.h"

namespace kvx::e2e {

namespace fs = std::filesystem;

namespace {

constexpr const char* kProgramFolder = "C:\\Program Files (x86)\\VARQ\\KVX520DL";
constexpr const char* kPrinterHardwareId = "USB\\VID_4b56&PID_0520&REV_0001&MI_00";

}  // namespace

// The simulator is attached, served by its thread and announced by a plug-and-play rescan, all
// before the installer runs.
InstalledMachine::InstalledMachine() {
    root_.writeHostFile("C:\\PrintLog\\readme.txt", "audit logs");
    if (!sim_.attachUsb("desktop-e2e", {kPrinterHardwareId})) {
        installed_.err = "the printer simulator could not be plugged in";
        return;
    }
    running_ = std::make_unique<printer_sim::SimThread>(sim_);
    platform::devices::plugAndPlayRescan();
    const fs::path& medium = testMedium("desktop-e2e-medium");
    if (medium.empty()) {
        installed_.err = "the installation medium could not be made";
        return;
    }
    {
        // The installer's pauses take no time.
        ScopedEnvironment fast({{"KVX520_TIME_SCALE", "0"}});
        installed_ = runProgram({KVX_SETUP_PROGRAM, "--medium", medium.string(), "install", "usb", "--log-folder",
                                 "C:\\PrintLog"});
    }
    // A failed install keeps the installer's own status and output.
    if (installed_.status != 0) return;
    std::error_code error;
    fs::copy_file(KVX_USB_STATUS_MONITOR, statusMonitor(), fs::copy_options::overwrite_existing, error);
    if (error) {
        // The installer succeeded, so the status is forced to -1 to keep installation() from
        // reporting the machine ready.
        installed_.status = -1;
        installed_.err = "the status monitor could not be put in place: " + error.message();
    }
}

InstalledMachine::~InstalledMachine() {
    for (const auto& process : platform::snapshotProcesses()) {
        // rfind(prefix, 0) == 0 is a prefix test, so a process is ended only when its executable
        // path starts with the machine root.
        if (process.exePath.rfind(root_.dir().string(), 0) != 0) continue;
        if (auto handle = platform::ProcessHandle::open(process.pid, platform::PROCESS_TERMINATE)) {
            handle->terminate();
            handle->waitEnded(5000);
        }
    }
    // Members would be destroyed in reverse order anyway; the explicit reset ends the thread only
    // after the machine's processes are gone.
    running_.reset();
}

fs::path InstalledMachine::statusMonitor() const {
    return root_.host(std::string(kProgramFolder) + "\\RAD520ER_PSM.EXE");
}

std::string InstalledMachine::monitorFlag(const char* key) const {
    return platform::profile::readWinIniText("DRVSTM", key, "(missing)", 64);
}

std::string InstalledMachine::sharedState(const char* section, const char* key) const {
    return platform::profile::readText(std::string(kProgramFolder) + "\\RAD520ER_SMD.DAT", section, key, "(missing)",
                                       260);
}

}  // namespace kvx::e2e
