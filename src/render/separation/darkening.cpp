/*
 * Helpers for 1-bit rows where the first pixel is the most significant bit. A compile-time table
 * gives each byte with its bit order reversed. fillPadding sets or clears the bits past `width`.
 * mirrorRow flips a row left to right through that table, then finishes with fillPadding.
 */
#include <array>

#include "render/separation/darkening.h"

namespace kvx::render::detail {

namespace {

// Bit `bit`, counted from the least significant end, moves to 0x80 >> bit. For example, 0x01
// becomes 0x80 and 0x03 becomes 0xC0.
constexpr std::array<std::uint8_t, 256> makeBitReversal() {
    std::array<std::uint8_t, 256> table{};
    for (int v = 0; v < 256; ++v) {
        int r = 0;
        for (int bit = 0; bit < 8; ++bit) {
            if (v & (1 << bit)) r |= 0x80 >> bit;
        }
        table[v] = static_cast<std::uint8_t>(r);
    }
    return table;
}

constexpr std::array<std::uint8_t, 256> kReversed = makeBitReversal();

}  // namespace

void fillPadding(std::uint8_t* row, std::size_t width, std::size_t rowBytes, int fill) {
    // Byte width / 8 is the first byte holding padding bits. When it is past the row, the width
    // fills every byte and there is nothing to pad.
    std::size_t i = width / 8;
    if (i >= rowBytes) return;
    const unsigned used = width % 8;
    if (used != 0) {
        // For width 10, `used` is 2, so `tail` is 0x3F and only the low six bits of byte 1 change.
        // Every byte after it is filled whole.
        const auto tail = static_cast<std::uint8_t>(0xFFu >> used);
        row[i] = fill ? static_cast<std::uint8_t>(row[i] | tail)
                      : static_cast<std::uint8_t>(row[i] & ~tail);
        ++i;
    }
    for (; i < rowBytes; ++i) row[i] = fill ? 0xFF : 0x00;
}

void mirrorRow(const std::uint8_t* src, std::uint8_t* dst, std::size_t width,
               std::size_t rowBytes, int fill) {
    // Reversing all rowBytes * 8 bits puts pixel p at rowBytes * 8 - 1 - p; moving that
    // towards the start by the padding bits puts it at width - 1 - p.
    const std::size_t pad = rowBytes * 8 - width;
    // For width 10 and rowBytes 4, pad is 22: the reversed row is read two bytes further on and
    // shifted left by six bits.
    const std::size_t byteShift = pad / 8;
    const unsigned bitShift = pad % 8;
    auto reversedByte = [&](std::size_t i) -> unsigned {
        // Reads past the end of the row return 0. The shifted-in bits they supply land only in
        // padding, which fillPadding overwrites.
        return i < rowBytes ? kReversed[src[rowBytes - 1 - i]] : 0u;
    };
    const std::size_t usedBytes = (width + 7) / 8;
    for (std::size_t i = 0; i < usedBytes; ++i) {
        const unsigned hi = reversedByte(i + byteShift);
        if (bitShift == 0) {
            dst[i] = static_cast<std::uint8_t>(hi);
        } else {
            const unsigned lo = reversedByte(i + byteShift + 1);
            dst[i] = static_cast<std::uint8_t>((hi << bitShift) | (lo >> (8 - bitShift)));
        }
    }
    fillPadding(dst, width, rowBytes, fill);
}

}  // namespace kvx::render::detail
