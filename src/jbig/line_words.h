// A row of the image as 64-bit words, first pixel in the most significant bit, with white
// guard words on both sides, so that 64 pixels starting at any column from -64 to the row's
// end + 63 are two loads and a funnel shift.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kvx::jbig {

// Words before and after the row's own words.
inline constexpr std::size_t kGuardWordsBefore = 1;
inline constexpr std::size_t kGuardWordsAfter = 2;

inline std::size_t wordsPerRow(std::uint32_t width) { return (std::size_t{width} + 63) / 64; }
inline std::size_t lineBufferWords(std::uint32_t width) {
    return kGuardWordsBefore + wordsPerRow(width) + kGuardWordsAfter;
}

// Fills `words` (pointing at the row's first word) from the packed row: pixels past `width`
// are white, whatever the row's padding bits hold. Reads ceil(width / 8) bytes only.
inline void loadRow(std::uint64_t* words, const std::uint8_t* row, std::uint32_t width) {
    const std::size_t fullWords = width / 64;
    for (std::size_t w = 0; w < fullWords; ++w) {
        std::uint64_t v;
        std::memcpy(&v, row + 8 * w, 8);
        if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
        words[w] = v;
    }
    const unsigned tailBits = width % 64;
    if (tailBits != 0) {
        const std::size_t tailBytes = (tailBits + 7) / 8;
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < tailBytes; ++i) v |= std::uint64_t{row[8 * fullWords + i]} << (56 - 8 * i);
        words[fullWords] = v & (~std::uint64_t{0} << (64 - tailBits));
    }
}

// 64 pixels of a row starting at column `start` (-64 <= start < row words * 64 + 64).
inline std::uint64_t pixelsFrom(const std::uint64_t* words, std::int64_t start) {
    const std::int64_t w = start >> 6;  // rounds towards minus infinity
    const unsigned s = static_cast<unsigned>(start & 63);
    if (s == 0) return words[w];
    return (words[w] << s) | (words[w + 1] >> (64 - s));
}

inline unsigned pixelAt(const std::uint64_t* words, std::int64_t x) {
    return static_cast<unsigned>(words[x >> 6] >> (63 - (x & 63))) & 1u;
}

}  // namespace kvx::jbig
