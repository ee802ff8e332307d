// The non-banded page darkening against a reference written byte by byte from the rule:
// each byte b of a row, left to right, with the carry mask k (0xFF at the row start) and the
// original bytes of the row above (up1) and two above (up2), 0xFF before the first row; a
// byte whose darkened value t is 0 keeps its own value; then the row is mirrored.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "render/separation/separation.h"

namespace kvx::render {
namespace {

std::vector<std::uint8_t> referenceDarkening(std::vector<std::uint8_t> page, int width, int height, int brightness) {
    const std::size_t rowBytes = (static_cast<std::size_t>(width) + 31) / 32 * 4;
    std::vector<std::uint8_t> up1(rowBytes, 0xFF);
    std::vector<std::uint8_t> up2(rowBytes, 0xFF);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = &page[static_cast<std::size_t>(y) * rowBytes];
        if (brightness == 1 || brightness == 2) {
            unsigned k = 0xFF;
            for (std::size_t i = 0; i < rowBytes; ++i) {
                const unsigned b = row[i];
                unsigned t;
                if (brightness == 1) {
                    t = b & k & ((b >> 1) | 0x80) & up1[i];
                    up1[i] = static_cast<std::uint8_t>(b);
                    k = (b & 1) ? 0xFF : 0x7F;
                } else {
                    t = b & k & ((b >> 1) | 0x80) & ((b >> 2) | 0xC0) & up2[i] & up1[i] & ((up1[i] >> 1) | 0x80);
                    up2[i] = up1[i];
                    up1[i] = static_cast<std::uint8_t>(b);
                    const unsigned lastTwo = b & 3;
                    k = lastTwo == 3 ? 0xFF : lastTwo == 1 ? 0x7F : 0x3F;
                }
                if ((t & 0xFF) != 0) row[i] = static_cast<std::uint8_t>(t);
            }
        }
        // Pixel i takes pixel width - 1 - i; pixels past the width are white.
        const std::vector<std::uint8_t> darkened(row, row + rowBytes);
        for (std::size_t i = 0; i < rowBytes * 8; ++i) {
            int bit = 1;
            if (i < static_cast<std::size_t>(width)) {
                const std::size_t from = static_cast<std::size_t>(width) - 1 - i;
                bit = (darkened[from / 8] >> (7 - from % 8)) & 1;
            }
            const auto mask = static_cast<std::uint8_t>(0x80 >> (i % 8));
            row[i / 8] = static_cast<std::uint8_t>(bit ? (row[i / 8] | mask) : (row[i / 8] & ~mask));
        }
    }
    return page;
}

std::string hexRow(const std::vector<std::uint8_t>& page, std::size_t rowBytes, int row) {
    std::string text;
    char byte[4];
    for (std::size_t i = 0; i < rowBytes; ++i) {
        std::snprintf(byte, sizeof byte, "%02x ", page[static_cast<std::size_t>(row) * rowBytes + i]);
        text += byte;
    }
    return text;
}

TEST(PageDarkeningByteRule, RandomPagesMatchTheByteByByteReference) {
    std::mt19937 random(20261216);
    for (int width = 1; width <= 200; ++width) {
        for (const int brightness : {1, 2}) {
            for (const int percent : {3, 25, 50, 80, 97}) {
                const int height = 1 + static_cast<int>(random() % 6);  // first rows and later rows
                const std::size_t rowBytes = (static_cast<std::size_t>(width) + 31) / 32 * 4;
                std::vector<std::uint8_t> page(rowBytes * static_cast<std::size_t>(height));
                std::uniform_int_distribution<int> hundred(0, 99);
                for (auto& byte : page) {
                    unsigned value = 0;
                    for (int bit = 0; bit < 8; ++bit) value = (value << 1) | (hundred(random) < percent ? 0u : 1u);
                    byte = static_cast<std::uint8_t>(value);  // padding bits too: they must not matter
                }
                const auto expected = referenceDarkening(page, width, height, brightness);
                ASSERT_TRUE(darkenPage(MonoPage{page, width, height}, brightness));
                for (int y = 0; y < height; ++y) {
                    ASSERT_EQ(hexRow(page, rowBytes, y), hexRow(expected, rowBytes, y))
                        << "width " << width << ", brightness " << brightness << ", " << percent
                        << "% black, row " << y << " of " << height;
                }
            }
        }
    }
}

// One black pixel at the last pixel of a byte gives exactly the rule's shape: at brightness 1
// its right neighbour (the next byte's first pixel, through the carry) and the pixel below; at
// brightness 2 also the second right neighbour, the two pixels below, and below-right only
// within the byte, so the next byte's first pixel in the row below stays white.
TEST(PageDarkeningByteRule, MarkAtTheLastPixelOfAByte) {
    struct Case {
        int brightness;
        std::vector<std::vector<int>> blackColumns;  // per row, before mirroring
    };
    const Case cases[] = {
        {1, {{7, 8}, {7}, {}}},
        {2, {{7, 8, 9}, {7}, {7}, {}}},
    };
    for (const Case& c : cases) {
        const int width = 32;
        const int height = static_cast<int>(c.blackColumns.size());
        std::vector<std::uint8_t> page(4 * static_cast<std::size_t>(height), 0xFF);
        page[0] = 0xFE;  // pixel 7 of row 0
        ASSERT_TRUE(darkenPage(MonoPage{page, width, height}, c.brightness));
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const int j = width - 1 - x;  // where mirroring put pixel x
                const bool black = ((page[static_cast<std::size_t>(y) * 4 + j / 8] >> (7 - j % 8)) & 1) == 0;
                bool want = false;
                for (int col : c.blackColumns[static_cast<std::size_t>(y)]) want = want || col == x;
                EXPECT_EQ(black, want) << "brightness " << c.brightness << " row " << y << " pixel " << x;
            }
        }
    }
}

}  // namespace
}  // namespace kvx::render
