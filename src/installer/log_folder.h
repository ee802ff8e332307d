// The checks of the print-log folder a person picks in dialog 136 (get_path_dialog.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "installer/windows_kind.h"
#include "platform/ui/message_box.h"

namespace kvx::installer {

// What the "浏览" button leaves: the folder shown in the path text and whether OK may take it.
struct LogFolderChoice {
    std::string path;  // the path text ("" when cleared)
    bool valid = false;
};

// Checks a folder the browser gave (nullopt: cancelled or not a file-system folder). On
// Windows 6.0 and later (kinds 7 to 12) the folder is lower-cased and refused, with the
// warning box, when it lies inside the system directory.
LogFolderChoice checkBrowsedFolder(const std::optional<std::string>& browsed, WindowsKind kind,
                                   const std::string& systemDirectory, const platform::ui::MessageBoxFn& messageBox);

}  // namespace kvx::installer
