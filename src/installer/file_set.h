// The driver file set of a build: every file's name, the medium folder it comes from and
// the order the installer copies and deletes them in. Names come from the build's profile;
// the tools, documents and watermark bitmaps under the medium's "file" folder are common to
// both builds.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "common/build_profile.h"

namespace kvx::installer {

// The build index the installer's operations take.
inline constexpr int kUsbBuild = 0;
inline constexpr int kNetworkBuild = 1;
const BuildProfile& profileOfBuild(int build);

// The file names of one build (P_UNIDRV.DLL and so on, P being the build's prefix).
struct DriverFileNames {
    std::string unidrv;           // P_UNIDRV.DLL       build\processor → driver dir (driver path)
    std::string unidrvUi;         // P_UNIDRVUI.DLL     build\processor → driver dir (configuration file)
    std::string unidrvHelp;       // P_UNIDRV.HLP       build\processor → driver dir (help file)
    std::string unidrvRes;        // P_UNIRES.DLL       build\processor → driver dir
    std::string renderPlugin;     // P_DRV.DLL          build\processor → driver dir
    std::string uiPlugin;         // P_PUI.DLL          build\processor → driver dir
    std::string languageMonitor;  // P_PLM.DLL          build\processor → system dir
    std::string vendorDll;        // P_VND.DLL          build\processor → system dir
    std::string stdNamesGpd;      // P_STDNAMES.GPD     build → driver dir
    std::string p6DispGpd;        // P_P6DISP.GPD       build → driver dir, program folder
    std::string pcl5eRes;         // P_PCL5ERES.DLL     build → driver dir, program folder
    std::string statusMonitor;    // P_PSM.EXE          build → driver dir, program folder
    std::string messageFile;      // P_RES.DAT          build → driver dir, program folder
    std::string driverIni;        // P_DRV.INI          build → driver dir
    std::string driverGpd;        // P_DRV.GPD          build → driver dir (data file)
    std::string sharedState;      // P_SMD.DAT          build → driver dir, program folder
    std::string auditLogger;      // P_VOZAdoraDoz.DLL  build → driver dir, program folder
    std::string auditDatabase;    // P_PLg.MDB          build → driver dir, log folder
    std::string extraDependent;   // VID520OZO_VUDED.exe, network build only (empty otherwise)
};
DriverFileNames driverFileNames(const BuildProfile& profile);

// Under the medium's "file" folder, the same in both builds.
inline constexpr std::array<std::string_view, 3> kDocuments = {
    "RAD520ER_精度校准工具.exe", "RAD520ER_精度校准样张.pdf", "RAD520ER_使用说明书.pdf"};
inline constexpr std::string_view kAddressTool = "RAD520ER_IP_Set.exe";
// In the order they are copied.
inline constexpr std::array<std::string_view, 8> kWatermarkBitmaps = {
    "WaterMarkA4.bmp", "WaterMarkB5.bmp",     "WaterMarkA5.bmp",   "WaterMarkA6.bmp",
    "WaterMarkLETTER.bmp", "WaterMarkB6.bmp", "WaterMark16K.bmp", "WaterMark32K.bmp"};

// At the medium's top: the USB printer's Plug and Play INF and the scanner's INF.
inline constexpr std::string_view kPrinterInf = "RER520OR_EradaziZOD.INF";
inline constexpr std::string_view kScannerInf = "DOR520EV_AdovOVU.INF";
// The fallback installer in the USB build's processor folders.
inline constexpr std::string_view kFallbackInstaller = "PrintInstall.exe";
// The machine's settings file as shipped at the medium's top; copied to the machine when it
// has none, so that every program of the machine reads the maker's values.
inline constexpr std::string_view kSettingsFileOnMedium = "kvx520.ini";

// The medium's folder of the documents, tools and bitmaps.
inline constexpr std::string_view kCommonFolder = "file";
// The folder of an earlier driver release below the driver dir, cleaned by the removal of files.
inline constexpr std::string_view kEarlierReleaseFolder = "vera_DUR520EV0829";

// Every file the medium must hold for one build, as paths relative to the medium's top
// (backslash-separated), for the processor folder given ("amd64", ...). The medium is
// complete for a build when each of them exists.
std::vector<std::string> mediumFilesOfBuild(const BuildProfile& profile, std::string_view processorFolder);

}  // namespace kvx::installer
