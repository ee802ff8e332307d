// The one entry of plane coding: a toner plane in, its JBIG image out to a sink. Every plane
// the printer receives (band files at page end, whole pages, poster tiles) is coded here;
// what happens to the bytes (a coded file, a buffer) is the caller's sink.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/raster/raster.h"

namespace kvx::render {

enum class CodeStatus { Ok, BadSize, NoMemory, FileNotCreated, WriteFailed };

// Which encoder codes the planes: our own fast coder (src/jbig) unless the environment variable
// KVX520_CODER is "jbigkit", which selects JBIG-KIT's encoder for comparison. Both write the
// same bytes.
enum class PlaneCoder { Fast, JbigKit };
inline constexpr const char* kPlaneCoderVariable = "KVX520_CODER";
PlaneCoder chosenPlaneCoder();

// Receives the coded bytes in order, as the coder makes them. Called from inside the coder's
// C code: it must not throw; it records a failure and reports it from `failed()`.
class CodedByteSink {
public:
    virtual ~CodedByteSink() = default;
    virtual void append(const std::uint8_t* bytes, std::size_t size) noexcept = 0;
    virtual bool failed() const = 0;
};

// Codes `plane` (1 = toner, rows of the stride rule; its width is coded rounded up to whole
// 32-bit words) with JBIG-KIT's default parameters, one layer, by the chosen coder, and hands
// the coded bytes to `sink`. The coder may use the plane's rows as its working image. BadSize for an empty plane
// or rows that are not of the stride rule, NoMemory when the coder's memory cannot be had,
// WriteFailed when the sink failed.
CodeStatus codePlane(TonerPlane plane, CodedByteSink& sink);

}  // namespace kvx::render
