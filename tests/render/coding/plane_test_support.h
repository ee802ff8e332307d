// Shared by the page stream tests: a spool that records each write, test planes, and the
// page stream read back through the reader.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "pagestream/page_stream_reader.h"
#include "render/coding/plane_coding.h"
#include "render/stream/page_stream.h"

namespace kvx::test {

// Records every spool write separately, as the spooler would see them.
struct SpoolRecorder {
    std::vector<std::string> writes;

    render::SpoolSink sink() {
        return [this](const void* data, std::uint32_t size) {
            writes.emplace_back(static_cast<const char*>(data), size);
            return size;
        };
    }
    std::string bytes() const {
        std::string all;
        for (const auto& w : writes) all += w;
        return all;
    }
    pagestream::ReadResult read(const pagestream::ReaderOptions& options = {}) const {
        std::string all = bytes();
        return pagestream::readPageStream(
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(all.data()), all.size()), options);
    }
};

// A plane with text-like content: short runs of toner on some rows, fixed by `seed`.
inline render::PlaneRaster patternPlane(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
    render::PlaneRaster p;
    p.width = width;
    p.height = height;
    p.stride = render::rasterStride(width);
    p.bits.assign(std::size_t{p.stride} * height, 0);
    std::uint32_t state = seed * 2654435761u + 1;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    for (std::uint32_t y = 0; y < height; ++y) {
        if ((y / 7 + seed) % 3 == 0) continue;  // blank line groups, as between text lines
        for (std::uint32_t x = next() % 16; x < width; x += 1 + next() % 24) {
            std::uint32_t run = 1 + next() % 9;
            for (std::uint32_t i = 0; i < run && x + i < width; ++i) {
                p.bits[std::size_t{y} * p.stride + (x + i) / 8] |= static_cast<std::uint8_t>(0x80 >> ((x + i) % 8));
            }
            x += run;
        }
    }
    return p;
}

// Noise: every bit random; its JBIG data is about as large as the plane.
inline render::PlaneRaster noisePlane(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
    render::PlaneRaster p;
    p.width = width;
    p.height = height;
    p.stride = render::rasterStride(width);
    p.bits.resize(std::size_t{p.stride} * height);
    std::uint32_t state = seed | 1;
    for (auto& b : p.bits) {
        state = state * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(state >> 16);
    }
    // Pixels past the width are padding and never toner.
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = width; x < p.stride * 8; ++x) {
            p.bits[std::size_t{y} * p.stride + x / 8] &= static_cast<std::uint8_t>(~(0x80 >> (x % 8)));
        }
    }
    return p;
}

inline bool pixel(const render::PlaneRaster& p, std::uint32_t x, std::uint32_t y) {
    return (p.bits[std::size_t{y} * p.stride + x / 8] >> (7 - x % 8)) & 1;
}

// Each row turned left to right within the width: the band paths send their rows so.
inline render::PlaneRaster mirrored(const render::PlaneRaster& p) {
    render::PlaneRaster m = p;
    std::fill(m.bits.begin(), m.bits.end(), 0);
    for (std::uint32_t y = 0; y < p.height; ++y) {
        for (std::uint32_t x = 0; x < p.width; ++x) {
            if (pixel(p, x, y)) {
                std::uint32_t to = p.width - 1 - x;
                m.bits[std::size_t{y} * m.stride + to / 8] |= static_cast<std::uint8_t>(0x80 >> (to % 8));
            }
        }
    }
    return m;
}

// Compares a decoded plane with the expected raster pixel by pixel over the raster's
// width; decoded columns beyond it must be blank. Returns "" or the first difference.
inline std::string compareDecoded(const pagestream::Bitmap& decoded, const render::PlaneRaster& expected) {
    if (decoded.height != expected.height) {
        return "height " + std::to_string(decoded.height) + " != " + std::to_string(expected.height);
    }
    if (decoded.width < expected.width) {
        return "width " + std::to_string(decoded.width) + " < " + std::to_string(expected.width);
    }
    for (std::uint32_t y = 0; y < expected.height; ++y) {
        const std::uint8_t* got = &decoded.bits[std::size_t{y} * decoded.stride];
        const std::uint8_t* want = &expected.bits[std::size_t{y} * expected.stride];
        for (std::uint32_t i = 0; i < decoded.stride; ++i) {
            // Expected pixels past its width are blank, and so are its padding bits.
            std::uint8_t wanted = i < expected.stride ? want[i] : 0;
            if (got[i] != wanted) {
                return "row " + std::to_string(y) + " byte " + std::to_string(i) + ": " + std::to_string(got[i]) +
                       " != " + std::to_string(wanted);
            }
        }
    }
    return "";
}

inline std::span<const std::uint8_t> asBytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace kvx::test
