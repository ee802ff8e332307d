#include "apps/setup/installer_parts.h"

#include "platform/shell/folder_browser.h"

namespace kvx::apps::setup {

std::function<std::optional<std::string>(int build)> chooseLogFolderWith(platform::ui::Host&) {
    // The folder browser itself stands in for the print-log folder dialog until that
    // dialog is built.
    return [](int build) {
        platform::shell::BrowseRequest request;
        request.title = build == 0 ? "设置打印日志保存目录" : "设置网络打印日志保存目录";
        request.flags = platform::shell::BIF_RETURNONLYFSDIRS;
        return platform::shell::browseForFolder(request);
    };
}

void addLogFolderResources(platform::ui::Resources&) {}

installer::wizard::RemovalHooks removalHooks() { return {}; }

}  // namespace kvx::apps::setup
