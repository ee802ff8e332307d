/*
 * Reads and writes dotted-decimal IPv4 addresses under the strict grammar the header sets out.
 * parseIpv4Address peels off one dot-delimited piece at a time and hands each to parseIpv4Field,
 * so every field rule lives in one place. formatIpv4Address is the inverse for any parsed address,
 * since decimal output never carries a leading zero.
 */
#include "platform/net/ipv4_address.h"

namespace kvx::platform::net {

// Three digits at most keeps the running value within 999, so the int never overflows before the
// 255 check.
std::optional<std::uint8_t> parseIpv4Field(std::string_view text) {
    if (text.empty() || text.size() > 3) return std::nullopt;
    // "0" alone passes, but "00" and "010" are refused rather than read as octal.
    if (text.size() > 1 && text.front() == '0') return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > 255) return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

std::optional<Ipv4Address> parseIpv4Address(std::string_view text) {
    Ipv4Address address{};
    for (std::size_t i = 0; i < address.size(); ++i) {
        const std::size_t dot = text.find('.');
        const bool last = i + 1 == address.size();
        // The first three fields must end at a dot and the fourth must not. So "1.2.3" fails at i
        // = 2, "1.2.3.4.5" fails because the last piece still holds a dot, and "1..2.3" fails
        // through the empty field.
        if ((dot == std::string_view::npos) != last) return std::nullopt;
        const auto field = parseIpv4Field(text.substr(0, dot));
        if (!field) return std::nullopt;
        address[i] = *field;
        if (!last) text.remove_prefix(dot + 1);
    }
    return address;
}

bool isIpv4Address(std::string_view text) { return parseIpv4Address(text).has_value(); }

std::string formatIpv4Address(const Ipv4Address& address) {
    std::string text;
    for (std::size_t i = 0; i < address.size(); ++i) {
        if (i > 0) text += '.';
        text += std::to_string(address[i]);
    }
    return text;
}

}  // namespace kvx::platform::net
