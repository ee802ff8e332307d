// The job's choices written into the device mode the way the settings UI writes them: the
// public members Unidrv reads and the private block the render plug-in reads.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/gdi/devmode.h"
#include "print/print.h"

namespace kvx::print {

// Writes `options` into the public device mode and the private block (the plug-in's
// defaults are already in both). false with a reason when a value cannot be used.
// Contrast exponents the render plug-in knows: 0.0 to 3.0 in steps of 0.1. The text it
// takes for `text` ("1.5", "2", "0.0"), or nullopt for anything else (which the plug-in
// would silently read as 1.0).
std::optional<std::string> contrastText(std::string_view text);
constexpr std::string_view kContrastRange = "0.0 to 3.0 in steps of 0.1";

// Band heights the command takes. A band taller than the page is the page.
constexpr int kMinBandLines = 1;
constexpr int kMaxBandLines = 20000;  // above the tallest page (A3 at 1200 dpi: 19843 lines)

// The band height the host uses for a page of `width` x `height` pixels when `requested`
// lines are asked for: never more than the page, and always less than the page's width,
// because the plug-in takes a band at least as tall as wide for a strip of a turned page.
long bandLinesFor(long requested, long width, long height);

bool applyOptions(const PrintOptions& options, platform::DEVMODEW& publicDm, std::span<std::byte> privateBlock,
                  std::string* error);

}  // namespace kvx::print
