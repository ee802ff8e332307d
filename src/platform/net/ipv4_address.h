// The one reading of an IPv4 address in dotted-decimal form, for every check and for the
// connection itself: four fields of 0 to 255 in plain decimal, written without leading
// zeros, separated by single dots, with nothing around them. Forms that other readers
// take differently ("010" as octal, "0x7f", "127.1", blanks) are refused, so an address
// the checks accept is always one a connection can use, and means the same there.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kvx::platform::net {

using Ipv4Address = std::array<std::uint8_t, 4>;

// One field: "0" to "255"; nullopt for anything else.
std::optional<std::uint8_t> parseIpv4Field(std::string_view text);

// A whole address, most significant field first; nullopt when `text` is not one.
std::optional<Ipv4Address> parseIpv4Address(std::string_view text);

bool isIpv4Address(std::string_view text);

// "%d.%d.%d.%d".
std::string formatIpv4Address(const Ipv4Address& address);

}  // namespace kvx::platform::net
