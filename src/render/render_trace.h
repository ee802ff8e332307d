/*
 * Holds the single tracer object that the render plug-in's code traces through.
 */
#pragma once

#include "platform/base/trace.h"

namespace kvx::render {

inline constexpr platform::Tracer kTrace("OEMUNI:  ");

}  // namespace kvx::render
