// A device mode as Unidrv hands it out and the spooler stores it: the public DEVMODEW
// followed by `dmDriverExtra` bytes of private data, here the UI plug-in's private block.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/gdi/devmode.h"

namespace kvx::platform::unidrv {

// The driver version our Unidrv writes into every device mode it builds; a device mode
// with another version is converted through the plug-in.
inline constexpr WORD kUnidrvDriverVersion = 0x0600;
inline constexpr WORD kDevModeSpecVersion = 0x0401;

struct DevModeParts {
    DEVMODEW publicDm{};
    std::vector<std::byte> privateBlock;  // dmDriverExtra bytes
};

// The parts of `bytes`, or nullopt when they are not a device mode: shorter than the public
// part, a public size other than DEVMODEW's, or fewer bytes than the sizes claim.
std::optional<DevModeParts> splitDevMode(std::span<const std::uint8_t> bytes);
// Public part with dmDriverExtra set to the private block's size, then the block.
std::vector<std::uint8_t> joinDevMode(const DEVMODEW& publicDm, std::span<const std::byte> privateBlock);

}  // namespace kvx::platform::unidrv
