// The plug-in's hooked DDI functions, as listed in its hook table.
#pragma once

#include "platform/gdi/ddi.h"

namespace kvx::render {

// Declares the hooks the plug-in puts in place of Unidrv's DDI functions. Each takes the arguments
// of the DDI function whose name follows the prefix, and hookTable lists each one with its index.
// Most forward straight to Unidrv's stored function: OEMRealizeBrush only answers TRUE, and
// OEMTextOut also copies the drawn text band. The page, document and band hooks declared here
// complete the table. All types come from the platform's DDI header in kvx::platform.
platform::BOOL OEMRealizeBrush(platform::BRUSHOBJ* brush, platform::SURFOBJ* target, platform::SURFOBJ* pattern,
                               platform::SURFOBJ* mask, platform::XLATEOBJ* xlate, platform::ULONG hatch);
// Takes the device handle rather than a surface, so the device is found from dhpdev.
platform::ULONG OEMDitherColor(platform::DHPDEV dhpdev, platform::ULONG mode, platform::ULONG rgb,
                               platform::ULONG* dither);
// dst identifies the device, here and in every other blit hook.
platform::BOOL OEMCopyBits(platform::SURFOBJ* dst, platform::SURFOBJ* src, platform::CLIPOBJ* clip,
                           platform::XLATEOBJ* xlate, platform::RECTL* dstRect, platform::POINTL* srcPoint);
platform::BOOL OEMBitBlt(platform::SURFOBJ* dst, platform::SURFOBJ* src, platform::SURFOBJ* mask,
                         platform::CLIPOBJ* clip, platform::XLATEOBJ* xlate, platform::RECTL* dstRect,
                         platform::POINTL* srcPoint, platform::POINTL* maskPoint, platform::BRUSHOBJ* brush,
                         platform::POINTL* brushOrigin, platform::ROP4 rop4);
platform::BOOL OEMStretchBlt(platform::SURFOBJ* dst, platform::SURFOBJ* src, platform::SURFOBJ* mask,
                             platform::CLIPOBJ* clip, platform::XLATEOBJ* xlate, platform::COLORADJUSTMENT* ca,
                             platform::POINTL* halftoneOrigin, platform::RECTL* dstRect, platform::RECTL* srcRect,
                             platform::POINTL* maskPoint, platform::ULONG mode);
// Besides passing the call through, marks TextDrawn on the device and copies up to
// kTextBandCopySize bytes of the drawn surface.
platform::BOOL OEMTextOut(platform::SURFOBJ* surface, platform::STROBJ* text, platform::FONTOBJ* font,
                          platform::CLIPOBJ* clip, platform::RECTL* extra, platform::RECTL* opaque,
                          platform::BRUSHOBJ* fore, platform::BRUSHOBJ* opaqueBrush, platform::POINTL* origin,
                          platform::MIX mix);
platform::BOOL OEMStrokePath(platform::SURFOBJ* surface, platform::PATHOBJ* path, platform::CLIPOBJ* clip,
                             platform::XFORMOBJ* xform, platform::BRUSHOBJ* brush, platform::POINTL* brushOrigin,
                             platform::LINEATTRS* line, platform::MIX mix);
platform::BOOL OEMFillPath(platform::SURFOBJ* surface, platform::PATHOBJ* path, platform::CLIPOBJ* clip,
                           platform::BRUSHOBJ* brush, platform::POINTL* brushOrigin, platform::MIX mix,
                           platform::FLONG options);
platform::BOOL OEMStrokeAndFillPath(platform::SURFOBJ* surface, platform::PATHOBJ* path, platform::CLIPOBJ* clip,
                                    platform::XFORMOBJ* xform, platform::BRUSHOBJ* stroke, platform::LINEATTRS* line,
                                    platform::BRUSHOBJ* fill, platform::POINTL* brushOrigin, platform::MIX mix,
                                    platform::FLONG options);
platform::BOOL OEMPaint(platform::SURFOBJ* surface, platform::CLIPOBJ* clip, platform::BRUSHOBJ* brush,
                        platform::POINTL* brushOrigin, platform::MIX mix);
platform::BOOL OEMLineTo(platform::SURFOBJ* surface, platform::CLIPOBJ* clip, platform::BRUSHOBJ* brush,
                         platform::LONG x1, platform::LONG y1, platform::LONG x2, platform::LONG y2,
                         platform::RECTL* bounds, platform::MIX mix);
// Listed in hookTable under INDEX_DrvStartPage, next to OEMSendPage under INDEX_DrvSendPage.
platform::BOOL OEMStartPage(platform::SURFOBJ* surface);
platform::BOOL OEMSendPage(platform::SURFOBJ* surface);
platform::ULONG OEMEscape(platform::SURFOBJ* surface, platform::ULONG escape, platform::ULONG inSize,
                          platform::PVOID in, platform::ULONG outSize, platform::PVOID out);
// documentName and jobId are the arguments of DrvStartDoc.
platform::BOOL OEMStartDoc(platform::SURFOBJ* surface, platform::WCHAR* documentName, platform::DWORD jobId);
platform::BOOL OEMEndDoc(platform::SURFOBJ* surface, platform::FLONG flags);
// nextBand and firstBand are the band origin points of DrvNextBand and DrvStartBanding.
platform::BOOL OEMNextBand(platform::SURFOBJ* surface, platform::POINTL* nextBand);
platform::BOOL OEMStartBanding(platform::SURFOBJ* surface, platform::POINTL* firstBand);
// Font hooks take dhpdev and return Unidrv's answer; the IFIMETRICS pointer is nullptr when no
// Unidrv function is stored.
platform::IFIMETRICS* OEMQueryFont(platform::DHPDEV dhpdev, platform::ULONG_PTR file, platform::ULONG face,
                                   platform::ULONG_PTR* id);
platform::PVOID OEMQueryFontTree(platform::DHPDEV dhpdev, platform::ULONG_PTR file, platform::ULONG face,
                                 platform::ULONG mode, platform::ULONG_PTR* id);
platform::LONG OEMQueryFontData(platform::DHPDEV dhpdev, platform::FONTOBJ* font, platform::ULONG mode,
                                platform::HGLYPH glyph, platform::GLYPHDATA* data, platform::PVOID buffer,
                                platform::ULONG size);
platform::BOOL OEMQueryAdvanceWidths(platform::DHPDEV dhpdev, platform::FONTOBJ* font, platform::ULONG mode,
                                     platform::HGLYPH* glyphs, platform::PVOID widths, platform::ULONG count);
platform::ULONG OEMFontManagement(platform::SURFOBJ* surface, platform::FONTOBJ* font, platform::ULONG mode,
                                  platform::ULONG inSize, platform::PVOID in, platform::ULONG outSize,
                                  platform::PVOID out);
// Returns Unidrv's glyph mode for the font, or 0 when its slot is empty.
platform::ULONG OEMGetGlyphMode(platform::DHPDEV dhpdev, platform::FONTOBJ* font);
// Its last argument, rop4, is a DWORD, not the ROP4 that OEMBitBlt takes.
platform::BOOL OEMStretchBltROP(platform::SURFOBJ* dst, platform::SURFOBJ* src, platform::SURFOBJ* mask,
                                platform::CLIPOBJ* clip, platform::XLATEOBJ* xlate, platform::COLORADJUSTMENT* ca,
                                platform::POINTL* halftoneOrigin, platform::RECTL* dstRect, platform::RECTL* srcRect,
                                platform::POINTL* maskPoint, platform::ULONG mode, platform::BRUSHOBJ* brush,
                                platform::DWORD rop4);
// corners holds POINTFIX values that pass to Unidrv unchanged.
platform::BOOL OEMPlgBlt(platform::SURFOBJ* dst, platform::SURFOBJ* src, platform::SURFOBJ* mask,
                         platform::CLIPOBJ* clip, platform::XLATEOBJ* xlate, platform::COLORADJUSTMENT* ca,
                         platform::POINTL* brushOrigin, platform::POINTFIX* corners, platform::RECTL* srcRect,
                         platform::POINTL* maskPoint, platform::ULONG mode);
platform::BOOL OEMTransparentBlt(platform::SURFOBJ* dst, platform::SURFOBJ* src, platform::CLIPOBJ* clip,
                                 platform::XLATEOBJ* xlate, platform::RECTL* dstRect, platform::RECTL* srcRect,
                                 platform::ULONG transparentColor, platform::ULONG reserved);
platform::BOOL OEMAlphaBlend(platform::SURFOBJ* dst, platform::SURFOBJ* src, platform::CLIPOBJ* clip,
                             platform::XLATEOBJ* xlate, platform::RECTL* dstRect, platform::RECTL* srcRect,
                             platform::BLENDOBJ* blend);
// Closes the table: mesh is an untyped PVOID with meshCount entries, handed on unchanged.
platform::BOOL OEMGradientFill(platform::SURFOBJ* surface, platform::CLIPOBJ* clip, platform::XLATEOBJ* xlate,
                               platform::TRIVERTEX* vertices, platform::ULONG vertexCount, platform::PVOID mesh,
                               platform::ULONG meshCount, platform::RECTL* bounds, platform::POINTL* ditherOrigin,
                               platform::ULONG mode);

}  // namespace kvx::render
