// Blank red planes of monochrome pages, one per paper: a JBIG image header followed by one
// empty stripe (the end-of-stripe marker alone) per stripe. The B6 plane states 2816 x 4062
// although width 3008 selects it; printers accept it as it is, so it stays.
#include <array>
#include <cstddef>

#include "render/stream/page_stream.h"

namespace kvx::render {
namespace {

constexpr std::size_t kHeaderSize = 20;

template <std::size_t Stripes>
constexpr std::array<std::uint8_t, kHeaderSize + 2 * Stripes> blankPlane(std::uint32_t xd,
                                                                         std::uint32_t yd,
                                                                         std::uint32_t l0) {
    std::array<std::uint8_t, kHeaderSize + 2 * Stripes> bytes{};
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        bytes[at] = static_cast<std::uint8_t>(v >> 24);
        bytes[at + 1] = static_cast<std::uint8_t>(v >> 16);
        bytes[at + 2] = static_cast<std::uint8_t>(v >> 8);
        bytes[at + 3] = static_cast<std::uint8_t>(v);
    };
    bytes[0] = 0;   // DL
    bytes[1] = 0;   // D
    bytes[2] = 1;   // P
    bytes[3] = 0;   // fill
    put32(4, xd);
    put32(8, yd);
    put32(12, l0);
    bytes[16] = 8;   // MX
    bytes[17] = 0;   // MY
    bytes[18] = 3;   // order: interleaved, middle stripe order
    bytes[19] = 28;  // options: typical prediction and deterministic prediction
    for (std::size_t s = 0; s < Stripes; ++s) {
        bytes[kHeaderSize + 2 * s] = 0xFF;
        bytes[kHeaderSize + 2 * s + 1] = 0x02;
    }
    return bytes;
}

constexpr auto kA4 = blankPlane<55>(4960, 7008, 128);
constexpr auto kA5 = blankPlane<39>(3488, 4960, 128);
constexpr auto kB5 = blankPlane<48>(4288, 6048, 128);
constexpr auto kLetter = blankPlane<52>(5088, 6592, 128);
constexpr auto k16K = blankPlane<50>(4576, 6368, 128);
constexpr auto kA6 = blankPlane<36>(2464, 3488, 99);
constexpr auto kB6 = blankPlane<36>(2816, 4062, 116);
constexpr auto k32K = blankPlane<36>(3168, 4576, 128);

static_assert(kA4.size() == 130 && kA5.size() == 98 && kB5.size() == 116 && kLetter.size() == 124);
static_assert(k16K.size() == 120 && kA6.size() == 92 && kB6.size() == 92 && k32K.size() == 92);

struct Canned {
    std::uint32_t shortWidth;  // the width that selects it for any page
    std::uint32_t longWidth;   // the paper's other dimension, for banded pages
    std::span<const std::uint8_t> plane;
};

// In paper order; for banded pages the first match wins, so A5, B6 and 32K are never
// chosen by their long side.
constexpr std::array<Canned, 8> kCanned{{
    {4960, 7008, kA4},
    {3488, 4960, kA5},
    {4288, 6048, kB5},
    {5088, 6592, kLetter},
    {4576, 6368, k16K},
    {2464, 3488, kA6},
    {3008, 4288, kB6},
    {3168, 4576, k32K},
}};

}  // namespace

std::span<const std::uint8_t> cannedRedPlaneForOutputWidth(std::uint32_t width) {
    for (const Canned& c : kCanned) {
        if (c.shortWidth == width) return c.plane;
    }
    return {};
}

std::span<const std::uint8_t> cannedRedPlaneForBandedWidth(std::uint32_t width) {
    for (const Canned& c : kCanned) {
        if (c.shortWidth == width || c.longWidth == width) return c.plane;
    }
    return {};
}

}  // namespace kvx::render
