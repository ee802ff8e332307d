// The network build's install (InstallNetwork, AddNetworkPort, ConnectNetwork) and the
// finishing steps both builds end with.
#include "installer/print_driver.h"
#include "platform/base/codepage.h"
#include "platform/base/last_error.h"
#include "platform/fs/file_attributes.h"
#include "platform/fs/file_ops.h"
#include "platform/fs/paths.h"
#include "platform/profile/profile.h"
#include "platform/registry/registry.h"

namespace kvx::installer {

namespace spooler = platform::spooler;
using platform::lastErrorOr;
using platform::joinWindowsPath;

namespace {

constexpr std::string_view kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr std::string_view kSpooler = "Spooler";

}  // namespace

std::string databasePathIn(std::string_view logFolder, const BuildProfile& profile) {
    if (logFolder.size() == 3) return std::string(logFolder) + std::string(profile.auditDatabaseFile);
    return joinWindowsPath(logFolder, profile.auditDatabaseFile);
}

std::uint32_t CPrintDriver::InstallNetwork() {
    PrepareFiles(kNetworkBuild);
    progress(5);
    RemoveDriverFiles(kNetworkBuild);
    CopyFiles(kNetworkBuild);
    status("正在安装网络打印驱动...");
    fromLine("");
    toLine("");
    pump(500);
    PrepareFiles(kNetworkBuild);
    progress(80);
    pump(500);
    return RegisterMonitorAndDriver();
}

std::uint32_t CPrintDriver::AddNetworkPort() {
    status("网络打印驱动安装中,正在添加网络端口...");
    const std::u16string wide = platform::utf8ToUtf16(portName);
    auto xcv = spooler::openPrinter(",XcvMonitor Local Port");
    if (!xcv) return lastErrorOr(spooler::ERROR_INVALID_PRINTER_NAME);
    std::vector<std::uint8_t> input((wide.size() + 1) * 2, 0);
    for (std::size_t i = 0; i < wide.size(); ++i) {
        input[2 * i] = static_cast<std::uint8_t>(wide[i] & 0xFF);
        input[2 * i + 1] = static_cast<std::uint8_t>(wide[i] >> 8);
    }
    platform::DWORD status = 0;
    if (!spooler::xcvData(xcv->handle(), u"AddPort", input, &status)) return lastErrorOr(spooler::ERROR_INVALID_HANDLE_CODE);
    // A port left by an earlier installation is the port wanted: installing over an
    // installation must not fail (and then clean the working printer away) for it.
    if (status != 0 && status != platform::ERROR_ALREADY_EXISTS) return status;
    xcv.reset();
    this->status("网络打印驱动安装中,添加网络端口成功!");
    return 0;
}

std::uint32_t CPrintDriver::ConnectNetwork() {
    std::string source, driverDir;
    if (GetDirectories(source, driverDir) != 0) return 0;  // the install reports it afterwards
    progress(80);
    const std::uint32_t added = AddPrinterWithRetries();
    if (added != 0) return added;
    return FinishInstall(kNetworkBuild, added);
}

void CPrintDriver::WriteDriverIniPrintLog(const std::string& versionFolder, const std::string& database) {
    // The settings UI finds the audit database through the driver INI, and the shipped INI
    // names none: every copy of it gets the path the state files get, that of the 32-bit
    // programs and the one the spooler keeps with the registered driver.
    // (On 32-bit Windows the two are one folder, written twice with the same value.)
    std::vector<std::string> folders = {versionFolder};
    if (auto registered = spooler::getPrinterDriverDirectory(environmentOf(windowsKind))) {
        folders.push_back(joinWindowsPath(*registered, "3"));
    }
    for (const std::string& folder : folders) {
        const std::string ini = joinWindowsPath(folder, files.driverIni);
        if (platform::fileExists(ini)) platform::profile::writeText(ini, "Fax", "PrintLog", database);
    }
}

std::uint32_t CPrintDriver::FinishInstall(int build, std::uint32_t addPrinterResult, bool defaultAfterMonitor) {
    const BuildProfile& profile = profileOfBuild(build);
    const bool network = build == kNetworkBuild;
    const std::string logFolder = session_.logFolder;
    std::string source, driverDir;
    GetDirectories(source, driverDir);
    const std::string versionFolder = joinWindowsPath(driverDir, "3");

    // On 64-bit Windows the spooler keeps the driver's files in the 64-bit environment's
    // folder, but the 32-bit programs (status monitor, audit logger) read the message file and
    // the driver INI from the version folder of their own driver dir, which no registration
    // fills: the copies of the driver dir go there too.
    if (is64BitKind(windowsKind)) {
        if (!platform::directoryExists(versionFolder)) platform::createDirectory(versionFolder);
        for (const std::string* name : {&files.messageFile, &files.driverIni}) {
            platform::copyFile(joinWindowsPath(driverDir, *name), joinWindowsPath(versionFolder, *name), false);
        }
    }

    auto normalThenGrant = [](const std::string& path) {
        platform::setFileAttributes(path, platform::FILE_ATTRIBUTE_NORMAL);
        GrantEveryoneAccess(path);
    };
    normalThenGrant(joinWindowsPath(versionFolder, files.messageFile));
    if (network) normalThenGrant(joinWindowsPath(versionFolder, files.extraDependent));
    GrantEveryoneAccess(joinWindowsPath(versionFolder, files.driverIni));
    normalThenGrant(joinWindowsPath(versionFolder, files.sharedState));

    const std::string database = databasePathIn(logFolder, profile);
    platform::profile::writeText(joinWindowsPath(versionFolder, files.sharedState), "FAX", "PrintLog", database);
    WriteDriverIniPrintLog(versionFolder, database);

    // An audit database already in the log folder keeps its rows.
    platform::copyFile(joinWindowsPath(joinWindowsPath(source, profile.mediumFolder), files.auditDatabase), database,
                       true);
    platform::setFileAttributes(database, platform::FILE_ATTRIBUTE_SYSTEM | platform::FILE_ATTRIBUTE_HIDDEN);
    GrantEveryoneAccess(database);

    GrantEveryoneAccess(joinWindowsPath(platform::knownFolderPath(platform::KnownFolder::Windows), "Temp"));

    const std::string program = programFolder();
    if (!platform::directoryExists(program)) platform::createDirectory(program);
    GrantEveryoneAccess(program);
    platform::profile::writeText(joinWindowsPath(program, files.sharedState), "FAX", "PrintLog", database);

    const std::string monitor = joinWindowsPath(program, files.statusMonitor);
    platform::registry::writeString(platform::registry::Hive::LocalMachine, kRunKey, profile.runValueName, monitor);
    if (session_.starter) session_.starter->winExec(monitor, platform::shell::kShowNormal);
    if (defaultAfterMonitor) spooler::setDefaultPrinter(printerName);

    const std::string setup(profile.setupSection);
    const std::string monitorSection(profile.monitorSection);
    platform::profile::writeWinIniText(setup, "STM", "1");
    platform::profile::writeWinIniText(setup, "Driver", "0");
    platform::profile::writeWinIniText(monitorSection, "StmInUse", "0");
    platform::profile::writeWinIniText(monitorSection, "Connect", "1");
    platform::profile::writeWinIniText(monitorSection, "PgmCode", "0");
    if (network) {
        platform::profile::writeWinIniText(monitorSection, "PrintPortInUse", portName);
        if (session_.bothBuilds) {
            session_.bothBuilds = false;
        } else {
            spooler::setDefaultPrinter(printerName);
        }
    }

    progress(90);
    status("正在重新启动打印服务...");
    fromLine("");
    toLine("");
    StopSpoolerService(kSpooler);
    pump(5000);
    StartSpoolerService(kSpooler);
    progress(100);
    clearLines();

    CreateMonitorShortcut(build);
    if (!(network ? IsLocalPrinterInstalled() : IsNetworkPrinterInstalled())) CreateToolShortcuts();
    return addPrinterResult;
}

}  // namespace kvx::installer
