/*
 * Splits a device-mode byte buffer into its fixed public DEVMODEW and the driver's private bytes,
 * and joins them back, both by plain byte copies. joinDevMode always sets the size fields from
 * what it writes, so its output passes splitDevMode's checks.
 */
#include "platform/unidrv/devmode_buffer.h"

#include <cstring>

namespace kvx::platform::unidrv {

std::optional<DevModeParts> splitDevMode(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < sizeof(DEVMODEW)) return std::nullopt;
    DevModeParts parts;
    std::memcpy(&parts.publicDm, bytes.data(), sizeof(DEVMODEW));
    // The header is copied out before its size is trusted, so the check reads aligned storage.
    if (parts.publicDm.dmSize != sizeof(DEVMODEW)) return std::nullopt;
    const std::size_t extra = parts.publicDm.dmDriverExtra;
    // Example: a dmDriverExtra of 16 needs at least sizeof(DEVMODEW) + 16 bytes; bytes past that
    // end are ignored.
    if (bytes.size() < sizeof(DEVMODEW) + extra) return std::nullopt;
    parts.privateBlock.resize(extra);
    if (extra > 0) std::memcpy(parts.privateBlock.data(), bytes.data() + sizeof(DEVMODEW), extra);
    return parts;
}

std::vector<std::uint8_t> joinDevMode(const DEVMODEW& publicDm, std::span<const std::byte> privateBlock) {
    DEVMODEW head = publicDm;
    // The incoming size fields are not used: both are set from what is written below.
    head.dmSize = sizeof(DEVMODEW);
    head.dmDriverExtra = static_cast<WORD>(privateBlock.size());
    std::vector<std::uint8_t> bytes(sizeof(DEVMODEW) + privateBlock.size());
    std::memcpy(bytes.data(), &head, sizeof head);
    if (!privateBlock.empty()) std::memcpy(bytes.data() + sizeof head, privateBlock.data(), privateBlock.size());
    return bytes;
}

}  // namespace kvx::platform::unidrv
