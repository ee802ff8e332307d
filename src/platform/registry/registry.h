// The registry: keys and string values of the local machine and the current user, kept in
// the machine root so that a test or a demo has a registry of its own.
//
// Each hive is one INI file in the root ("C:\Windows\System32\config\HKLM.ini" and
// "...\HKCU.ini"): a key is a section named by its full path below the hive, a value is a
// line of that section, the default value of a key is named "@". Key paths and value names
// compare without regard to letter case, as the platform's do. Only string values exist;
// that is all the programs of this system read or write.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kvx::platform::registry {

enum class Hive { LocalMachine, CurrentUser };

// The Windows path of a hive's file in the current machine root.
std::string hivePath(Hive hive);

// The value `name` ("" for the key's default value) of key `keyPath` ("Software\..."),
// cut to `capacity` - 1 bytes like the platform's fixed buffers; std::nullopt when the key
// or the value is missing.
std::optional<std::string> readString(Hive hive, std::string_view keyPath, std::string_view name,
                                      std::size_t capacity);

// Creates the key as needed and sets the value. False when the hive file cannot be written.
bool writeString(Hive hive, std::string_view keyPath, std::string_view name, std::string_view value);

}  // namespace kvx::platform::registry
