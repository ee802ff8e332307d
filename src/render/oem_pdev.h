// Per-PDEV state of the render plug-in and the table of hooked DDI functions.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/build_profile.h"
#include "platform/base/page_memory.h"
#include "platform/gdi/ddi.h"
#include "render/job/page_steps.h"

namespace kvx::platform {
class IKvxPageTrouble;
}

namespace kvx::render {

// Hook slots in table order.
enum HookSlot : std::size_t {
    UD_DrvRealizeBrush,
    UD_DrvDitherColor,
    UD_DrvCopyBits,
    UD_DrvBitBlt,
    UD_DrvStretchBlt,
    UD_DrvTextOut,
    UD_DrvStrokePath,
    UD_DrvFillPath,
    UD_DrvStrokeAndFillPath,
    UD_DrvPaint,
    UD_DrvLineTo,
    UD_DrvStartPage,
    UD_DrvSendPage,
    UD_DrvEscape,
    UD_DrvStartDoc,
    UD_DrvEndDoc,
    UD_DrvNextBand,
    UD_DrvStartBanding,
    UD_DrvQueryFont,
    UD_DrvQueryFontTree,
    UD_DrvQueryFontData,
    UD_DrvQueryAdvanceWidths,
    UD_DrvFontManagement,
    UD_DrvGetGlyphMode,
    UD_DrvStretchBltROP,
    UD_DrvPlgBlt,
    UD_DrvTransparentBlt,
    UD_DrvAlphaBlend,
    UD_DrvGradientFill,
    kHookCount
};
static_assert(kHookCount == 29);

// DDI function index of each slot.
inline constexpr std::array<platform::ULONG, kHookCount> kHookIndexes{
    platform::INDEX_DrvRealizeBrush,      platform::INDEX_DrvDitherColor,    platform::INDEX_DrvCopyBits,
    platform::INDEX_DrvBitBlt,            platform::INDEX_DrvStretchBlt,     platform::INDEX_DrvTextOut,
    platform::INDEX_DrvStrokePath,        platform::INDEX_DrvFillPath,       platform::INDEX_DrvStrokeAndFillPath,
    platform::INDEX_DrvPaint,             platform::INDEX_DrvLineTo,         platform::INDEX_DrvStartPage,
    platform::INDEX_DrvSendPage,          platform::INDEX_DrvEscape,         platform::INDEX_DrvStartDoc,
    platform::INDEX_DrvEndDoc,            platform::INDEX_DrvNextBand,       platform::INDEX_DrvStartBanding,
    platform::INDEX_DrvQueryFont,         platform::INDEX_DrvQueryFontTree,  platform::INDEX_DrvQueryFontData,
    platform::INDEX_DrvQueryAdvanceWidths, platform::INDEX_DrvFontManagement, platform::INDEX_DrvGetGlyphMode,
    platform::INDEX_DrvStretchBltROP,     platform::INDEX_DrvPlgBlt,         platform::INDEX_DrvTransparentBlt,
    platform::INDEX_DrvAlphaBlend,        platform::INDEX_DrvGradientFill,
};

inline constexpr std::size_t kTextBandCopySize = 7'000'000;

struct OEMPDEV {
    // Unidrv's own implementation of each hooked function; null where it has none.
    std::array<platform::PFN, kHookCount> pfnUnidrv{};
    // Copy of the band surface after each text output, while a banded page is in progress.
    platform::PageBlock TextBandCopy;
    std::uint8_t TextDrawn = 0;
    std::uint8_t Banding = 0;
    // The build this page device renders for.
    const BuildProfile* profile = nullptr;
    // The page steps' own state of the banded page in progress.
    std::unique_ptr<PageWork> pageWork;
    // The document name this document recorded at its start (none when it recorded none);
    // the job record at its end writes it again, so another job's name that came meanwhile
    // is not taken for this one.
    std::optional<std::string> recordedDocumentName;
    // Where a failed page step tells the host why; null when the host has no such report.
    // Held by the plug-in object, which outlives its page devices.
    platform::IKvxPageTrouble* pageTrouble = nullptr;
};

// The plug-in's state behind a Unidrv device object.
inline OEMPDEV* oemPdev(platform::PDEVOBJ pdevobj) {
    return pdevobj != nullptr ? static_cast<OEMPDEV*>(pdevobj->pdevOEM) : nullptr;
}

// The plug-in's hook table for EnableDriver.
const platform::DRVFN* hookTable();

}  // namespace kvx::render
