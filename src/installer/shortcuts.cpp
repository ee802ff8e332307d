// The Start-menu shortcuts of the monitors and the tools, in <Programs>\Duorexa.
#include "installer/print_driver.h"
#include "platform/fs/file_ops.h"
#include "platform/fs/paths.h"
#include "platform/registry/registry.h"
#include "platform/shell/shortcut.h"

namespace kvx::installer {

namespace {

using platform::joinWindowsPath;

constexpr std::string_view kShellFoldersKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
// Shortcuts are made for the first three kDocuments entries and the address tool.
// DeleteToolShortcuts deletes every kDocuments file.
constexpr std::array<std::string_view, 4> kTools = {kDocuments[0], kDocuments[1], kDocuments[2], kAddressTool};

// <Programs>\Duorexa. A user whose profile names no Programs folder gets the machine's
// Start-menu programs folder.
std::string shortcutFolderPath() {
    // The current user's Programs folder is read with a 260-character bound. A missing or empty
    // value falls back to the machine's Start-menu programs folder.
    std::optional<std::string> programs =
        platform::registry::readString(platform::registry::Hive::CurrentUser, kShellFoldersKey, "Programs", 260);
    if (!programs || programs->empty()) programs = platform::knownFolderPath(platform::KnownFolder::StartMenuPrograms);
    return joinWindowsPath(*programs, "Duorexa");
}

// The same, created when missing (for the shortcuts made).
std::string shortcutFolder() {
    const std::string folder = shortcutFolderPath();
    // createDirectory's result is not checked; a folder that cannot be made shows up as failed
    // shortcut saves.
    if (!platform::directoryExists(folder)) platform::createDirectory(folder);
    return folder;
}

// The name is kept whole with ".lnk" appended, so the delete paths rebuild the same file names the
// create paths used.
std::string linkName(std::string_view name) { return std::string(name) + ".lnk"; }

}  // namespace

// Only the target and description are set; the result is saveShellLink's.
std::int32_t CreateShortcut(const std::string& target, const std::string& linkFile, const std::string& description) {
    platform::shell::ShellLink link;
    link.target = target;
    link.description = description;
    return platform::shell::saveShellLink(linkFile, link);
}

void CreateToolShortcuts() {
    const std::string folder = shortcutFolder();
    const std::string program = programFolder();
    for (std::string_view tool : kTools) {
        const std::string target = joinWindowsPath(program, tool);
        // Only tools present in the program folder get a shortcut, and CreateShortcut's result is
        // ignored.
        if (platform::fileExists(target)) {
            CreateShortcut(target, joinWindowsPath(folder, linkName(tool)), std::string(tool));
        }
    }
}

void DeleteToolShortcuts() {
    // The path form is used so that deleting never creates the folder.
    const std::string folder = shortcutFolderPath();
    for (std::string_view tool : kTools) platform::shell::deleteShellLink(joinWindowsPath(folder, linkName(tool)));
    platform::removeDirectory(folder);
    const std::string program = programFolder();
    auto deleteFromProgramFolder = [&](std::string_view name) {
        const std::string path = joinWindowsPath(program, name);
        if (platform::fileExists(path)) platform::deleteFile(path);
    };
    // Each file is deleted only after it is found to exist.
    for (std::string_view document : kDocuments) deleteFromProgramFolder(document);
    deleteFromProgramFolder(kAddressTool);
    for (std::string_view bitmap : kWatermarkBitmaps) deleteFromProgramFolder(bitmap);
}

void CreateMonitorShortcut(int build) {
    const BuildProfile& profile = profileOfBuild(build);
    const std::string target = joinWindowsPath(programFolder(), profile.statusMonitorFile);
    // No shortcut is made when the monitor program is missing.
    if (!platform::fileExists(target)) return;
    const std::string caption(profile.statusMonitorCaption);
    CreateShortcut(target, joinWindowsPath(shortcutFolder(), linkName(caption)), caption);
}

void DeleteMonitorShortcut(int build) {
    const BuildProfile& profile = profileOfBuild(build);
    // The link name comes from the caption, the same name CreateMonitorShortcut used.
    platform::shell::deleteShellLink(joinWindowsPath(shortcutFolderPath(), linkName(profile.statusMonitorCaption)));
}

}  // namespace kvx::installer
