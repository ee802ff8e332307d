// JBIG-KIT drives the coding; its header has no C++ linkage guard.
extern "C" {
#include <jbig.h>
}

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <string_view>

#include "jbig/jbig_encoder.h"

#include "render/coding/plane_coder.h"
#include "render/coding/plane_coding.h"

namespace kvx::render {
namespace {

constexpr std::size_t kJbigHeaderSize = 20;

struct EncoderFree {
    void operator()(jbg_enc_state* state) const {
        jbg_enc_free(state);
        delete state;
    }
};

// JBIG-KIT aborts the process when it cannot allocate. Before coding we make sure the
// memory it will want (its stripe tables and, at worst, coded data as large as the plane)
// can be had, so a page fails on its own instead of ending the rendering process.
bool encoderMemoryAvailable(std::size_t planeBytes) {
    std::size_t wanted = planeBytes + planeBytes / 4 + (1u << 20);
    std::unique_ptr<std::uint8_t[]> probe(new (std::nothrow) std::uint8_t[wanted]);
    return probe != nullptr;
}

CodeStatus codeWithFastCoder(TonerPlane plane, std::uint32_t codedWidth, CodedByteSink& sink) {
    auto write = [](const std::uint8_t* bytes, std::size_t size, void* target) {
        static_cast<CodedByteSink*>(target)->append(bytes, size);
    };
    const std::size_t stride = static_cast<std::size_t>(plane.stride);
    const std::span<const std::uint8_t> rows(plane.data, stride * static_cast<std::size_t>(plane.height));
    jbig::BilevelEncoder encoder;
    const jbig::EncodeStatus status = jbig::encodeBilevel(
        encoder, {rows, codedWidth, static_cast<std::uint32_t>(plane.height), stride}, jbig::ChunkSink{write, &sink});
    if (status == jbig::EncodeStatus::NoMemory) return CodeStatus::NoMemory;
    if (status != jbig::EncodeStatus::Ok) return CodeStatus::BadSize;
    return sink.failed() ? CodeStatus::WriteFailed : CodeStatus::Ok;
}

}  // namespace

PlaneCoder chosenPlaneCoder() {
    const char* value = std::getenv(kPlaneCoderVariable);
    return value != nullptr && std::string_view(value) == "jbigkit" ? PlaneCoder::JbigKit : PlaneCoder::Fast;
}

CodeStatus codePlane(TonerPlane plane, CodedByteSink& sink) {
    if (plane.data == nullptr || plane.width <= 0 || plane.height <= 0 || plane.stride != rasterStride(plane.width)) {
        return CodeStatus::BadSize;
    }
    const auto width = static_cast<std::uint32_t>(plane.width);
    const auto height = static_cast<std::uint32_t>(plane.height);
    std::uint32_t codedWidth = rasterStride(width) * 8;
    std::size_t planeBytes = std::size_t{rasterStride(width)} * height;
    if (chosenPlaneCoder() == PlaneCoder::Fast) return codeWithFastCoder(plane, codedWidth, sink);
    if (!encoderMemoryAvailable(planeBytes)) return CodeStatus::NoMemory;

    unsigned char* planes[1] = {plane.data};
    auto out = [](unsigned char* start, std::size_t len, void* target) {
        static_cast<CodedByteSink*>(target)->append(start, len);
    };
    std::unique_ptr<jbg_enc_state, EncoderFree> encoder(new jbg_enc_state{});
    jbg_enc_init(encoder.get(), codedWidth, height, 1, planes, out, &sink);
    jbg_enc_out(encoder.get());
    return sink.failed() ? CodeStatus::WriteFailed : CodeStatus::Ok;
}

std::vector<std::uint8_t> blankJbigPlane(std::uint32_t width, std::uint32_t height) {
    std::uint32_t codedWidth = rasterStride(width) * 8;
    // The encoder's default stripe height: about 35 stripes, at most 128 lines, at least 2.
    std::uint32_t l0 = std::clamp<std::uint32_t>(height / 35, 2, 128);
    std::uint32_t stripes = height == 0 ? 0 : (height + l0 - 1) / l0;
    std::vector<std::uint8_t> bytes(kJbigHeaderSize, 0);
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    };
    bytes[2] = 1;  // one plane
    put32(4, codedWidth);
    put32(8, height);
    put32(12, l0);
    bytes[16] = 8;                                  // MX
    bytes[18] = JBG_ILEAVE | JBG_SMID;              // order
    bytes[19] = JBG_TPDON | JBG_TPBON | JBG_DPON;   // options
    for (std::uint32_t s = 0; s < stripes; ++s) {
        bytes.push_back(0xFF);
        bytes.push_back(0x02);
    }
    return bytes;
}

}  // namespace kvx::render
