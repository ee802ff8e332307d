// The three halftone screens: 12 x 16 threshold matrices addressed [row][column], and the
// per-row bit masks derived from them that let a run of eight equal pixels be screened with
// one table look-up.
#pragma once

#include <array>
#include <cstdint>

namespace kvx::render::screens {

inline constexpr int kRows = 12;
inline constexpr int kColumns = 16;

using Matrix = std::array<std::array<std::uint8_t, kColumns>, kRows>;

// Brightness screen of ordinary documents.
extern const Matrix kL0;
// Brightness screen of scanned documents.
extern const Matrix kL1;
// Colour (chroma) screen, the same for both kinds of document.
extern const Matrix kC;

// For one matrix row and every value v: bit (15 - column) is set where the pixel takes toner,
// i.e. v <= threshold for a brightness screen, v >= threshold for the colour screen.
using RowMasks = std::array<std::array<std::uint16_t, 256>, kRows>;

const RowMasks& brightnessMasks(bool scannedDocument);
const RowMasks& colourMasks();

}  // namespace kvx::render::screens
