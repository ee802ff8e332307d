// The stripes of one bi-level image: typical prediction of whole lines, the adaptive
// template's choice at the start of each stripe, and the lines themselves, coded a 64-pixel
// word at a time.
#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include "jbig/arith_encoder.h"
#include "jbig/jbig_encoder.h"
#include "jbig/line_words.h"

namespace kvx::jbig {
namespace {

constexpr std::uint8_t kMarkerEndOfStripe = 0x02;  // SDNORM
constexpr std::uint8_t kMarkerAdaptiveMove = 0x06;  // ATMOVE
constexpr std::size_t kAdaptiveMoveSize = 8;

// The context of the line's "same as the line above" flag, among the three-line contexts.
constexpr unsigned kTypicalLineContext = 0x0E5;

// Adaptive pixel statistics: a stripe gathers them over its first coded lines until they
// cover more than this many pixels, then decides once whether the adaptive pixel moves.
constexpr std::uint64_t kAdaptiveSample = 2048;
constexpr unsigned kFirstAdaptiveShift = 3;

// Context bits (three-line template), most significant first:
//   9-7: the line two above, columns x-1 .. x+1
//   6-2: the line above, columns x-2 .. x+2  (with the adaptive pixel moved: 6-3 hold x-2 .. x+1
//        and bit 2 the current line's column x-shift)
//   1-0: the current line, columns x-2 .. x-1
// Going one column right keeps these bits, shifted up by one; the rest comes in new.
constexpr unsigned kKeptBits = 0x37A;
constexpr unsigned kKeptBitsAdaptive = 0x372;

template <bool kAdaptive>
unsigned contextAt(const std::uint64_t* r0, const std::uint64_t* r1, const std::uint64_t* r2, std::int64_t x,
                   unsigned shift) {
    unsigned cx = static_cast<unsigned>(pixelsFrom(r2, x - 1) >> 61) << 7;
    cx |= static_cast<unsigned>(pixelsFrom(r0, x - 2) >> 62);
    if constexpr (kAdaptive) {
        cx |= static_cast<unsigned>(pixelsFrom(r1, x - 2) >> 60) << 3;
        cx |= pixelAt(r0, x - static_cast<std::int64_t>(shift)) << 2;
    } else {
        cx |= static_cast<unsigned>(pixelsFrom(r1, x - 2) >> 59) << 2;
    }
    return cx;
}

// One line that typical prediction did not skip. r0 is the line, r1 and r2 the two above.
template <bool kAdaptive>
void codeLine(ArithEncoder& lineCoder, std::uint8_t* states, const std::uint64_t* r0, const std::uint64_t* r1,
              const std::uint64_t* r2, std::uint32_t width, unsigned shift) {
    // A local copy: its registers stay in machine registers, whatever the byte stores alias.
    ArithEncoder coder = lineCoder;
    const std::size_t words = wordsPerRow(width);
    const unsigned lastEnd = width % 64 == 0 ? 64 : width % 64;
    std::uint64_t whiteRun = 0;  // white pixels in a white neighbourhood not yet coded
    unsigned cx = 0;
    bool cxKnown = false;
    for (std::size_t w = 0; w < words; ++w) {
        const std::int64_t base = static_cast<std::int64_t>(w) * 64;
        // A bit 1 where the pixel or any pixel of its context is black.
        std::uint64_t busy = pixelsFrom(r2, base - 1) | r2[w] | pixelsFrom(r2, base + 1) | pixelsFrom(r1, base - 2) |
                             pixelsFrom(r1, base - 1) | r1[w] | pixelsFrom(r1, base + 1) | pixelsFrom(r0, base - 2) |
                             pixelsFrom(r0, base - 1) | r0[w];
        if constexpr (kAdaptive) {
            busy |= pixelsFrom(r0, base - static_cast<std::int64_t>(shift));
        } else {
            busy |= pixelsFrom(r1, base + 2);
        }
        const unsigned end = w + 1 == words ? lastEnd : 64;
        if (busy == 0 && end == 64) {
            whiteRun += 64;
            cxKnown = false;
            continue;
        }
        // Per column b, the pixels that enter the context when moving on to column b + 1.
        const std::uint64_t next2 = pixelsFrom(r2, base + 2);
        const std::uint64_t next1 = pixelsFrom(r1, base + (kAdaptive ? 2 : 3));
        const std::uint64_t nextAdaptive = kAdaptive ? pixelsFrom(r0, base + 1 - static_cast<std::int64_t>(shift)) : 0;
        const std::uint64_t line = r0[w];
        unsigned b = 0;
        while (b < end) {
            const std::uint64_t ahead = busy << b;
            if (!(ahead >> 63)) {
                unsigned idle = ahead == 0 ? 64 - b : static_cast<unsigned>(std::countl_zero(ahead));
                idle = std::min(idle, end - b);
                whiteRun += idle;
                b += idle;
                cxKnown = false;
                continue;
            }
            if (whiteRun != 0) {
                coder.encodeRun(states, 0, 0, whiteRun);
                whiteRun = 0;
            }
            if (!cxKnown) {
                cx = contextAt<kAdaptive>(r0, r1, r2, base + b, shift);
                cxKnown = true;
            }
            // The span of pixels with black in their neighbourhood, coded without further tests.
            const unsigned spanEnd = std::min(end, b + static_cast<unsigned>(std::countl_one(ahead)));
            for (; b < spanEnd; ++b) {
                const unsigned at = 63 - b;
                const unsigned pixel = static_cast<unsigned>(line >> at) & 1u;
                coder.encode(states, cx, pixel);
                if constexpr (kAdaptive) {
                    cx = ((cx << 1) & kKeptBitsAdaptive) | (static_cast<unsigned>(next2 >> at) & 1u) << 7 |
                         (static_cast<unsigned>(next1 >> at) & 1u) << 3 |
                         (static_cast<unsigned>(nextAdaptive >> at) & 1u) << 2 | pixel;
                } else {
                    cx = ((cx << 1) & kKeptBits) | (static_cast<unsigned>(next2 >> at) & 1u) << 7 |
                         (static_cast<unsigned>(next1 >> at) & 1u) << 2 | pixel;
                }
            }
        }
    }
    if (whiteRun != 0) coder.encodeRun(states, 0, 0, whiteRun);
    lineCoder = coder;
}

// How often each candidate adaptive pixel equals the pixel it would predict: index 0 the
// default position (two columns right on the line above), 3..8 that many columns left on the
// current line.
struct AdaptiveStatistics {
    std::uint64_t all = 0;
    std::uint64_t same[kMaxAdaptiveShift + 1] = {};

    // Columns from kMaxAdaptiveShift up to two before the line's end take part.
    void addLine(const std::uint64_t* r0, const std::uint64_t* r1, std::uint32_t width) {
        if (width < kMaxAdaptiveShift + 3) return;
        const std::uint64_t lo = kMaxAdaptiveShift;
        const std::uint64_t hi = width - 2;  // exclusive
        for (std::uint64_t w = lo / 64; w <= (hi - 1) / 64; ++w) {
            const std::uint64_t base = w * 64;
            std::uint64_t mask = ~std::uint64_t{0};
            if (lo > base) mask &= ~std::uint64_t{0} >> (lo - base);
            if (hi < base + 64) mask &= ~(~std::uint64_t{0} >> (hi - base));
            const std::uint64_t line = r0[w];
            const auto b = static_cast<std::int64_t>(base);
            same[0] += static_cast<std::uint64_t>(std::popcount(~(pixelsFrom(r1, b + 2) ^ line) & mask));
            for (unsigned t = kFirstAdaptiveShift; t <= kMaxAdaptiveShift; ++t) {
                same[t] += static_cast<std::uint64_t>(std::popcount(~(pixelsFrom(r0, b - t) ^ line) & mask));
            }
            all += static_cast<std::uint64_t>(std::popcount(mask));
        }
    }

    // The column shift to move the adaptive pixel to, or -1 to leave it. The comparisons are
    // those of the reference encoder, unsigned wrap-around included, so that both move alike.
    int choose(unsigned current) const {
        std::uint64_t cmax = 0;
        std::uint64_t cmin = 0xFFFFFFFFu;
        unsigned best = 0;
        for (unsigned t = kFirstAdaptiveShift; t <= kMaxAdaptiveShift; ++t) {
            cmax = std::max(cmax, same[t]);
            cmin = std::min(cmin, same[t]);
            if (same[t] > same[best]) best = t;
        }
        const std::uint64_t clmin = std::min(same[0], cmin);
        const std::uint64_t clmax = std::max(same[0], cmax);
        const std::uint64_t now = same[current];
        const std::uint64_t missed = all - cmax;
        const bool move = missed < (all >> 3) && cmax - now > missed && cmax - now > (all >> 4) &&
                          cmax - (all - now) > missed && cmax - (all - now) > (all >> 4) &&
                          cmax - cmin > (all >> 2) && (current != 0 || clmax - clmin > (all >> 3));
        return move ? static_cast<int>(best) : -1;
    }
};

// The coded bytes, written into the caller's vector through a raw pointer; room is made in
// steps before each line. With a sink, each finished part (the header, each stripe) is handed
// over and its room reused for the next.
class Output {
public:
    Output(std::vector<std::uint8_t>& bytes, ArithEncoder& coder, const ChunkSink* sink)
        : bytes_(bytes), coder_(coder), sink_(sink), partStart_(bytes.size()) {
        coder_.out = bytes_.data() + bytes_.size();
    }
    std::size_t used() const { return static_cast<std::size_t>(coder_.out - bytes_.data()); }
    void reserve(std::size_t more) {
        const std::size_t at = used();
        if (bytes_.size() - at >= more) return;
        bytes_.resize(std::max(at + at / 2, at + more + 4096));
        coder_.out = bytes_.data() + at;
    }
    std::uint8_t* at(std::size_t offset) { return bytes_.data() + offset; }
    // A part of the image is complete.
    void partDone() {
        if (sink_ == nullptr) return;
        sink_->write(bytes_.data() + partStart_, used() - partStart_, sink_->target);
        coder_.out = bytes_.data() + partStart_;
    }
    void finish() { bytes_.resize(used()); }

private:
    std::vector<std::uint8_t>& bytes_;
    ArithEncoder& coder_;
    const ChunkSink* sink_;
    std::size_t partStart_;
};

bool rowIsWhite(const std::uint8_t* row, std::uint32_t width) {
    const std::size_t full = width / 8;
    for (std::size_t i = 0; i < full; ++i)
        if (row[i] != 0) return false;
    const unsigned tail = width % 8;
    return tail == 0 || (row[full] & (0xFF00u >> tail)) == 0;
}

bool rowsEqual(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t width) {
    const std::size_t full = width / 8;
    if (std::memcmp(a, b, full) != 0) return false;
    const unsigned tail = width % 8;
    return tail == 0 || ((a[full] ^ b[full]) & (0xFF00u >> tail)) == 0;
}

void putBigEndian32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

void writeHeader(Output& output, ArithEncoder& coder, std::uint32_t width, std::uint32_t height, std::uint32_t l0) {
    output.reserve(kHeaderSize);
    std::uint8_t* h = coder.out;
    std::memset(h, 0, kHeaderSize);
    h[2] = 1;  // planes; DL, D and the fill byte stay 0
    putBigEndian32(h + 4, width);
    putBigEndian32(h + 8, height);
    putBigEndian32(h + 12, l0);
    h[16] = kMaxAdaptiveShift;  // MY stays 0
    h[18] = kOrderInterleavedMiddle;
    h[19] = kOptionsPredictions;
    coder.out += kHeaderSize;
}

void code(BilevelEncoder& encoder, const BilevelImage& image, std::vector<std::uint8_t>& out, const ChunkSink* sink) {
    const std::uint32_t width = image.width;
    const std::uint32_t height = image.height;
    const std::uint32_t l0 = stripeHeight(height);
    const auto stripes = static_cast<std::uint32_t>((std::uint64_t{height} + l0 - 1) / l0);
    // The room a line may need: its pixels and its prediction flag, the bytes held back.
    const std::size_t lineRoom = kMaxBytesPerSymbol * (std::size_t{width} + 2) + 64;

    ArithEncoder coder;
    Output output(out, coder, sink);
    writeHeader(output, coder, width, height, l0);
    output.partDone();

    std::uint8_t* states = encoder.contexts.data();
    encoder.contexts.fill(0);
    const std::size_t lineWords = lineBufferWords(width);
    encoder.lineWords.assign(4 * lineWords, 0);
    std::uint64_t* buffers[4];
    for (int k = 0; k < 4; ++k) buffers[k] = encoder.lineWords.data() + k * lineWords + kGuardWordsBefore;
    const std::uint64_t* above1 = buffers[3];  // the white line above the image
    const std::uint64_t* above2 = buffers[3];

    const std::uint8_t* rows = image.bytes.data();
    unsigned shift = 0;           // the adaptive pixel's column shift; 0: default position
    bool lastLineTypical = false; // the previous line was the same as the one above it
    std::uint32_t y = 0;
    for (std::uint32_t stripe = 0; stripe < stripes; ++stripe) {
        coder.restart();
        output.reserve(lineRoom);
        std::size_t dataStart = output.used();
        AdaptiveStatistics statistics;
        bool adaptiveDecided = false;
        for (std::uint32_t i = 0; i < l0 && y < height; ++i, ++y) {
            if (!adaptiveDecided && statistics.all > kAdaptiveSample) {
                if (int moved = statistics.choose(shift); moved >= 0) {
                    shift = static_cast<unsigned>(moved);
                    // The move takes effect on this line; its marker goes before the stripe's data.
                    output.reserve(kAdaptiveMoveSize);
                    std::uint8_t* start = output.at(dataStart);
                    std::memmove(start + kAdaptiveMoveSize, start, output.used() - dataStart);
                    start[0] = kMarkerEscape;
                    start[1] = kMarkerAdaptiveMove;
                    putBigEndian32(start + 2, i);
                    start[6] = static_cast<std::uint8_t>(shift);
                    start[7] = 0;
                    coder.out += kAdaptiveMoveSize;
                    dataStart += kAdaptiveMoveSize;
                }
                adaptiveDecided = true;
            }
            output.reserve(lineRoom + 2 * coder.sc);
            const std::uint8_t* row = rows + std::size_t{y} * image.rowStride;
            const bool typical = y == 0 ? rowIsWhite(row, width) : rowsEqual(row, row - image.rowStride, width);
            coder.encode(states, kTypicalLineContext, typical == lastLineTypical ? 1u : 0u);
            lastLineTypical = typical;
            if (typical) {
                above2 = above1;
                continue;
            }
            std::uint64_t* line = buffers[0];
            for (int k = 0; k < 3; ++k) {
                if (buffers[k] != above1 && buffers[k] != above2) {
                    line = buffers[k];
                    break;
                }
            }
            loadRow(line, row, width);
            if (shift != 0) {
                codeLine<true>(coder, states, line, above1, above2, width, shift);
            } else {
                codeLine<false>(coder, states, line, above1, above2, width, shift);
            }
            if (!adaptiveDecided) statistics.addLine(line, above1, width);
            above2 = above1;
            above1 = line;
        }
        output.reserve(2 * coder.sc + 16);
        coder.flush();
        // Trailing zero bytes of the data are implied; a stuffed 0xFF keeps its zero.
        std::size_t end = output.used();
        while (end > dataStart && *output.at(end - 1) == 0) --end;
        coder.out = output.at(end);
        if (end > dataStart && *output.at(end - 1) == kMarkerEscape) coder.put(kMarkerStuff);
        coder.put(kMarkerEscape);
        coder.put(kMarkerEndOfStripe);
        output.partDone();
    }
    output.finish();
}

}  // namespace

std::uint32_t stripeHeight(std::uint32_t height) { return std::clamp<std::uint32_t>(height / 35, 2, 128); }

namespace {

EncodeStatus checkedEncode(BilevelEncoder& encoder, const BilevelImage& image, std::vector<std::uint8_t>& out,
                           const ChunkSink* sink) {
    if (image.width == 0 || image.height == 0) return EncodeStatus::BadSize;
    const std::size_t rowBytes = (std::size_t{image.width} + 7) / 8;
    if (image.rowStride < rowBytes) return EncodeStatus::BadSize;
    const std::size_t lastRow = image.height - 1;
    if (lastRow != 0 && image.rowStride > (std::numeric_limits<std::size_t>::max() - rowBytes) / lastRow) {
        return EncodeStatus::BadSize;
    }
    if (image.bytes.size() < image.rowStride * lastRow + rowBytes) return EncodeStatus::BadSize;

    const std::size_t original = out.size();
    try {
        code(encoder, image, out, sink);
    } catch (const std::bad_alloc&) {
        out.resize(original);
        return EncodeStatus::NoMemory;
    } catch (const std::length_error&) {
        out.resize(original);
        return EncodeStatus::NoMemory;
    }
    return EncodeStatus::Ok;
}

}  // namespace

EncodeStatus encodeBilevel(BilevelEncoder& encoder, const BilevelImage& image, std::vector<std::uint8_t>& out) {
    return checkedEncode(encoder, image, out, nullptr);
}

EncodeStatus encodeBilevel(BilevelEncoder& encoder, const BilevelImage& image, const ChunkSink& sink) {
    std::vector<std::uint8_t> part;
    return checkedEncode(encoder, image, part, &sink);
}

}  // namespace kvx::jbig
