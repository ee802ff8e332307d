// The JBIG arithmetic encoder (the software conventions of ITU-T T.82 Annex D): registers C
// and A, the counter of bits before the next byte, the last byte kept back for a carry and
// the run of 0xFF bytes kept back with it. Bytes go straight to `out`; the caller makes room
// before each line (see `kMaxBytesPerSymbol`).
#pragma once

#include <bit>
#include <cstdint>

#include "jbig/probability_table.h"

namespace kvx::jbig {

inline constexpr std::uint8_t kMarkerEscape = 0xFF;
inline constexpr std::uint8_t kMarkerStuff = 0x00;

// A symbol shifts A at most 16 times: two bytes, each possibly followed by a stuffing byte.
inline constexpr std::size_t kMaxBytesPerSymbol = 4;

struct ArithEncoder {
    std::uint64_t c = 0;
    std::uint32_t a = 0x10000;
    int ct = 11;
    int buffer = -1;         // the byte kept back (it may still take a carry); -1: none
    std::uint64_t sc = 0;    // 0xFF bytes kept back behind `buffer`
    std::uint8_t* out = nullptr;

    // A new stripe: registers reset, probability states kept by the caller.
    void restart() {
        c = 0;
        a = 0x10000;
        ct = 11;
        buffer = -1;
        sc = 0;
    }

    // Bytes still held back (they reach `out` later, two bytes each at most).
    std::uint64_t heldBack() const { return sc + 1; }

    void put(std::uint8_t byte) { *out++ = byte; }
    void putStuffed(std::uint8_t byte) {
        *out++ = byte;
        if (byte == kMarkerEscape) *out++ = kMarkerStuff;
    }

    [[gnu::always_inline]] void byteOut() {
        std::uint64_t temp = c >> 19;
        if (temp & 0xFFFFFF00u) {
            // A carry into the kept byte: the kept 0xFF bytes become 0x00.
            if (buffer >= 0) putStuffed(static_cast<std::uint8_t>(++buffer));
            for (; sc; --sc) put(0x00);
            buffer = static_cast<int>(temp & 0xFF);
        } else if (temp == 0xFF) {
            ++sc;
        } else {
            if (buffer >= 0) put(static_cast<std::uint8_t>(buffer));
            for (; sc; --sc) {
                put(kMarkerEscape);
                put(kMarkerStuff);
            }
            buffer = static_cast<int>(temp);
        }
        c &= 0x7FFFF;
        ct = 8;
    }

    // Shifts A back to at least 0x8000, a byte out every eight shifts.
    [[gnu::always_inline]] void renormalise() {
        int shift = std::countl_zero(a) - 16;  // a < 0x8000 here
        while (shift >= ct) {
            a <<= ct;
            c <<= ct;
            shift -= ct;
            byteOut();
        }
        a <<= shift;
        c <<= shift;
        ct -= shift;
    }

    [[gnu::always_inline]] void encode(std::uint8_t* states, unsigned cx, unsigned pixel) {
        std::uint8_t& st = states[cx];
        unsigned s = st & 0x7F;
        std::uint32_t lsz = kLpsSize[s];
        a -= lsz;
        if (((pixel << 7) ^ st) & 0x80) {
            if (a >= lsz) {
                c += a;
                a = lsz;
            }
            st = static_cast<std::uint8_t>((st & 0x80) ^ kNextAfterLps[s]);
        } else {
            if (a >= 0x8000) return;
            if (a < lsz) {
                c += a;
                a = lsz;
            }
            st = static_cast<std::uint8_t>((st & 0x80) | kNextAfterMps[s]);
        }
        renormalise();
    }

    // `count` pixels of value `pixel` in context `cx`. Between two renormalisations a run of
    // more probable symbols only lowers A, so each stretch up to the next renormalisation is
    // one step.
    void encodeRun(std::uint8_t* states, unsigned cx, unsigned pixel, std::uint64_t count) {
        std::uint8_t& st = states[cx];
        if ((st >> 7) != pixel) {  // the less probable symbol here: no shortcut
            for (; count; --count) encode(states, cx, pixel);
            return;
        }
        while (count) {
            const unsigned s = st & 0x7F;
            const std::uint32_t lsz = kLpsSize[s];
            const std::uint64_t room = a - 0x8000u;
            if (count * lsz <= room) {  // the whole run before the next renormalisation
                a -= static_cast<std::uint32_t>(count * lsz);
                return;
            }
            const std::uint64_t quiet = room / lsz;  // symbols that leave A >= 0x8000
            a -= static_cast<std::uint32_t>((quiet + 1) * lsz);
            count -= quiet + 1;
            if (a < lsz) {
                c += a;
                a = lsz;
            }
            st = static_cast<std::uint8_t>((st & 0x80) | kNextAfterMps[s]);
            renormalise();
        }
    }

    // Ends the stripe's data: C is set to the value in the interval with the most trailing
    // zero bits and the remaining bytes are written, trailing zero bytes left out.
    void flush() {
        std::uint64_t temp = (a - 1 + c) & 0xFFFF0000u;
        c = temp < c ? temp + 0x8000 : temp;
        c <<= ct;
        if (c & 0xF8000000u) {
            if (buffer >= 0) putStuffed(static_cast<std::uint8_t>(buffer + 1));
            if (c & 0x7FFF800u)
                for (; sc; --sc) put(0x00);
        } else {
            if (buffer >= 0) put(static_cast<std::uint8_t>(buffer));
            for (; sc; --sc) {
                put(kMarkerEscape);
                put(kMarkerStuff);
            }
        }
        if (c & 0x7FFF800u) {
            putStuffed(static_cast<std::uint8_t>((c >> 19) & 0xFF));
            if (c & 0x7F800u) putStuffed(static_cast<std::uint8_t>((c >> 11) & 0xFF));
        }
    }
};

}  // namespace kvx::jbig
