// The job's choices written into the device mode the way the settings UI writes them: the
// public members Unidrv reads and the private block the render plug-in reads.
#pragma once

#include <span>

#include "platform/gdi/devmode.h"
#include "print/print.h"

namespace kvx::print {

// Writes `options` into the public device mode and the private block (the plug-in's
// defaults are already in both). false with a reason when a value cannot be used.
bool applyOptions(const PrintOptions& options, platform::DEVMODEW& publicDm, std::span<std::byte> privateBlock,
                  std::string* error);

}  // namespace kvx::print
