// kvx520-make-medium: assembles the installation medium from a build tree.
//
//   kvx520-make-medium BUILD-DIR SOURCE-DIR OUTPUT-DIR
//
// BUILD-DIR is a CMake build folder of this project (release for a medium to hand out),
// SOURCE-DIR the project's source folder (printer descriptions, message files, settings),
// OUTPUT-DIR the medium's folder, made afresh. Every file of both builds lands under the
// name and in the folder the installer looks for. Files of other products and of the
// platform (Unidrv, the language monitor, the calibration tool, the manuals) are small
// placeholders of ours: on this platform Unidrv and the spooler path are part of the
// programs that print.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "auditlog/audit_logger.h"
#include "common/build_profile.h"
#include "common/settings.h"
#include "installer/file_set.h"
#include "settings_ui/watermark_files.h"

namespace {

namespace fs = std::filesystem;
using namespace kvx;

bool failed = false;

void fail(const std::string& what) {
    std::fprintf(stderr, "kvx520-make-medium: %s\n", what.c_str());
    failed = true;
}

void writeText(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) fail("cannot write " + file.string());
}

void copyFrom(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (!fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec)) fail("cannot copy " + from.string() + ": " + ec.message());
}

std::string placeholder(const std::string& name, const std::string& what) {
    return name + ": " + what + "\r\n";
}

void writeProcessorFolder(const BuildProfile& p, const fs::path& build, const fs::path& folder) {
    fs::create_directories(folder);
    const std::string unidrv = "part of Unidrv; on this platform Unidrv is built into the programs that print.";
    for (std::string_view name : {p.unidrvFile, p.unidrvUiFile, p.unidrvHelpFile, p.unidrvResFile}) {
        writeText(folder / std::string(name), placeholder(std::string(name), unidrv));
    }
    writeText(folder / std::string(p.languageMonitorFile),
              placeholder(std::string(p.languageMonitorFile),
                          "the language monitor; on this platform the spooler path of the printing programs does its work."));
    writeText(folder / std::string(p.vendorDllFile), placeholder(std::string(p.vendorDllFile), "vendor library (placeholder)."));
    // The same libraries serve every processor folder of this platform; the folders after the
    // first link to the first one's copies.
    auto library = [&](const fs::path& from, std::string_view name) {
        const fs::path first = folder.parent_path() / "amd64" / std::string(name);
        const fs::path to = folder / std::string(name);
        std::error_code ec;
        if (to != first && fs::exists(first)) {
            fs::remove(to, ec);
            fs::create_hard_link(first, to, ec);
            if (!ec) return;
        }
        copyFrom(from, to);
    };
    library(build / "src/apps/render_plugin" / (std::string(p.renderPluginName) + ".so"), p.renderPluginFile);
    library(build / "src/apps/ui_plugin" / (std::string(p.uiPluginName) + ".so"), p.uiPluginFile);
    if (p.build == Build::Usb) {
        // The fallback installer a failed Plug and Play install starts: it has nothing to do here.
        writeText(folder / std::string(installer::kFallbackInstaller),
                  "#!/bin/sh\n# Fallback printer installer (placeholder): Plug and Play installs the printer.\nexit 0\n");
        fs::permissions(folder / std::string(installer::kFallbackInstaller), fs::perms::owner_exec | fs::perms::group_exec |
                                                                                 fs::perms::others_exec,
                        fs::perm_options::add);
    }
}

void writeBuildFolder(const BuildProfile& p, const fs::path& build, const fs::path& source, const fs::path& medium,
                      const Settings& settings) {
    const fs::path folder = medium / std::string(p.mediumFolder);
    fs::create_directories(folder);
    for (const char* processor : {"amd64", "i386", "ia64"}) writeProcessorFolder(p, build, folder / processor);
    for (std::string_view name : {p.stdNamesGpdFile, p.p6DispGpdFile, p.pcl5eResFile}) {
        writeText(folder / std::string(name), placeholder(std::string(name), "part of Unidrv's printer description set (placeholder)."));
    }
    copyFrom(build / "src/apps/monitor" / std::string(p.statusMonitorName), folder / std::string(p.statusMonitorFile));
    copyFrom(source / "data/messages" / std::string(p.messageResourceFile), folder / std::string(p.messageResourceFile));
    copyFrom(source / "data/gpd" / std::string(p.driverGpdFile), folder / std::string(p.driverGpdFile));
    writeText(folder / std::string(p.driverIniFile), "[OEMFiles]\r\nOEMDriverFile1=" + std::string(p.renderPluginFile) +
                                                         "\r\nOEMConfigFile1=" + std::string(p.uiPluginFile) + "\r\n");
    writeText(folder / std::string(p.sharedStateFile), "[FAX]\r\nPrintLog=\r\n");
    copyFrom(build / "src/apps/auditlog" / std::string(p.auditLoggerName), folder / std::string(p.auditLoggerFile));
    const fs::path database = folder / std::string(p.auditDatabaseFile);
    fs::remove(database);
    if (auditlog::createAuditDatabase(database.string(), settings.initialDatabasePassword) != platform::db::Status::Ok) {
        fail("cannot make the audit database " + database.string());
    }
    if (!p.extraDependentFile.empty()) {
        writeText(folder / std::string(p.extraDependentFile),
                  placeholder(std::string(p.extraDependentFile), "network build helper (placeholder)."));
    }
}

void writeCommonFolder(const fs::path& build, const fs::path& medium) {
    const fs::path folder = medium / std::string(installer::kCommonFolder);
    fs::create_directories(folder);
    writeText(folder / std::string(installer::kDocuments[0]),
              placeholder("calibration tool", "the printer's calibration tool (placeholder)."));
    writeText(folder / std::string(installer::kDocuments[1]),
              placeholder("calibration sample sheet", "the calibration sample sheet (placeholder)."));
    writeText(folder / std::string(installer::kDocuments[2]), placeholder("user manual", "the user manual (placeholder)."));
    const fs::path addressTool = build / "src/apps/ipset/RAD520ER_IP_Set";
    if (fs::exists(addressTool)) {
        copyFrom(addressTool, folder / std::string(installer::kAddressTool));
    } else {
        fail("the address setup tool " + addressTool.string() + " is missing (it needs Qt)");
    }
    // Blank watermark files until the settings UI draws the first watermark.
    OverlaySettings none{};
    for (const settings_ui::WatermarkSheet& sheet : settings_ui::kWatermarkSheets) {
        const platform::gdi::Dib24 canvas = settings_ui::drawWatermarkCanvas(none, sheet);
        const std::vector<std::uint8_t> bytes =
            settings_ui::watermarkFileBytes(sheet.width, sheet.height, settings_ui::watermarkPixels(canvas));
        std::ofstream out(folder / sheet.fileName, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) fail(std::string("cannot write ") + sheet.fileName);
    }
}

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The USB printer's Plug and Play INF: its model is the printer's device with the USB ids
// of the settings, and its install section names the driver's files as the USB build's
// driver record does.
std::string printerInf(const BuildProfile& p, const Settings& settings) {
    auto s = [](std::string_view v) { return std::string(v); };
    std::string inf;
    inf += "; The Duorexa printer's Plug and Play INF.\r\n";
    inf += "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\n";
    inf += "ClassGUID={4D36E979-E325-11CE-BFC1-08002BE10318}\r\nProvider=%OEM%\r\n\r\n";
    inf += "[Manufacturer]\r\n%OEM%=Models\r\n\r\n";
    inf += "[Models]\r\n\"" + s(p.productName) + "\"=DUOREXA,USB\\VID_" + upper(settings.usbVendorId) + "&PID_" +
           upper(settings.usbProductId) + "&REV_0001\r\n\r\n";
    inf += "[DUOREXA]\r\nDriverFile=" + s(p.unidrvFile) + "\r\nDataFile=" + s(p.driverGpdFile) +
           "\r\nConfigFile=" + s(p.unidrvUiFile) + "\r\nHelpFile=" + s(p.unidrvHelpFile) + "\r\n";
    inf += "DependentFiles=" + s(p.unidrvResFile) + "," + s(p.pcl5eResFile) + "," + s(p.stdNamesGpdFile) + "," +
           s(p.p6DispGpdFile) + "," + s(p.messageResourceFile) + "," + s(p.renderPluginFile) + "," +
           s(p.uiPluginFile) + "," + s(p.driverIniFile) + "\r\n";
    inf += "LanguageMonitor=%MONITOR%\r\n\r\n";
    inf += "[Strings]\r\nOEM=\"VARQ\"\r\nOEM_PRINT=\"" + s(p.productName) + "\"\r\nMONITOR=\"" +
           s(p.languageMonitorName) + "," + s(p.languageMonitorFile) + "\"\r\n";
    return inf;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: kvx520-make-medium BUILD-DIR SOURCE-DIR OUTPUT-DIR\n");
        return 2;
    }
    const fs::path build = argv[1];
    const fs::path source = argv[2];
    const fs::path medium = argv[3];
    std::error_code ec;
    fs::remove_all(medium, ec);
    fs::create_directories(medium, ec);
    if (ec) {
        fail("cannot make " + medium.string() + ": " + ec.message());
        return 1;
    }
    const fs::path settingsFile = source / "data/settings/kvx520.ini";
    copyFrom(settingsFile, medium / std::string(installer::kSettingsFileOnMedium));
    // The settings file is read through the profile layer, which takes Windows paths of a
    // machine; its defaults are the shipped values, so they serve the medium.
    const Settings settings = defaultSettings();

    try {
        writeBuildFolder(usbProfile(), build, source, medium, settings);
        writeBuildFolder(networkProfile(), build, source, medium, settings);
        writeCommonFolder(build, medium);
    } catch (const fs::filesystem_error& error) {
        fail(error.what());
    }
    writeText(medium / std::string(installer::kPrinterInf), printerInf(usbProfile(), settings));
    writeText(medium / std::string(installer::kScannerInf), R"(; The Duorexa scanner interface's INF (placeholder of the scanner package).
[Version]
Signature="$Windows NT$"
Class=Image
ClassGUID={6BDD1FC6-810F-11D0-BEC7-08002BE2092F}

[Strings]
OEM_SCAN="VARQ KVX520DL SCAN"
)");
    if (failed) return 1;
    std::printf("installation medium written to %s\n", medium.string().c_str());
    return 0;
}
