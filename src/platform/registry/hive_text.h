// The text of a hive file taken apart and put together again. Works on UTF-8 text; the
// file's code page 936 bytes are converted at the file boundary. Nothing here touches the
// disk, so the parser can be fed anything.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/security.h"
#include "platform/registry/registry.h"

namespace kvx::platform::registry::detail {

struct StoredKey {
    std::string path;  // components joined by '\', as first written
    std::vector<Value> values;
    std::optional<security::Dacl> dacl;
};

// Keys in the order of their sections; a second section of a name and a second line of a
// value name are ignored, as the profile readers ignore them.
std::vector<StoredKey> parseHive(std::string_view text);
std::string formatHive(const std::vector<StoredKey>& keys);

// The line text after "name=" for a value, and the value a line text stands for.
std::string encodeValueData(const Value& value);
Value decodeValueData(std::string_view name, std::string_view raw);

// Whether a value name can be a line's name ("@" stands for the default value "").
bool storableValueName(std::string_view name);
// "Software\\\\X\\" gives {"Software", "X"}.
std::vector<std::string> splitKeyPath(std::string_view path);
std::string foldCase(std::string_view text);

}  // namespace kvx::platform::registry::detail
