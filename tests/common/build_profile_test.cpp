/*
 * Checks each build profile's names against a hand-written table, then checks the build tags and
 * installer indexes, and checks that no non-empty name appears in both builds. Each table row
 * pairs a field label with a pointer to a string_view member of BuildProfile. That lets one loop
 * read the same member from usbProfile() and from networkProfile() with the .* operator. A member
 * added to BuildProfile is only checked by the name and sharing tests once it has a row in kNames.
 */
#include "common/build_profile.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kvx {
namespace {

using Field = std::string_view BuildProfile::*;

// One row of the table: `field` is the label printed on failure, `member` selects the string_view
// inside BuildProfile, and `usb` and `network` hold the expected text for each build. An empty
// expected string means that build's member must be empty.
struct NameCase {
    const char* field;
    Field member;
    const char* usb;
    const char* network;
};

// Written by hand from the product documentation of both builds.
const NameCase kNames[] = {
    {"filePrefix", &BuildProfile::filePrefix, "KVX520DL", "ROV520EVU"},
    {"productName", &BuildProfile::productName, "Duorexa", "Duorexa Net"},
    {"renderPluginName", &BuildProfile::renderPluginName, "VAR520AV_EDI", "VAD520ODA_VED"},
    {"uiPluginName", &BuildProfile::uiPluginName, "RAD520ER_PUI", "ROV520EVU_PUI"},
    {"statusMonitorName", &BuildProfile::statusMonitorName, "RAD520ER_PSM", "DAD520UDE_RAD"},
    {"auditLoggerName", &BuildProfile::auditLoggerName, "RAD520ER_VOZAdoraDoz", "DAZ520OZI_VAVAradaVad"},
    {"sharedStateFile", &BuildProfile::sharedStateFile, "RAD520ER_SMD.DAT", "REV520ARO_ZER.DAT"},
    {"messageResourceFile", &BuildProfile::messageResourceFile, "VER520OR_EDE.DAT", "ZOZ520UDE_ZAV.DAT"},
    {"commandPrefix", &BuildProfile::commandPrefix, "", "NET."},
    {"tempFilePrefix", &BuildProfile::tempFilePrefix, "", "Nic"},
    {"monitorSection", &BuildProfile::monitorSection, "DRVSTM", "VOZODA_DAD520AVA"},
    {"setupSection", &BuildProfile::setupSection, "Q7Setup", "ZAD520IVIZiruv"},
    {"auditLoggerMutex", &BuildProfile::auditLoggerMutex, "RAD520ER_VOZAdoraDoz.DLL", "DAZ520OZI_VAVAradaVad.DLL"},
    {"driverIniFile", &BuildProfile::driverIniFile, "VAR520AV_EDI.INI", "VAD520ODA_VED.INI"},
    {"auditDatabaseFile", &BuildProfile::auditDatabaseFile, "DOZ520UZ_ODa.MDB", "RUV520EVU_VUv.MDB"},
    {"renderPluginFile", &BuildProfile::renderPluginFile, "VAR520AV_EDI.DLL", "VAD520ODA_VED.DLL"},
    {"uiPluginFile", &BuildProfile::uiPluginFile, "RAD520ER_PUI.DLL", "ROV520EVU_PUI.DLL"},
    {"statusMonitorFile", &BuildProfile::statusMonitorFile, "RAD520ER_PSM.EXE", "DAD520UDE_RAD.EXE"},
    {"auditLoggerFile", &BuildProfile::auditLoggerFile, "RAD520ER_VOZAdoraDoz.DLL", "DAZ520OZI_VAVAradaVad.DLL"},
    {"unidrvFile", &BuildProfile::unidrvFile, "RER520AD_ARIROD.DLL", "ROV520EVU_UNIDRV.DLL"},
    {"unidrvUiFile", &BuildProfile::unidrvUiFile, "KVX520DL_UNIDRVUI.DLL", "ROV520EVU_UNIDRVUI.DLL"},
    {"unidrvHelpFile", &BuildProfile::unidrvHelpFile, "RER520AD_ARIROD.HLP", "ROV520EVU_UNIDRV.HLP"},
    {"unidrvResFile", &BuildProfile::unidrvResFile, "KVX520DL_UNIRES.DLL", "ROV520EVU_UNIRES.DLL"},
    {"languageMonitorFile", &BuildProfile::languageMonitorFile, "KVX520DL_PLM.DLL", "ROV520EVU_PLM.DLL"},
    {"vendorDllFile", &BuildProfile::vendorDllFile, "KVX520DL_VND.DLL", "ROV520EVU_VND.DLL"},
    {"stdNamesGpdFile", &BuildProfile::stdNamesGpdFile, "KVX520DL_STDNAMES.GPD", "ROV520EVU_STDNAMES.GPD"},
    {"p6DispGpdFile", &BuildProfile::p6DispGpdFile, "KVX520DL_P6DISP.GPD", "ROV520EVU_P6DISP.GPD"},
    {"pcl5eResFile", &BuildProfile::pcl5eResFile, "KVX520DL_PCL5ERES.DLL", "ROV520EVU_PCL5ERES.DLL"},
    {"driverGpdFile", &BuildProfile::driverGpdFile, "VAR520AV_EDI.GPD", "VAD520ODA_VED.GPD"},
    {"extraDependentFile", &BuildProfile::extraDependentFile, "", "VID520OZO_VUDED.exe"},
    {"mediumFolder", &BuildProfile::mediumFolder, "pc", "net"},
    {"languageMonitorName", &BuildProfile::languageMonitorName, "KVX520DL Language Monitor",
     "KVX520DL MONITOR Language Monitor"},
    {"fixedDefaultPort", &BuildProfile::fixedDefaultPort, "USB001", ""},
    {"runValueName", &BuildProfile::runValueName, "RIR520EZEzazuruDuruv", "DAD520IRORizezevAdara"},
    {"statusMonitorMutex", &BuildProfile::statusMonitorMutex, "ZED520ER_ERA_1.EXE", "VEZ520IRU_DAV_1.EXE"},
    {"statusMonitorCaption", &BuildProfile::statusMonitorCaption, "Duorexa状态监视", "Duorexa Net状态监视"},
    {"aboutDriverName", &BuildProfile::aboutDriverName, "Duorexa驱动", "Duorexa Net驱动"},
    {"logFolderDialogTitle", &BuildProfile::logFolderDialogTitle, "设置本地打印日志保存路径",
     "设置网络打印日志保存路径"},
};

// Compares the member's value with the table text for both builds. The comparison is an exact
// string_view equality, so case, spaces and the non-ASCII captions must match byte for byte as
// UTF-8 literals.
TEST(BuildProfile, EveryNameMatchesTheDocumentedNameOfItsBuild) {
    for (const auto& c : kNames) {
        // SCOPED_TRACE adds the field label to every failure inside this iteration, so a mismatch
        // names the row without stopping the loop.
        SCOPED_TRACE(c.field);
        // `usbProfile().*c.member` reads the member that the row's pointer selects, so the same
        // code serves all rows.
        EXPECT_EQ(usbProfile().*c.member, c.usb);
        EXPECT_EQ(networkProfile().*c.member, c.network);
    }
}

// Besides the tag and the index, both profileFor() results must be the very objects returned by
// usbProfile() and networkProfile(), compared by address rather than by content.
TEST(BuildProfile, BuildTagAndInstallerIndex) {
    EXPECT_EQ(usbProfile().build, Build::Usb);
    EXPECT_EQ(networkProfile().build, Build::Network);
    EXPECT_EQ(usbProfile().installerBuildIndex, 0);
    EXPECT_EQ(networkProfile().installerBuildIndex, 1);
    EXPECT_EQ(&profileFor(Build::Usb), &usbProfile());
    EXPECT_EQ(&profileFor(Build::Network), &networkProfile());
}

// Both builds can be installed and run side by side: no file, mutex or start-up entry of one
// build may carry the name of the other's.
TEST(BuildProfile, NoNameIsSharedBetweenTheBuilds) {
    // Collects every non-empty name of the USB build. A std::set absorbs duplicates within one
    // build, such as auditLoggerMutex and auditLoggerFile, which hold the same text in the table.
    std::set<std::string> usbNames;
    for (const auto& c : kNames) {
        const std::string_view name = usbProfile().*c.member;
        // Empty names are skipped on the USB side, so an empty commandPrefix or tempFilePrefix
        // never counts as a shared name.
        if (!name.empty()) usbNames.emplace(name);
    }
    for (const auto& c : kNames) {
        const std::string_view name = networkProfile().*c.member;
        // Empty names are skipped on the network side too, such as its empty fixedDefaultPort. The
        // check is exact string equality only, so the network languageMonitorName, which contains
        // the USB filePrefix as a substring, does not count as shared.
        if (name.empty()) continue;
        // Each network name is looked up across all USB names, not just the USB value of the same
        // field, so a clash between different fields is caught too. The message names the network
        // field and its text.
        EXPECT_EQ(usbNames.count(std::string(name)), 0u) << c.field << " = " << name;
    }
}

}  // namespace
}  // namespace kvx
