/*
 * Builds Unidrv's document items as OPTITEM records whose names, OPTTYPE and OPTPARAM arrays are
 * allocated from the sheet's SheetHeap, so the items stay usable only while that heap lives.
 * buildUnidrvItems sets each item's Sel by finding the device mode's value among the item's
 * values. applyUnidrvItems reverses this: it dispatches on the ItemKind tag in UserData and writes
 * the chosen OPTPARAM's lParam back. Lists that depend on the printer description fall back to one
 * value (paper, quality) when the feature is missing, or drop the item (duplex, media).
 * keepUnidrvOwnSettings checks stored values against the same lists the items show.
 */
#include "platform/unidrv/unidrv_items.h"

#include <array>
#include <string>
#include <utility>

#include "platform/base/codepage.h"

namespace kvx::platform::unidrv {

namespace {

// Stored in OPTITEM::UserData to tell applyUnidrvItems which public member an item writes. The
// enum is based on ULONG_PTR so it fits that field. kNoKind (0) falls to the switch's default.
enum ItemKind : ULONG_PTR {
    kNoKind,
    kOrientation,
    kCopies,
    kForm,
    kSource,
    kQuality,
    kAdvanced,
    kDuplex,
    kMedia,
    kHalftone,
    kNup,
    kPageOrder,
};

// One value of an item: the label shown and the lParam copied into its OPTPARAM.
struct Value {
    std::string name;
    LPARAM value;
};

// Converts UTF-8 to UTF-16 in a heap block one WCHAR longer than the text. Only the characters are
// copied, so the last WCHAR is whatever the allocation left there. Returns nullptr when the heap
// gives nothing.
WCHAR* text(SheetHeap& heap, std::string_view utf8) {
    const std::u16string wide = utf8ToUtf16(utf8);
    auto* block = static_cast<WCHAR*>(heap.allocate((wide.size() + 1) * sizeof(WCHAR), true));
    if (block != nullptr) std::copy(wide.begin(), wide.end(), block);
    return block;
}

// At least one OPTPARAM is allocated even for an empty list, so the request is never zero bytes,
// while Count stays the real size (6 for pages per sheet). Either allocation failing gives
// nullptr.
OPTTYPE* optionType(SheetHeap& heap, BYTE type, const std::vector<Value>& values) {
    auto* optType = static_cast<OPTTYPE*>(heap.allocate(sizeof(OPTTYPE), true));
    auto* params = static_cast<OPTPARAM*>(heap.allocate(sizeof(OPTPARAM) * (values.empty() ? 1 : values.size()), true));
    if (optType == nullptr || params == nullptr) return nullptr;
    optType->cbSize = sizeof(OPTTYPE);
    optType->Type = type;
    optType->Count = static_cast<WORD>(values.size());
    optType->pOptParam = params;
    for (std::size_t i = 0; i < values.size(); ++i) {
        params[i].cbSize = sizeof(OPTPARAM);
        params[i].pData = text(heap, values[i].name);
        params[i].lParam = values[i].value;
    }
    return optType;
}

// Every item sits at level 1 and carries OPTIF_CALLBACK, so its changes are reported to the
// sheet's callback. The item's kind rides in UserData.
OPTITEM item(SheetHeap& heap, std::string_view name, BYTE publicId, ItemKind kind, OPTTYPE* type, LONG selection) {
    OPTITEM it{};
    it.cbSize = sizeof(OPTITEM);
    it.Level = 1;
    it.Flags = OPTIF_CALLBACK;
    it.UserData = kind;
    it.pName = text(heap, name);
    it.Sel = selection;
    it.pOptType = type;
    it.DMPubID = publicId;
    return it;
}

// The selection whose value is `value`, or `fallback`.
LONG indexOf(const std::vector<Value>& values, LPARAM value, LONG fallback) {
    // Linear search for the first match. For example, landscape in the orientation list gives 1,
    // and a value in no entry gives the fallback.
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i].value == value) return static_cast<LONG>(i);
    }
    return fallback;
}

// Description keywords mapped to the labels shown. An unlisted keyword such as "A4" is shown
// unchanged.
std::string paperName(const std::string& option) {
    static const std::array<std::pair<const char*, const char*>, 7> names{{
        {"LETTER", "Letter"}, {"LEGAL", "Legal"}, {"EXECUTIVE", "Executive"}, {"B5", "B5 (JIS)"},
        {"B6_JIS", "B6 (JIS)"}, {"P16K", "16K"}, {"P32K", "32K"}}};
    for (const auto& [key, shown] : names) {
        if (option == key) return shown;
    }
    return option;
}

// As for paper, an unknown media keyword is shown as it stands.
std::string mediaName(const std::string& option) {
    if (option == "PLAIN") return "普通纸";
    if (option == "THICK") return "厚纸";
    if (option == "ENVELOPE") return "信封";
    if (option == "RECYCLED") return "再生纸";
    return option;
}

// Packs x above bit 16 and y in the low 16 bits, and applyUnidrvItems splits the value the same
// way. For example, 600 x 600 gives (600 << 16) | 600 = 39322200.
LPARAM dpiPair(int x, int y) { return (static_cast<LPARAM>(x) << 16) | static_cast<LPARAM>(y); }

// These static lists are shared by the item builder and keepUnidrvOwnSettings, so a stored value
// is accepted only if the item can show it. Each lParam equals its position.
const std::vector<Value>& advancedValues() {
    static const std::vector<Value> values{{"已启用", 0}, {"已禁用", 1}};
    return values;
}

const std::vector<Value>& halftoneValues() {
    static const std::vector<Value> values{{"自动选择", 0}, {"超级单元", 1}, {"6x6 抖动", 2}, {"8x8 抖动", 3}};
    return values;
}

const std::vector<Value>& pageOrderValues() {
    static const std::vector<Value> values{{"从前向后", 0}, {"从后向前", 1}};
    return values;
}

// True when `value` is some entry's lParam. For example, halftone value 3 is accepted and 4 is
// not.
bool among(const std::vector<Value>& values, DWORD value) {
    return indexOf(values, static_cast<LPARAM>(value), -1) >= 0;
}

}  // namespace

std::vector<OPTITEM> buildUnidrvItems(const PrinterDescription* description, const DEVMODEW& dm, SheetHeap& heap) {
    std::vector<OPTITEM> items;
    using Feature = PrinterDescription::Feature;
    const Feature* none = nullptr;
    // With no description, every lookup gives null. The tree then has no collate box, A4 as the
    // only paper, 600 x 600 dpi as the only quality, and no duplex or media item.
    auto feature = [&](std::string_view name) { return description != nullptr ? description->findFeature(name) : none; };

    const std::vector<Value> orientation{{"纵向", DMORIENT_PORTRAIT}, {"横向", DMORIENT_LANDSCAPE}};
    items.push_back(item(heap, "方向", DMPUB_ORIENTATION, kOrientation, optionType(heap, TVOT_LISTBOX, orientation),
                         indexOf(orientation, dm.dmOrientation, 0)));

    // Copies: the first value is the unit, the second the range (IconID the least, lParam the most).
    OPTTYPE* copiesType = optionType(heap, TVOT_UDARROW, {{"份", 0}, {"", 999}});
    // IconID sets the lower bound, so the range is 1 to 999. Sel holds the copy count itself
    // rather than an index, and a dmCopies of 0 or less is shown as 1.
    if (copiesType != nullptr) copiesType->pOptParam[1].IconID = 1;
    OPTITEM copies = item(heap, "份数", DMPUB_COPIES_COLLATE, kCopies, copiesType, dm.dmCopies > 0 ? dm.dmCopies : 1);
    // The collate box exists only when the description has a Collate feature; it starts checked
    // when dmCollate is nonzero.
    if (feature("Collate") != nullptr) {
        auto* box = static_cast<EXTCHKBOX*>(heap.allocate(sizeof(EXTCHKBOX), true));
        if (box != nullptr) {
            box->cbSize = sizeof(EXTCHKBOX);
            box->pTitle = text(heap, "逐份打印");
            copies.pExtChkBox = box;
            if (dm.dmCollate != 0) copies.Flags |= OPTIF_ECB_CHECKED;
        }
    }
    items.push_back(copies);

    // Paper options for which paperFormOf gives 0 are skipped. If none remain, A4 stands alone.
    std::vector<Value> forms;
    if (const Feature* paper = feature("PaperSize")) {
        for (const auto& option : paper->options) {
            const SHORT form = PrinterDescription::paperFormOf(option.name);
            if (form != 0) forms.push_back({paperName(option.name), form});
        }
    }
    if (forms.empty()) forms.push_back({"A4", DMPAPER_A4});
    items.push_back(item(heap, "纸张大小", DMPUB_FORMNAME, kForm, optionType(heap, TVOT_LISTBOX, forms),
                         indexOf(forms, dm.dmPaperSize, 0)));

    // The two sources are fixed regardless of the description. A dmDefaultSource not among them
    // shows the first.
    const std::vector<Value> sources{{"自动选择", 7}, {"手动进纸", 4}};
    items.push_back(item(heap, "纸张来源", DMPUB_DEFSOURCE, kSource, optionType(heap, TVOT_LISTBOX, sources),
                         indexOf(sources, dm.dmDefaultSource, 0)));

    std::vector<Value> qualities;
    if (const Feature* resolution = feature("Resolution")) {
        for (const auto& option : resolution->options) {
            const std::string name = option.name.empty() ? "" : option.name;
            qualities.push_back({std::to_string(option.dpiX) + " x " + std::to_string(option.dpiY) + " dpi",
                                 dpiPair(option.dpiX, option.dpiY)});
        }
    }
    if (qualities.empty()) qualities.push_back({"600 x 600 dpi", dpiPair(600, 600)});
    // Falls back to dmPrintQuality when dmYResolution is not positive. For example, dmPrintQuality
    // 600 with dmYResolution 0 looks up dpiPair(600, 600).
    const int y = dm.dmYResolution > 0 ? dm.dmYResolution : dm.dmPrintQuality;
    items.push_back(item(heap, "打印质量", DMPUB_PRINTQUALITY, kQuality, optionType(heap, TVOT_LISTBOX, qualities),
                         indexOf(qualities, dpiPair(dm.dmPrintQuality, y), 0)));

    items.push_back(item(heap, "高级打印功能", DMPUB_NONE, kAdvanced, optionType(heap, TVOT_LISTBOX, advancedValues()),
                         indexOf(advancedValues(), static_cast<LPARAM>(dm.*kAdvancedMember), 0)));

    // Duplex values follow the description's option order. Only these three names are recognised,
    // and the item is left out when none appear.
    std::vector<Value> duplex;
    if (const Feature* sides = feature("Duplex")) {
        for (const auto& option : sides->options) {
            if (option.name == "NONE") duplex.push_back({"无", 1});
            if (option.name == "VERTICAL") duplex.push_back({"长边翻转", 2});
            if (option.name == "HORIZONTAL") duplex.push_back({"短边翻转", 3});
        }
    }
    if (!duplex.empty()) {
        items.push_back(item(heap, "双面打印", DMPUB_DUPLEX, kDuplex, optionType(heap, TVOT_LISTBOX, duplex),
                             indexOf(duplex, dm.dmDuplex, 0)));
    }

    // Each lParam is the option's 1-based position in the description, so the third option stores
    // 3. A dmMediaType matching no entry shows the first.
    std::vector<Value> media;
    if (const Feature* type = feature("MediaType")) {
        for (std::size_t i = 0; i < type->options.size(); ++i) {
            media.push_back({mediaName(type->options[i].name), static_cast<LPARAM>(i + 1)});
        }
    }
    if (!media.empty()) {
        items.push_back(item(heap, "纸张类型", DMPUB_MEDIATYPE, kMedia, optionType(heap, TVOT_LISTBOX, media),
                             indexOf(media, static_cast<LPARAM>(dm.dmMediaType), 0)));
    }

    items.push_back(item(heap, "半色调", DMPUB_NONE, kHalftone, optionType(heap, TVOT_LISTBOX, halftoneValues()),
                         indexOf(halftoneValues(), static_cast<LPARAM>(dm.*kHalftoneMember), 0)));

    const std::vector<Value> nup{{"1", 1}, {"2", 2}, {"4", 4}, {"6", 6}, {"9", 9}, {"16", 16}};
    items.push_back(item(heap, "每张纸打印的页数", DMPUB_NUP, kNup, optionType(heap, TVOT_LISTBOX, nup),
                         indexOf(nup, static_cast<LPARAM>(dm.dmNup), 0)));
    items.push_back(item(heap, "页序", DMPUB_PAGEORDER, kPageOrder, optionType(heap, TVOT_LISTBOX, pageOrderValues()),
                         indexOf(pageOrderValues(), static_cast<LPARAM>(dm.*kPageOrderMember), 0)));
    return items;
}

// Copies a setting only when it is one of its item's values; otherwise `out` keeps its own. For
// example, a halftone value of 7 in `in` leaves out's halftone as it was.
void keepUnidrvOwnSettings(const DEVMODEW& in, DEVMODEW& out) {
    if (among(advancedValues(), in.*kAdvancedMember)) out.*kAdvancedMember = in.*kAdvancedMember;
    if (among(halftoneValues(), in.*kHalftoneMember)) out.*kHalftoneMember = in.*kHalftoneMember;
    if (among(pageOrderValues(), in.*kPageOrderMember)) out.*kPageOrderMember = in.*kPageOrderMember;
}

void applyUnidrvItems(const OPTITEM* items, int count, DEVMODEW& dm) {
    for (int i = 0; i < count; ++i) {
        const OPTITEM& it = items[i];
        // Items without a type or value array are skipped, so they leave the device mode alone.
        if (it.pOptType == nullptr || it.pOptType->pOptParam == nullptr) continue;
        auto chosen = [&]() -> std::optional<LPARAM> {
            // A selection outside 0..Count-1 yields nothing, and the member keeps its current
            // value.
            if (it.Sel < 0 || it.Sel >= it.pOptType->Count) return std::nullopt;
            return it.pOptType->pOptParam[it.Sel].lParam;
        };
        switch (it.UserData) {
            case kOrientation:
                if (auto v = chosen()) dm.dmOrientation = static_cast<SHORT>(*v);
                break;
            case kCopies:
                // Sel is written straight into dmCopies because the up-down item holds the count,
                // not an index. Collate is written only when the box exists.
                dm.dmCopies = static_cast<SHORT>(it.Sel);
                if (it.pExtChkBox != nullptr) dm.dmCollate = (it.Flags & OPTIF_ECB_CHECKED) != 0 ? 1 : 0;
                break;
            case kForm:
                if (auto v = chosen()) dm.dmPaperSize = static_cast<SHORT>(*v);
                break;
            case kSource:
                if (auto v = chosen()) dm.dmDefaultSource = static_cast<SHORT>(*v);
                break;
            case kQuality:
                if (auto v = chosen()) {
                    // Splits the packed pair: x goes to dmPrintQuality and y to dmYResolution.
                    dm.dmPrintQuality = static_cast<SHORT>(*v >> 16);
                    dm.dmYResolution = static_cast<SHORT>(*v & 0xFFFF);
                }
                break;
            case kDuplex:
                if (auto v = chosen()) dm.dmDuplex = static_cast<SHORT>(*v);
                break;
            case kMedia:
                if (auto v = chosen()) dm.dmMediaType = static_cast<DWORD>(*v);
                break;
            case kNup:
                if (auto v = chosen()) dm.dmNup = static_cast<DWORD>(*v);
                break;
            case kAdvanced:
                if (auto v = chosen()) dm.*kAdvancedMember = static_cast<DWORD>(*v);
                break;
            case kHalftone:
                if (auto v = chosen()) dm.*kHalftoneMember = static_cast<DWORD>(*v);
                break;
            case kPageOrder:
                if (auto v = chosen()) dm.*kPageOrderMember = static_cast<DWORD>(*v);
                break;
            // Items whose UserData is not one of these kinds, kNoKind included, change nothing.
            default: break;
        }
    }
}

}  // namespace kvx::platform::unidrv
