// A registry value's typed forms: its data bytes from a text, a number or texts, and back.
#include "platform/registry/registry.h"

namespace kvx::platform::registry {

// REG_SZ data is the text's bytes followed by one terminating zero byte, so "ab" gives the three
// bytes 'a', 'b', 0.
Value Value::string(std::string_view name, std::string_view text) {
    Value value{std::string(name), REG_SZ, {}};
    value.data.assign(text.begin(), text.end());
    value.data.push_back(0);
    return value;
}

Value Value::dword(std::string_view name, std::uint32_t number) {
    Value value{std::string(name), REG_DWORD, {}};
    // The number is stored little-endian, low byte first: 0x12345678 gives the bytes 78 56 34 12.
    for (int shift = 0; shift < 32; shift += 8) value.data.push_back(static_cast<std::uint8_t>(number >> shift));
    return value;
}

Value Value::multiString(std::string_view name, const std::vector<std::string>& texts) {
    Value value{std::string(name), REG_MULTI_SZ, {}};
    for (const auto& text : texts) {
        value.data.insert(value.data.end(), text.begin(), text.end());
        value.data.push_back(0);
    }
    // A second zero after the last text's own terminator ends the list: {"a","b"} gives a 0 b 0 0,
    // and an empty list gives the single byte 0.
    value.data.push_back(0);
    return value;
}

std::optional<std::string> Value::text() const {
    if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
    std::string out(data.begin(), data.end());
    // The text stops at the first zero byte; data holding no zero byte is returned whole.
    return out.substr(0, out.find('\0'));
}

std::optional<std::uint32_t> Value::number() const {
    // Data of any size other than four bytes is refused, neither padded nor cut.
    if (type != REG_DWORD || data.size() != 4) return std::nullopt;
    return std::uint32_t{data[0]} | std::uint32_t{data[1]} << 8 | std::uint32_t{data[2]} << 16 |
           std::uint32_t{data[3]} << 24;
}

std::optional<std::vector<std::string>> Value::texts() const {
    if (type != REG_MULTI_SZ) return std::nullopt;
    std::vector<std::string> out;
    std::string current;
    for (std::uint8_t byte : data) {
        if (byte != 0) {
            current += static_cast<char>(byte);
        } else if (current.empty()) {
            break;
        } else {
            out.push_back(std::move(current));
            current.clear();
        }
    }
    // Data lacking its final terminator still yields its last text.
    if (!current.empty()) out.push_back(std::move(current));
    return out;
}

}  // namespace kvx::platform::registry
