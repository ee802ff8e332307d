/*
 * Turns the print-log folder dialog into the callback an installer session asks.
 */
#include "apps/setup/installer_parts.h"

#include "installer/get_path_dialog.h"

namespace kvx::apps::setup {

std::function<std::optional<std::string>(int build)> chooseLogFolderWith(platform::ui::Host& host) {
    // The host is captured by reference, so it must outlive the function. Any nonzero dialog
    // result gives nullopt.
    return [&host](int build) -> std::optional<std::string> {
        const installer::LogFolderAnswer answer = installer::ChooseLogFolder(build, host);
        if (answer.result != 0) return std::nullopt;
        return answer.folder;
    };
}

}  // namespace kvx::apps::setup
