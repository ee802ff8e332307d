// The two builds of every deliverable: USB and network. Every name that differs between
// the builds lives in one BuildProfile record; system code takes the profile as a
// parameter and never tests the build any other way.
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
};

const BuildProfile& usbProfile();
const BuildProfile& networkProfile();
const BuildProfile& profileFor(Build build);

}  // namespace kvx
