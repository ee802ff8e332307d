// CopyFiles: the build's files into the program folder, the driver dir and the system dir.
#include <cstdio>

#include "installer/print_driver.h"
#include "platform/base/last_error.h"
#include "platform/fs/file_ops.h"
#include "platform/fs/paths.h"

namespace kvx::installer {

namespace {

using platform::joinWindowsPath;

void createFolderWhenMissing(const std::string& folder) {
    // The existence check leaves a folder that is already there untouched.
    if (!platform::directoryExists(folder)) platform::createDirectory(folder);
}

// Replaces only the first "%s" with the path, taken literally and not as a printf format; for
// example "从:%s" with "C:\a" gives "从:C:\a", and a format without "%s" comes back unchanged.
std::string formatted(const char* format, const std::string& path) {
    // "从:%s" / "到:%s"
    std::string text(format);
    const auto at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, path);
    return text;
}

}  // namespace

std::string programFolder() {
    return joinWindowsPath(joinWindowsPath(platform::knownFolderPath(platform::KnownFolder::ProgramFilesX86), "VARQ"),
                           "KVX520DL");
}

// After each copy, both paths go onto the progress page's from and to lines, the bar moves to
// `position`, and a 100 ms message pump lets the page repaint.
void CPrintDriver::CopyDriverFile(const std::string& sourceFolder, const std::string& targetFolder,
                                  std::string_view name, int position) {
    const std::string from = joinWindowsPath(sourceFolder, name);
    const std::string to = joinWindowsPath(targetFolder, name);
    platform::copyFile(from, to, false);  // a failed copy is ignored; the registration finds out
    fromLine(formatted("从:%s", from));
    toLine(formatted("到:%s", to));
    progress(position);
    pump(100);
}

std::uint32_t CPrintDriver::CopyFiles(int build) {
    status("正在复制驱动文件...");
    // PrepareFiles fills `files` and `processorFolder`, which every path below is built from, so
    // it has to run first.
    PrepareFiles(build);
    std::string source, driverDir;
    // A directory that cannot be read ends the copy before any folder is created.
    if (const std::uint32_t code = GetDirectories(source, driverDir); code != 0) return code;
    const BuildProfile& profile = profileOfBuild(build);
    const bool network = build == kNetworkBuild;
    const std::string buildFolder = joinWindowsPath(source, profile.mediumFolder);
    const std::string processorSource = joinWindowsPath(source, processorFolder);
    const std::string commonFolder = joinWindowsPath(source, kCommonFolder);

    createFolderWhenMissing(driverDir);

    const std::string program = programFolder();
    // The VARQ parent folder is created before its KVX520DL subfolder.
    createFolderWhenMissing(joinWindowsPath(platform::knownFolderPath(platform::KnownFolder::ProgramFilesX86), "VARQ"));
    createFolderWhenMissing(program);
    // The grant on the folder carries inheritance to its subfolders and files, and each file
    // copied in is also granted on its own.
    GrantEveryoneAccess(program);

    // Copies into the program folder move no progress position; they only pump messages for 100
    // ms.
    auto intoProgramFolder = [&](const std::string& folder, std::string_view name) {
        const std::string target = joinWindowsPath(program, name);
        platform::copyFile(joinWindowsPath(folder, name), target, false);
        GrantEveryoneAccess(target);
        pump(100);
    };
    if (network) intoProgramFolder(buildFolder, files.extraDependent);
    for (const std::string* name :
         {&files.messageFile, &files.sharedState, &files.auditLogger, &files.p6DispGpd, &files.pcl5eRes}) {
        intoProgramFolder(buildFolder, *name);
    }
    for (std::string_view bitmap : kWatermarkBitmaps) intoProgramFolder(commonFolder, bitmap);
    for (std::string_view document : kDocuments) intoProgramFolder(commonFolder, document);
    intoProgramFolder(commonFolder, kAddressTool);
    intoProgramFolder(buildFolder, files.statusMonitor);

    CopyDriverFile(processorSource, driverDir, files.unidrv, 10);
    CopyDriverFile(processorSource, driverDir, files.unidrvUi, 12);
    CopyDriverFile(processorSource, driverDir, files.unidrvHelp, 14);
    CopyDriverFile(processorSource, driverDir, files.unidrvRes, 16);
    CopyDriverFile(processorSource, driverDir, files.renderPlugin, 18);
    CopyDriverFile(processorSource, driverDir, files.uiPlugin, 20);
    CopyDriverFile(buildFolder, driverDir, files.stdNamesGpd, 24);
    // The positions are not always rising: on the USB build, stdNames shows 24, then these two
    // files show 18, then the status monitor shows 26.
    CopyDriverFile(buildFolder, driverDir, files.p6DispGpd, network ? 24 : 18);
    CopyDriverFile(buildFolder, driverDir, files.pcl5eRes, network ? 24 : 18);
    CopyDriverFile(buildFolder, driverDir, files.statusMonitor, 26);
    if (network) CopyDriverFile(buildFolder, driverDir, files.extraDependent, 28);
    CopyDriverFile(buildFolder, driverDir, files.messageFile, 30);
    CopyDriverFile(buildFolder, driverDir, files.driverIni, 32);
    CopyDriverFile(buildFolder, driverDir, files.driverGpd, 34);
    CopyDriverFile(buildFolder, driverDir, files.sharedState, 36);
    CopyDriverFile(buildFolder, driverDir, files.auditLogger, 38);
    CopyDriverFile(buildFolder, driverDir, files.auditDatabase, 40);
    // Here the first three documents are copied by index, while the program-folder copy above
    // takes every entry of kDocuments.
    CopyDriverFile(commonFolder, driverDir, kDocuments[0], 42);
    CopyDriverFile(commonFolder, driverDir, kDocuments[1], 44);
    CopyDriverFile(commonFolder, driverDir, kDocuments[2], 46);
    CopyDriverFile(commonFolder, driverDir, kAddressTool, 48);
    CopyDriverFile(commonFolder, driverDir, kWatermarkBitmaps[0], 50);
    CopyDriverFile(commonFolder, driverDir, kWatermarkBitmaps[1], 54);
    // The first two bitmaps show 50 and 54, and every bitmap from index 2 on shows 58.
    for (std::size_t i = 2; i < kWatermarkBitmaps.size(); ++i) {
        CopyDriverFile(commonFolder, driverDir, kWatermarkBitmaps[i], 58);
    }

    // The System32 path is kept in systemDirectory_ and is the target of the two copies below,
    // both shown at position 62.
    systemDirectory_ = platform::knownFolderPath(platform::KnownFolder::System32);
    // A 32-bit installer on 64-bit Windows switches the file-system redirection off here so
    // that the copies below reach the native system directory. Programs of this platform are
    // native, so the system directory is the native one already.
    CopyDriverFile(processorSource, systemDirectory_, files.languageMonitor, 62);
    CopyDriverFile(processorSource, systemDirectory_, files.vendorDll, 62);
    // Returns 0 even when copies failed, because copyFile results are not checked anywhere here.
    return 0;
}

}  // namespace kvx::installer
