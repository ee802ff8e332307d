// The render plug-in interfaces of Unidrv: IPrintOemUni (implemented by a plug-in) and
// IPrintOemDriverUni (Unidrv's helper interface handed to it), with the device-mode
// parameter block and the codes of GetInfo and DevMode.
#pragma once

#include "platform/com/com.h"
#include "platform/gdi/ddi.h"

namespace kvx::platform {

inline constexpr IID IID_IPrintOemUni{0xD67EBBF0, 0x78BF, 0x11D1, {0x94, 0x80, 0x00, 0xA0, 0xC9, 0x06, 0x40, 0xB8}};
inline constexpr IID IID_IPrintOemDriverUni{0xD67EBBF1, 0x78BF, 0x11D1,
                                            {0x94, 0x80, 0x00, 0xA0, 0xC9, 0x06, 0x40, 0xB8}};

// Interface version a plug-in reports in its driver enable data.
inline constexpr ULONG PRINTER_OEMINTF_VERSION = 0x00010000;

// GetInfo modes.
inline constexpr DWORD OEMGI_GETSIGNATURE = 1;
inline constexpr DWORD OEMGI_GETINTERFACEVERSION = 2;
inline constexpr DWORD OEMGI_GETVERSION = 3;
inline constexpr DWORD OEMGI_GETPUBLISHERINFO = 4;

// DevMode modes.
inline constexpr DWORD OEMDM_SIZE = 1;
inline constexpr DWORD OEMDM_DEFAULT = 2;
inline constexpr DWORD OEMDM_CONVERT = 3;
inline constexpr DWORD OEMDM_MERGE = 4;

// Parameters of DevMode: the public and private blocks to read from and write to.
struct OEMDMPARAM {
    DWORD cbSize;
    PVOID pdriverobj;
    HANDLE hPrinter;
    HANDLE hModule;
    DEVMODEW* pPublicDMIn;
    DEVMODEW* pPublicDMOut;
    PVOID pOEMDMIn;
    PVOID pOEMDMOut;
    DWORD cbBufSize;  // size of the private block (set by the plug-in in mode OEMDM_SIZE)
};

// Records the plug-in receives but does not look into.
struct BITMAPINFOHEADER;
struct IPPARAMS;
struct OEMMEMORYUSAGE;
struct UNIFONTOBJ;
struct FINVOCATION;

using PDEVOEM = PVOID;

class IPrintOemDriverUni : public IUnknown {
public:
    // Writes `size` bytes to the spooler; `written` receives how many were taken.
    virtual HRESULT DrvWriteSpoolBuf(PDEVOBJ pdevobj, PVOID buffer, DWORD size, DWORD* written) = 0;

protected:
    ~IPrintOemDriverUni() = default;
};

// This host's own addition beside Unidrv's helper, found by QueryInterface on the object
// PublishDriverInterface hands over: a plug-in whose page step fails says why (a working
// file the system refused, with the folder and the system's error), so that the program
// printing can tell more than "SendPage failed". A plug-in that does not find it (Unidrv
// has no such interface) only traces the cause.
inline constexpr IID IID_IKvxPageTrouble{0x6B1D52C4, 0x3E0A, 0x4F3B, {0x9A, 0x21, 0x5C, 0x7E, 0x04, 0xD8, 0x11, 0x6F}};

class IKvxPageTrouble : public IUnknown {
public:
    // `text` (UTF-8) says why the page step that is about to return FALSE failed.
    virtual HRESULT ReportPageTrouble(const char* text) = 0;

protected:
    ~IKvxPageTrouble() = default;
};

class IPrintOemUni : public IUnknown {
public:
    virtual HRESULT GetInfo(DWORD mode, PVOID buffer, DWORD size, DWORD* needed) = 0;
    virtual HRESULT DevMode(DWORD mode, OEMDMPARAM* param) = 0;
    virtual HRESULT EnableDriver(DWORD driverVersion, DWORD size, DRVENABLEDATA* enableData) = 0;
    virtual HRESULT DisableDriver() = 0;
    virtual HRESULT EnablePDEV(PDEVOBJ pdevobj, WCHAR* printerName, ULONG patternCount, HSURF* patterns,
                               ULONG gdiInfoSize, GDIINFO* gdiInfo, ULONG devInfoSize, DEVINFO* devInfo,
                               DRVENABLEDATA* unidrvFunctions, PDEVOEM* pdevOem) = 0;
    virtual HRESULT DisablePDEV(PDEVOBJ pdevobj) = 0;
    virtual HRESULT ResetPDEV(PDEVOBJ oldPdev, PDEVOBJ newPdev) = 0;
    virtual HRESULT PublishDriverInterface(IUnknown* driver) = 0;
    virtual HRESULT GetImplementedMethod(const char* methodName) = 0;
    virtual HRESULT DriverDMS(PVOID devObj, PVOID buffer, DWORD size, DWORD* needed) = 0;
    virtual HRESULT CommandCallback(PDEVOBJ pdevobj, DWORD callbackId, DWORD count, DWORD* params, INT* result) = 0;
    virtual HRESULT ImageProcessing(PDEVOBJ pdevobj, BYTE* srcBitmap, BITMAPINFOHEADER* header, BYTE* colorTable,
                                    DWORD callbackId, IPPARAMS* params, BYTE** result) = 0;
    virtual HRESULT FilterGraphics(PDEVOBJ pdevobj, BYTE* buffer, DWORD length) = 0;
    virtual HRESULT Compression(PDEVOBJ pdevobj, BYTE* in, BYTE* out, DWORD inLength, DWORD outLength,
                                INT* result) = 0;
    virtual HRESULT HalftonePattern(PDEVOBJ pdevobj, BYTE* pattern, DWORD patternX, DWORD patternY,
                                    DWORD patternCount, DWORD callbackId, BYTE* resource, DWORD resourceSize) = 0;
    virtual HRESULT MemoryUsage(PDEVOBJ pdevobj, OEMMEMORYUSAGE* usage) = 0;
    virtual HRESULT DownloadFontHeader(PDEVOBJ pdevobj, UNIFONTOBJ* font, DWORD* result) = 0;
    virtual HRESULT DownloadCharGlyph(PDEVOBJ pdevobj, UNIFONTOBJ* font, HGLYPH glyph, DWORD* width,
                                      DWORD* result) = 0;
    virtual HRESULT TTDownloadMethod(PDEVOBJ pdevobj, UNIFONTOBJ* font, DWORD* result) = 0;
    virtual HRESULT OutputCharStr(PDEVOBJ pdevobj, UNIFONTOBJ* font, DWORD type, DWORD count, PVOID glyphs) = 0;
    virtual HRESULT SendFontCmd(PDEVOBJ pdevobj, UNIFONTOBJ* font, FINVOCATION* invocation) = 0;
    virtual HRESULT TextOutAsBitmap(SURFOBJ* surface, STROBJ* text, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra,
                                    RECTL* opaque, BRUSHOBJ* fore, BRUSHOBJ* opaqueBrush, POINTL* origin,
                                    MIX mix) = 0;
    virtual HRESULT TTYGetInfo(PDEVOBJ pdevobj, DWORD infoIndex, PVOID output, DWORD size, DWORD* needed) = 0;

protected:
    ~IPrintOemUni() = default;
};

}  // namespace kvx::platform
