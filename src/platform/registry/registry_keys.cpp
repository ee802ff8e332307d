// NOT YET BUILT: typed values, enumeration, deletion and key security fail until the
// implementation lands.
#include "platform/base/last_error.h"
#include "platform/registry/registry.h"

namespace kvx::platform::registry {

namespace {
constexpr Status kNotBuilt = 120;  // ERROR_CALL_NOT_IMPLEMENTED
}

Value Value::string(std::string_view, std::string_view) { return {}; }
Value Value::dword(std::string_view, std::uint32_t) { return {}; }
Value Value::multiString(std::string_view, const std::vector<std::string>&) { return {}; }
std::optional<std::string> Value::text() const { return std::nullopt; }
std::optional<std::uint32_t> Value::number() const { return std::nullopt; }
std::optional<std::vector<std::string>> Value::texts() const { return std::nullopt; }

std::unique_ptr<Key> Key::open(Hive, std::string_view, security::AccessMask, Status* status) {
    if (status) *status = kNotBuilt;
    return nullptr;
}
std::unique_ptr<Key> Key::create(Hive, std::string_view, security::AccessMask, Status* status, bool*) {
    if (status) *status = kNotBuilt;
    return nullptr;
}
Status Key::enumSubkey(std::uint32_t, std::string*) const { return kNotBuilt; }
Status Key::enumValue(std::uint32_t, Value*) const { return kNotBuilt; }
Status Key::queryValue(std::string_view, Value*) const { return kNotBuilt; }
Status Key::setValue(const Value&) { return kNotBuilt; }
Status Key::deleteValue(std::string_view) { return kNotBuilt; }
Status Key::getSecurity(std::optional<security::Dacl>*) const { return kNotBuilt; }
Status Key::setSecurity(const security::Dacl&) { return kNotBuilt; }
Status deleteKey(Hive, std::string_view) { return kNotBuilt; }
Status deleteTree(Hive, std::string_view) { return kNotBuilt; }
bool keyExists(Hive, std::string_view) { return false; }

}  // namespace kvx::platform::registry
