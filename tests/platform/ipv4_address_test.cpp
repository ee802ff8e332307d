// The reading of a dotted IPv4 address that every check and the connection share. Each form
// is also given to the C library's inet_pton, the reader under the connection: whatever is
// accepted here must read there as the same four bytes, and forms that other readers take
// differently (leading zeros as octal, hexadecimal, short forms) are refused.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <optional>
#include <string>

#include "platform/net/ipv4_address.h"

namespace kvx::platform::net {
namespace {

struct AddressCase {
    const char* text;
    std::optional<Ipv4Address> address;
};

class Ipv4Reading : public ::testing::TestWithParam<AddressCase> {};

TEST_P(Ipv4Reading, AcceptsPlainDottedDecimalOnly) {
    const AddressCase& c = GetParam();
    EXPECT_EQ(parseIpv4Address(c.text), c.address) << '"' << c.text << '"';
    EXPECT_EQ(isIpv4Address(c.text), c.address.has_value()) << '"' << c.text << '"';
    if (!c.address) return;
    in_addr libc{};
    ASSERT_EQ(::inet_pton(AF_INET, c.text, &libc), 1) << "the connection could not use " << c.text;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&libc.s_addr);
    EXPECT_EQ((Ipv4Address{bytes[0], bytes[1], bytes[2], bytes[3]}), *c.address) << c.text;
    EXPECT_EQ(formatIpv4Address(*c.address), c.text) << "an accepted address is written back unchanged";
}

INSTANTIATE_TEST_SUITE_P(
    Forms, Ipv4Reading,
    ::testing::Values(AddressCase{"127.0.0.1", Ipv4Address{127, 0, 0, 1}},
                      AddressCase{"0.0.0.0", Ipv4Address{0, 0, 0, 0}},
                      AddressCase{"255.255.255.255", Ipv4Address{255, 255, 255, 255}},
                      AddressCase{"192.168.100.9", Ipv4Address{192, 168, 100, 9}},
                      AddressCase{"10.20.30.40", Ipv4Address{10, 20, 30, 40}},
                      // Leading zeros: octal to some readers, refused by the connection's.
                      AddressCase{"127.0.0.01", std::nullopt}, AddressCase{"010.0.0.1", std::nullopt},
                      AddressCase{"00.0.0.0", std::nullopt}, AddressCase{"192.168.001.1", std::nullopt},
                      // Out of range.
                      AddressCase{"256.0.0.1", std::nullopt}, AddressCase{"1.2.3.999", std::nullopt},
                      AddressCase{"1.2.3.1000", std::nullopt},
                      // Too few or too many fields, empty fields.
                      AddressCase{"127.1", std::nullopt}, AddressCase{"1.2.3", std::nullopt},
                      AddressCase{"1.2.3.4.5", std::nullopt}, AddressCase{"1..2.3", std::nullopt},
                      AddressCase{"1.2.3.", std::nullopt}, AddressCase{".1.2.3", std::nullopt},
                      AddressCase{"", std::nullopt}, AddressCase{"...", std::nullopt},
                      // Blanks, signs and other notations.
                      AddressCase{" 1.2.3.4", std::nullopt}, AddressCase{"1.2.3.4 ", std::nullopt},
                      AddressCase{"1. 2.3.4", std::nullopt}, AddressCase{"+1.2.3.4", std::nullopt},
                      AddressCase{"-1.2.3.4", std::nullopt}, AddressCase{"0x7f.0.0.1", std::nullopt},
                      AddressCase{"0x7f000001", std::nullopt}, AddressCase{"2130706433", std::nullopt},
                      AddressCase{"1.2.3.4\n", std::nullopt}, AddressCase{"localhost", std::nullopt}));

TEST(Ipv4Field, OneFieldIsZeroTo255WithoutLeadingZeros) {
    struct FieldCase {
        const char* text;
        std::optional<std::uint8_t> value;
    };
    const FieldCase cases[] = {{"0", 0},  {"9", 9},   {"10", 10},   {"255", 255},  {"256", std::nullopt},
                               {"01", std::nullopt},  {"000", std::nullopt},       {"", std::nullopt},
                               {"1 ", std::nullopt},  {"-1", std::nullopt},        {"1000", std::nullopt},
                               {"x", std::nullopt}};
    for (const FieldCase& c : cases) EXPECT_EQ(parseIpv4Field(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
}  // namespace kvx::platform::net
