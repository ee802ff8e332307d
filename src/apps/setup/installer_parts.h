// The parts of the installer the wizard command wires in: the print-log folder dialog with
// its resources, and the removal and scanner companion operations.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "installer/wizard/installer_backend.h"
#include "platform/ui/dialog.h"

namespace kvx::apps::setup {

// The print-log folder question of an install, shown by `host`.
std::function<std::optional<std::string>(int build)> chooseLogFolderWith(platform::ui::Host& host);
// The dialogs that question needs.
void addLogFolderResources(platform::ui::Resources& resources);
// The removal of one build and the scanner companion.
installer::wizard::RemovalHooks removalHooks();

}  // namespace kvx::apps::setup
