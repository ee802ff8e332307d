// Horizontal scaling of one row for the page scaler, two ways: straight from the analyser for
// each row, or from a plan of the mapping worked out once per call (the mapping is the same for
// every row) that turns eight output pixels at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace kvx::render::zoom {

struct RowTarget {
    std::uint8_t* row = nullptr;
    int stride = 0;
    int firstByte = 0;   // bx: where the zoomed pixels start
    int zoomedEnd = 0;   // first byte after the zoomed width
    int limit = 0;       // e: a byte cut short by the end of the source is stored only below it
    bool wholeRow = false;
    std::uint8_t blank = 0xFF;
    bool andInto = false;  // combine with what the row holds (AND) instead of replacing it
};

// Scales pixels 0 … sw - 1 of `in` to zw output pixels at xz percent into the target row.
void scaleRowDirect(const std::uint8_t* in, int sw, int zw, int xz, const RowTarget& t);

class RowPlan {
public:
    // Nothing when the plan's memory cannot be had (the direct way still works then).
    static std::optional<RowPlan> make(int sw, int zw, int xz);

    // Same result as scaleRowDirect with the plan's sw, zw and xz.
    void scale(const std::uint8_t* in, const RowTarget& t) const;

private:
    RowPlan() = default;
    int sw_ = 0;
    int produced_ = 0;  // output pixels made before the source row runs out (at most zw)
    bool enlarging_ = false;
    std::vector<std::int32_t> start_;  // first source pixel of each output pixel, and the end
    std::vector<std::uint8_t> steps_;  // enlarging: which of pixels 1 … 7 of an output byte advance
    // Reducing, bytes whose runs are one or two pixels within 16 source pixels: which window
    // positions start a pair, and which positions the eight output pixels take.
    struct PairGather {
        std::uint16_t pairs = 0;
        std::uint8_t selectHigh = 0;
        std::uint8_t selectLow = 0;
        std::uint8_t highCount = 0;
        bool usable = false;
    };
    std::vector<PairGather> gathers_;
    std::vector<std::uint32_t> masks_; // reducing: each output pixel's run within its byte's window
    std::vector<std::uint8_t> windowFits_;  // reducing: the byte's runs lie within 32 source pixels
};

}  // namespace kvx::render::zoom
