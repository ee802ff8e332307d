#include "platform/registry/registry.h"

#include <filesystem>
#include <system_error>

#include "platform/fs/paths.h"
#include "platform/profile/profile.h"

namespace kvx::platform::registry {

namespace {

// A marker no real value holds, so that a missing value is told from an empty one.
constexpr std::string_view kMissing = "\x01kvx-missing\x01";
constexpr std::string_view kDefaultValueName = "@";
constexpr std::size_t kLargestValue = 32768;

std::string_view valueKey(std::string_view name) { return name.empty() ? kDefaultValueName : name; }

}  // namespace

std::string hivePath(Hive hive) {
    return hive == Hive::LocalMachine ? "C:\\Windows\\System32\\config\\HKLM.ini"
                                      : "C:\\Windows\\System32\\config\\HKCU.ini";
}

std::optional<std::string> readString(Hive hive, std::string_view keyPath, std::string_view name,
                                      std::size_t capacity) {
    if (capacity == 0) return std::nullopt;
    const std::string file = hivePath(hive);
    if (profile::readText(file, keyPath, valueKey(name), kMissing, kLargestValue) == kMissing) return std::nullopt;
    // Read again with the caller's room, so the cut never splits a double-byte character.
    return profile::readText(file, keyPath, valueKey(name), "", capacity);
}

bool writeString(Hive hive, std::string_view keyPath, std::string_view name, std::string_view value) {
    std::error_code error;
    std::filesystem::create_directories(hostPath(hivePath(hive)).parent_path(), error);
    return profile::writeText(hivePath(hive), keyPath, valueKey(name), value);
}

}  // namespace kvx::platform::registry
