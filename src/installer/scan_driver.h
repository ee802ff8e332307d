// CScanDriver: the installation object of the scanner companion, the driver of the USB
// printer's scanner interface (interface 1). Its package is not ours: the installer only
// knows the scanner INF at the medium's top and the fallback program beside the USB build's
// amd64 files, installs that INF on the present scanner interface with the local print
// driver, and removes the composite device and the scanner's registry traces with it.
#pragma once

#include <cstdint>
#include <string>

#include "installer/driver.h"

namespace kvx::installer {

// "ScanInstall.exe", always taken from the USB build's amd64 folder.
inline constexpr std::string_view kScannerFallbackInstaller = "ScanInstall.exe";
// The still-image interface class, whose keys the scanner interface leaves.
inline constexpr std::string_view kStillImageClassKey =
    "SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}";
// The printer's USB printing-class device.
inline constexpr std::string_view kUsbPrintDeviceKey = "SYSTEM\\CurrentControlSet\\Enum\\USBPRINT\\VARQ_KVX520DL";

// "usb\vid_4b56&pid_0520&rev_0001&mi_01": the scanner interface's hardware id.
std::string scannerHardwareId(std::string_view vendorId, std::string_view productId);
// "VID_4B56&PID_0520&MI_01": the scanner interface's id in key names.
std::string scannerInterfaceId(std::string_view vendorId, std::string_view productId);

class CScanDriver : public CDriver {
public:
    explicit CScanDriver(InstallerSession& session) : CDriver(session) {}

    // Installs the scanner INF on the present scanner interface (0 also when its driver
    // works already); 61166 when no scanner interface is present, or an error code.
    std::uint32_t InstallLocal() override;
    // Removes the composite device node and the scanner's registry traces; 0.
    std::uint32_t RemoveLocal() override;
    // Reads the scanner INF's class, opens the set of present devices (kept in the object)
    // and reads the INF's driver list; 1, or 0 when the directories, the INF or its class
    // cannot be read.
    int PrepareFiles(int build) override;
    // The source directory and the Windows directory.
    std::uint32_t GetDirectories(std::string& source, std::string& target) override;

    // The scanner companion has no network part, no printer and no files of its own to
    // copy: these answer ERROR_NOT_SUPPORTED and change nothing.
    std::uint32_t ConnectLocal() override;
    std::uint32_t DisconnectLocal() override;
    std::uint32_t InstallNetwork() override;
    std::uint32_t RemoveNetwork() override;
    std::uint32_t ConnectNetwork() override;
    std::uint32_t DisconnectNetwork() override;
    std::uint32_t CopyFiles(int build) override;

    // What the install and removal runs call (build 0): the install's result is 65535 when
    // Windows is not accepted, else that of InstallLocal (then GetDirectories); the
    // removal's is 0 or the error code of GetDirectories.
    std::uint32_t InstallScanner(int build);
    std::uint32_t RemoveScanner(int build);

    // Whether the scanner interface of the printer is present.
    bool IsScannerInterfacePresent();

    // The hardware id of the INF's last driver entry (read by PrepareFiles).
    std::string lastDriverHardwareId;
};

}  // namespace kvx::installer
