// The print-log folder question the wizard command wires into its installer session.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/ui/dialog.h"

namespace kvx::apps::setup {

// The print-log folder dialog (136) over the wizard, shown by `host`: the chosen folder, or
// nullopt when the person cancelled it.
std::function<std::optional<std::string>(int build)> chooseLogFolderWith(platform::ui::Host& host);

}  // namespace kvx::apps::setup
