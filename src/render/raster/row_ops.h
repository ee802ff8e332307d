// Whole-row operations on one-bit rows: mirroring, inversion, padding, copying pixels from a
// bit offset. Rows are `rowBytes` long (the stride rule of raster.h unless said otherwise).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kvx::render::rows {

// Writes the first `width` pixels of `src` into `dst` in reverse order (pixel i of dst is
// pixel width - 1 - i of src); the remaining bits of the `rowBytes`-byte row are set to
// `fill` (0 or 1). `dst` must not overlap `src`.
void mirror(const std::uint8_t* src, std::uint8_t* dst, std::size_t width, std::size_t rowBytes, int fill);

// Sets the bits of a `rowBytes`-byte row from pixel `width` on to `fill` (0 or 1).
void fillPadding(std::uint8_t* row, std::size_t width, std::size_t rowBytes, int fill);

// `to` = NOT `from`, eight bytes at a time; `to` may be `from`. The polarity changes: a white
// page row becomes a toner row and back.
void invert(const std::uint8_t* from, std::uint8_t* to, std::size_t bytes);

// Two rows exchanged and both inverted.
void swapInverted(std::uint8_t* a, std::uint8_t* b, std::size_t bytes);

// Copies pixels [x0, x0 + width) of `from` to the start of `to`; the bits of `to` past
// `width` keep their values.
void copyPixels(const std::uint8_t* from, std::size_t x0, std::size_t width, std::uint8_t* to);

}  // namespace kvx::render::rows
