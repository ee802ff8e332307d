// The installation object: one per build (and one for the scanner companion), all on the
// installer's user-interface thread. `CDriver` is the abstract interface with its
// operations in their fixed slot order and the state every installation object keeps;
// `CPrintDriver` (print_driver.h) installs and removes the print drivers, `CScanDriver`
// the scanner companion.
//
// Operations return 0 or an error code (a platform error code or one of the installer's
// result codes below) unless said otherwise; `build` is 0 for the USB build, 1 for the
// network build.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/build_profile.h"
#include "installer/file_set.h"
#include "installer/progress_view.h"
#include "installer/windows_kind.h"
#include "platform/devices/setupapi.h"
#include "platform/shell/program_start.h"
#include "platform/spooler/spooler.h"
#include "platform/ui/message_box.h"

namespace kvx::installer {

// ---- Result codes of an install ----
inline constexpr std::uint32_t kResultOk = 0;
// kResultWindowsNotAccepted (65535) is in windows_kind.h.
inline constexpr std::uint32_t kResultNoUsbPort = 61166;          // 0xEEEE
inline constexpr std::uint32_t kResultLogFolderNotChosen = 57344; // 0xE000
inline constexpr std::uint32_t kResultPlugAndPlayFailed = 255;

// What the installation objects of one run share with the wizard (or the headless command)
// that drives them.
struct InstallerSession {
    // The four elements of the progress page.
    ProgressView* progress = nullptr;
    // Message boxes without an owner window.
    platform::ui::MessageBoxFn messageBox;
    // Waits `milliseconds` while dispatching the thread's messages (PumpMessages).
    std::function<void(int milliseconds)> pumpMessages;
    // ChooseLogFolder's dialog: the chosen print-log folder (a Windows path), or nullopt when
    // the dialog was not confirmed. `build` picks the title.
    std::function<std::optional<std::string>(int build)> chooseLogFolder;

    // WinExec (the status monitor is started this way).
    platform::shell::ProgramStarter* starter = nullptr;
    // CreateProcess and a wait without limit (the fallback installer): 0 or an error code.
    std::function<std::uint32_t(const std::string& commandLine)> runAndWait;

    // The installer's current directory: the installation medium (a Windows path).
    std::string currentDirectory;

    // Run-wide state kept by the wizard.
    std::string logFolder;           // the print-log folder chosen last
    bool bothBuilds = false;         // both builds selected in this run (cleared by the network
                                     // build's finishing steps)
    std::string networkAddress;      // "%d.%d.%d.%d" from the address dialog
};

class CDriver {
public:
    explicit CDriver(InstallerSession& session) : session_(session) {}
    virtual ~CDriver() = default;
    CDriver(const CDriver&) = delete;
    CDriver& operator=(const CDriver&) = delete;

    // ---- The operations, in slot order ----
    virtual std::uint32_t InstallLocal() = 0;      // 1: USB build's files, monitor, driver
    virtual std::uint32_t RemoveLocal() = 0;       // 2: USB build's driver and traces
    virtual std::uint32_t ConnectLocal() = 0;      // 3: Plug and Play install on the present device
    virtual std::uint32_t DisconnectLocal() = 0;   // 4: USB build's printers
    virtual std::uint32_t InstallNetwork() = 0;    // 5: network build's files, monitor, driver
    virtual std::uint32_t RemoveNetwork() = 0;     // 6: network build's driver and traces
    virtual std::uint32_t ConnectNetwork() = 0;    // 7: network printer and the finishing steps
    virtual std::uint32_t DisconnectNetwork() = 0; // 8: network build's printers
    virtual std::uint32_t CopyFiles(int build) = 0;           // 9
    // 10: names, processor folder, WindowsKind and driver record; 1, or 0 when the
    // directories cannot be read.
    virtual int PrepareFiles(int build) = 0;
    // 11: the source directory and the driver dir (a scanner object: the Windows directory).
    // 0, or the error code of the directory that could not be read.
    virtual std::uint32_t GetDirectories(std::string& source, std::string& target) = 0;

    InstallerSession& session() { return session_; }

    // ---- State every installation object keeps ----
    std::string usbVendorId;       // four lower-case hexadecimal digits (settings)
    std::string usbProductId;
    std::string printerName;       // "Duorexa" / "Duorexa Net"
    std::string driverName;
    DriverFileNames files;
    std::string processorFolder;   // "pc\amd64", "net\i386", ...
    WindowsKind windowsKind = 0;
    std::string portName;          // "USB001" / "192.168.1.20"
    platform::spooler::DriverInfo3 driverRecord;
    platform::spooler::MonitorInfo2 monitorRecord;
    std::string fallbackInstallerPath;  // source\build\processor\PrintInstall.exe
    std::string setupClassGuid;    // read from the INF
    std::string setupClassName;
    std::string infPath;           // source\RER520OR_EradaziZOD.INF
    // The device information set of the last device check (the USB discovery), kept as
    // the platform keeps an HDEVINFO in the object.
    std::unique_ptr<platform::setupapi::DeviceInfoSet> deviceInfoSet;
    platform::setupapi::DeviceInstallParams deviceInstallParams;
    std::vector<platform::setupapi::DriverInfoData> driverInfos;

protected:
    // Progress page shortcuts.
    void status(std::string_view text);
    void fromLine(std::string_view text);
    void toLine(std::string_view text);
    void clearLines();  // the status, from and to lines
    void progress(int position);
    void pump(int milliseconds);
    int messageBox(std::string_view text, std::string_view caption);

    InstallerSession& session_;
};

}  // namespace kvx::installer
