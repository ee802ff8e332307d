#include <array>

#include "render/separation/darkening.h"

namespace kvx::render::detail {

namespace {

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

std::uint64_t reverseBitsInBytes(std::uint64_t x) {
    x = ((x >> 1) & 0x5555555555555555ull) | ((x & 0x5555555555555555ull) << 1);
    x = ((x >> 2) & 0x3333333333333333ull) | ((x & 0x3333333333333333ull) << 2);
    return ((x >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((x & 0x0F0F0F0F0F0F0F0Full) << 4);
}

}  // namespace

void fillPadding(std::uint8_t* row, std::size_t width, std::size_t rowBytes, int fill) {
    std::size_t i = width / 8;
    if (i >= rowBytes) return;
    const unsigned used = width % 8;
    if (used != 0) {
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
    // towards the start by the padding bits puts it at width - 1 - p. Byte k of the reversed
    // row is the reversed byte rowBytes - 1 - k of the source.
    const std::size_t pad = rowBytes * 8 - width;
    const std::size_t byteShift = pad / 8;
    const unsigned bitShift = pad % 8;
    auto reversedByte = [&](std::size_t k) -> unsigned {
        return k < rowBytes ? kReversed[src[rowBytes - 1 - k]] : 0u;
    };
    const std::size_t usedBytes = (width + 7) / 8;
    std::size_t i = 0;
    // Eight bytes at a time while the reversed bytes they take (and the one after) lie in the row:
    // eight source bytes with the bits of each byte reversed, read as a big-endian word, are
    // eight reversed-row bytes in order.
    for (; i + 8 <= usedBytes && i + byteShift + 9 <= rowBytes; i += 8) {
        const std::size_t k = i + byteShift;
        std::uint64_t word = reverseBitsInBytes(loadLittleEndian64(src + rowBytes - 8 - k));
        if (bitShift != 0) word = (word << bitShift) | (reversedByte(k + 8) >> (8 - bitShift));
        storeBigEndian64(dst + i, word);
    }
    for (; i < usedBytes; ++i) {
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
