#include "render/raster/row_ops.h"

#include <cstring>

#include "render/raster/bits.h"

namespace kvx::render::rows {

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

void mirror(const std::uint8_t* src, std::uint8_t* dst, std::size_t width, std::size_t rowBytes, int fill) {
    // Reversing all rowBytes * 8 bits puts pixel p at rowBytes * 8 - 1 - p; moving that
    // towards the start by the padding bits puts it at width - 1 - p. Byte k of the reversed
    // row is the reversed byte rowBytes - 1 - k of the source.
    const std::size_t pad = rowBytes * 8 - width;
    const std::size_t byteShift = pad / 8;
    const unsigned bitShift = pad % 8;
    auto reversedByte = [&](std::size_t k) -> unsigned {
        return k < rowBytes ? bits::reverse(src[rowBytes - 1 - k]) : 0u;
    };
    const std::size_t usedBytes = (width + 7) / 8;
    std::size_t i = 0;
    // Eight bytes at a time while the reversed bytes they take (and the one after) lie in the row:
    // eight source bytes with the bits of each byte reversed, read as a big-endian word, are
    // eight reversed-row bytes in order.
    for (; i + 8 <= usedBytes && i + byteShift + 9 <= rowBytes; i += 8) {
        const std::size_t k = i + byteShift;
        std::uint64_t word = bits::reverseBitsInBytes(bits::loadLittleEndian64(src + rowBytes - 8 - k));
        if (bitShift != 0) word = (word << bitShift) | (reversedByte(k + 8) >> (8 - bitShift));
        bits::storeBigEndian64(dst + i, word);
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

void invert(const std::uint8_t* from, std::uint8_t* to, std::size_t bytes) {
    std::size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, from + i, sizeof word);
        word = ~word;
        std::memcpy(to + i, &word, sizeof word);
    }
    for (; i < bytes; ++i) to[i] = static_cast<std::uint8_t>(~from[i]);
}

void swapInverted(std::uint8_t* a, std::uint8_t* b, std::size_t bytes) {
    std::size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
        std::uint64_t x;
        std::uint64_t y;
        std::memcpy(&x, a + i, sizeof x);
        std::memcpy(&y, b + i, sizeof y);
        x = ~x;
        y = ~y;
        std::memcpy(a + i, &y, sizeof y);
        std::memcpy(b + i, &x, sizeof x);
    }
    for (; i < bytes; ++i) {
        const auto x = static_cast<std::uint8_t>(~a[i]);
        a[i] = static_cast<std::uint8_t>(~b[i]);
        b[i] = x;
    }
}

void copyPixels(const std::uint8_t* from, std::size_t x0, std::size_t width, std::uint8_t* to) {
    const std::size_t whole = width / 8;
    const unsigned shift = x0 % 8;
    const std::uint8_t* src = from + x0 / 8;
    for (std::size_t j = 0; j < whole; ++j) {
        to[j] = shift == 0 ? src[j] : static_cast<std::uint8_t>((src[j] << shift) | (src[j + 1] >> (8 - shift)));
    }
    const std::size_t rest = width % 8;
    if (rest == 0) return;
    // The last byte: only its first `rest` pixels come from the source, and the source's
    // bytes are read only as far as those pixels reach.
    const std::size_t lastPixel = x0 + width - 1;
    unsigned value = static_cast<unsigned>(src[whole]) << shift;
    if (shift != 0 && (x0 + whole * 8 + 7) / 8 * 8 <= lastPixel) value |= src[whole + 1] >> (8 - shift);
    const auto keep = static_cast<std::uint8_t>(0xFFu >> rest);
    to[whole] = static_cast<std::uint8_t>((to[whole] & keep) | (value & ~keep & 0xFFu));
}

}  // namespace kvx::render::rows
