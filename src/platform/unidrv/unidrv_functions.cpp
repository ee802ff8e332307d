// Unidrv's side of each hookable function. Our stand-in draws nothing: it records the call
// and succeeds; its banding functions walk the page band by band.
#include "platform/unidrv/unidrv_functions.h"

#include "platform/unidrv/host.h"

namespace kvx::platform::unidrv {
namespace {

// Resolves the host from the PDEVOBJ's hEngine. A null at any step yields null, so every entry
// below returns FALSE (or 0) instead of dereferencing.
UnidrvHost* hostOf(PDEVOBJ pdevobj) {
    return pdevobj != nullptr ? static_cast<UnidrvHost*>(pdevobj->hEngine) : nullptr;
}
// The surface's dhpdev is taken as the PDEVOBJ. A surface whose dhpdev is null therefore yields
// null through the overload above.
UnidrvHost* hostOf(SURFOBJ* surface) {
    return surface != nullptr ? hostOf(static_cast<PDEVOBJ>(surface->dhpdev)) : nullptr;
}
// The same cast for the entries that receive a DHPDEV directly rather than a surface.
UnidrvHost* hostOf(DHPDEV dhpdev) { return hostOf(static_cast<PDEVOBJ>(dhpdev)); }

// Shared body of every entry except the two banding ones. It logs "unidrv:" plus the name on the
// host and returns TRUE, or returns FALSE without logging when no host is found. The handle type
// picks the matching hostOf overload.
template <typename Handle>
BOOL recorded(Handle handle, const char* name) {
    UnidrvHost* host = hostOf(handle);
    if (host == nullptr) return FALSE;
    host->record(std::string("unidrv:") + name);
    return TRUE;
}

// Only the target surface locates the host; the source, mask and pattern surfaces are ignored.
BOOL RealizeBrush(BRUSHOBJ*, SURFOBJ* target, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG) {
    return recorded(target, "RealizeBrush");
}
// Entries that return ULONG (this one, Escape, FontManagement, GetGlyphMode) give 1 after
// recording and 0 without a host.
ULONG DitherColor(DHPDEV dhpdev, ULONG, ULONG, ULONG*) { return recorded(dhpdev, "DitherColor"); }
BOOL CopyBits(SURFOBJ* dst, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*) { return recorded(dst, "CopyBits"); }
// Keyed on the destination surface, as are all the blit entries.
BOOL BitBlt(SURFOBJ* dst, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*, BRUSHOBJ*, POINTL*, ROP4) {
    return recorded(dst, "BitBlt");
}
BOOL StretchBlt(SURFOBJ* dst, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*, RECTL*, RECTL*,
                POINTL*, ULONG) {
    return recorded(dst, "StretchBlt");
}
BOOL TextOut(SURFOBJ* surface, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*, POINTL*, MIX) {
    return recorded(surface, "TextOut");
}
BOOL StrokePath(SURFOBJ* surface, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*, LINEATTRS*, MIX) {
    return recorded(surface, "StrokePath");
}
BOOL FillPath(SURFOBJ* surface, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG) {
    return recorded(surface, "FillPath");
}
BOOL StrokeAndFillPath(SURFOBJ* surface, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, LINEATTRS*, BRUSHOBJ*, POINTL*,
                       MIX, FLONG) {
    return recorded(surface, "StrokeAndFillPath");
}
BOOL Paint(SURFOBJ* surface, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX) { return recorded(surface, "Paint"); }
BOOL LineTo(SURFOBJ* surface, CLIPOBJ*, BRUSHOBJ*, LONG, LONG, LONG, LONG, RECTL*, MIX) {
    return recorded(surface, "LineTo");
}
// Page and document entries record only; no page state is kept here.
BOOL StartPage(SURFOBJ* surface) { return recorded(surface, "StartPage"); }
BOOL SendPage(SURFOBJ* surface) { return recorded(surface, "SendPage"); }
ULONG Escape(SURFOBJ* surface, ULONG, ULONG, PVOID, ULONG, PVOID) { return recorded(surface, "Escape"); }
BOOL StartDoc(SURFOBJ* surface, WCHAR*, DWORD) { return recorded(surface, "StartDoc"); }
BOOL EndDoc(SURFOBJ* surface, FLONG) { return recorded(surface, "EndDoc"); }

// The first band always begins at the origin {0, 0}, and the point is recorded with the call. A
// null output pointer fails before anything is written or recorded.
BOOL StartBanding(SURFOBJ* surface, POINTL* firstBand) {
    UnidrvHost* host = hostOf(surface);
    if (host == nullptr || firstBand == nullptr) return FALSE;
    *firstBand = {0, 0};
    host->record("unidrv:StartBanding", *firstBand);
    return TRUE;
}

// The host's advanceBand writes the next band's origin. The record is taken afterwards, so it
// holds the advanced point, not the previous one.
BOOL NextBand(SURFOBJ* surface, POINTL* nextBand) {
    UnidrvHost* host = hostOf(surface);
    if (host == nullptr || nextBand == nullptr) return FALSE;
    host->advanceBand(nextBand);
    host->record("unidrv:NextBand", *nextBand);
    return TRUE;
}

// The recording's result is discarded, so the answer is nullptr whether or not a host is found.
// The same holds for QueryFontTree.
IFIMETRICS* QueryFont(DHPDEV dhpdev, ULONG_PTR, ULONG, ULONG_PTR*) {
    recorded(dhpdev, "QueryFont");
    return nullptr;
}
PVOID QueryFontTree(DHPDEV dhpdev, ULONG_PTR, ULONG, ULONG, ULONG_PTR*) {
    recorded(dhpdev, "QueryFontTree");
    return nullptr;
}
// Answers 0 in every case; the record is still made when a host exists.
LONG QueryFontData(DHPDEV dhpdev, FONTOBJ*, ULONG, HGLYPH, GLYPHDATA*, PVOID, ULONG) {
    recorded(dhpdev, "QueryFontData");
    return 0;
}
BOOL QueryAdvanceWidths(DHPDEV dhpdev, FONTOBJ*, ULONG, HGLYPH*, PVOID, ULONG) {
    return recorded(dhpdev, "QueryAdvanceWidths");
}
ULONG FontManagement(SURFOBJ* surface, FONTOBJ*, ULONG, ULONG, PVOID, ULONG, PVOID) {
    return recorded(surface, "FontManagement");
}
ULONG GetGlyphMode(DHPDEV dhpdev, FONTOBJ*) { return recorded(dhpdev, "GetGlyphMode"); }
BOOL StretchBltROP(SURFOBJ* dst, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*, RECTL*, RECTL*,
                   POINTL*, ULONG, BRUSHOBJ*, DWORD) {
    return recorded(dst, "StretchBltROP");
}
BOOL PlgBlt(SURFOBJ* dst, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*, POINTFIX*, RECTL*,
            POINTL*, ULONG) {
    return recorded(dst, "PlgBlt");
}
BOOL TransparentBlt(SURFOBJ* dst, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, RECTL*, ULONG, ULONG) {
    return recorded(dst, "TransparentBlt");
}
BOOL AlphaBlend(SURFOBJ* dst, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, RECTL*, BLENDOBJ*) {
    return recorded(dst, "AlphaBlend");
}
BOOL GradientFill(SURFOBJ* surface, CLIPOBJ*, XLATEOBJ*, TRIVERTEX*, ULONG, PVOID, ULONG, RECTL*, POINTL*, ULONG) {
    return recorded(surface, "GradientFill");
}

// Turns a typed entry into the generic PFN the DRVFN table stores. Because the argument is first
// taken as Fn, a function whose signature differs from the named PFN_Drv type fails to compile
// instead of being cast silently.
template <typename Fn>
PFN entry(Fn function) {
    return reinterpret_cast<PFN>(function);
}

// Pairs of DDI index and entry. unidrvFunction scans them linearly, so their order does not
// matter. The table's count is taken from std::size, so adding a row updates it.
DRVFN functions[] = {
    {INDEX_DrvRealizeBrush, entry<PFN_DrvRealizeBrush>(&RealizeBrush)},
    {INDEX_DrvDitherColor, entry<PFN_DrvDitherColor>(&DitherColor)},
    {INDEX_DrvCopyBits, entry<PFN_DrvCopyBits>(&CopyBits)},
    {INDEX_DrvBitBlt, entry<PFN_DrvBitBlt>(&BitBlt)},
    {INDEX_DrvStretchBlt, entry<PFN_DrvStretchBlt>(&StretchBlt)},
    {INDEX_DrvTextOut, entry<PFN_DrvTextOut>(&TextOut)},
    {INDEX_DrvStrokePath, entry<PFN_DrvStrokePath>(&StrokePath)},
    {INDEX_DrvFillPath, entry<PFN_DrvFillPath>(&FillPath)},
    {INDEX_DrvStrokeAndFillPath, entry<PFN_DrvStrokeAndFillPath>(&StrokeAndFillPath)},
    {INDEX_DrvPaint, entry<PFN_DrvPaint>(&Paint)},
    {INDEX_DrvLineTo, entry<PFN_DrvLineTo>(&LineTo)},
    {INDEX_DrvStartPage, entry<PFN_DrvStartPage>(&StartPage)},
    {INDEX_DrvSendPage, entry<PFN_DrvSendPage>(&SendPage)},
    {INDEX_DrvEscape, entry<PFN_DrvEscape>(&Escape)},
    {INDEX_DrvStartDoc, entry<PFN_DrvStartDoc>(&StartDoc)},
    {INDEX_DrvEndDoc, entry<PFN_DrvEndDoc>(&EndDoc)},
    {INDEX_DrvNextBand, entry<PFN_DrvNextBand>(&NextBand)},
    {INDEX_DrvStartBanding, entry<PFN_DrvStartBanding>(&StartBanding)},
    {INDEX_DrvQueryFont, entry<PFN_DrvQueryFont>(&QueryFont)},
    {INDEX_DrvQueryFontTree, entry<PFN_DrvQueryFontTree>(&QueryFontTree)},
    {INDEX_DrvQueryFontData, entry<PFN_DrvQueryFontData>(&QueryFontData)},
    {INDEX_DrvQueryAdvanceWidths, entry<PFN_DrvQueryAdvanceWidths>(&QueryAdvanceWidths)},
    {INDEX_DrvFontManagement, entry<PFN_DrvFontManagement>(&FontManagement)},
    {INDEX_DrvGetGlyphMode, entry<PFN_DrvGetGlyphMode>(&GetGlyphMode)},
    {INDEX_DrvStretchBltROP, entry<PFN_DrvStretchBltROP>(&StretchBltROP)},
    {INDEX_DrvPlgBlt, entry<PFN_DrvPlgBlt>(&PlgBlt)},
    {INDEX_DrvTransparentBlt, entry<PFN_DrvTransparentBlt>(&TransparentBlt)},
    {INDEX_DrvAlphaBlend, entry<PFN_DrvAlphaBlend>(&AlphaBlend)},
    {INDEX_DrvGradientFill, entry<PFN_DrvGradientFill>(&GradientFill)},
};

// The first field is passed as written. The count and pointer always describe the whole functions
// array.
const DRVENABLEDATA table{0x00030100, static_cast<ULONG>(std::size(functions)), functions};

}  // namespace

// A reference to the namespace-level table, valid for the life of the program.
const DRVENABLEDATA& unidrvFunctionTable() { return table; }

// First entry whose iFunc matches. An index this table does not list gives nullptr.
PFN unidrvFunction(ULONG index) {
    for (const auto& function : functions) {
        if (function.iFunc == index) return function.pfn;
    }
    return nullptr;
}

}  // namespace kvx::platform::unidrv
