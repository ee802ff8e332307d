// Dialog 136 (`CGetPath`): the person picks the print-log folder with the shell's folder
// browser; OK takes a folder the checks accepted, Cancel ends the installer.
#pragma once

#include <optional>
#include <string>

#include "platform/ui/dialog.h"
#include "platform/ui/dialog_template.h"

namespace kvx::installer {

inline constexpr int IDD_GETPATH = 136;
inline constexpr int IDC_BROWSE = 1038;
inline constexpr int IDC_PATH = 1039;

platform::ui::DialogTemplate getPathDialogTemplate();

class CGetPath final : public platform::ui::DialogProcedure {
public:
    explicit CGetPath(int build) : build_(build) {}
    bool onMessage(platform::ui::Dialog& dialog, const platform::ui::Message& message) override;

    // The folder shown when the dialog closed with OK.
    const std::string& folder() const { return folder_; }

private:
    void browse(platform::ui::Dialog& dialog);

    int build_;
    std::string folder_;
    bool valid_ = false;
};

// ChooseLogFolder(build) on a dialog host: 0 with the chosen folder, or 57344 (the dialog
// was cancelled, after which the installer ends with exit code 0).
struct LogFolderAnswer {
    std::uint32_t result = 0;
    std::string folder;
};
LogFolderAnswer ChooseLogFolder(int build, platform::ui::Host& host);

}  // namespace kvx::installer
