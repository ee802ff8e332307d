/*
 * Maps each hive to its file and offers string helpers on top of Key: readString opens the key for
 * querying and cuts the text by its code page 936 bytes, and writeString creates the key path
 * before setting the value.
 */
#include "platform/registry/registry.h"

#include "platform/base/codepage.h"
#include "platform/profile/ini_text.h"

namespace kvx::platform::registry {

std::string hivePath(Hive hive) {
    return hive == Hive::LocalMachine ? "C:\\Windows\\System32\\config\\HKLM.ini"
                                      : "C:\\Windows\\System32\\config\\HKCU.ini";
}

std::optional<std::string> readString(Hive hive, std::string_view keyPath, std::string_view name,
                                      std::size_t capacity) {
    // A capacity of zero leaves no room even for the terminating zero.
    if (capacity == 0) return std::nullopt;
    auto key = Key::open(hive, keyPath, security::KEY_QUERY_VALUE);
    if (!key) return std::nullopt;
    Value value;
    if (key->queryValue(name, &value) != ERROR_SUCCESS) return std::nullopt;
    auto text = value.text();
    if (!text) return std::nullopt;
    // Cut like the platform's fixed buffers, never through a double-byte character.
    const std::string narrow = utf8ToCp936(*text);
    // The size test is on code page 936 bytes, not UTF-8: with capacity 4, "abc" (3 bytes) comes
    // back whole.
    if (narrow.size() < capacity) return text;
    return cp936ToUtf8(std::string_view(narrow).substr(0, ini::prefixLength(narrow, capacity - 1)));
}

bool writeString(Hive hive, std::string_view keyPath, std::string_view name, std::string_view value) {
    // A null key, from a refused or unwritable hive, makes the result false.
    auto key = Key::create(hive, keyPath, security::KEY_SET_VALUE);
    return key && key->setString(name, value) == ERROR_SUCCESS;
}

}  // namespace kvx::platform::registry
