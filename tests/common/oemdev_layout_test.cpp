// The private block as bytes: every field written through the structure must land at the
// offset the settings format fixes (written out here by hand) in little-endian order.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/oemdev_layout.h"

namespace kvx {
namespace {

// One checked field: its label, the byte offset and width written by hand from the settings
// format, and a setter that stores a value through the structure member.
struct FieldCase {
    const char* name;
    std::size_t offset;  // by hand, from the settings format
    std::size_t width;   // bytes
    std::function<void(OEMDEV&, std::uint64_t)> set;
};

// Rebuilds an integer from `width` bytes, lowest byte first. For example, bytes 01 02 give 0x0201.
// Widths up to 8 fit in the 64-bit result.
std::uint64_t readLittleEndian(const std::uint8_t* bytes, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value |= std::uint64_t{bytes[i]} << (8 * i);
    return value;
}

// S16, U32 and U8 wrap a member in a setter that narrows the 64-bit test value to the member's
// type. OVS16 has the same body as S16 and is used for the overlay fields.
#define S16(member) [](OEMDEV& d, std::uint64_t v) { d.member = static_cast<std::int16_t>(v); }
#define U32(member) [](OEMDEV& d, std::uint64_t v) { d.member = static_cast<std::uint32_t>(v); }
#define U8(member) [](OEMDEV& d, std::uint64_t v) { d.member = static_cast<std::uint8_t>(v); }
#define OVS16(member) [](OEMDEV& d, std::uint64_t v) { d.member = static_cast<std::int16_t>(v); }

// Offsets follow from one another: UserForms entries are 70 bytes apart (236, 306, and 586 for
// index 5), each made of four 16-bit words and 31 UTF-16 units. LetterHead starts at 656 and
// WaterMark at 1532, 876 bytes later, and every WaterMark offset is the LetterHead offset plus
// 876. Bytes not listed here, such as 26..31, are still covered by the stray-byte check.
const std::vector<FieldCase> kFields = {
    {"dwSize", 0, 4, U32(dwSize)},
    {"dwSignature", 4, 4, U32(dwSignature)},
    {"dwVersion", 8, 4, U32(dwVersion)},
    {"ulHorzRes", 12, 4, U32(ulHorzRes)},
    {"ulVertRes", 16, 4, U32(ulVertRes)},
    {"Reserved20", 20, 4, U32(Reserved20)},
    {"Reserved24", 24, 2, S16(Reserved24)},
    {"Reserved32", 32, 8, [](OEMDEV& d, std::uint64_t v) { d.Reserved32 = v; }},
    {"Orientation", 40, 2, S16(Orientation)},
    {"PrintQuality", 42, 2, S16(PrintQuality)},
    {"xResolution", 44, 2, S16(xResolution)},
    {"YResolution", 46, 2, S16(YResolution)},
    {"ColorMode", 48, 2, S16(ColorMode)},
    {"PaperSize", 50, 2, S16(PaperSize)},
    {"Tray", 52, 2, S16(Tray)},
    {"Copies", 54, 2, S16(Copies)},
    {"Collate", 56, 2, S16(Collate)},
    {"PaperType", 58, 2, S16(PaperType)},
    {"ColorEnable", 60, 2, S16(ColorEnable)},
    {"ColorOption", 62, 2, S16(ColorOption)},
    {"Brightness", 64, 2, S16(Brightness)},
    {"PageOrder", 66, 2, S16(PageOrder)},
    {"TonerSave", 68, 2, S16(TonerSave)},
    {"PrintLayout", 70, 2, S16(PrintLayout)},
    {"NupPages", 72, 2, S16(NupPages)},
    {"NupOrder", 74, 2, S16(NupOrder)},
    {"NupFrame", 76, 2, S16(NupFrame)},
    {"ZoomOptions", 78, 2, S16(ZoomOptions)},
    {"ZoomPaperSize", 80, 2, S16(ZoomPaperSize)},
    {"ZoomTo", 82, 2, S16(ZoomTo)},
    {"ZoomRatio", 84, 2, S16(ZoomRatio)},
    {"ZoomLocation", 86, 2, S16(ZoomLocation)},
    {"Rotate180", 88, 2, S16(Rotate180)},
    {"ChangeStyle", 90, 2, S16(ChangeStyle)},
    {"Poster", 92, 2, S16(Poster)},
    {"DSided", 94, 2, S16(DSided)},
    {"ds_edge", 96, 2, S16(ds_edge)},
    {"TopMargin", 98, 2, S16(TopMargin)},
    {"LeftMargin", 100, 2, S16(LeftMargin)},
    {"UserWidth", 104, 2, S16(UserWidth)},
    {"UserLength", 106, 2, S16(UserLength)},
    {"MinUserSize[0]", 108, 2, S16(MinUserSize.width)},
    {"MinUserSize[6]", 120, 2, S16(MinUserSize.lengthInch100)},
    {"UserSizeFlag", 122, 2, S16(UserSizeFlag)},
    {"UserSizeSpare", 124, 2, S16(UserSizeSpare)},
    {"ContrastOn", 132, 2, S16(ContrastOn)},
    {"ContrastValue[0]", 134, 2, [](OEMDEV& d, std::uint64_t v) { d.ContrastValue[0] = static_cast<char16_t>(v); }},
    {"ContrastValue[9]", 152, 2, [](OEMDEV& d, std::uint64_t v) { d.ContrastValue[9] = static_cast<char16_t>(v); }},
    {"ManuDblPrtFlag", 154, 2, S16(ManuDblPrtFlag)},
    {"UserFormIndex", 156, 2, S16(UserFormIndex)},
    {"UserFormCount", 158, 2, S16(UserFormCount)},
    {"CurUserSize[0]", 160, 2, S16(CurUserSize.width)},
    {"CurUserSize[6]", 172, 2, S16(CurUserSize.lengthInch100)},
    {"UserSizeName[0]", 174, 2, [](OEMDEV& d, std::uint64_t v) { d.UserSizeName[0] = static_cast<char16_t>(v); }},
    {"UserSizeName[30]", 234, 2, [](OEMDEV& d, std::uint64_t v) { d.UserSizeName[30] = static_cast<char16_t>(v); }},
    {"UserForms[0].index", 236, 2, S16(UserForms[0].index)},
    {"UserForms[0].reserved", 238, 2, S16(UserForms[0].reserved)},
    {"UserForms[0].width", 240, 2, S16(UserForms[0].width)},
    {"UserForms[0].length", 242, 2, S16(UserForms[0].length)},
    {"UserForms[0].name[0]", 244, 2, [](OEMDEV& d, std::uint64_t v) { d.UserForms[0].name[0] = static_cast<char16_t>(v); }},
    {"UserForms[1].index", 306, 2, S16(UserForms[1].index)},
    {"UserForms[5].index", 586, 2, S16(UserForms[5].index)},
    {"UserForms[5].name[30]", 654, 2,
     [](OEMDEV& d, std::uint64_t v) { d.UserForms[5].name[30] = static_cast<char16_t>(v); }},
    {"LetterHead.printing", 656, 1, U8(LetterHead.printing)},
    {"LetterHead.placement", 657, 1, U8(LetterHead.placement)},
    {"LetterHead.type", 658, 1, U8(LetterHead.type)},
    {"LetterHead.firstonly", 659, 1, U8(LetterHead.firstonly)},
    {"LetterHead.intensity", 660, 2, OVS16(LetterHead.intensity)},
    {"LetterHead.xoffset", 664, 2, OVS16(LetterHead.xoffset)},
    {"LetterHead.yoffset", 666, 2, OVS16(LetterHead.yoffset)},
    {"LetterHead.unit", 668, 2, OVS16(LetterHead.unit)},
    {"LetterHead.text[0]", 672, 2, [](OEMDEV& d, std::uint64_t v) { d.LetterHead.text[0] = static_cast<char16_t>(v); }},
    {"LetterHead.fontname[0]", 914, 2,
     [](OEMDEV& d, std::uint64_t v) { d.LetterHead.fontname[0] = static_cast<char16_t>(v); }},
    {"LetterHead.fontsize", 980, 2, OVS16(LetterHead.fontsize)},
    {"LetterHead.fontcolor", 984, 4, [](OEMDEV& d, std::uint64_t v) { d.LetterHead.fontcolor = static_cast<std::uint32_t>(v); }},
    {"LetterHead.angle", 988, 2, OVS16(LetterHead.angle)},
    {"LetterHead.underline", 992, 1, U8(LetterHead.underline)},
    {"LetterHead.italic", 993, 1, U8(LetterHead.italic)},
    {"LetterHead.bold", 994, 1, U8(LetterHead.bold)},
    {"LetterHead.strikeout", 995, 1, U8(LetterHead.strikeout)},
    {"LetterHead.outline", 996, 1, U8(LetterHead.outline)},
    {"LetterHead.file[0]", 1004, 2, [](OEMDEV& d, std::uint64_t v) { d.LetterHead.file[0] = static_cast<char16_t>(v); }},
    {"LetterHead.format", 1526, 1, U8(LetterHead.format)},
    {"LetterHead.imagesize", 1528, 2, OVS16(LetterHead.imagesize)},
    {"WaterMark.printing", 1532, 1, U8(WaterMark.printing)},
    {"WaterMark.placement", 1533, 1, U8(WaterMark.placement)},
    {"WaterMark.intensity", 1536, 2, OVS16(WaterMark.intensity)},
    {"WaterMark.text[0]", 1548, 2, [](OEMDEV& d, std::uint64_t v) { d.WaterMark.text[0] = static_cast<char16_t>(v); }},
    {"WaterMark.fontcolor", 1860, 4, [](OEMDEV& d, std::uint64_t v) { d.WaterMark.fontcolor = static_cast<std::uint32_t>(v); }},
    {"WaterMark.angle", 1864, 2, OVS16(WaterMark.angle)},
    {"WaterMark.outline", 1872, 1, U8(WaterMark.outline)},
    {"WaterMark.file[260]", 1880 + 520, 2,
     [](OEMDEV& d, std::uint64_t v) { d.WaterMark.file[260] = static_cast<char16_t>(v); }},
    {"WaterMark.format", 2402, 1, U8(WaterMark.format)},
    {"WaterMark.imagesize", 2404, 2, OVS16(WaterMark.imagesize)},
};

// 2408 equals WaterMark's start, 1532, plus the 876 bytes of one OverlaySettings, so the block
// ends right after the second overlay.
TEST(OemDevLayout, BlockIs2408BytesAndOverlay876) {
    EXPECT_EQ(sizeof(OEMDEV), 2408u);
    EXPECT_EQ(sizeof(OverlaySettings), 876u);
}

// Each row runs on a fresh zeroed block, so a field that overlaps another or sits at the wrong
// offset shows up either as a wrong value or as a stray byte.
TEST(OemDevLayout, EveryFieldLandsAtItsOffsetLittleEndian) {
    for (const auto& field : kFields) {
        SCOPED_TRACE(field.name);
        // `block{}` starts every byte compared below at zero, which the stray-byte loop relies on.
        OEMDEV block{};
        // A value with a distinct byte in every position shows both the place and the order.
        const std::uint64_t value = 0x0807060504030201ull & (field.width == 8 ? ~0ull : ((1ull << (8 * field.width)) - 1));
        // The value is written through the structure member, then the bytes are read back raw, so
        // the test checks the real layout rather than the table's arithmetic.
        field.set(block, value);
        std::uint8_t bytes[sizeof(OEMDEV)];
        std::memcpy(bytes, &block, sizeof bytes);
        // The bytes at the hand-written offset must reassemble to the same value when read lowest
        // byte first. A big-endian store or a shifted field fails here.
        EXPECT_EQ(readLittleEndian(bytes + field.offset, field.width), value);
        // Nothing else in the block changed.
        for (std::size_t i = 0; i < sizeof bytes; ++i) {
            if (i >= field.offset && i < field.offset + field.width) continue;
            // ASSERT_EQ ends the whole test at the first stray byte, so later rows are not checked
            // after such a failure.
            ASSERT_EQ(bytes[i], 0) << "stray byte at offset " << i;
        }
    }
}

// Only the first 8 bytes are copied, which covers dwSize at 0..3 and dwSignature at 4..7. The
// expected bytes are the lowest-first layout of 0x4D534654, the signature value that the defaults
// test checks.
TEST(OemDevLayout, SignatureBytesInMemoryReadTFSM) {
    OEMDEV block{};
    block.dwSignature = kOemSignature;
    std::uint8_t bytes[8];
    std::memcpy(bytes, &block, sizeof bytes);
    EXPECT_EQ(bytes[4], 0x54);
    EXPECT_EQ(bytes[5], 0x46);
    EXPECT_EQ(bytes[6], 0x53);
    EXPECT_EQ(bytes[7], 0x4D);
}

}  // namespace
}  // namespace kvx
