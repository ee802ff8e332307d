// Hooks that hand the call to Unidrv, the brush hook, the text hook, and the hook table.
#include <algorithm>
#include <cstring>

#include "render/hook_support.h"
#include "render/hooks.h"
#include "render/render_trace.h"

namespace kvx::render {

using namespace kvx::platform;  // the DDI's own type names read best unqualified here

namespace {

// Calls Unidrv's function of `slot` with the hook's own arguments; 0 (FALSE) when Unidrv
// has none, which it always has for a function it let us hook.
template <typename Fn, typename... Args>
auto passThrough(PDEVOBJ pdevobj, HookSlot slot, Args... args) {
    // Carries out the plug-in's drawing, font and escape hooks and builds the table that lists
    // them. Most hooks log their entry, find the page device from the surface or device handle
    // they were passed, and call Unidrv's own function from that device's pfnUnidrv slot through
    // passThrough, returning its result. OEMRealizeBrush answers TRUE without calling Unidrv.
    // OEMTextOut also marks that text was drawn and, after Unidrv draws, copies the surface bits
    // into the device's text band copy. hookTable pairs each DDI index with its hook, including
    // the page, document and band hooks declared in hooks.h.
    auto function = unidrvFunction<Fn>(pdevobj, slot);
    using Result = decltype(function(args...));
    // Result is taken from the call's own return type, so when no function is stored, a ULONG hook
    // gets 0, a BOOL hook FALSE and a pointer hook nullptr.
    return function != nullptr ? function(args...) : Result{};
}

}  // namespace

// Unidrv's brush function is never called here; every brush is reported as realized.
BOOL OEMRealizeBrush(BRUSHOBJ*, SURFOBJ*, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG) {
    kTrace.verbose("OEMRealizeBrush() entry.\r\n");
    return TRUE;
}

ULONG OEMDitherColor(DHPDEV dhpdev, ULONG mode, ULONG rgb, ULONG* dither) {
    kTrace.verbose("OEMDitherColor() entry.\r\n");
    // pdevOf only casts dhpdev, because the handle these hooks receive is the device object
    // itself.
    return passThrough<PFN_DrvDitherColor>(pdevOf(dhpdev), UD_DrvDitherColor, dhpdev, mode, rgb, dither);
}

BOOL OEMCopyBits(SURFOBJ* dst, SURFOBJ* src, CLIPOBJ* clip, XLATEOBJ* xlate, RECTL* dstRect, POINTL* srcPoint) {
    kTrace.verbose("OEMCopyBits() entry.\r\n");
    // The device is found through the destination surface; a null dst gives a null device object.
    return passThrough<PFN_DrvCopyBits>(pdevOf(dst), UD_DrvCopyBits, dst, src, clip, xlate, dstRect, srcPoint);
}

BOOL OEMBitBlt(SURFOBJ* dst, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate, RECTL* dstRect,
               POINTL* srcPoint, POINTL* maskPoint, BRUSHOBJ* brush, POINTL* brushOrigin, ROP4 rop4) {
    kTrace.verbose("OEMBitBlt() entry.\r\n");
    // All eleven arguments go to Unidrv unchanged, in the order of its DrvBitBlt.
    return passThrough<PFN_DrvBitBlt>(pdevOf(dst), UD_DrvBitBlt, dst, src, mask, clip, xlate, dstRect, srcPoint,
                                      maskPoint, brush, brushOrigin, rop4);
}

BOOL OEMStretchBlt(SURFOBJ* dst, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate, COLORADJUSTMENT* ca,
                   POINTL* halftoneOrigin, RECTL* dstRect, RECTL* srcRect, POINTL* maskPoint, ULONG mode) {
    kTrace.verbose("OEMStretchBlt() entry.\r\n");
    // As in OEMBitBlt, the device comes from dst, not from src.
    return passThrough<PFN_DrvStretchBlt>(pdevOf(dst), UD_DrvStretchBlt, dst, src, mask, clip, xlate, ca,
                                          halftoneOrigin, dstRect, srcRect, maskPoint, mode);
}

BOOL OEMTextOut(SURFOBJ* surface, STROBJ* text, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra, RECTL* opaque,
                BRUSHOBJ* fore, BRUSHOBJ* opaqueBrush, POINTL* origin, MIX mix) {
    kTrace.verbose("OEMTextOut() entry.\r\n");
    // The device is looked up once and used both before and after the call to Unidrv.
    PDEVOBJ pdevobj = pdevOf(surface);
    OEMPDEV* pdev = oemPdev(pdevobj);
    // The flag is set before Unidrv draws, so a text call that fails still marks the device.
    if (pdev != nullptr) pdev->TextDrawn = 1;
    const BOOL result = passThrough<PFN_DrvTextOut>(pdevobj, UD_DrvTextOut, surface, text, font, clip, extra, opaque,
                                                    fore, opaqueBrush, origin, mix);
    // The copy runs only when the device has a text band buffer and the surface has bits. It reads
    // the surface after Unidrv has drawn the text into it.
    if (pdev != nullptr && pdev->TextBandCopy && surface != nullptr && surface->pvBits != nullptr) {
        // At most kTextBandCopySize bytes are copied. A surface whose cjBits is smaller fills only
        // the first cjBits bytes and leaves the rest of the buffer as it was.
        const std::size_t count = std::min<std::size_t>(surface->cjBits, kTextBandCopySize);
        std::memcpy(pdev->TextBandCopy.get(), surface->pvBits, count);
    }
    // Unidrv's result is returned whether or not the copy ran.
    return result;
}

BOOL OEMStrokePath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* brush,
                   POINTL* brushOrigin, LINEATTRS* line, MIX mix) {
    kTrace.verbose("OEMStokePath() entry.\r\n");
    // Path, clip, transform, brush and line attributes pass to Unidrv untouched.
    return passThrough<PFN_DrvStrokePath>(pdevOf(surface), UD_DrvStrokePath, surface, path, clip, xform, brush,
                                          brushOrigin, line, mix);
}

BOOL OEMFillPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin, MIX mix,
                 FLONG options) {
    kTrace.verbose("OEMFillPath() entry.\r\n");
    // The fill options pass through as given, without being read here.
    return passThrough<PFN_DrvFillPath>(pdevOf(surface), UD_DrvFillPath, surface, path, clip, brush, brushOrigin, mix,
                                        options);
}

BOOL OEMStrokeAndFillPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* stroke,
                          LINEATTRS* line, BRUSHOBJ* fill, POINTL* brushOrigin, MIX mix, FLONG options) {
    kTrace.verbose("OEMStrokeAndFillPath() entry.\r\n");
    // Both brushes, stroke and fill, go to Unidrv in its own argument order.
    return passThrough<PFN_DrvStrokeAndFillPath>(pdevOf(surface), UD_DrvStrokeAndFillPath, surface, path, clip, xform,
                                                 stroke, line, fill, brushOrigin, mix, options);
}

BOOL OEMPaint(SURFOBJ* surface, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin, MIX mix) {
    kTrace.verbose("OEMPaint() entry.\r\n");
    // Like the other surface hooks, this adds nothing beyond the entry trace.
    return passThrough<PFN_DrvPaint>(pdevOf(surface), UD_DrvPaint, surface, clip, brush, brushOrigin, mix);
}

BOOL OEMLineTo(SURFOBJ* surface, CLIPOBJ* clip, BRUSHOBJ* brush, LONG x1, LONG y1, LONG x2, LONG y2, RECTL* bounds,
               MIX mix) {
    kTrace.verbose("OEMLineTo() entry.\r\n");
    // The end points and the bounds rectangle pass through unchanged.
    return passThrough<PFN_DrvLineTo>(pdevOf(surface), UD_DrvLineTo, surface, clip, brush, x1, y1, x2, y2, bounds, mix);
}

ULONG OEMEscape(SURFOBJ* surface, ULONG escape, ULONG inSize, PVOID in, ULONG outSize, PVOID out) {
    kTrace.verbose("OEMEscape() entry.\r\n");
    // Every escape goes to Unidrv whatever its code; none is answered here.
    return passThrough<PFN_DrvEscape>(pdevOf(surface), UD_DrvEscape, surface, escape, inSize, in, outSize, out);
}

IFIMETRICS* OEMQueryFont(DHPDEV dhpdev, ULONG_PTR file, ULONG face, ULONG_PTR* id) {
    kTrace.verbose("OEMQueryFont() entry.\r\n");
    // Font queries find the device from dhpdev. The IFIMETRICS pointer comes back from Unidrv as
    // is, or nullptr when no function is stored.
    return passThrough<PFN_DrvQueryFont>(pdevOf(dhpdev), UD_DrvQueryFont, dhpdev, file, face, id);
}

PVOID OEMQueryFontTree(DHPDEV dhpdev, ULONG_PTR file, ULONG face, ULONG mode, ULONG_PTR* id) {
    kTrace.verbose("OEMQueryFontTree() entry.\r\n");
    return passThrough<PFN_DrvQueryFontTree>(pdevOf(dhpdev), UD_DrvQueryFontTree, dhpdev, file, face, mode, id);
}

LONG OEMQueryFontData(DHPDEV dhpdev, FONTOBJ* font, ULONG mode, HGLYPH glyph, GLYPHDATA* data, PVOID buffer,
                      ULONG size) {
    kTrace.verbose("OEMQueryFontData() entry.\r\n");
    // Unidrv's LONG is returned as is, or 0 when the slot is empty.
    return passThrough<PFN_DrvQueryFontData>(pdevOf(dhpdev), UD_DrvQueryFontData, dhpdev, font, mode, glyph, data,
                                             buffer, size);
}

BOOL OEMQueryAdvanceWidths(DHPDEV dhpdev, FONTOBJ* font, ULONG mode, HGLYPH* glyphs, PVOID widths, ULONG count) {
    kTrace.verbose("OEMQueryAdvanceWidths() entry.\r\n");
    return passThrough<PFN_DrvQueryAdvanceWidths>(pdevOf(dhpdev), UD_DrvQueryAdvanceWidths, dhpdev, font, mode, glyphs,
                                                  widths, count);
}

ULONG OEMFontManagement(SURFOBJ* surface, FONTOBJ* font, ULONG mode, ULONG inSize, PVOID in, ULONG outSize,
                        PVOID out) {
    kTrace.verbose("OEMFontManagement() entry.\r\n");
    // The in and out buffers and their sizes are handed on without being read here.
    return passThrough<PFN_DrvFontManagement>(pdevOf(surface), UD_DrvFontManagement, surface, font, mode, inSize, in,
                                              outSize, out);
}

ULONG OEMGetGlyphMode(DHPDEV dhpdev, FONTOBJ* font) {
    kTrace.verbose("OEMGetGlyphMode() entry.\r\n");
    // Returns Unidrv's glyph mode, or 0 when the slot is empty.
    return passThrough<PFN_DrvGetGlyphMode>(pdevOf(dhpdev), UD_DrvGetGlyphMode, dhpdev, font);
}

BOOL OEMStretchBltROP(SURFOBJ* dst, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate, COLORADJUSTMENT* ca,
                      POINTL* halftoneOrigin, RECTL* dstRect, RECTL* srcRect, POINTL* maskPoint, ULONG mode,
                      BRUSHOBJ* brush, DWORD rop4) {
    kTrace.verbose("OEMStretchBltROP() entry.\r\n");
    // rop4 is a DWORD here, unlike OEMBitBlt's ROP4, and passes on as a DWORD.
    return passThrough<PFN_DrvStretchBltROP>(pdevOf(dst), UD_DrvStretchBltROP, dst, src, mask, clip, xlate, ca,
                                             halftoneOrigin, dstRect, srcRect, maskPoint, mode, brush, rop4);
}

BOOL OEMPlgBlt(SURFOBJ* dst, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate, COLORADJUSTMENT* ca,
               POINTL* brushOrigin, POINTFIX* corners, RECTL* srcRect, POINTL* maskPoint, ULONG mode) {
    kTrace.verbose("OEMPlgBlt() entry.\r\n");
    // corners and the remaining arguments pass through unchanged.
    return passThrough<PFN_DrvPlgBlt>(pdevOf(dst), UD_DrvPlgBlt, dst, src, mask, clip, xlate, ca, brushOrigin, corners,
                                      srcRect, maskPoint, mode);
}

BOOL OEMTransparentBlt(SURFOBJ* dst, SURFOBJ* src, CLIPOBJ* clip, XLATEOBJ* xlate, RECTL* dstRect, RECTL* srcRect,
                       ULONG transparentColor, ULONG reserved) {
    kTrace.verbose("OEMTransparentBlt() entry.\r\n");
    // transparentColor and reserved reach Unidrv untouched.
    return passThrough<PFN_DrvTransparentBlt>(pdevOf(dst), UD_DrvTransparentBlt, dst, src, clip, xlate, dstRect,
                                              srcRect, transparentColor, reserved);
}

BOOL OEMAlphaBlend(SURFOBJ* dst, SURFOBJ* src, CLIPOBJ* clip, XLATEOBJ* xlate, RECTL* dstRect, RECTL* srcRect,
                   BLENDOBJ* blend) {
    kTrace.verbose("OEMAlphaBlend() entry.\r\n");
    // The blend object is handed on without being read here.
    return passThrough<PFN_DrvAlphaBlend>(pdevOf(dst), UD_DrvAlphaBlend, dst, src, clip, xlate, dstRect, srcRect,
                                          blend);
}

BOOL OEMGradientFill(SURFOBJ* surface, CLIPOBJ* clip, XLATEOBJ* xlate, TRIVERTEX* vertices, ULONG vertexCount,
                     PVOID mesh, ULONG meshCount, RECTL* bounds, POINTL* ditherOrigin, ULONG mode) {
    kTrace.verbose("OEMGradientFill() entry.\r\n");
    // vertices, mesh and their counts pass on as given.
    return passThrough<PFN_DrvGradientFill>(pdevOf(surface), UD_DrvGradientFill, surface, clip, xlate, vertices,
                                            vertexCount, mesh, meshCount, bounds, ditherOrigin, mode);
}

const DRVFN* hookTable() {
    // The table has static storage and is built on the first call, so the returned pointer stays
    // valid afterwards. Its 29 listed entries fill the first of kHookCount slots, and any slots
    // left over are zeroed.
    static const DRVFN table[kHookCount] = {
        {INDEX_DrvRealizeBrush, reinterpret_cast<PFN>(&OEMRealizeBrush)},
        {INDEX_DrvDitherColor, reinterpret_cast<PFN>(&OEMDitherColor)},
        {INDEX_DrvCopyBits, reinterpret_cast<PFN>(&OEMCopyBits)},
        {INDEX_DrvBitBlt, reinterpret_cast<PFN>(&OEMBitBlt)},
        {INDEX_DrvStretchBlt, reinterpret_cast<PFN>(&OEMStretchBlt)},
        {INDEX_DrvTextOut, reinterpret_cast<PFN>(&OEMTextOut)},
        {INDEX_DrvStrokePath, reinterpret_cast<PFN>(&OEMStrokePath)},
        {INDEX_DrvFillPath, reinterpret_cast<PFN>(&OEMFillPath)},
        {INDEX_DrvStrokeAndFillPath, reinterpret_cast<PFN>(&OEMStrokeAndFillPath)},
        {INDEX_DrvPaint, reinterpret_cast<PFN>(&OEMPaint)},
        {INDEX_DrvLineTo, reinterpret_cast<PFN>(&OEMLineTo)},
        {INDEX_DrvStartPage, reinterpret_cast<PFN>(&OEMStartPage)},
        {INDEX_DrvSendPage, reinterpret_cast<PFN>(&OEMSendPage)},
        {INDEX_DrvEscape, reinterpret_cast<PFN>(&OEMEscape)},
        {INDEX_DrvStartDoc, reinterpret_cast<PFN>(&OEMStartDoc)},
        {INDEX_DrvEndDoc, reinterpret_cast<PFN>(&OEMEndDoc)},
        {INDEX_DrvNextBand, reinterpret_cast<PFN>(&OEMNextBand)},
        {INDEX_DrvStartBanding, reinterpret_cast<PFN>(&OEMStartBanding)},
        {INDEX_DrvQueryFont, reinterpret_cast<PFN>(&OEMQueryFont)},
        {INDEX_DrvQueryFontTree, reinterpret_cast<PFN>(&OEMQueryFontTree)},
        {INDEX_DrvQueryFontData, reinterpret_cast<PFN>(&OEMQueryFontData)},
        {INDEX_DrvQueryAdvanceWidths, reinterpret_cast<PFN>(&OEMQueryAdvanceWidths)},
        {INDEX_DrvFontManagement, reinterpret_cast<PFN>(&OEMFontManagement)},
        {INDEX_DrvGetGlyphMode, reinterpret_cast<PFN>(&OEMGetGlyphMode)},
        {INDEX_DrvStretchBltROP, reinterpret_cast<PFN>(&OEMStretchBltROP)},
        {INDEX_DrvPlgBlt, reinterpret_cast<PFN>(&OEMPlgBlt)},
        {INDEX_DrvTransparentBlt, reinterpret_cast<PFN>(&OEMTransparentBlt)},
        {INDEX_DrvAlphaBlend, reinterpret_cast<PFN>(&OEMAlphaBlend)},
        {INDEX_DrvGradientFill, reinterpret_cast<PFN>(&OEMGradientFill)},
    };
    // Callers receive the array's first entry; kHookCount is the array's length.
    return table;
}

}  // namespace kvx::render
