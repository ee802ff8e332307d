/*
 * Reads texts from the message resource file through the profile reader, keeping a missing key
 * distinct from an empty value. The optional overload probes with a sentinel default and reads the
 * real value only when the probe returns something else. The fallback overload reads once.
 * statusLines gathers a message from up to nine numbered keys.
 */
#include "common/message_resource.h"

#include "common/shared_state.h"
#include "platform/profile/profile.h"

namespace kvx::state {

namespace {
// No shipped value holds control characters, so this tells a missing key from any value.
constexpr std::string_view kMissing = "\x02missing\x02";
// The probe only needs room to return the sentinel, so its capacity does not follow the caller's.
constexpr std::size_t kProbeCapacity = 4096;
}  // namespace

std::optional<std::string> MessageResource::text(std::string_view section, std::string_view key,
                                                 std::size_t capacity) const {
    // The sentinel comes back only when the file, section or key is missing. An existing empty
    // value returns "" and so counts as a value.
    if (platform::profile::readText(file_, section, key, kMissing, kProbeCapacity) == kMissing) return std::nullopt;
    return platform::profile::readText(file_, section, key, "", capacity);
}

std::string MessageResource::text(std::string_view section, std::string_view key, std::string_view fallback,
                                  std::size_t capacity) const {
    return platform::profile::readText(file_, section, key, fallback, capacity);
}

std::vector<std::string> MessageResource::statusLines(std::string_view messageKey, std::size_t capacity) const {
    std::vector<std::string> lines;
    // A gap ends the list: with keys 1 and 3 present and key 2 missing, only one line is returned.
    for (int line = 1; line <= 9; ++line) {
        auto value = text(fw_msg::kSection, fw_msg::lineKey(messageKey, line), capacity);
        if (!value) break;
        lines.push_back(std::move(*value));
    }
    return lines;
}

}  // namespace kvx::state
