// Page streams from outside: whatever the bytes, the reader returns pages or an error
// inside the input, and never reads beyond it.
#include <cstddef>
#include <cstdint>

#include "pagestream/page_stream_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (bool skip : {false, true}) {
        kvx::pagestream::ReaderOptions options;
        options.skipUnknownItems = skip;
        options.maxWidth = 2048;  // keeps each decode small enough for many runs a second
        options.maxHeight = 2048;
        auto result = kvx::pagestream::readPageStream({data, size}, options);
        if (result.error && result.error->offset > size) __builtin_trap();
        for (const auto& page : result.pages) {
            for (const auto* plane : {&page.black, &page.red}) {
                if (!*plane) continue;
                const auto& image = (*plane)->image;
                if (image.bits.size() != std::size_t{image.stride} * image.height) __builtin_trap();
                for (const auto& block : (*plane)->blocks) {
                    if (block.payloadOffset + block.count > size) __builtin_trap();
                }
            }
        }
    }
    return 0;
}
