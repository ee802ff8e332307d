// Byte-wide helpers of one-bit rows: bit reversal, eight-pixel fetches at any bit offset,
// eight row bytes as one word, and the 8 x 8 bit transpose behind the quarter turns.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace kvx::render::bits {

constexpr std::array<std::uint8_t, 256> makeReverseTable() {
    std::array<std::uint8_t, 256> table{};
    for (int v = 0; v < 256; ++v) {
        int r = 0;
        for (int b = 0; b < 8; ++b) {
            if (v & (1 << b)) {
                r |= 0x80 >> b;
            }
        }
        table[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(r);
    }
    return table;
}

inline constexpr std::array<std::uint8_t, 256> kReverse = makeReverseTable();

inline std::uint8_t reverse(std::uint8_t v) { return kReverse[v]; }

// The bits of each of eight bytes reversed, the bytes left in place.
inline std::uint64_t reverseBitsInBytes(std::uint64_t x) {
    x = ((x >> 1) & 0x5555555555555555ull) | ((x & 0x5555555555555555ull) << 1);
    x = ((x >> 2) & 0x3333333333333333ull) | ((x & 0x3333333333333333ull) << 2);
    return ((x >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((x & 0x0F0F0F0F0F0F0F0Full) << 4);
}

// Eight row bytes as one word: big-endian, so that a shift of the word moves pixels along the
// row; little-endian, so that the row's last byte is the word's top byte.
inline std::uint64_t loadBigEndian64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    return v;
}
inline void storeBigEndian64(std::uint8_t* p, std::uint64_t v) {
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    std::memcpy(p, &v, sizeof v);
}
inline std::uint64_t loadLittleEndian64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

// The eight pixels x = start … start + 7 of a row as one byte, pixel `start` in the most
// significant bit. Pixels left of the row start (negative x) read as 1. The caller guarantees
// start + 7 lies inside the row's bytes.
inline std::uint8_t fetch8(const std::uint8_t* row, int start) {
    if (start >= 0) {
        const int byte = start >> 3;
        const int shift = start & 7;
        if (shift == 0) {
            return row[byte];
        }
        return static_cast<std::uint8_t>((row[byte] << shift) | (row[byte + 1] >> (8 - shift)));
    }
    if (start <= -8) {
        return 0xFF;
    }
    const int missing = -start;  // 1 … 7 pixels before the row
    return static_cast<std::uint8_t>((0xFFu << (8 - missing)) | (row[0] >> missing));
}

// Transposes an 8 x 8 bit block held as eight bytes, byte 0 in the most significant position:
// afterwards bit (7 - c) of byte r is what bit (7 - r) of byte c was.
inline std::uint64_t transpose8(std::uint64_t x) {
    std::uint64_t t;
    t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
    x = x ^ t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
    x = x ^ t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
    x = x ^ t ^ (t << 28);
    return x;
}

}  // namespace kvx::render::bits
