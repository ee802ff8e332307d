// The shell's folder browser (SHBrowseForFolder with SHGetPathFromIDList): the person picks
// a folder of the machine and the program gets its Windows path.
//
// Who answers is injectable per process: a script (ScriptedFolderBrowser), or the Qt folder
// chooser, which a program that shows its dialogs on a screen installs. Without one, the
// folder named by the environment variable
// KVX520_BROWSE_FOLDER is chosen (a Windows path; empty or unset: the browser is cancelled),
// so programs run by tests answer without a screen.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvx::platform::shell {

inline constexpr std::uint32_t BIF_RETURNONLYFSDIRS = 0x0001;
inline constexpr std::uint32_t BIF_NEWDIALOGSTYLE = 0x0040;

inline constexpr const char* kBrowseFolderVariable = "KVX520_BROWSE_FOLDER";

struct BrowseRequest {
    std::string title;
    std::uint32_t flags = 0;
};

class FolderBrowser {
public:
    virtual ~FolderBrowser() = default;
    // The chosen folder's Windows path, nullopt when cancelled or not a file-system folder.
    virtual std::optional<std::string> browse(const BrowseRequest& request) = 0;
};

// Answers from a queue (nullopt: cancelled) and records every request. An empty queue cancels.
class ScriptedFolderBrowser final : public FolderBrowser {
public:
    void answer(std::optional<std::string> folder) { answers_.push_back(std::move(folder)); }
    std::optional<std::string> browse(const BrowseRequest& request) override;
    const std::vector<BrowseRequest>& requests() const { return requests_; }

private:
    std::deque<std::optional<std::string>> answers_;
    std::vector<BrowseRequest> requests_;
};

// Installs the process's folder browser (nullptr: back to the environment's answer). The
// browser is not owned and must outlive its use.
void setFolderBrowser(FolderBrowser* browser);

// SHBrowseForFolder + SHGetPathFromIDList through the installed browser.
std::optional<std::string> browseForFolder(const BrowseRequest& request);

// The Windows path of a host path inside the machine root ("<root>/drive_d/Logs" gives
// "D:\Logs"); nullopt for a path outside every drive of the root. For folder choosers that
// show the host's file system.
std::optional<std::string> windowsPathOfHost(const std::filesystem::path& hostPath);

}  // namespace kvx::platform::shell
