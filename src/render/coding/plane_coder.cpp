/*
 * Chooses the plane encoder from the environment and runs the fast coder over a plane's rows,
 * handing each coded chunk to the caller's callback and target.
 */
#include "render/coding/plane_coder.h"

#include <cstdlib>
#include <string_view>

#include "jbig/jbig_encoder.h"
#include "render/coding/plane_coding.h"

namespace kvx::render {

// Only the exact text "jbigkit" selects JBIG-KIT; an unset variable or any other value, including
// "JbigKit", gives the fast coder.
PlaneCoder chosenPlaneCoder() {
    const char* value = std::getenv(kPlaneCoderVariable);
    return value != nullptr && std::string_view(value) == "jbigkit" ? PlaneCoder::JbigKit : PlaneCoder::Fast;
}

// The coded width is the stride in bits (stride * 8), so a row's padding bits are coded too; true
// only when the encoder reports Ok.
bool codeWithFastCoder(std::span<const std::uint8_t> rows, std::uint32_t width, std::uint32_t height,
                       void (*write)(const std::uint8_t* bytes, std::size_t size, void* target), void* target) {
    const std::uint32_t stride = planeStride(width);
    jbig::BilevelEncoder encoder;
    return jbig::encodeBilevel(encoder, {rows, stride * 8, height, stride}, jbig::ChunkSink{write, target}) ==
           jbig::EncodeStatus::Ok;
}

}  // namespace kvx::render
