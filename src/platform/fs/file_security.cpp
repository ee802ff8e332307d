// NOT YET BUILT: every call fails until the implementation lands.
#include "platform/fs/file_security.h"

#include "platform/base/last_error.h"

namespace kvx::platform {

std::optional<std::optional<security::Dacl>> getFileDacl(std::string_view) {
    setLastError(120);
    return std::nullopt;
}
bool setFileDacl(std::string_view, const security::Dacl&) {
    setLastError(120);
    return false;
}
std::vector<std::pair<std::string, security::Dacl>> recordedFileDacls() { return {}; }

}  // namespace kvx::platform
