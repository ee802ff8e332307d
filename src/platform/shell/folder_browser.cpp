/*
 * Routes folder-browse requests to a FolderBrowser installed for the whole process or, when none
 * is installed, to the folder named by an environment variable, and maps host paths under the
 * machine root back to Windows paths. The installed browser lives in a file-level pointer that
 * browseForFolder reads on each call, so it must stay alive for as long as it is installed.
 * ScriptedFolderBrowser replays queued answers in the order they were queued and records each
 * request it receives.
 */
#include "platform/shell/folder_browser.h"

#include <cstdlib>

#include "platform/fs/machine_root.h"
#include "platform/fs/paths.h"

namespace kvx::platform::shell {

namespace {

FolderBrowser* gBrowser = nullptr;

// The answer of the environment: the folder KVX520_BROWSE_FOLDER names, made when missing
// as the new-style dialog's "Make New Folder" button would make it.
std::optional<std::string> environmentAnswer(const BrowseRequest& request) {
    const char* folder = std::getenv(kBrowseFolderVariable);
    if (!folder || !*folder) return std::nullopt;
    std::error_code error;
    const auto host = hostPath(folder);
    // The variable holds a Windows path, checked through its host path; an error from is_directory
    // counts as not a directory.
    if (!std::filesystem::is_directory(host, error)) {
        // A missing folder is created only when the request asks for the new dialog style;
        // otherwise, or when creation fails, the browse counts as cancelled.
        if (!(request.flags & BIF_NEWDIALOGSTYLE) || !std::filesystem::create_directories(host, error)) {
            return std::nullopt;
        }
    }
    return std::string(folder);
}

}  // namespace

std::optional<std::string> ScriptedFolderBrowser::browse(const BrowseRequest& request) {
    // The request is recorded even when the queue is empty and the answer is a cancel.
    requests_.push_back(request);
    if (answers_.empty()) return std::nullopt;
    auto answer = std::move(answers_.front());
    answers_.pop_front();
    return answer;
}

void setFolderBrowser(FolderBrowser* browser) { gBrowser = browser; }

std::optional<std::string> browseForFolder(const BrowseRequest& request) {
    return gBrowser ? gBrowser->browse(request) : environmentAnswer(request);
}

std::optional<std::string> windowsPathOfHost(const std::filesystem::path& hostPathIn) {
    const auto root = machineRoot().lexically_normal();
    const auto path = hostPathIn.lexically_normal();
    const auto relative = path.lexically_relative(root);
    // An empty result means the two paths cannot be related; a leading ".." means the path lies
    // above the root.
    if (relative.empty() || relative.native().starts_with("..")) return std::nullopt;
    auto it = relative.begin();
    const std::string top = it->string();
    std::string windows;
    // A drive folder is exactly "drive_" plus one lowercase letter: "drive_d" gives "D:", while
    // "drive_D" and "drive_dd" are rejected.
    if (top.size() == 7 && top.starts_with("drive_") && top[6] >= 'a' && top[6] <= 'z') {
        windows = std::string(1, static_cast<char>(top[6] - 'a' + 'A')) + ":";
        ++it;
        // The drive folder itself maps to the drive's root, "D:\".
        if (it == relative.end()) return windows + "\\";
    } else if (top == "unc") {
        // Each later element adds its own backslash, so "unc/srv/share" gives "\\srv\share"; "unc"
        // alone names no server and is rejected.
        windows = "\\";
        ++it;
        if (it == relative.end()) return std::nullopt;
    } else {
        return std::nullopt;
    }
    for (; it != relative.end(); ++it) {
        // Empty elements, from a trailing separator, and "." elements are skipped.
        if (it->empty() || *it == ".") continue;
        windows += "\\" + it->string();
    }
    return windows;
}

}  // namespace kvx::platform::shell
