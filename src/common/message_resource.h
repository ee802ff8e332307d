// Reading the message resource file: the texts the monitor, the settings UI and the
// installer show. Every reader goes through here so that "missing" means the same to all:
// a missing file, section or key gives the reader's default, an empty value is a value.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvx::state {

class MessageResource {
public:
    // `file` is the Windows path of the message resource file (messageResourcePath).
    explicit MessageResource(std::string file) : file_(std::move(file)) {}

    const std::string& file() const { return file_; }

    // The value, cut to `capacity` - 1 bytes of code page 936 (UTF-8 here); std::nullopt
    // when the key is missing.
    std::optional<std::string> text(std::string_view section, std::string_view key, std::size_t capacity) const;
    std::string text(std::string_view section, std::string_view key, std::string_view fallback,
                     std::size_t capacity) const;

    // The text lines of a status message in [FW_MSG]: the values of `messageKey` + "i1",
    // "i2", ... "i9", stopping at the first missing key.
    std::vector<std::string> statusLines(std::string_view messageKey, std::size_t capacity) const;

private:
    std::string file_;
};

}  // namespace kvx::state
