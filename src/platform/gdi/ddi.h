// The display-driver interface a Unidrv render plug-in hooks: the printer device object,
// the GDI information, the driver function table with its function indexes and the
// signature of each hooked function.
#pragma once

#include <cstddef>

#include "platform/com/types.h"
#include "platform/gdi/devmode.h"
#include "platform/gdi/surface.h"

namespace kvx::platform {

// GDI objects a hook passes on without looking inside.
struct BRUSHOBJ;
struct CLIPOBJ;
struct XLATEOBJ;
struct PATHOBJ;
struct XFORMOBJ;
struct LINEATTRS;
struct STROBJ;
struct FONTOBJ;
struct COLORADJUSTMENT;
struct BLENDOBJ;
struct TRIVERTEX;
struct GLYPHDATA;
struct IFIMETRICS;
struct DEVINFO;
struct POINTFIX;

using MIX = ULONG;
using ROP4 = ULONG;
using FLONG = ULONG;
using HGLYPH = ULONG;

struct DEVOBJ;
using PDEVOBJ = DEVOBJ*;

// Unidrv's helper procedures for a plug-in; the first one writes to the spooler and
// returns the number of bytes written.
struct DRVPROCS {
    DWORD (*DrvWriteSpoolBuf)(PDEVOBJ pdevobj, PVOID buffer, DWORD size);
};

// The printer device object Unidrv passes to every plug-in call of a job.
struct DEVOBJ {
    DWORD dwSize;
    PVOID pdevOEM;       // the plug-in's own per-PDEV state
    HANDLE hEngine;      // Unidrv's own state
    HANDLE hPrinter;     // spooler handle of the printer
    HANDLE hOEM;
    DEVMODEW* pPublicDM; // public device mode of the job
    PVOID pOEMDM;        // the plug-in's private block of the job
    DRVPROCS* pDrvProcs;
};

struct GDIINFO {
    ULONG ulVersion;
    ULONG ulTechnology;
    ULONG ulHorzSize;  // printable width in mm
    ULONG ulVertSize;  // printable height in mm
    ULONG ulHorzRes;   // printable width in pixels
    ULONG ulVertRes;   // printable height in pixels
    ULONG cBitsPixel;
    ULONG cPlanes;
    ULONG ulNumColors;
    ULONG flRaster;
    ULONG ulLogPixelsX;
    ULONG ulLogPixelsY;
    ULONG flTextCaps;
    ULONG ulDACRed;
    ULONG ulDACGreen;
    ULONG ulDACBlue;
    ULONG ulAspectX;
    ULONG ulAspectY;
    ULONG ulAspectXY;
    LONG xStyleStep;
    LONG yStyleStep;
    LONG denStyleStep;
    POINTL ptlPhysOffset;  // unprintable margin in pixels
    SIZEL szlPhysSize;     // whole paper in pixels
    ULONG ulNumPalReg;
    ULONG ulDevicePelsDPI;
};

using PFN = void (*)();

struct DRVFN {
    ULONG iFunc;
    PFN pfn;
};

struct DRVENABLEDATA {
    ULONG iDriverVersion;
    ULONG c;
    DRVFN* pdrvfn;
};

// Function indexes of the driver function table.
inline constexpr ULONG INDEX_DrvRealizeBrush = 12;
inline constexpr ULONG INDEX_DrvDitherColor = 13;
inline constexpr ULONG INDEX_DrvStrokePath = 14;
inline constexpr ULONG INDEX_DrvFillPath = 15;
inline constexpr ULONG INDEX_DrvStrokeAndFillPath = 16;
inline constexpr ULONG INDEX_DrvPaint = 17;
inline constexpr ULONG INDEX_DrvBitBlt = 18;
inline constexpr ULONG INDEX_DrvCopyBits = 19;
inline constexpr ULONG INDEX_DrvStretchBlt = 20;
inline constexpr ULONG INDEX_DrvTextOut = 23;
inline constexpr ULONG INDEX_DrvEscape = 24;
inline constexpr ULONG INDEX_DrvQueryFont = 26;
inline constexpr ULONG INDEX_DrvQueryFontTree = 27;
inline constexpr ULONG INDEX_DrvQueryFontData = 28;
inline constexpr ULONG INDEX_DrvLineTo = 31;
inline constexpr ULONG INDEX_DrvSendPage = 32;
inline constexpr ULONG INDEX_DrvStartPage = 33;
inline constexpr ULONG INDEX_DrvEndDoc = 34;
inline constexpr ULONG INDEX_DrvStartDoc = 35;
inline constexpr ULONG INDEX_DrvGetGlyphMode = 37;
inline constexpr ULONG INDEX_DrvFontManagement = 47;
inline constexpr ULONG INDEX_DrvQueryAdvanceWidths = 53;
inline constexpr ULONG INDEX_DrvStartBanding = 57;
inline constexpr ULONG INDEX_DrvNextBand = 58;
inline constexpr ULONG INDEX_DrvGradientFill = 68;
inline constexpr ULONG INDEX_DrvStretchBltROP = 69;
inline constexpr ULONG INDEX_DrvPlgBlt = 70;
inline constexpr ULONG INDEX_DrvAlphaBlend = 71;
inline constexpr ULONG INDEX_DrvTransparentBlt = 74;

// Signatures of the hookable functions.
using PFN_DrvRealizeBrush = BOOL (*)(BRUSHOBJ*, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask, XLATEOBJ*,
                                     ULONG hatch);
using PFN_DrvDitherColor = ULONG (*)(DHPDEV, ULONG mode, ULONG rgb, ULONG* dither);
using PFN_DrvCopyBits = BOOL (*)(SURFOBJ* dst, SURFOBJ* src, CLIPOBJ*, XLATEOBJ*, RECTL* dstRect, POINTL* srcPoint);
using PFN_DrvBitBlt = BOOL (*)(SURFOBJ* dst, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ*, XLATEOBJ*, RECTL* dstRect,
                               POINTL* srcPoint, POINTL* maskPoint, BRUSHOBJ*, POINTL* brushOrigin, ROP4);
using PFN_DrvStretchBlt = BOOL (*)(SURFOBJ* dst, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ*, XLATEOBJ*,
                                   COLORADJUSTMENT*, POINTL* halftoneOrigin, RECTL* dstRect, RECTL* srcRect,
                                   POINTL* maskPoint, ULONG mode);
using PFN_DrvTextOut = BOOL (*)(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL* extra, RECTL* opaque,
                                BRUSHOBJ* fore, BRUSHOBJ* opaqueBrush, POINTL* origin, MIX);
using PFN_DrvStrokePath = BOOL (*)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL* brushOrigin,
                                   LINEATTRS*, MIX);
using PFN_DrvFillPath = BOOL (*)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL* brushOrigin, MIX, FLONG options);
using PFN_DrvStrokeAndFillPath = BOOL (*)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ* stroke, LINEATTRS*,
                                          BRUSHOBJ* fill, POINTL* brushOrigin, MIX, FLONG options);
using PFN_DrvPaint = BOOL (*)(SURFOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL* brushOrigin, MIX);
using PFN_DrvLineTo = BOOL (*)(SURFOBJ*, CLIPOBJ*, BRUSHOBJ*, LONG x1, LONG y1, LONG x2, LONG y2, RECTL* bounds, MIX);
using PFN_DrvStartPage = BOOL (*)(SURFOBJ*);
using PFN_DrvSendPage = BOOL (*)(SURFOBJ*);
using PFN_DrvEscape = ULONG (*)(SURFOBJ*, ULONG escape, ULONG inSize, PVOID in, ULONG outSize, PVOID out);
using PFN_DrvStartDoc = BOOL (*)(SURFOBJ*, WCHAR* documentName, DWORD jobId);
using PFN_DrvEndDoc = BOOL (*)(SURFOBJ*, FLONG flags);
// DrvEndDoc's flag: the document was aborted (the job failed or was cancelled).
inline constexpr FLONG ED_ABORTDOC = 0x0001;
using PFN_DrvNextBand = BOOL (*)(SURFOBJ*, POINTL* nextBand);
using PFN_DrvStartBanding = BOOL (*)(SURFOBJ*, POINTL* firstBand);
using PFN_DrvQueryFont = IFIMETRICS* (*)(DHPDEV, ULONG_PTR file, ULONG face, ULONG_PTR* id);
using PFN_DrvQueryFontTree = PVOID (*)(DHPDEV, ULONG_PTR file, ULONG face, ULONG mode, ULONG_PTR* id);
using PFN_DrvQueryFontData = LONG (*)(DHPDEV, FONTOBJ*, ULONG mode, HGLYPH, GLYPHDATA*, PVOID data, ULONG size);
using PFN_DrvQueryAdvanceWidths = BOOL (*)(DHPDEV, FONTOBJ*, ULONG mode, HGLYPH* glyphs, PVOID widths, ULONG count);
using PFN_DrvFontManagement = ULONG (*)(SURFOBJ*, FONTOBJ*, ULONG mode, ULONG inSize, PVOID in, ULONG outSize,
                                        PVOID out);
using PFN_DrvGetGlyphMode = ULONG (*)(DHPDEV, FONTOBJ*);
using PFN_DrvStretchBltROP = BOOL (*)(SURFOBJ* dst, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ*, XLATEOBJ*,
                                      COLORADJUSTMENT*, POINTL* halftoneOrigin, RECTL* dstRect, RECTL* srcRect,
                                      POINTL* maskPoint, ULONG mode, BRUSHOBJ*, DWORD rop4);
using PFN_DrvPlgBlt = BOOL (*)(SURFOBJ* dst, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*,
                               POINTL* brushOrigin, POINTFIX* corners, RECTL* srcRect, POINTL* maskPoint,
                               ULONG mode);
using PFN_DrvTransparentBlt = BOOL (*)(SURFOBJ* dst, SURFOBJ* src, CLIPOBJ*, XLATEOBJ*, RECTL* dstRect,
                                       RECTL* srcRect, ULONG transparentColor, ULONG reserved);
using PFN_DrvAlphaBlend = BOOL (*)(SURFOBJ* dst, SURFOBJ* src, CLIPOBJ*, XLATEOBJ*, RECTL* dstRect, RECTL* srcRect,
                                   BLENDOBJ*);
using PFN_DrvGradientFill = BOOL (*)(SURFOBJ*, CLIPOBJ*, XLATEOBJ*, TRIVERTEX*, ULONG vertexCount, PVOID mesh,
                                     ULONG meshCount, RECTL* bounds, POINTL* ditherOrigin, ULONG mode);

}  // namespace kvx::platform
