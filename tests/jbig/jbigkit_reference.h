// The reference the fast encoder must match byte for byte: JBIG-KIT's encoder with its
// default parameters, fed the rows packed as it wants them.
#pragma once

extern "C" {
#include <jbig.h>
}

#include <cstdint>
#include <cstring>
#include <vector>

#include "jbig/jbig_encoder.h"

namespace kvx::test {

// Codes `image` with JBIG-KIT (on a packed copy: JBIG-KIT clears the padding bits it is given).
inline std::vector<std::uint8_t> jbigKitCode(const jbig::BilevelImage& image) {
    const std::size_t rowBytes = (std::size_t{image.width} + 7) / 8;
    std::vector<std::uint8_t> packed(rowBytes * image.height);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        std::memcpy(packed.data() + rowBytes * y, image.bytes.data() + image.rowStride * y, rowBytes);
    }
    std::vector<std::uint8_t> out;
    unsigned char* planes[1] = {packed.data()};
    jbg_enc_state state;
    jbg_enc_init(&state, image.width, image.height, 1, planes,
                 [](unsigned char* start, std::size_t len, void* target) {
                     auto* v = static_cast<std::vector<std::uint8_t>*>(target);
                     v->insert(v->end(), start, start + len);
                 },
                 &out);
    jbg_enc_out(&state);
    jbg_enc_free(&state);
    return out;
}

inline std::vector<std::uint8_t> fastCode(const jbig::BilevelImage& image) {
    jbig::BilevelEncoder encoder;
    std::vector<std::uint8_t> out;
    if (jbig::encodeBilevel(encoder, image, out) != jbig::EncodeStatus::Ok) out.clear();
    return out;
}

// The same through the sink, the parts joined.
inline std::vector<std::uint8_t> fastCodeInParts(const jbig::BilevelImage& image) {
    jbig::BilevelEncoder encoder;
    std::vector<std::uint8_t> out;
    const jbig::ChunkSink sink{[](const std::uint8_t* bytes, std::size_t size, void* target) {
                                   auto* v = static_cast<std::vector<std::uint8_t>*>(target);
                                   v->insert(v->end(), bytes, bytes + size);
                               },
                               &out};
    if (jbig::encodeBilevel(encoder, image, sink) != jbig::EncodeStatus::Ok) out.clear();
    return out;
}

}  // namespace kvx::test
