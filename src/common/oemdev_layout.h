// The private settings block behind the public device mode of every job, shared by the
// render and the settings UI plug-ins. It is stored by the spooler with printers and jobs,
// so its layout is a persistent format: every offset and gap below is fixed.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace kvx {

// Fields are read straight from the stored bytes, so the host byte order must match the stored
// one.
static_assert(std::endian::native == std::endian::little, "the block is little-endian and read in place");

// Letterhead and watermark overlay settings (876 bytes).
struct OverlaySettings {
    std::uint8_t printing;
    std::uint8_t placement;
    std::uint8_t type;
    std::uint8_t firstonly;
    std::int16_t intensity;
    // Named gaps carry their own offset in their name and hold the place of compiler padding, so
    // the layout never depends on packing rules.
    std::uint8_t unused6[2];
    std::int16_t xoffset;
    std::int16_t yoffset;
    std::int16_t unit;
    std::uint8_t unused14[2];
    // 121 UTF-16 units, 242 bytes; every later offset in this struct depends on this count.
    char16_t text[121];
    char16_t fontname[33];
    std::int16_t fontsize;
    std::uint8_t unused326[2];
    std::uint32_t fontcolor;  // 0x00BBGGRR
    std::int16_t angle;
    std::uint8_t unused334[2];
    std::uint8_t underline;
    std::uint8_t italic;
    std::uint8_t bold;
    std::uint8_t strikeout;
    std::uint8_t outline;
    std::uint8_t unused341[7];
    // 261 UTF-16 units, 522 bytes, ending at offset 870.
    char16_t file[261];
    std::uint8_t format;
    std::uint8_t unused871;
    std::int16_t imagesize;
    std::uint8_t unused874[2];
};
// Each offset is pinned, so a changed type, count or order fails to compile rather than shifting
// the stored bytes.
static_assert(offsetof(OverlaySettings, printing) == 0);
static_assert(offsetof(OverlaySettings, placement) == 1);
static_assert(offsetof(OverlaySettings, type) == 2);
static_assert(offsetof(OverlaySettings, firstonly) == 3);
static_assert(offsetof(OverlaySettings, intensity) == 4);
static_assert(offsetof(OverlaySettings, xoffset) == 8);
static_assert(offsetof(OverlaySettings, yoffset) == 10);
static_assert(offsetof(OverlaySettings, unit) == 12);
static_assert(offsetof(OverlaySettings, text) == 16 && sizeof(OverlaySettings::text) == 242);
static_assert(offsetof(OverlaySettings, fontname) == 258 && sizeof(OverlaySettings::fontname) == 66);
static_assert(offsetof(OverlaySettings, fontsize) == 324);
static_assert(offsetof(OverlaySettings, fontcolor) == 328);
static_assert(offsetof(OverlaySettings, angle) == 332);
static_assert(offsetof(OverlaySettings, underline) == 336);
static_assert(offsetof(OverlaySettings, italic) == 337);
static_assert(offsetof(OverlaySettings, bold) == 338);
static_assert(offsetof(OverlaySettings, strikeout) == 339);
static_assert(offsetof(OverlaySettings, outline) == 340);
static_assert(offsetof(OverlaySettings, file) == 348 && sizeof(OverlaySettings::file) == 522);
static_assert(offsetof(OverlaySettings, format) == 870);
static_assert(offsetof(OverlaySettings, imagesize) == 872);
// OEMDEV holds two of these back to back, so this size fixes WaterMark at 656 + 876 = 1532.
static_assert(sizeof(OverlaySettings) == 876);

// Paper size in the three units the settings UI offers.
struct UserPaperSize {
    std::int16_t width;        // in the chosen unit
    std::int16_t length;
    std::int16_t unit;         // 0 = 0.1 mm
    // The same size also kept in 0.1 mm and in 0.01 inch beside the chosen unit.
    std::int16_t widthMm10;    // 0.1 mm
    std::int16_t lengthMm10;
    std::int16_t widthInch100; // 0.01 inch
    std::int16_t lengthInch100;
};
// Seven 2-byte fields with no gap; OEMDEV embeds it at 108 and again at 160.
static_assert(sizeof(UserPaperSize) == 14);

// One user-form slot: 8 bytes of numbers, then a 31-unit name of 62 bytes, 70 bytes in all.
struct UserFormEntry {
    std::int16_t index;
    std::int16_t reserved;
    std::int16_t width;   // 0.1 mm
    std::int16_t length;  // 0.1 mm
    char16_t name[31];
};
static_assert(offsetof(UserFormEntry, name) == 8);
static_assert(sizeof(UserFormEntry) == 70);

// Six slots of 70 bytes give UserForms its 420 bytes; kUserDefinedFormEntry names the last slot.
inline constexpr int kUserFormEntries = 6;
inline constexpr int kUserDefinedFormEntry = 5;

// The header words come first, then 2-byte job settings from offset 40 to 101, then the user paper
// sizes and forms, and last the two overlay blocks.
struct OEMDEV {
    std::uint32_t dwSize;
    std::uint32_t dwSignature;
    std::uint32_t dwVersion;
    std::uint32_t ulHorzRes;
    std::uint32_t ulVertRes;
    std::uint32_t Reserved20;
    std::int16_t Reserved24;
    // Reserved32 is 8-byte aligned at offset 32, so this gap fills bytes 26 to 31 after
    // Reserved24.
    std::uint8_t unused26[6];
    std::uint64_t Reserved32;
    std::int16_t Orientation;
    std::int16_t PrintQuality;
    std::int16_t xResolution;
    std::int16_t YResolution;
    std::int16_t ColorMode;
    std::int16_t PaperSize;
    std::int16_t Tray;
    std::int16_t Copies;
    std::int16_t Collate;
    std::int16_t PaperType;
    std::int16_t ColorEnable;
    std::int16_t ColorOption;
    std::int16_t Brightness;
    std::int16_t PageOrder;
    std::int16_t TonerSave;
    std::int16_t PrintLayout;
    std::int16_t NupPages;
    std::int16_t NupOrder;
    std::int16_t NupFrame;
    std::int16_t ZoomOptions;
    std::int16_t ZoomPaperSize;
    std::int16_t ZoomTo;
    std::int16_t ZoomRatio;
    std::int16_t ZoomLocation;
    std::int16_t Rotate180;
    std::int16_t ChangeStyle;
    std::int16_t Poster;
    std::int16_t DSided;
    std::int16_t ds_edge;
    std::int16_t TopMargin;
    std::int16_t LeftMargin;
    // A named gap at 102 keeps UserWidth at 104.
    std::int16_t unused102;
    std::int16_t UserWidth;
    std::int16_t UserLength;
    UserPaperSize MinUserSize;
    std::int16_t UserSizeFlag;
    std::int16_t UserSizeSpare;
    // Fills bytes 126 to 131 so ContrastOn lands at 132.
    std::uint8_t unused126[6];
    std::int16_t ContrastOn;
    // Ten UTF-16 units, 20 bytes, ending at 154.
    char16_t ContrastValue[10];
    std::int16_t ManuDblPrtFlag;
    std::int16_t UserFormIndex;
    std::int16_t UserFormCount;
    UserPaperSize CurUserSize;
    char16_t UserSizeName[31];
    // Starts at 174 + 62 = 236 and ends at 656, where LetterHead begins.
    UserFormEntry UserForms[kUserFormEntries];
    OverlaySettings LetterHead;
    OverlaySettings WaterMark;
};
static_assert(offsetof(OEMDEV, dwSize) == 0);
static_assert(offsetof(OEMDEV, dwSignature) == 4);
static_assert(offsetof(OEMDEV, dwVersion) == 8);
static_assert(offsetof(OEMDEV, ulHorzRes) == 12);
static_assert(offsetof(OEMDEV, ulVertRes) == 16);
static_assert(offsetof(OEMDEV, Reserved20) == 20);
static_assert(offsetof(OEMDEV, Reserved24) == 24);
static_assert(offsetof(OEMDEV, Reserved32) == 32);
static_assert(offsetof(OEMDEV, Orientation) == 40);
static_assert(offsetof(OEMDEV, PrintQuality) == 42);
static_assert(offsetof(OEMDEV, xResolution) == 44);
static_assert(offsetof(OEMDEV, YResolution) == 46);
static_assert(offsetof(OEMDEV, ColorMode) == 48);
static_assert(offsetof(OEMDEV, PaperSize) == 50);
static_assert(offsetof(OEMDEV, Tray) == 52);
static_assert(offsetof(OEMDEV, Copies) == 54);
static_assert(offsetof(OEMDEV, Collate) == 56);
static_assert(offsetof(OEMDEV, PaperType) == 58);
static_assert(offsetof(OEMDEV, ColorEnable) == 60);
static_assert(offsetof(OEMDEV, ColorOption) == 62);
static_assert(offsetof(OEMDEV, Brightness) == 64);
static_assert(offsetof(OEMDEV, PageOrder) == 66);
static_assert(offsetof(OEMDEV, TonerSave) == 68);
static_assert(offsetof(OEMDEV, PrintLayout) == 70);
static_assert(offsetof(OEMDEV, NupPages) == 72);
static_assert(offsetof(OEMDEV, NupOrder) == 74);
static_assert(offsetof(OEMDEV, NupFrame) == 76);
static_assert(offsetof(OEMDEV, ZoomOptions) == 78);
static_assert(offsetof(OEMDEV, ZoomPaperSize) == 80);
static_assert(offsetof(OEMDEV, ZoomTo) == 82);
static_assert(offsetof(OEMDEV, ZoomRatio) == 84);
static_assert(offsetof(OEMDEV, ZoomLocation) == 86);
static_assert(offsetof(OEMDEV, Rotate180) == 88);
static_assert(offsetof(OEMDEV, ChangeStyle) == 90);
static_assert(offsetof(OEMDEV, Poster) == 92);
static_assert(offsetof(OEMDEV, DSided) == 94);
static_assert(offsetof(OEMDEV, ds_edge) == 96);
static_assert(offsetof(OEMDEV, TopMargin) == 98);
static_assert(offsetof(OEMDEV, LeftMargin) == 100);
static_assert(offsetof(OEMDEV, unused102) == 102);
static_assert(offsetof(OEMDEV, UserWidth) == 104);
static_assert(offsetof(OEMDEV, UserLength) == 106);
static_assert(offsetof(OEMDEV, MinUserSize) == 108);
static_assert(offsetof(OEMDEV, UserSizeFlag) == 122);
static_assert(offsetof(OEMDEV, UserSizeSpare) == 124);
static_assert(offsetof(OEMDEV, unused126) == 126);
static_assert(offsetof(OEMDEV, ContrastOn) == 132);
static_assert(offsetof(OEMDEV, ContrastValue) == 134 && sizeof(OEMDEV::ContrastValue) == 20);
static_assert(offsetof(OEMDEV, ManuDblPrtFlag) == 154);
static_assert(offsetof(OEMDEV, UserFormIndex) == 156);
static_assert(offsetof(OEMDEV, UserFormCount) == 158);
static_assert(offsetof(OEMDEV, CurUserSize) == 160);
static_assert(offsetof(OEMDEV, UserSizeName) == 174 && sizeof(OEMDEV::UserSizeName) == 62);
static_assert(offsetof(OEMDEV, UserForms) == 236 && sizeof(OEMDEV::UserForms) == 420);
static_assert(offsetof(OEMDEV, LetterHead) == 656);
static_assert(offsetof(OEMDEV, WaterMark) == 1532);
// 2408 = 656 + 2 × 876: the block ends where WaterMark ends, with no tail padding.
static_assert(sizeof(OEMDEV) == 2408);

// Written into dwSize and used as the copy limit, so the block size the spooler stores follows
// sizeof(OEMDEV).
inline constexpr std::uint32_t kOemDevSize = sizeof(OEMDEV);
// Compared as one whole little-endian word against the header's second field.
inline constexpr std::uint32_t kOemSignature = 0x4D534654;  // bytes 54 46 53 4D
// Written by writeOemDevHeader; validateOemDev does not compare it.
inline constexpr std::uint32_t kOemVersion = 1;

}  // namespace kvx
