// The shell's folder browser drawn with Qt: a directory chooser opened on the machine
// root's drive C, with the root's drives in its side bar. The chosen host folder becomes the
// Windows path of the root it stands for; a folder outside the root's drives has no
// file-system path on the machine, and counts as no choice.
#pragma once

#include <optional>
#include <string>

#include "platform/shell/folder_browser.h"

namespace kvx::platform::ui::qt {

class QtFolderBrowser final : public shell::FolderBrowser {
public:
    // Needs a Qt application object (QtUi makes one).
    std::optional<std::string> browse(const shell::BrowseRequest& request) override;

    // Draws the browser as it opens for `request` into the PNG file `path`, without
    // waiting for a person. False when the file cannot be written.
    bool renderPng(const shell::BrowseRequest& request, const std::string& path);
};

}  // namespace kvx::platform::ui::qt
