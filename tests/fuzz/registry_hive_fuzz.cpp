// Feeds arbitrary text to the registry's hive reader as the contents of a hive file.
// Checks: no crash, and a hive written back from what was read reads the same again (keys,
// values with their types and bytes, and DACLs).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/registry/hive_text.h"

using namespace kvx::platform::registry;

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

bool sameKeys(const std::vector<detail::StoredKey>& a, const std::vector<detail::StoredKey>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].path != b[i].path || a[i].values != b[i].values || a[i].dacl.has_value() != b[i].dacl.has_value()) {
            return false;
        }
        if (a[i].dacl && kvx::platform::security::toSddl(*a[i].dacl) != kvx::platform::security::toSddl(*b[i].dacl)) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto keys = detail::parseHive(text);
    for (const auto& key : keys) {
        check(!key.path.empty());
        for (const auto& part : detail::splitKeyPath(key.path)) check(!part.empty());
    }
    const auto again = detail::parseHive(detail::formatHive(keys));
    check(sameKeys(keys, again));
    return 0;
}
