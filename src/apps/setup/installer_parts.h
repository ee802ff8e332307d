// The print-log folder question the wizard command wires into its installer session.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/ui/message_box.h"

namespace kvx::apps::setup {

// The print-log folder question of an install, its warnings shown as `messageBox` shows
// them; nullopt when the person cancelled.
std::function<std::optional<std::string>(int build)> chooseLogFolderWith(platform::ui::MessageBoxFn messageBox);

}  // namespace kvx::apps::setup
