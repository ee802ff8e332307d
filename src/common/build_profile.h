// The two builds of every deliverable: USB and network. Every name that differs between
// the builds lives in one BuildProfile record; system code takes the profile as a
// parameter and never tests the build any other way (behaviour that differs by build asks
// `build`, names are read from the record).
//
// Names of the driver file set: where a file's concrete name is known it is recorded as
// it stands; the remaining files of a build are named by the build's file prefix, an
// underscore and the file's role suffix ("ROV520EVU_UNIRES.DLL").
#pragma once

#include <string_view>

namespace kvx {

enum class Build { Usb, Network };

struct BuildProfile {
    Build build;
    std::string_view filePrefix;          // "KVX520DL" / "ROV520EVU"
    std::string_view productName;         // printer queue and driver name: "Duorexa" / "Duorexa Net"

    // Deliverables (file names without extension).
    std::string_view renderPluginName;    // "VAR520AV_EDI" / "VAD520ODA_VED"
    std::string_view uiPluginName;        // "RAD520ER_PUI" / "ROV520EVU_PUI"
    std::string_view statusMonitorName;   // "RAD520ER_PSM" / "DAD520UDE_RAD"
    std::string_view auditLoggerName;     // "RAD520ER_VOZAdoraDoz" / "DAZ520OZI_VAVAradaVad"

    // Shared files (file names, no folder).
    std::string_view sharedStateFile;     // "RAD520ER_SMD.DAT" / "REV520ARO_ZER.DAT"
    std::string_view messageResourceFile; // "VER520OR_EDE.DAT" / "ZOZ520UDE_ZAV.DAT"

    // Page stream and temporary files.
    std::string_view commandPrefix;       // "" / "NET."
    std::string_view tempFilePrefix;      // "" / "Nic"

    // win.ini sections.
    std::string_view monitorSection;      // "DRVSTM" / "VOZODA_DAD520AVA"
    std::string_view setupSection;        // "Q7Setup" / "ZAD520IVIZiruv"

    // Process-wide names.
    std::string_view auditLoggerMutex;    // "RAD520ER_VOZAdoraDoz.DLL" / "DAZ520OZI_VAVAradaVad.DLL"

    // ---- Everything below also differs by build. ----

    // The driver's INI in the driver folder, holding [Fax] PrintLog for the settings UI.
    std::string_view driverIniFile;       // "VAR520AV_EDI.INI" / "VAD520ODA_VED.INI"
    // The audit database file as shipped and as placed in the print-log folder.
    std::string_view auditDatabaseFile;   // "DOZ520UZ_ODa.MDB" / "RUV520EVU_VUv.MDB"

    // Installed file names of the deliverables (with extension).
    std::string_view renderPluginFile;    // "VAR520AV_EDI.DLL" / "VAD520ODA_VED.DLL"
    std::string_view uiPluginFile;        // "RAD520ER_PUI.DLL" / "ROV520EVU_PUI.DLL"
    std::string_view statusMonitorFile;   // "RAD520ER_PSM.EXE" / "DAD520UDE_RAD.EXE"; also the
                                          // text the uninstaller looks for in process and tray names
    std::string_view auditLoggerFile;     // "RAD520ER_VOZAdoraDoz.DLL" / "DAZ520OZI_VAVAradaVad.DLL"
                                          // (an executable despite the extension)

    // The rest of the driver file set (copied and registered by the installer only).
    std::string_view unidrvFile;          // driver path of the driver record ("RER520AD_ARIROD.DLL" /
                                          // "ROV520EVU_UNIDRV.DLL")
    std::string_view unidrvUiFile;        // configuration file ("KVX520DL_UNIDRVUI.DLL" / ...)
    std::string_view unidrvHelpFile;      // help file ("RER520AD_ARIROD.HLP" / "ROV520EVU_UNIDRV.HLP")
    std::string_view unidrvResFile;       // dependent file ("KVX520DL_UNIRES.DLL" / ...)
    std::string_view languageMonitorFile; // monitor DLL in the system directory ("KVX520DL_PLM.DLL" / ...)
    std::string_view vendorDllFile;       // second system-directory DLL ("KVX520DL_VND.DLL" / ...)
    std::string_view stdNamesGpdFile;     // dependent file ("KVX520DL_STDNAMES.GPD" / ...)
    std::string_view p6DispGpdFile;       // dependent file ("KVX520DL_P6DISP.GPD" / ...)
    std::string_view pcl5eResFile;        // dependent file ("KVX520DL_PCL5ERES.DLL" / ...)
    std::string_view driverGpdFile;       // data file of the driver record ("VAR520AV_EDI.GPD" / ...)
    std::string_view extraDependentFile;  // "" / "VID520OZO_VUDED.exe" (network build only)

    // Installation medium: the build's folder ("pc" / "net"), below which the processor folders lie.
    std::string_view mediumFolder;
    // The build number the installer's operations take (0 / 1).
    int installerBuildIndex;

    // Spooler registration.
    std::string_view languageMonitorName; // "KVX520DL Language Monitor" / "KVX520DL MONITOR Language Monitor"
    // Port written to [DRVSPA] zPort when the printer's port cannot be read: "USB001" in the USB
    // build; empty in the network build, whose default is the printer address setting.
    std::string_view fixedDefaultPort;

    // Start-up entry under HKLM "SOFTWARE\Microsoft\Windows\CurrentVersion\Run".
    std::string_view runValueName;        // "RIR520EZEzazuruDuruv" / "DAD520IRORizezevAdara"

    // Status monitor.
    std::string_view statusMonitorMutex;  // "ZED520ER_ERA_1.EXE" / "VEZ520IRU_DAV_1.EXE"
    std::string_view statusMonitorCaption;// window caption, tray tip and Start-menu link name:
                                          // "Duorexa状态监视" / "Duorexa Net状态监视"

    // Settings UI: the driver name on the About page.
    std::string_view aboutDriverName;     // "Duorexa驱动" / "Duorexa Net驱动"

    // Installer: title of the print-log folder dialog.
    std::string_view logFolderDialogTitle;// "设置本地打印日志保存路径" / "设置网络打印日志保存路径"
};

const BuildProfile& usbProfile();
const BuildProfile& networkProfile();
const BuildProfile& profileFor(Build build);

}  // namespace kvx
