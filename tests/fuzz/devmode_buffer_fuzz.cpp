// Stored device modes from outside (a printer's default settings, a job): whatever the bytes,
// splitting them reads nothing past the buffer, and a split device mode joins back into the
// same public part and private block.
#include <cassert>
#include <cstdint>
#include <cstring>
#include <span>

#include "platform/unidrv/devmode_buffer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kvx::platform;
    auto parts = unidrv::splitDevMode(std::span<const std::uint8_t>(data, size));
    if (!parts) return 0;
    assert(parts->publicDm.dmSize == sizeof(DEVMODEW));
    assert(parts->privateBlock.size() == parts->publicDm.dmDriverExtra);
    const auto joined = unidrv::joinDevMode(parts->publicDm, parts->privateBlock);
    assert(joined.size() == sizeof(DEVMODEW) + parts->privateBlock.size());
    assert(std::memcmp(joined.data(), data, joined.size()) == 0);
    return 0;
}
