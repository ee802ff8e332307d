// Shared by the band routines: plane buffers and what a band appends when it cannot be
// separated.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/separation/separation.h"

namespace kvx::render::detail {

// Appends `bytes` zero bytes (blank rows) without needing a buffer of that size, so a band
// that cannot be separated still keeps its plane file in step with the file's header.
bool appendBlankRows(PlaneRowSink& sink, std::size_t bytes);

// A band's pixel buffer must hold all of its rows.
bool holdsRows(std::size_t bufferBytes, std::size_t rowBytes, std::int32_t rows);

}  // namespace kvx::render::detail
