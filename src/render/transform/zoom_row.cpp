/*
 * Scales one bit row horizontally for the page scaler, writing through a RowTarget. scaleRowDirect
 * runs the analyser pixel by pixel and packs the bits into bytes. RowPlan::make runs the same
 * analyser once, records each output pixel's first source pixel, and derives per-byte tables from
 * those positions, so RowPlan::scale can make eight output pixels per step. Both ways store full
 * bytes through putByte and end with finishRow, which writes the last partial byte and the blank
 * tail. The two lookup tables are built on first use and shared by every plan.
 */
#include "render/transform/zoom_row.h"

#include <algorithm>
#include <array>
#include <new>

#include "render/transform/page_raster.h"

namespace kvx::render::zoom {

namespace {

// Bytes at or past the stride are dropped, so a zoomed width placed near the row end stays inside
// the row. With andInto set, which the row-by-row way sets for every source row after the first,
// the byte is ANDed into what is already there, merging those rows.
void putByte(const RowTarget& t, int pos, std::uint8_t value) {
    if (pos >= t.stride) {
        return;
    }
    if (t.andInto) {
        t.row[pos] &= value;
    } else {
        t.row[pos] = value;
    }
}

// Stores the bits gathered so far; the rest of a cut-short byte and of the zoomed width (or the
// whole row) is blank.
void finishRow(const RowTarget& t, int pos, unsigned acc, int nbits) {
    if (nbits > 0) {
        if (pos < t.limit) {
            // Example: three bits 101 left give pixels 0xA0 and rest 0x1F, so with blank 0xFF the
            // stored byte is 0xBF. The partial byte is stored only below limit, but pos still
            // moves past it, so the blank fill starts after it.
            const auto pixels = static_cast<std::uint8_t>(acc << (8 - nbits));
            const auto rest = static_cast<std::uint8_t>(0xFFu >> nbits);
            putByte(t, pos, static_cast<std::uint8_t>(pixels | (t.blank & rest)));
        }
        ++pos;
    }
    // An ordinary row is filled only up to zoomedEnd, so bytes beyond the zoomed width keep what
    // the caller put there; wholeRow blanks up to the stride.
    const int end = t.wholeRow ? t.stride : std::min(t.zoomedEnd, t.stride);
    for (; pos < end; ++pos) {
        putByte(t, pos, t.blank);
    }
}

// Source bytes past the row read as 0xFF: the plans never use their pixels.
std::uint8_t byteAt(const std::uint8_t* in, int index, int nbytes) { return index < nbytes ? in[index] : 0xFF; }

// Reads eight pixels beginning at bit `start`, the first in the top bit. Example: start 13 is byte
// 1 with shift 5, giving the low three bits of byte 1 followed by the top five bits of byte 2.
std::uint8_t fetch8(const std::uint8_t* in, int start, int nbytes) {
    const int byte = start >> 3;
    const int shift = start & 7;
    if (shift == 0) {
        return in[byte];
    }
    return static_cast<std::uint8_t>((in[byte] << shift) | (byteAt(in, byte + 1, nbytes) >> (8 - shift)));
}

std::uint32_t fetch32(const std::uint8_t* in, int start, int nbytes) {
    const int byte = start >> 3;
    std::uint64_t v = 0;
    for (int i = 0; i < 5; ++i) {
        v = (v << 8) | byteAt(in, byte + i, nbytes);
    }
    // Forty bits are gathered so that a window starting anywhere in its first byte still holds 32
    // pixels; shifting right by 8 - (start & 7) and keeping the low 32 bits puts pixel `start` in
    // the top bit. Example: start 3 shifts by 5.
    return static_cast<std::uint32_t>(v >> (8 - (start & 7)));
}

std::uint16_t fetch16(const std::uint8_t* in, int start, int nbytes) {
    const int byte = start >> 3;
    const std::uint32_t v = (static_cast<std::uint32_t>(byteAt(in, byte, nbytes)) << 16) |
                            (static_cast<std::uint32_t>(byteAt(in, byte + 1, nbytes)) << 8) | byteAt(in, byte + 2, nbytes);
    // The same scheme as fetch32 for 16 pixels, taken from three bytes.
    return static_cast<std::uint16_t>(v >> (8 - (start & 7)));
}

// The bits of `value` where `select` has a 1, packed from the most significant bit.
const std::array<std::array<std::uint8_t, 256>, 256>& compressTable() {
    static const auto table = [] {
        std::array<std::array<std::uint8_t, 256>, 256> t{};
        for (int select = 0; select < 256; ++select) {
            for (int value = 0; value < 256; ++value) {
                int out = 0;
                int n = 0;
                for (int bit = 7; bit >= 0; --bit) {
                    if (select & (1 << bit)) {
                        // Selected bits are packed to the left in their order. Example: select
                        // 0xA0 with value 0x80 takes bits 7 and 5, giving 1 then 0, so 0x80.
                        out |= ((value >> bit) & 1) << (7 - n);
                        ++n;
                    }
                }
                t[static_cast<std::size_t>(select)][static_cast<std::size_t>(value)] = static_cast<std::uint8_t>(out);
            }
        }
        return t;
    }();
    return table;
}

// Output byte of an enlarging byte from the eight source pixels at its first source pixel:
// step bit j - 1 says whether output pixel j moved on to the next source pixel.
const std::array<std::array<std::uint8_t, 256>, 128>& expandTable() {
    static const auto table = [] {
        std::array<std::array<std::uint8_t, 256>, 128> t{};
        for (int steps = 0; steps < 128; ++steps) {
            for (int window = 0; window < 256; ++window) {
                int offset = 0;
                int out = 0;
                for (int j = 0; j < 8; ++j) {
                    // Offset counts the advances so far, and output pixel j reads window bit 7 -
                    // offset. Steps 0 repeat the first pixel eight times; steps 0x7F copy the
                    // window unchanged. Offset never passes 7, so the eight pixels from the byte's
                    // first source pixel are enough.
                    if (j > 0 && ((steps >> (j - 1)) & 1)) {
                        ++offset;
                    }
                    out = (out << 1) | ((window >> (7 - offset)) & 1);
                }
                t[static_cast<std::size_t>(steps)][static_cast<std::size_t>(window)] = static_cast<std::uint8_t>(out);
            }
        }
        return t;
    }();
    return table;
}

}  // namespace

void scaleRowDirect(const std::uint8_t* in, int sw, int zw, int xz, const RowTarget& t) {
    int k = 0;
    // The accumulator starts at xz rather than 0. Traced at 50 %: output 0 is pixel 0 alone, then
    // pixels 1 and 2 ANDed, then 3 and 4. At 200 % the outputs are pixels 0, 0, 0, 1, 1, 2, 2, 3
    // and so on.
    int a = xz;
    int limit = 100;
    int pos = t.firstByte;
    unsigned acc = 0;
    int nbits = 0;
    for (int l = 0; l < zw; ++l) {
        unsigned bit = static_cast<unsigned>(pixelAt(in, k));
        if (xz < 100) {
            // Reducing: the run grows until a reaches the limit. The break comes before the AND,
            // so the pixel whose step crosses the limit is not part of this run but begins the
            // next output pixel.
            while (a < limit) {
                ++k;
                a += xz;
                if (k >= sw || a >= limit) {
                    break;
                }
                bit &= static_cast<unsigned>(pixelAt(in, k));
            }
        } else if (a < limit) {
            ++k;
            a += xz;
        }
        limit += 100;
        acc = (acc << 1) | bit;
        if (++nbits == 8) {
            putByte(t, pos++, static_cast<std::uint8_t>(acc));
            acc = 0;
            nbits = 0;
        }
        // When the source row runs out, fewer than zw pixels are made, and finishRow blanks the
        // rest of the zoomed width.
        if (k >= sw) {
            break;
        }
    }
    finishRow(t, pos, acc, nbits);
}

std::optional<RowPlan> RowPlan::make(int sw, int zw, int xz) {
    RowPlan plan;
    plan.sw_ = sw;
    plan.enlarging_ = xz >= 100;
    try {
        // Any allocation failure while the plan is built is caught below and yields nullopt, which
        // leaves the caller with the row-by-row way.
        plan.start_.reserve(static_cast<std::size_t>(zw) + 1);
        // The same analyser as scaleRowDirect, recording where each output pixel starts.
        int k = 0;
        int a = xz;
        int limit = 100;
        for (int l = 0; l < zw; ++l) {
            plan.start_.push_back(k);
            if (xz < 100) {
                while (a < limit) {
                    ++k;
                    a += xz;
                    if (k >= sw || a >= limit) {
                        break;
                    }
                }
            } else if (a < limit) {
                ++k;
                a += xz;
            }
            limit += 100;
            plan.produced_ = l + 1;
            if (k >= sw) {
                break;
            }
        }
        // The closing entry makes start_[l + 1] - start_[l] the run length of every produced
        // pixel, the last one included, and it is capped at sw.
        plan.start_.push_back(std::min(k, sw));

        const int fullBytes = plan.produced_ / 8;
        if (plan.enlarging_) {
            plan.steps_.resize(static_cast<std::size_t>(fullBytes));
            for (int q = 0; q < fullBytes; ++q) {
                int steps = 0;
                for (int j = 1; j < 8; ++j) {
                    const int l = 8 * q + j;
                    // Enlarging moves at most one source pixel per output pixel, so each
                    // difference is 0 or 1 and fits in one step bit.
                    steps |= (plan.start_[static_cast<std::size_t>(l)] - plan.start_[static_cast<std::size_t>(l - 1)]) << (j - 1);
                }
                plan.steps_[static_cast<std::size_t>(q)] = static_cast<std::uint8_t>(steps);
            }
        } else {
            plan.gathers_.resize(static_cast<std::size_t>(fullBytes));
            plan.masks_.resize(static_cast<std::size_t>(fullBytes) * 8);
            plan.windowFits_.resize(static_cast<std::size_t>(fullBytes));
            for (int q = 0; q < fullBytes; ++q) {
                const int base = plan.start_[static_cast<std::size_t>(8 * q)];
                PairGather& g = plan.gathers_[static_cast<std::size_t>(q)];
                // Pair gathering needs the byte's runs to span at most 16 source pixels, with each
                // run one or two pixels long. Otherwise the byte falls to the 32-bit masks or to
                // the pixel loop.
                g.usable = plan.start_[static_cast<std::size_t>(8 * q + 8)] - base <= 16;
                std::uint16_t select = 0;
                for (int j = 0; j < 8 && g.usable; ++j) {
                    const int l = 8 * q + j;
                    const int offset = plan.start_[static_cast<std::size_t>(l)] - base;
                    const int length = plan.start_[static_cast<std::size_t>(l) + 1] - plan.start_[static_cast<std::size_t>(l)];
                    if (length > 2) {
                        g.usable = false;
                        break;
                    }
                    // Window bit 15 - offset marks where this output pixel's run starts. A
                    // two-pixel run also marks that bit in pairs, so the neighbour below it is
                    // merged in.
                    const auto position = static_cast<std::uint16_t>(0x8000u >> offset);
                    select |= position;
                    if (length == 2) g.pairs |= position;
                }
                if (g.usable) {
                    g.selectHigh = static_cast<std::uint8_t>(select >> 8);
                    g.selectLow = static_cast<std::uint8_t>(select & 0xFF);
                    // highCount is the number of output pixels taken from the high byte; the low
                    // byte's pixels are shifted right by it so they follow those pixels.
                    g.highCount = static_cast<std::uint8_t>(__builtin_popcount(g.selectHigh));
                    continue;
                }
                const bool fits = plan.start_[static_cast<std::size_t>(8 * q + 8)] - base <= 32;
                plan.windowFits_[static_cast<std::size_t>(q)] = fits;
                if (!fits) {
                    continue;
                }
                for (int j = 0; j < 8; ++j) {
                    const int l = 8 * q + j;
                    const int offset = plan.start_[static_cast<std::size_t>(l)] - base;
                    const int length = plan.start_[static_cast<std::size_t>(l) + 1] - plan.start_[static_cast<std::size_t>(l)];
                    const std::uint32_t run = length >= 32 ? 0xFFFFFFFFu : ((1u << length) - 1u);
                    // Example: offset 3 and length 2 give 0b11 shifted left by 27, which covers
                    // the fourth and fifth window bits from the top. A run of 32 fills the whole
                    // word, since 1u << 32 is not defined.
                    plan.masks_[static_cast<std::size_t>(l)] = run << (32 - offset - length);
                }
            }
        }
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    return plan;
}

void RowPlan::scale(const std::uint8_t* in, const RowTarget& t) const {
    const int nbytes = (sw_ + 7) / 8;
    const int fullBytes = produced_ / 8;
    int pos = t.firstByte;
    if (enlarging_) {
        const auto& table = expandTable();
        for (int q = 0; q < fullBytes; ++q) {
            // Enlarging byte q uses one eight-pixel window at its first source pixel, spread out
            // by its step bits.
            const std::uint8_t window = fetch8(in, start_[static_cast<std::size_t>(8 * q)], nbytes);
            putByte(t, pos++, table[steps_[static_cast<std::size_t>(q)]][window]);
        }
    } else {
        const auto& compress = compressTable();
        for (int q = 0; q < fullBytes; ++q) {
            unsigned out = 0;
            const PairGather& g = gathers_[static_cast<std::size_t>(q)];
            if (g.usable) {
                // A pair's pixel is the AND of itself and its right neighbour; then the eight
                // output pixels are picked out of the window, eight positions at a time.
                const std::uint32_t window = fetch16(in, start_[static_cast<std::size_t>(8 * q)], nbytes);
                // Example at 50 % in a middle byte: runs of two at offsets 0, 2, …, 14 give pairs
                // and select 0xAAAA, so output pixel j is window bit 15 - 2j ANDed with the bit
                // just below it.
                const std::uint32_t merged = window & ((window << 1) | ~static_cast<std::uint32_t>(g.pairs));
                out = compress[g.selectHigh][(merged >> 8) & 0xFF] |
                      static_cast<unsigned>(compress[g.selectLow][merged & 0xFF] >> g.highCount);
            } else if (windowFits_[static_cast<std::size_t>(q)]) {
                const std::uint32_t window = fetch32(in, start_[static_cast<std::size_t>(8 * q)], nbytes);
                const std::uint32_t* masks = &masks_[static_cast<std::size_t>(8 * q)];
                for (int j = 0; j < 8; ++j) {
                    // An output pixel is 1 only when every source pixel of its run is 1, which is
                    // the AND of that run.
                    out = (out << 1) | static_cast<unsigned>((window & masks[j]) == masks[j]);
                }
            } else {
                for (int l = 8 * q; l < 8 * q + 8; ++l) {
                    unsigned bit = 1;
                    for (int k = start_[static_cast<std::size_t>(l)]; k < start_[static_cast<std::size_t>(l) + 1]; ++k) {
                        bit &= static_cast<unsigned>(pixelAt(in, k));
                    }
                    out = (out << 1) | bit;
                }
            }
            putByte(t, pos++, static_cast<std::uint8_t>(out));
        }
    }
    unsigned acc = 0;
    int nbits = 0;
    // Pixels after the last full byte are built one at a time in acc: reducing ANDs each run, and
    // enlarging takes only the run's first pixel.
    for (int l = fullBytes * 8; l < produced_; ++l) {
        unsigned bit = static_cast<unsigned>(pixelAt(in, start_[static_cast<std::size_t>(l)]));
        if (!enlarging_) {
            for (int k = start_[static_cast<std::size_t>(l)] + 1; k < start_[static_cast<std::size_t>(l) + 1]; ++k) {
                bit &= static_cast<unsigned>(pixelAt(in, k));
            }
        }
        acc = (acc << 1) | bit;
        ++nbits;
    }
    finishRow(t, pos, acc, nbits);
}

}  // namespace kvx::render::zoom
