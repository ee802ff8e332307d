// CPrintDriver: the installation object of the print drivers. The install operations are
// in install_*.cpp, the file handling in copy_files.cpp / remove_files.cpp, the device and
// port discovery in usb_discovery.cpp; the removal operations (RemoveLocal, DisconnectLocal,
// RemoveNetwork, DisconnectNetwork and their helpers) live in files of their own.
#pragma once

#include <cstdint>
#include <string>

#include "installer/driver.h"

namespace kvx::platform::registry {
class Key;
}

namespace kvx::installer {

class CPrintDriver : public CDriver {
public:
    explicit CPrintDriver(InstallerSession& session) : CDriver(session) {}

    std::uint32_t InstallLocal() override;
    std::uint32_t RemoveLocal() override;
    std::uint32_t ConnectLocal() override;
    std::uint32_t DisconnectLocal() override;
    std::uint32_t InstallNetwork() override;
    std::uint32_t RemoveNetwork() override;
    std::uint32_t ConnectNetwork() override;
    std::uint32_t DisconnectNetwork() override;
    std::uint32_t CopyFiles(int build) override;
    int PrepareFiles(int build) override;
    std::uint32_t GetDirectories(std::string& source, std::string& target) override;

    // Adds the USB printer on the discovered port and finishes the installation.
    std::uint32_t AddLocalPrinter();
    // Adds the network printer's port (a port of the local port monitor named by the address).
    std::uint32_t AddNetworkPort();

    // Whether the printer's USB device is present; stores the INF path.
    bool IsPrinterDevicePresent();
    // 0 with `portName` set to "USBnnn", or 61166.
    std::uint32_t FindUsbPrinterPort();

    // Deletes the port of the local port monitor named `portName` and forgets it in win.ini;
    // 0, or the error code when the port monitor cannot be opened.
    std::uint32_t DeleteNetworkPort();

    // Deletes the build's files from the system dir, driver dir, its "3" folder, the earlier
    // release's folder, the program folder and (USB build) the machine's copies of our INFs.
    std::uint32_t RemoveDriverFiles(int build);

    // The finishing steps of a build once its printer exists: database, state files, access
    // grants, start-up entry, monitor start, win.ini, spooler restart and shortcuts. The
    // result is `addPrinterResult`. `defaultAfterMonitor`: the USB printer becomes the
    // default printer right after the monitor is started (the Plug and Play route).
    std::uint32_t FinishInstall(int build, std::uint32_t addPrinterResult, bool defaultAfterMonitor = false);

protected:
    // [Fax] PrintLog = `database` in the driver INI of `versionFolder` and of the folder the
    // spooler keeps the registered driver in, where the INI is.
    void WriteDriverIniPrintLog(const std::string& versionFolder, const std::string& database);
    // Copies source\name to target\name overwriting, shows both paths and moves the bar;
    // a failure is ignored.
    void CopyDriverFile(const std::string& sourceFolder, const std::string& targetFolder, std::string_view name,
                        int position);
    // AddMonitor and AddPrinterDriver with their three attempts each (USB and network alike).
    std::uint32_t RegisterMonitorAndDriver();
    // AddPrinter with three attempts; 1802 counts as success when the printer there is
    // ours (see takeOverExistingPrinter).
    std::uint32_t AddPrinterWithRetries();
    // The build's printer that an earlier installation left: kept, and moved to this run's
    // port (an old network port no printer uses any more is deleted). A printer of the
    // name on another driver is not ours: it is left as it is and the result is 1802.
    std::uint32_t takeOverExistingPrinter();

    std::string systemDirectory_;  // filled by CopyFiles / RemoveDriverFiles

private:
    // The removal's parts (remove_driver.cpp, disconnect.cpp).
    std::uint32_t deletePrintersOfDriver(const std::string& driver);
    std::uint32_t removeDriverOfBuild(int build);
    // Ends the first running status monitor of the build; 0 or the termination's error code.
    std::uint32_t stopStatusMonitor(const BuildProfile& profile);
    // Deletes every tray button of the build's status monitor; 0 or the code of a failed read.
    std::uint32_t removeTrayButtons(const BuildProfile& profile);
    // The eight watermark bitmaps the install put in the driver dir (the last build's removal).
    void deleteSharedBitmapsFromDriverDir();
};

// Deletes the port `name` of the local port monitor (its outcome does not count); 0, or the
// error code when the port monitor cannot be opened.
std::uint32_t DeleteLocalPort(const std::string& name);

// Cancels every job of an open printer; the first failure stops the walk and is the result.
std::uint32_t CancelAllJobs(platform::HANDLE printer);

// Opens a key of the local machine and every key below it to everyone, then deletes it with
// its subkeys; failures are not reported.
void OpenAndDeleteKeyTree(const std::string& keyPath);
// A device key under Enum\USB: opened to everyone, each instance's "Driver" key under
// Control\Class deleted, then the device key itself.
void DeleteDeviceKeyWithClassKeys(const std::string& deviceKey);
// Every subkey of an interface class key whose upper-cased name holds `interfaceId`,
// opened to everyone and deleted (the enumeration starts again after each deletion).
void DeleteInterfaceKeys(std::string_view classKey, const std::string& interfaceId);

// The machine's program folder: <32-bit Program Files>\VARQ\KVX520DL.
std::string programFolder();
// The database path in a print-log folder: a drive root ("E:\") is followed directly by the
// name, any other folder by a backslash and the name.
std::string databasePathIn(std::string_view logFolder, const BuildProfile& profile);

// Grants Everyone all access (inherited by sub-folders and files) on a file or folder,
// keeping the entries it has; failures are not reported.
void GrantEveryoneAccess(const std::string& path);
// A new DACL of exactly Everyone and the local system with all key access (set, inherited)
// on an open key; whether it was written.
bool GrantKeyAccess(platform::registry::Key& key);
// GrantKeyAccess on HKEY_LOCAL_MACHINE\keyPath and every key below it, depth first;
// whether the key could be opened.
bool GrantKeyTreeAccess(const std::string& keyPath);

// StartSpoolerService / StopSpoolerService on a service of the service control manager
// (waits go through the message-pumping wait).
void StartSpoolerService(std::string_view name);
void StopSpoolerService(std::string_view name);

// Whether a printer with the driver "Duorexa" is installed.
bool IsLocalPrinterInstalled();
// Whether the printer "Duorexa Net" can be opened.
bool IsNetworkPrinterInstalled();

// The Start-menu shortcuts (folder <Programs>\Duorexa).
std::int32_t CreateShortcut(const std::string& target, const std::string& linkFile, const std::string& description);
void CreateToolShortcuts();
void DeleteToolShortcuts();
void CreateMonitorShortcut(int build);
void DeleteMonitorShortcut(int build);

}  // namespace kvx::installer
