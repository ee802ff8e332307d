// The public device mode (DEVMODEW) in its published printer layout.
#pragma once

#include <cstddef>

#include "platform/com/types.h"

namespace kvx::platform {

// The field order and widths must give exactly the offsets checked below, so that a block from the
// spooler can be read in place. With 2-byte WCHAR and WORD and 4-byte DWORD, there is no padding:
// 64 bytes of name plus two WORDs put dmSize at 68, and the last DWORD ends at 220.
struct DEVMODEW {
    WCHAR dmDeviceName[32];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    WORD dmSize;
    // By the published layout, dmSize is the byte size of this public part and dmDriverExtra is
    // the count of the driver's own bytes that follow it.
    WORD dmDriverExtra;
    // A set of the DM_ bits below; a field counts only when its bit is set here.
    DWORD dmFields;
    SHORT dmOrientation;
    SHORT dmPaperSize;
    SHORT dmPaperLength;  // 0.1 mm
    SHORT dmPaperWidth;   // 0.1 mm
    SHORT dmScale;
    SHORT dmCopies;
    SHORT dmDefaultSource;
    SHORT dmPrintQuality;  // x resolution in dpi
    SHORT dmColor;
    SHORT dmDuplex;
    // The vertical resolution in dpi, paired with dmPrintQuality; it counts only with
    // DM_YRESOLUTION.
    SHORT dmYResolution;
    SHORT dmTTOption;
    SHORT dmCollate;
    WCHAR dmFormName[32];
    WORD dmLogPixels;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmNup;
    DWORD dmDisplayFrequency;
    DWORD dmICMMethod;
    DWORD dmICMIntent;
    DWORD dmMediaType;
    DWORD dmDitherType;
    DWORD dmReserved1;
    DWORD dmReserved2;
    DWORD dmPanningWidth;
    DWORD dmPanningHeight;
};
// These checks fail the build if a field is inserted, removed or resized. For example, dmFormName
// at 102 follows the WORD dmCollate at 100.
static_assert(offsetof(DEVMODEW, dmSize) == 68);
static_assert(offsetof(DEVMODEW, dmFields) == 72);
static_assert(offsetof(DEVMODEW, dmOrientation) == 76);
static_assert(offsetof(DEVMODEW, dmPaperSize) == 78);
static_assert(offsetof(DEVMODEW, dmPaperLength) == 80);
static_assert(offsetof(DEVMODEW, dmPaperWidth) == 82);
static_assert(offsetof(DEVMODEW, dmCopies) == 86);
static_assert(offsetof(DEVMODEW, dmPrintQuality) == 90);
static_assert(offsetof(DEVMODEW, dmColor) == 92);
static_assert(offsetof(DEVMODEW, dmYResolution) == 96);
static_assert(offsetof(DEVMODEW, dmCollate) == 100);
static_assert(offsetof(DEVMODEW, dmFormName) == 102);
static_assert(offsetof(DEVMODEW, dmMediaType) == 196);
static_assert(sizeof(DEVMODEW) == 220);

// Each bit marks one field as valid. A custom paper size needs DM_PAPERLENGTH | DM_PAPERWIDTH
// (0x0C) set in dmFields.
inline constexpr DWORD DM_ORIENTATION = 0x00000001;
inline constexpr DWORD DM_PAPERSIZE = 0x00000002;
inline constexpr DWORD DM_PAPERLENGTH = 0x00000004;
inline constexpr DWORD DM_PAPERWIDTH = 0x00000008;
inline constexpr DWORD DM_COPIES = 0x00000100;
inline constexpr DWORD DM_DEFAULTSOURCE = 0x00000200;
inline constexpr DWORD DM_PRINTQUALITY = 0x00000400;
inline constexpr DWORD DM_COLOR = 0x00000800;
inline constexpr DWORD DM_DUPLEX = 0x00001000;
inline constexpr DWORD DM_YRESOLUTION = 0x00002000;
inline constexpr DWORD DM_COLLATE = 0x00008000;

// Values for dmOrientation, dmColor and dmPaperSize. DMPAPER_USER takes its size from
// dmPaperLength and dmPaperWidth.
inline constexpr SHORT DMORIENT_PORTRAIT = 1;
inline constexpr SHORT DMORIENT_LANDSCAPE = 2;
inline constexpr SHORT DMCOLOR_MONOCHROME = 1;
inline constexpr SHORT DMCOLOR_COLOR = 2;
inline constexpr SHORT DMPAPER_LETTER = 1;
inline constexpr SHORT DMPAPER_A4 = 9;
inline constexpr SHORT DMPAPER_USER = 256;

}  // namespace kvx::platform
