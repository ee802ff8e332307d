// NOT YET BUILT: the browser is always cancelled until the implementation lands.
#include "platform/shell/folder_browser.h"

namespace kvx::platform::shell {

std::optional<std::string> ScriptedFolderBrowser::browse(const BrowseRequest& request) {
    requests_.push_back(request);
    return std::nullopt;
}
void setFolderBrowser(FolderBrowser*) {}
std::optional<std::string> browseForFolder(const BrowseRequest&) { return std::nullopt; }
std::optional<std::string> windowsPathOfHost(const std::filesystem::path&) { return std::nullopt; }

}  // namespace kvx::platform::shell
