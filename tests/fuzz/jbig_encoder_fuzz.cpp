// The fast JBIG encoder against JBIG-KIT's on images made from the fuzzer's bytes: any
// difference in the coded bytes stops the run with both shown in hex.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "jbig/jbigkit_reference.h"
#include "support/hex_dump.h"

namespace {

// Header bytes: width (2), height, extra bytes per row, kind of image; then the pixels.
constexpr std::size_t kHeader = 5;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kHeader + 1) return 0;
    const std::uint32_t width = 1 + (data[0] | (std::uint32_t{data[1]} << 8)) % 400;
    const std::uint32_t height = 1 + data[2] % 240;
    const std::size_t stride = (width + 7) / 8 + data[3] % 4;
    const unsigned kind = data[4] % 3;
    const std::uint8_t* pixels = data + kHeader;
    const std::size_t count = size - kHeader;

    std::vector<std::uint8_t> bytes(stride * height);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint8_t b = pixels[i % count];
        switch (kind) {
            case 0:  // the bytes as they come
                bytes[i] = b;
                break;
            case 1:  // mostly white: black only where two input bits agree
                bytes[i] = static_cast<std::uint8_t>(b & (b >> 1) & pixels[(i * 7 + 3) % count] & 0x91);
                break;
            default: {  // rows repeating every few columns (the adaptive pixel moves), some repeated
                const std::size_t row = i / stride;
                const std::size_t source = (row % 5 == 4 && row > 0) ? i - stride : i;
                bytes[i] = source == i ? pixels[(row * 3 + (i % stride) % (1 + pixels[row % count] % 3)) % count]
                                       : bytes[source];
                break;
            }
        }
    }
    const kvx::jbig::BilevelImage image{bytes, width, height, stride};
    const std::vector<std::uint8_t> expected = kvx::test::jbigKitCode(image);
    const std::vector<std::uint8_t> actual = kvx::test::fastCode(image);
    if (expected != actual) {
        std::fprintf(stderr, "width %u height %u stride %zu kind %u\nJBIG-KIT:\n%s\nfast:\n%s\n", width, height, stride,
                     kind, kvx::test::hexDump(std::string(expected.begin(), expected.end())).c_str(),
                     kvx::test::hexDump(std::string(actual.begin(), actual.end())).c_str());
        std::abort();
    }
    return 0;
}
