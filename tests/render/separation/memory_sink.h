// An in-memory plane: collects the rows a band routine appends, as the plane file would.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/separation/separation.h"

namespace kvx::render::test {

class MemorySink : public PlaneRowSink {
public:
    bool appendRows(const std::uint8_t* rows, std::size_t bytes) override {
        ++calls;
        if (refuse) return false;
        bytes_.insert(bytes_.end(), rows, rows + bytes);
        return true;
    }

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

    bool refuse = false;  // plays a plane file that cannot be written
    int calls = 0;

private:
    std::vector<std::uint8_t> bytes_;
};

// Bit `x` (first pixel in the most significant bit) of row `row` of a raster.
inline bool bitAt(const std::vector<std::uint8_t>& raster, std::size_t rowBytes, std::size_t row,
                  std::size_t x) {
    return (raster[row * rowBytes + x / 8] >> (7 - x % 8)) & 1;
}

inline void setBit(std::vector<std::uint8_t>& raster, std::size_t rowBytes, std::size_t row,
                   std::size_t x, bool on) {
    const auto mask = static_cast<std::uint8_t>(0x80u >> (x % 8));
    std::uint8_t& byte = raster[row * rowBytes + x / 8];
    byte = on ? static_cast<std::uint8_t>(byte | mask) : static_cast<std::uint8_t>(byte & ~mask);
}

// Rows as text ('#' toner or black, '.' blank or white) for readable failure messages.
inline std::string picture(const std::vector<std::uint8_t>& raster, std::size_t rowBytes,
                           std::size_t rows, std::size_t width) {
    std::string s;
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t x = 0; x < width; ++x) s += bitAt(raster, rowBytes, r, x) ? '#' : '.';
        s += '\n';
    }
    return s;
}

}  // namespace kvx::render::test
