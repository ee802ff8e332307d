// A JBIG (ITU-T T.82) bi-level image encoder for the one set of parameters the page stream
// carries: one plane, no lower-resolution layers, the three-line template with the adaptive
// pixel free to move up to 8 columns, typical prediction, interleaved middle stripe order, and
// about 35 stripes of at most 128 lines. It writes the same bytes as JBIG-KIT's encoder with
// its default parameters, written for speed: whole machine words for the contexts and the
// line comparisons, and spans of white pixels in an all-white neighbourhood coded in one step.
//
// The image is read where it lies and never written; the coded image (header and stripes) is
// appended to the caller's byte vector or handed to the caller's sink stripe by stripe. All working state lives in `BilevelEncoder`, which the
// caller owns and may reuse for the next image.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kvx::jbig {

// A bi-level image as its owner holds it: `height` rows `rowStride` bytes apart, first pixel
// in the most significant bit, a bit 1 black. Bits of a row past `width` are not read as
// pixels (they count as white).
struct BilevelImage {
    std::span<const std::uint8_t> bytes;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t rowStride = 0;
};

enum class EncodeStatus {
    Ok,
    BadSize,   // width or height 0, rows shorter than the width, or fewer bytes than the rows
    NoMemory,  // nothing was appended
};

// The header fields this encoder writes (the bi-level image header's MX, order and options).
inline constexpr std::uint8_t kMaxAdaptiveShift = 8;
inline constexpr std::uint8_t kOrderInterleavedMiddle = 0x03;  // ILEAVE | SMID
inline constexpr std::uint8_t kOptionsPredictions = 0x1C;     // TPDON | TPBON | DPON
inline constexpr std::size_t kHeaderSize = 20;

// Lines per stripe: about 35 stripes, at most 128 lines, at least 2.
std::uint32_t stripeHeight(std::uint32_t height);

// Working state of one coding; the caller keeps it between images to spare allocations.
struct BilevelEncoder {
    std::array<std::uint8_t, 1024> contexts{};   // probability state per context, bit 7 the MPS
    std::vector<std::uint64_t> lineWords;        // three rows as words, with guard words
};

// Appends the complete coded image to `out`. On failure `out` is left as it was.
EncodeStatus encodeBilevel(BilevelEncoder& encoder, const BilevelImage& image, std::vector<std::uint8_t>& out);

// Receives the coded image in parts as they are complete: the header, then each stripe.
struct ChunkSink {
    void (*write)(const std::uint8_t* bytes, std::size_t size, void* target) = nullptr;
    void* target = nullptr;
};

// The same, handed to `sink` part by part, so that only one stripe's bytes are held at a
// time. Bad sizes are refused before anything is written; when memory runs out the parts
// already written stay written.
EncodeStatus encodeBilevel(BilevelEncoder& encoder, const BilevelImage& image, const ChunkSink& sink);

}  // namespace kvx::jbig
