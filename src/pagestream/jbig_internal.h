// The reader's own JBIG helpers. JBIG-KIT's header declares C functions without a C++
// linkage guard, hence the wrapper.
#pragma once

#include <cstdint>
#include <span>

extern "C" {
#include <jbig.h>
}

namespace kvx::pagestream {

// True when every stripe of the image is only the end-of-stripe marker 0xFF 0x02.
bool hasOnlyEmptyStripes(std::span<const std::uint8_t> jbig);

}  // namespace kvx::pagestream
