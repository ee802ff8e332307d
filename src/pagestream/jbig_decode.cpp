/*
 * Reads the 20-byte JBIG header, checks it against the caller's limits, and decodes a single-plane
 * image with the JBIG decoder library into a Bitmap packed at one bit per pixel. decodeJbig runs
 * its steps in order: parse the header, check it, decode the whole input, then check the size. It
 * reports the first failure with a byte position and a message. hasOnlyEmptyStripes works without
 * decoding: it checks that the data after the header is the pair FF 02, repeated once for each
 * entity the header implies.
 */
#include <memory>

#include "pagestream/page_stream_reader.h"
#include "pagestream/jbig_internal.h"

namespace kvx::pagestream {
namespace {

constexpr std::size_t kHeaderSize = 20;

// The caller must make sure that at+3 is in range. Bytes 00 00 13 B0 give 5040.
std::uint32_t readBigEndian32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
           (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
}

// Frees the decoder's internal buffers before deleting the state object itself, which decodeJbig
// allocates with new.
struct DecoderFree {
    void operator()(jbg_dec_state* state) const {
        jbg_dec_free(state);
        delete state;
    }
};
using Decoder = std::unique_ptr<jbg_dec_state, DecoderFree>;

}  // namespace

// Counts every set bit in bits, row padding included, so bits beyond the width in a row's last
// byte count too if they are set.
std::size_t Bitmap::countSetPixels() const {
    std::size_t count = 0;
    for (std::uint8_t byte : bits) count += static_cast<std::size_t>(__builtin_popcount(byte));
    return count;
}

// Only the length is checked here. Byte 3 is skipped, and no field is validated; checkJbigHeader
// and hasOnlyEmptyStripes do that for their own needs.
std::optional<JbigHeader> parseJbigHeader(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kHeaderSize) return std::nullopt;
    JbigHeader h;
    h.dl = bytes[0];
    h.d = bytes[1];
    h.planes = bytes[2];
    h.xd = readBigEndian32(bytes, 4);
    h.yd = readBigEndian32(bytes, 8);
    h.l0 = readBigEndian32(bytes, 12);
    h.mx = bytes[16];
    h.my = bytes[17];
    h.order = bytes[18];
    h.options = bytes[19];
    return h;
}

// The failure position is the byte offset of the field at fault: 2 for the plane count, 4 for the
// width. Width and height must each be at least 1 and at most the limit, so a limit of 0 refuses
// every image.
std::optional<DecodeFailure> checkJbigHeader(const JbigHeader& header, std::uint32_t maxWidth,
                                             std::uint32_t maxHeight) {
    if (header.planes != 1) {
        return DecodeFailure{2, "JBIG image has " + std::to_string(header.planes) + " planes, expected 1"};
    }
    if (header.xd == 0 || header.yd == 0 || header.xd > maxWidth || header.yd > maxHeight) {
        return DecodeFailure{4, "JBIG image size " + std::to_string(header.xd) + " x " + std::to_string(header.yd) +
                                    " out of range"};
    }
    return std::nullopt;
}

std::optional<Bitmap> decodeJbig(std::span<const std::uint8_t> jbig, std::uint32_t maxWidth,
                                 std::uint32_t maxHeight, DecodeFailure* failure) {
    auto fail = [&](std::size_t position, std::string message) -> std::optional<Bitmap> {
        if (failure) *failure = {position, std::move(message)};
        return std::nullopt;
    };
    auto header = parseJbigHeader(jbig);
    if (!header) return fail(jbig.size(), "JBIG data shorter than its 20-byte header");
    if (auto refused = checkJbigHeader(*header, maxWidth, maxHeight)) return fail(refused->position, refused->message);

    // The decoder gets the same limits through jbg_dec_maxsize.
    Decoder decoder(new jbg_dec_state{});
    jbg_dec_init(decoder.get());
    jbg_dec_maxsize(decoder.get(), maxWidth, maxHeight);
    std::size_t consumed = 0;
    // The decoder only reads its input; its interface predates const.
    int result = jbg_dec_in(decoder.get(), const_cast<unsigned char*>(jbig.data()), jbig.size(),
                            &consumed);
    // JBG_EAGAIN means the decoder wants more input. All the data was already given, so the image
    // is incomplete, and the position reported is the end of the data.
    if (result == JBG_EAGAIN) {
        return fail(jbig.size(), "JBIG data ends before the image is complete");
    }
    if (result != JBG_EOK) {
        return fail(consumed, std::string("JBIG data does not decode: ") + jbg_strerror(result));
    }
    // Bytes left over after a complete image are refused rather than ignored, and their count goes
    // into the message.
    if (consumed != jbig.size()) {
        return fail(consumed, std::to_string(jbig.size() - consumed) +
                                  " bytes follow the end of the JBIG image");
    }

    Bitmap bitmap;
    bitmap.width = static_cast<std::uint32_t>(jbg_dec_getwidth(decoder.get()));
    bitmap.height = static_cast<std::uint32_t>(jbg_dec_getheight(decoder.get()));
    // Rows are packed eight pixels to a byte and padded to whole bytes. Width 1700 gives a stride
    // of 213, so a 1700 × 2200 image must come out as 468600 bytes.
    bitmap.stride = (bitmap.width + 7) / 8;
    const unsigned char* image = jbg_dec_getimage(decoder.get(), 0);
    std::size_t size = jbg_dec_getsize(decoder.get());
    if (image == nullptr || size != std::size_t{bitmap.stride} * bitmap.height) {
        return fail(consumed, "JBIG decoder produced no image");
    }
    // The bytes are copied out because the image buffer belongs to the decoder, which is freed
    // when decoder leaves scope.
    bitmap.bits.assign(image, image + size);
    return bitmap;
}

// Returns false for anything it cannot size exactly: a short header, an l0 of 0, a d below dl or
// above 16, or no planes. Capping d at 16 keeps l0 << d within 64 bits.
bool hasOnlyEmptyStripes(std::span<const std::uint8_t> jbig) {
    auto header = parseJbigHeader(jbig);
    if (!header || header->l0 == 0 || header->d < header->dl || header->d > 16 ||
        header->planes == 0) {
        return false;
    }
    // Only plain images: a private prediction table or a variable length would add bytes.
    if ((header->options & JBG_DPPRIV) != 0 || (header->options & JBG_VLENGTH) != 0) return false;
    // Example with yd 2200, l0 128, d and dl both 0 and one plane: each stripe has 128 lines,
    // giving 18 stripes and 18 entities, so the data must be 20 + 36 = 56 bytes.
    std::uint64_t stripeLines = std::uint64_t{header->l0} << header->d;
    std::uint64_t stripes = (std::uint64_t{header->yd} + stripeLines - 1) / stripeLines;
    std::uint64_t entities = stripes * (header->d - header->dl + 1u) * header->planes;
    // The header was parsed, so the size is at least 20 and the subtraction cannot wrap. An exact
    // match also keeps the loop's reads of byte pairs within bounds.
    if (jbig.size() - kHeaderSize != entities * 2) return false;
    for (std::size_t at = kHeaderSize; at < jbig.size(); at += 2) {
        if (jbig[at] != 0xFF || jbig[at + 1] != 0x02) return false;
    }
    return true;
}

}  // namespace kvx::pagestream
