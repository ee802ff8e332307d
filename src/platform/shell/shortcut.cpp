// NOT YET BUILT: every call fails until the implementation lands.
#include "platform/shell/shortcut.h"

namespace kvx::platform::shell {

HRESULT saveShellLink(std::string_view, const ShellLink&) { return E_NOTIMPL; }
std::optional<ShellLink> loadShellLink(std::string_view) { return std::nullopt; }
bool deleteShellLink(std::string_view) { return false; }
std::string desktopEntryPathFor(std::string_view) { return {}; }

}  // namespace kvx::platform::shell
