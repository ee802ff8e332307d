// Byte strings shown as hex in test failures, so a mismatch shows which byte differs.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace kvx::test {

// "5b 50 52 ...  [PR..." in rows of 16 bytes.
inline std::string hexDump(std::string_view bytes) {
    std::string out;
    for (std::size_t row = 0; row < bytes.size(); row += 16) {
        char offset[32];
        std::snprintf(offset, sizeof offset, "%06zx ", row);
        out += offset;
        std::string text;
        for (std::size_t i = row; i < row + 16; ++i) {
            if (i < bytes.size()) {
                auto b = static_cast<unsigned char>(bytes[i]);
                char hex[4];
                std::snprintf(hex, sizeof hex, "%02x ", b);
                out += hex;
                text += (b >= 0x20 && b < 0x7F) ? static_cast<char>(b) : '.';
            } else {
                out += "   ";
            }
        }
        out += ' ';
        out += text;
        out += '\n';
    }
    return out;
}

}  // namespace kvx::test

// EXPECT_EQ for byte strings, printing both sides as hex dumps when they differ.
#define KVX_EXPECT_BYTES_EQ(expected, actual)                                                      \
    do {                                                                                           \
        const std::string kvxExpected_(expected);                                                  \
        const std::string kvxActual_(actual);                                                      \
        EXPECT_TRUE(kvxExpected_ == kvxActual_) << "expected:\n"                                   \
                                                << ::kvx::test::hexDump(kvxExpected_) << "actual:\n" \
                                                << ::kvx::test::hexDump(kvxActual_);               \
    } while (false)
