#include "apps/setup/installer_parts.h"

#include "installer/log_folder.h"

namespace kvx::apps::setup {

std::function<std::optional<std::string>(int build)> chooseLogFolderWith(platform::ui::MessageBoxFn messageBox) {
    // The print-log folder dialog (136) is worked as a person would: "浏览", where the
    // process's folder browser answers, then OK.
    return [messageBox = std::move(messageBox)](int build) { return installer::runLogFolderDialog(build, messageBox); };
}

}  // namespace kvx::apps::setup
