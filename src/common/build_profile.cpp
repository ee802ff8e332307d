/*
 * Holds the two fixed BuildProfile records, one per build, and hands them out by reference. Both
 * are constexpr objects with static storage, so the returned references stay valid for the
 * program's whole life and every caller sees the same record.
 */
#include "common/build_profile.h"

namespace kvx {

namespace {

// Designated initializers must follow BuildProfile's member order, so a new member goes in the
// same place in both records. A member left out is silently value-initialized, giving an empty
// view or zero. In this record the command and temp-file prefixes and the extra dependent file are
// empty, and a fixed default port is set.
constexpr BuildProfile kUsb{
    .build = Build::Usb,
    .filePrefix = "KVX520DL",
    .productName = "Duorexa",
    .renderPluginName = "VAR520AV_EDI",
    .uiPluginName = "RAD520ER_PUI",
    .statusMonitorName = "RAD520ER_PSM",
    .auditLoggerName = "RAD520ER_VOZAdoraDoz",
    .sharedStateFile = "RAD520ER_SMD.DAT",
    .messageResourceFile = "VER520OR_EDE.DAT",
    .commandPrefix = "",
    .tempFilePrefix = "",
    .monitorSection = "DRVSTM",
    .setupSection = "Q7Setup",
    .auditLoggerMutex = "RAD520ER_VOZAdoraDoz.DLL",
    .driverIniFile = "VAR520AV_EDI.INI",
    .auditDatabaseFile = "DOZ520UZ_ODa.MDB",
    .renderPluginFile = "VAR520AV_EDI.DLL",
    .uiPluginFile = "RAD520ER_PUI.DLL",
    .statusMonitorFile = "RAD520ER_PSM.EXE",
    .auditLoggerFile = "RAD520ER_VOZAdoraDoz.DLL",
    .unidrvFile = "RER520AD_ARIROD.DLL",
    .unidrvUiFile = "KVX520DL_UNIDRVUI.DLL",
    .unidrvHelpFile = "RER520AD_ARIROD.HLP",
    .unidrvResFile = "KVX520DL_UNIRES.DLL",
    .languageMonitorFile = "KVX520DL_PLM.DLL",
    .vendorDllFile = "KVX520DL_VND.DLL",
    .stdNamesGpdFile = "KVX520DL_STDNAMES.GPD",
    .p6DispGpdFile = "KVX520DL_P6DISP.GPD",
    .pcl5eResFile = "KVX520DL_PCL5ERES.DLL",
    .driverGpdFile = "VAR520AV_EDI.GPD",
    .extraDependentFile = "",
    .mediumFolder = "pc",
    .installerBuildIndex = 0,
    .languageMonitorName = "KVX520DL Language Monitor",
    .fixedDefaultPort = "USB001",
    .runValueName = "RIR520EZEzazuruDuruv",
    .statusMonitorMutex = "ZED520ER_ERA_1.EXE",
    .statusMonitorCaption = "Duorexa状态监视",
    .aboutDriverName = "Duorexa驱动",
    .logFolderDialogTitle = "设置本地打印日志保存路径",
};

// Here an empty fixedDefaultPort is meaningful and not a missing value, while the prefixes and the
// extra dependent file are set. In both records auditLoggerMutex holds the same text as
// auditLoggerFile.
constexpr BuildProfile kNetwork{
    .build = Build::Network,
    .filePrefix = "ROV520EVU",
    .productName = "Duorexa Net",
    .renderPluginName = "VAD520ODA_VED",
    .uiPluginName = "ROV520EVU_PUI",
    .statusMonitorName = "DAD520UDE_RAD",
    .auditLoggerName = "DAZ520OZI_VAVAradaVad",
    .sharedStateFile = "REV520ARO_ZER.DAT",
    .messageResourceFile = "ZOZ520UDE_ZAV.DAT",
    .commandPrefix = "NET.",
    .tempFilePrefix = "Nic",
    .monitorSection = "VOZODA_DAD520AVA",
    .setupSection = "ZAD520IVIZiruv",
    .auditLoggerMutex = "DAZ520OZI_VAVAradaVad.DLL",
    .driverIniFile = "VAD520ODA_VED.INI",
    .auditDatabaseFile = "RUV520EVU_VUv.MDB",
    .renderPluginFile = "VAD520ODA_VED.DLL",
    .uiPluginFile = "ROV520EVU_PUI.DLL",
    .statusMonitorFile = "DAD520UDE_RAD.EXE",
    .auditLoggerFile = "DAZ520OZI_VAVAradaVad.DLL",
    .unidrvFile = "ROV520EVU_UNIDRV.DLL",
    .unidrvUiFile = "ROV520EVU_UNIDRVUI.DLL",
    .unidrvHelpFile = "ROV520EVU_UNIDRV.HLP",
    .unidrvResFile = "ROV520EVU_UNIRES.DLL",
    .languageMonitorFile = "ROV520EVU_PLM.DLL",
    .vendorDllFile = "ROV520EVU_VND.DLL",
    .stdNamesGpdFile = "ROV520EVU_STDNAMES.GPD",
    .p6DispGpdFile = "ROV520EVU_P6DISP.GPD",
    .pcl5eResFile = "ROV520EVU_PCL5ERES.DLL",
    .driverGpdFile = "VAD520ODA_VED.GPD",
    .extraDependentFile = "VID520OZO_VUDED.exe",
    .mediumFolder = "net",
    .installerBuildIndex = 1,
    .languageMonitorName = "KVX520DL MONITOR Language Monitor",
    .fixedDefaultPort = "",
    .runValueName = "DAD520IRORizezevAdara",
    .statusMonitorMutex = "VEZ520IRU_DAV_1.EXE",
    .statusMonitorCaption = "Duorexa Net状态监视",
    .aboutDriverName = "Duorexa Net驱动",
    .logFolderDialogTitle = "设置网络打印日志保存路径",
};

}  // namespace

const BuildProfile& usbProfile() { return kUsb; }
const BuildProfile& networkProfile() { return kNetwork; }
// Only Build::Usb selects the USB record; every other value, including one outside the enum, gets
// the network record.
const BuildProfile& profileFor(Build build) { return build == Build::Usb ? kUsb : kNetwork; }

}  // namespace kvx
