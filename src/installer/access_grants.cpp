// Access grants on files, folders and registry keys.
#include "installer/print_driver.h"
#include "platform/base/security.h"
#include "platform/fs/file_security.h"
#include "platform/registry/registry.h"

namespace kvx::installer {

namespace security = platform::security;
namespace registry = platform::registry;

// Reads the existing DACL and returns without change when that read fails; otherwise the Everyone
// full-access entry is added in Grant mode on top of the entries already present, so earlier
// grants on the path survive.
void GrantEveryoneAccess(const std::string& path) {
    const auto current = platform::getFileDacl(path);
    if (!current) return;
    const security::ExplicitAccess everyone{std::string(security::kEveryoneSid), security::GENERIC_ALL,
                                            security::AccessMode::Grant,
                                            security::SUB_CONTAINERS_AND_OBJECTS_INHERIT};
    // The outer optional tells whether the read worked, and the inner one whether the path has a
    // DACL at all; with no DACL, nullptr is passed and the new list holds only the Everyone entry.
    const security::Dacl merged = security::setEntriesInAcl({&everyone, 1}, current->has_value() ? &**current : nullptr);
    platform::setFileDacl(path, merged);
}

// Set mode with no old ACL replaces the key's whole DACL with exactly two entries, Everyone and
// Local System, each with full key access inherited by subkeys; true only on ERROR_SUCCESS.
bool GrantKeyAccess(registry::Key& key) {
    const security::ExplicitAccess entries[] = {
        {std::string(security::kEveryoneSid), security::KEY_ALL_ACCESS, security::AccessMode::Set,
         security::SUB_CONTAINERS_AND_OBJECTS_INHERIT},
        {std::string(security::kLocalSystemSid), security::KEY_ALL_ACCESS, security::AccessMode::Set,
         security::SUB_CONTAINERS_AND_OBJECTS_INHERIT},
    };
    return key.setSecurity(security::setEntriesInAcl(entries, nullptr)) == registry::ERROR_SUCCESS;
}

bool GrantKeyTreeAccess(const std::string& keyPath) {
    // KEY_READ is needed to enumerate subkeys and WRITE_DAC to replace the DACL.
    auto key = registry::Key::open(registry::Hive::LocalMachine, keyPath, security::KEY_READ | security::WRITE_DAC);
    if (!key) return false;
    std::string name;
    // Enumeration stops at the first non-success result; each subkey is handled before its parent,
    // and the results of those calls and of GrantKeyAccess are not checked, so true only means the
    // root key opened.
    for (std::uint32_t index = 0; key->enumSubkey(index, &name) == registry::ERROR_SUCCESS; ++index) {
        GrantKeyTreeAccess(keyPath + "\\" + name);
    }
    GrantKeyAccess(*key);
    return true;
}

}  // namespace kvx::installer
