// Layout of the plane bitmap files, shared by the files' writer and their reader at page end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "render/coding/plane_coding.h"

namespace kvx::render {

inline constexpr std::size_t kBitmapFileHeaderSize = 14;
inline constexpr std::size_t kBitmapInfoHeaderSize = 40;
inline constexpr std::size_t kColourTableSize = 2 * 4;
inline constexpr std::size_t kPlaneBitmapHeaderSize = 62;
static_assert(kBitmapFileHeaderSize + kBitmapInfoHeaderSize + kColourTableSize == kPlaneBitmapHeaderSize);

std::array<std::uint8_t, kPlaneBitmapHeaderSize> planeBitmapHeader(PlaneSize size, bool colour);
std::optional<PlaneSize> parsePlaneBitmapHeader(std::span<const std::uint8_t> header);

// Reads a plane bitmap's rows: `pageHeight` rows (the header's height when 0) of the
// header's width; rows missing from the file are blank. nullopt when it cannot be opened;
// a raster without bits when there is no memory for it.
std::optional<PlaneRaster> readPlaneBitmap(const BuildProfile& profile, PlaneColour plane,
                                           std::uint32_t pageHeight);

}  // namespace kvx::render
