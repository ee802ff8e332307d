// Defaults of the private settings block, its field-by-field copy and the user forms.
#include <algorithm>
#include <cstring>
#include <vector>

#include "common/oemdev.h"
#include "common/paper_table.h"
#include "common/shared_state.h"
#include "platform/base/codepage.h"
#include "platform/fs/paths.h"
#include "platform/spooler/forms.h"

namespace kvx {

// The default indices 0 (kLetterHeadDefaultColor) and 7 (kWaterMarkDefaultColor) point into this
// array, so reordering it changes the default overlay colours.
const std::array<OverlayColor, 16> kOverlayColors{{
    {"Black", 0x000000},
    {"Maroon", 0x000080},
    {"Green", 0x008000},
    {"Olive", 0x008080},
    {"Navy", 0x800000},
    {"Purple", 0x800080},
    {"Teal Blue", 0x808000},
    {"Gray", 0x808080},
    {"Silver", 0xC0C0C0},
    {"Red", 0x0000FF},
    {"Lime", 0x00FF00},
    {"Yellow", 0x00FFFF},
    {"Blue", 0xFF0000},
    {"Fuchsia", 0xFF00FF},
    {"Aqua", 0xFFFF00},
    {"White", 0xFFFFFF},
}};

namespace {

// Text into a fixed zero-terminated area: cut to the area less its terminator, rest zeroed.
template <std::size_t N>
void putText(char16_t (&area)[N], std::u16string_view text) {
    // N - 1 keeps room for the terminator: a 40-unit text put into a 32-unit area keeps 31 units.
    const std::size_t length = std::min(text.size(), N - 1);
    // The whole area is zeroed first, so no earlier bytes survive past the terminator when the
    // block is later copied span by span.
    std::fill(std::begin(area), std::end(area), u'\0');
    std::copy_n(text.begin(), length, area);
}

void putDefaultOverlayText(OverlaySettings& overlay, std::u16string_view text) {
    putText(overlay.text, text);
    putText(overlay.fontname, u"Arial");
}

// Every defaulted field of the table; header, printable size and reserved words stay zero
// here and are never written from this copy.
OEMDEV makeDefaults(const OemDevContext& context) {
    OEMDEV d{};
    d.Orientation = 1;
    d.PrintQuality = 600;
    d.xResolution = 0;
    d.YResolution = 600;
    d.ColorMode = 0;
    d.PaperSize = 9;
    d.Tray = 7;
    d.Copies = 1;
    d.Collate = 0;
    d.PaperType = 357;
    d.ColorEnable = 1;
    d.ColorOption = 2;
    d.Brightness = context.owner == OemDevOwner::RenderPlugin ? 2 : 1;
    d.ZoomPaperSize = 9;
    d.ZoomRatio = 100;
    d.TopMargin = 5;
    d.LeftMargin = 5;
    d.UserWidth = 2100;
    d.UserLength = 2970;
    d.MinUserSize = {980, 1480, 0, 980, 1480, 386, 583};
    d.UserSizeFlag = 1;
    putText(d.ContrastValue, u"1.0");
    d.CurUserSize = {2100, 2970, 0, 2100, 2970, 827, 1169};
    // The name depends on the owner through the environment it is read from. The same text fills
    // both UserSizeName and the user-defined form entry.
    const auto sizeName = userDefinedSizeName(context.profile, context.owner);
    putText(d.UserSizeName, sizeName);
    // The user-defined entry gets the same 2100 x 2970 size as UserWidth and UserLength.
    auto& userSize = d.UserForms[kUserDefinedFormEntry];
    userSize.index = kUserDefinedFormEntry;
    userSize.width = 2100;
    userSize.length = 2970;
    putText(userSize.name, sizeName);

    // The letterhead text is the one setting that names the build.
    putDefaultOverlayText(d.LetterHead, platform::utf8ToUtf16(context.profile.productName));
    d.LetterHead.intensity = 50;
    d.LetterHead.fontsize = 72;
    d.LetterHead.fontcolor = kOverlayColors[kLetterHeadDefaultColor].color;

    putDefaultOverlayText(d.WaterMark, u"Confidential");
    d.WaterMark.intensity = 50;
    d.WaterMark.fontsize = 72;
    d.WaterMark.fontcolor = kOverlayColors[kWaterMarkDefaultColor].color;
    // Only the watermark gets an angle; the letterhead's stays zero.
    d.WaterMark.angle = 55;
    return d;
}

// A byte span inside OEMDEV: its offset from the start of the block and its length in bytes.
struct Range {
    std::size_t offset;
    std::size_t size;
};

constexpr Range field(std::size_t offset, std::size_t size) { return {offset, size}; }

// Byte offsets of the two overlays inside the block. OVERLAY adds a member's offset within
// OverlaySettings to one of these.
constexpr std::size_t kLetterHead = offsetof(OEMDEV, LetterHead);
constexpr std::size_t kWaterMark = offsetof(OEMDEV, WaterMark);

#define OVERLAY(base, member) Range{(base) + offsetof(OverlaySettings, member), sizeof(OverlaySettings::member)}
#define MEMBER(member) Range{offsetof(OEMDEV, member), sizeof(OEMDEV::member)}

// What the field-by-field copy carries over. Everything else (header, printable size,
// reserved words, gaps, the letterhead's remaining members and the watermark's `outline`)
// keeps what the output already holds.
constexpr Range kCopiedFields[] = {
    MEMBER(Orientation), MEMBER(PrintQuality), MEMBER(YResolution),
    field(offsetof(OEMDEV, PaperSize), offsetof(OEMDEV, Poster) - offsetof(OEMDEV, PaperSize)),  // 21 words
    MEMBER(TopMargin), MEMBER(LeftMargin), MEMBER(Poster), MEMBER(DSided), MEMBER(xResolution), MEMBER(ColorMode),
    MEMBER(ds_edge),
    OVERLAY(kLetterHead, printing), OVERLAY(kLetterHead, placement), OVERLAY(kLetterHead, firstonly),
    OVERLAY(kLetterHead, text), OVERLAY(kLetterHead, fontname), OVERLAY(kLetterHead, fontsize),
    OVERLAY(kLetterHead, fontcolor), OVERLAY(kLetterHead, underline), OVERLAY(kLetterHead, bold),
    OVERLAY(kLetterHead, italic), OVERLAY(kLetterHead, strikeout),
    OVERLAY(kWaterMark, printing), OVERLAY(kWaterMark, placement), OVERLAY(kWaterMark, type),
    OVERLAY(kWaterMark, firstonly), OVERLAY(kWaterMark, intensity), OVERLAY(kWaterMark, xoffset),
    OVERLAY(kWaterMark, yoffset), OVERLAY(kWaterMark, unit), OVERLAY(kWaterMark, text),
    OVERLAY(kWaterMark, fontname), OVERLAY(kWaterMark, fontsize), OVERLAY(kWaterMark, fontcolor),
    OVERLAY(kWaterMark, angle), OVERLAY(kWaterMark, underline), OVERLAY(kWaterMark, bold),
    OVERLAY(kWaterMark, italic), OVERLAY(kWaterMark, strikeout), OVERLAY(kWaterMark, file),
    OVERLAY(kWaterMark, format), OVERLAY(kWaterMark, imagesize),
    MEMBER(UserLength), MEMBER(UserWidth),
    field(offsetof(OEMDEV, MinUserSize), offsetof(OEMDEV, unused126) - offsetof(OEMDEV, MinUserSize)),  // 9 words
    MEMBER(ContrastOn), MEMBER(ManuDblPrtFlag), MEMBER(ContrastValue), MEMBER(UserForms),
    field(offsetof(OEMDEV, UserFormIndex), offsetof(OEMDEV, UserSizeName) - offsetof(OEMDEV, UserFormIndex)),  // 9 words
    MEMBER(UserSizeName),
};
// These pin the three spans that cover runs of members. If a member is added or removed inside one
// of them, the build fails instead of the copy silently taking in another field.
static_assert(offsetof(OEMDEV, Poster) - offsetof(OEMDEV, PaperSize) == 21 * 2);
static_assert(offsetof(OEMDEV, unused126) - offsetof(OEMDEV, MinUserSize) == 9 * 2);
static_assert(offsetof(OEMDEV, UserSizeName) - offsetof(OEMDEV, UserFormIndex) == 9 * 2);

// What the default routine writes when it has no input: every defaulted field from
// `Orientation` on, except the members each owner leaves as found.
std::vector<Range> defaultedFields(OemDevOwner owner) {
    std::vector<Range> ranges;
    const std::size_t settingsStart = offsetof(OEMDEV, Orientation);
    // One span runs from Orientation to the start of the letterhead. Every word in it that
    // makeDefaults leaves unset, gaps included, is written as zero.
    ranges.push_back(field(settingsStart, kLetterHead - settingsStart));
    // Each overlay is written in spans placed around the members kept as found: printing,
    // placement (settings UI only), a span starting at type, and the tail from unused341 to the
    // overlay's end.
    for (std::size_t base : {kLetterHead, kWaterMark}) {
        // The render plug-in's copy leaves `placement` as it finds it; neither sets `outline`.
        const bool keepPlacement = owner == OemDevOwner::RenderPlugin;
        ranges.push_back(OVERLAY(base, printing));
        if (!keepPlacement) ranges.push_back(OVERLAY(base, placement));
        ranges.push_back(field(base + offsetof(OverlaySettings, type), offsetof(OverlaySettings, outline) - 2));
        ranges.push_back(field(base + offsetof(OverlaySettings, unused341),
                               sizeof(OverlaySettings) - offsetof(OverlaySettings, unused341)));
    }
    return ranges;
}

#undef OVERLAY
#undef MEMBER

// Each text area of the block keeps its terminator, whatever a foreign block held.
void terminateTexts(OEMDEV& block) {
    // Forces the last unit of each area to zero, so a foreign block cannot leave a text without
    // its terminator.
    auto terminate = [](auto& area) { area[std::size(area) - 1] = u'\0'; };
    terminate(block.ContrastValue);
    terminate(block.UserSizeName);
    for (auto& form : block.UserForms) terminate(form.name);
    for (auto* overlay : {&block.LetterHead, &block.WaterMark}) {
        terminate(overlay->text);
        terminate(overlay->fontname);
        terminate(overlay->file);
    }
}

// Reads the first four bytes as the block's size. memcpy avoids an unaligned read from the
// caller's pointer.
std::uint32_t blockSize(const void* block) {
    std::uint32_t size = 0;
    std::memcpy(&size, block, sizeof size);
    return size;
}

}  // namespace

std::u16string userDefinedSizeName(const BuildProfile& profile, OemDevOwner owner) {
    // The render plug-in reads the name from the x64 environment's message file, the settings UI
    // from the x86 one.
    const char* environment =
        owner == OemDevOwner::RenderPlugin ? platform::kEnvironmentX64 : platform::kEnvironmentX86;
    auto name = state::userDefinedSizeName(profile, environment);
    // Cut to 30 UTF-16 units: a 35-unit name keeps its first 30.
    if (name.size() > 30) name.resize(30);
    return name;
}

void RefreshUserForms(OEMDEV& block, platform::HANDLE printer) {
    int stored = 0;
    if (auto forms = platform::spooler::enumForms(printer)) {
        for (const auto& form : *forms) {
            // Only forms whose flags equal FORM_USER are taken; every other form is skipped and
            // uses no slot.
            if (form.flags != platform::spooler::FORM_USER) continue;
            if (stored == kUserFormSlots) break;
            // Dividing by 100 turns the spooler's thousandths of a millimetre into the block's
            // tenths: 210000 x 297000 becomes 2100 x 2970.
            const int width = form.size.cx / 100;
            const int length = form.size.cy / 100;
            // Only the forms before kUserDefinedFormEntry get a UserForms entry. A later one, up
            // to kUserFormSlots, still fills its paper table slot and is counted.
            if (stored < kUserDefinedFormEntry) {
                auto& entry = block.UserForms[stored];
                entry.index = static_cast<std::int16_t>(stored);
                entry.reserved = 0;
                entry.width = static_cast<std::int16_t>(width);
                entry.length = static_cast<std::int16_t>(length);
                putText(entry.name, form.name);
            }
            setUserFormSlot(stored, width, length);
            ++stored;
        }
    }
    // The count covers every stored form, including those past the entry array. It is zero when
    // enumeration fails.
    block.UserFormCount = static_cast<std::int16_t>(stored);
    auto& userSize = block.UserForms[kUserDefinedFormEntry];
    userSize.index = kUserDefinedFormEntry;
    userSize.reserved = 0;
    userSize.width = 2100;
    userSize.length = 2970;
    // Copies the block's current UserSizeName rather than the default, then terminates the name
    // again.
    std::memcpy(userSize.name, block.UserSizeName, sizeof userSize.name);
    userSize.name[std::size(userSize.name) - 1] = u'\0';
}

void SetDefault_OemDev(void* out, const void* in, platform::HANDLE printer, const OemDevContext& context) {
    // With no output block, nothing is written and no forms are enumerated.
    if (out == nullptr) {
        context.tracer.verbose("pOemDMParam->pOEMDMOut is NULL. \r\n");
        return;
    }
    auto* target = static_cast<std::byte*>(out);
    // The defaults are rebuilt on each call, and that rebuild reads the size name from the message
    // file.
    const OEMDEV defaults = makeDefaults(context);
    const auto* defaultBytes = reinterpret_cast<const std::byte*>(&defaults);

    // Input path: only the listed spans are written, everything else in `out` stays as it was, and
    // no forms are enumerated.
    if (in != nullptr) {
        context.tracer.verbose("SetDefault_OemDev (DevIn) \r\n");
        const auto* source = static_cast<const std::byte*>(in);
        const std::uint32_t inSize = blockSize(in);
        for (const auto& range : kCopiedFields) {
            // A short input block never is read past its own size: such fields take defaults.
            const bool covered = range.offset + range.size <= inSize;
            // memmove keeps the copy defined even when `in` and `out` overlap.
            std::memmove(target + range.offset, (covered ? source : defaultBytes) + range.offset, range.size);
        }
        terminateTexts(*static_cast<OEMDEV*>(out));
        return;
    }

    context.tracer.verbose("SetDefault_OemDev (NULL) \r\n");
    // No input: defaults go into the owner's spans only, then the form entries are rebuilt from
    // the server.
    for (const auto& range : defaultedFields(context.owner)) {
        std::memcpy(target + range.offset, defaultBytes + range.offset, range.size);
    }
    auto& block = *static_cast<OEMDEV*>(out);
    // The entries are cleared first so that slots not refilled by a shorter enumeration do not
    // keep earlier forms.
    for (int k = 0; k < kUserDefinedFormEntry; ++k) block.UserForms[k] = UserFormEntry{};
    RefreshUserForms(block, printer);
}

}  // namespace kvx
