// The document sheet through the Unidrv UI host: Unidrv's tree with the plug-in's two items,
// the callback's mapping into the private record, the copy-count wrap, OK and Cancel.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/cpsui/option_tree.h"
#include "settings_ui/doc_items.h"
#include "ui_plugin_fixture.h"

namespace kvx::test {
namespace {

using namespace platform;
using platform::ui::TreeRow;

// Returns a pointer into the caller's vector, so it is only valid while that vector lives; the
// first row with the name wins, and nullptr comes back when none matches.
const TreeRow* rowNamed(const std::vector<TreeRow>& rows, std::string_view name) {
    for (const auto& row : rows) {
        if (row.name == name) return &row;
    }
    return nullptr;
}

// Looks the item up in the sheet's option tree; a negative index records a non-fatal failure
// tagged with the name, but is still returned to the caller.
int itemNamed(unidrv::UiSheet& sheet, std::string_view name) {
    const int index = sheet.tree()->findItem(name);
    EXPECT_GE(index, 0) << name;
    return index;
}

// Page 0 is the tree page titled "高级"; page 1 is the plug-in's other-options page.
constexpr int kOtherOptionsPage = 1;

class DocumentTree : public UiPluginTest {};

// Unidrv's tree and the plug-in's two items: their order, choices, defaults and the raw OPTITEM
// fields behind them.
TEST_F(DocumentTree, PluginItemsAppearAfterUnidrvItemsWithTheirValues) {
    auto host = makeHost();
    auto sheet = host->openDocumentSheet(host->defaultDevMode(), ui);
    ASSERT_TRUE(sheet && sheet->tree());
    ASSERT_EQ(sheet->sheet().pageCount(), 2);
    EXPECT_EQ(sheet->sheet().title(0), "高级");
    EXPECT_EQ(sheet->sheet().title(kOtherOptionsPage), "其他设置");

    // A snapshot of the visible rows; the pointers from rowNamed below point into this local
    // vector.
    const auto rows = sheet->tree()->rows();
    const TreeRow* brightness = rowNamed(rows, "明亮度");
    const TreeRow* turn = rowNamed(rows, "旋转180度");
    ASSERT_TRUE(brightness && turn);
    EXPECT_EQ(brightness->choices, (std::vector<std::string>{"Light", "Normal", "Dark"}));
    EXPECT_EQ(brightness->value, "Normal");  // the UI's default brightness is the middle one
    EXPECT_EQ(turn->choices, (std::vector<std::string>{"Off", "On"}));
    EXPECT_EQ(turn->value, "Off");
    // Unidrv's own items come first; the five empty slots are not shown.
    EXPECT_EQ(rows.front().name, "方向");
    // The plug-in's two items are the last two rows: brightness, then the turn.
    EXPECT_EQ(rows[rows.size() - 2].name, "明亮度");
    EXPECT_EQ(rows.back().name, "旋转180度");

    // A row's `item` indexes the tree's OPTITEM array, which leads from the shown row back to the
    // record the plug-in filled.
    const OPTITEM& item = sheet->tree()->items()[brightness->item];
    EXPECT_EQ(item.cbSize, sizeof(OPTITEM));
    EXPECT_EQ(item.DMPubID, 102);
    EXPECT_EQ(item.HelpIndex, 1067u);
    // The help file and help index are read from pOIExt only when this flag is set, so both the
    // flag and the extension are checked.
    EXPECT_NE(item.Flags & OPTIF_HAS_POIEXT, 0u);
    ASSERT_NE(item.pOIExt, nullptr);
    EXPECT_EQ(item.pOIExt->cbSize, sizeof(OIEXT));
    EXPECT_EQ(cpsuiText(item.pOIExt->pHelpFile), "C:\\Windows\\System32\\R7UZO0DE.HLP");
    const OPTITEM& turnItem = sheet->tree()->items()[turn->item];
    EXPECT_EQ(turnItem.pOptType->Type, TVOT_2STATES);
    EXPECT_EQ(turnItem.pOptType->pOptParam[1].IconID, IDI_CPSUI_ON);
    EXPECT_EQ(turnItem.HelpIndex, 1074u);
}

// Edits in the tree and on the other-options page both land in the private record and the public
// part, and come out of finish() after OK.
TEST_F(DocumentTree, ItemsAndOtherOptionsEditsReachTheStoredRecordOnOk) {
    auto host = makeHost();
    auto sheet = host->openDocumentSheet(host->defaultDevMode(), ui);
    ui::PropertySheet& s = sheet->sheet();
    s.open();
    OptionTreePage& tree = *sheet->tree();
    ASSERT_TRUE(tree.choose(itemNamed(*sheet, "明亮度"), 2));
    ASSERT_TRUE(tree.choose(itemNamed(*sheet, "旋转180度"), 1));
    ASSERT_TRUE(tree.choose(itemNamed(*sheet, "方向"), 1));
    ASSERT_TRUE(tree.choose(itemNamed(*sheet, "打印质量"), 1));  // 1200 x 1200
    EXPECT_TRUE(s.applyEnabled());

    // Switching to page 1 shows the other-options dialog so its controls can be clicked and typed
    // into.
    ASSERT_TRUE(s.activate(kOtherOptionsPage));
    ui::Dialog* page = s.dialog(kOtherOptionsPage);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->click(1558));   // scanned document
    EXPECT_TRUE(page->click(1133));   // zoom on
    EXPECT_TRUE(page->type(1137, "80"));
    EXPECT_TRUE(page->click(1143));   // centred
    EXPECT_TRUE(page->click(1553));   // contrast on
    EXPECT_TRUE(page->type(1556, "2.5"));
    s.ok();
    auto stored = sheet->finish();
    ASSERT_TRUE(stored.has_value());

    const OEMDEV record = recordOf(*stored);
    EXPECT_EQ(record.dwSignature, kOemSignature);
    EXPECT_EQ(record.Brightness, 2);
    EXPECT_EQ(record.Rotate180, 1);
    // Tree selection 1 for orientation is stored as 2 in the record and as landscape in the public
    // part.
    EXPECT_EQ(record.Orientation, 2);
    EXPECT_EQ(record.PrintQuality, 1200);
    EXPECT_EQ(record.YResolution, 1200);
    // Print quality selection 1 gives 1200 x 1200 and sets xResolution to 1, as in the mapping
    // test further down.
    EXPECT_EQ(record.xResolution, 1);
    EXPECT_EQ(record.ChangeStyle, 1);
    EXPECT_EQ(record.ZoomOptions, 1);
    EXPECT_EQ(record.ZoomRatio, 80);
    EXPECT_EQ(record.ZoomLocation, 1);
    EXPECT_EQ(record.ContrastOn, 1);
    EXPECT_EQ(std::u16string(record.ContrastValue), u"2.5");
    const DEVMODEW dm = publicOf(*stored);
    EXPECT_EQ(dm.dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(dm.dmPrintQuality, 1200);
}

// After Cancel, finish() yields an empty optional, so the caller keeps the device mode it passed
// in.
TEST_F(DocumentTree, CancelHandsOutNothing) {
    auto host = makeHost();
    auto sheet = host->openDocumentSheet(host->defaultDevMode(), ui);
    sheet->sheet().open();
    ASSERT_TRUE(sheet->tree()->choose(itemNamed(*sheet, "明亮度"), 0));
    sheet->sheet().cancel();
    EXPECT_FALSE(sheet->finish().has_value());
}

// The turn chosen and applied once is read back from the stored bytes, and switching pages away
// and back again must not reset it.
TEST_F(DocumentTree, ReopenedSheetShowsTheAppliedTurnAndKeepsItOnActivation) {
    auto host = makeHost();
    std::vector<std::uint8_t> stored;
    {
        auto sheet = host->openDocumentSheet(host->defaultDevMode(), ui);
        sheet->sheet().open();
        ASSERT_TRUE(sheet->tree()->choose(itemNamed(*sheet, "旋转180度"), 1));
        sheet->sheet().ok();
        stored = *sheet->finish();
    }
    auto again = host->openDocumentSheet(stored, ui);
    EXPECT_EQ(rowNamed(again->tree()->rows(), "旋转180度")->value, "On");
    again->sheet().open();
    // Leaving the tree page and returning runs the pages' activation handling, which must not put
    // the turn item back to Off.
    again->sheet().activate(kOtherOptionsPage);
    again->sheet().activate(0);
    EXPECT_EQ(rowNamed(again->tree()->rows(), "旋转180度")->value, "On");
}

// Unidrv's own items without a public setting keep what was stored: shown again when the
// sheet reopens, and an OK there without a change hands out the stored device mode as it was.
TEST_F(DocumentTree, ReopenedSheetShowsUnidrvsOwnChoicesAndAnOkKeepsThem) {
    // An item name, the selection index chosen in the first sheet, and the label the reopened
    // sheet must show for it.
    struct Case {
        const char* item;
        LONG selection;
        const char* shown;
    };
    // The halftone item appears twice, so two different selections of it are both carried through
    // the stored record.
    const Case cases[] = {{"半色调", 3, "8x8 抖动"}, {"半色调", 1, "超级单元"}, {"页序", 1, "从后向前"},
                          {"高级打印功能", 1, "已禁用"}};
    auto host = makeHost();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.item) + " = " + c.shown);
        std::vector<std::uint8_t> stored;
        {
            auto sheet = host->openDocumentSheet(host->defaultDevMode(), ui);
            sheet->sheet().open();
            ASSERT_TRUE(sheet->tree()->choose(itemNamed(*sheet, c.item), c.selection));
            sheet->sheet().ok();
            stored = *sheet->finish();
        }
        auto again = host->openDocumentSheet(stored, ui);
        EXPECT_EQ(rowNamed(again->tree()->rows(), c.item)->value, c.shown);
        again->sheet().open();
        again->sheet().ok();
        // OK without a change must give back the stored device mode byte for byte, and the whole
        // vectors are compared.
        EXPECT_EQ(*again->finish(), stored);
    }
}

// The copy count held before the new number is set, the number that is set, and the count expected
// after the wrap.
struct WrapCase {
    LONG previous;
    LONG typed;
    LONG expected;
};

// Copies run from 1 to 999. For example, 1000 after 999 wraps to 1, 1000 from anywhere else gives
// 999, and setting 1 while at 1 is read as stepping down, which gives 999.
TEST_F(DocumentTree, CopyCountWrapsAtBothEnds) {
    const WrapCase cases[] = {
        {999, 1000, 1},  // stepping up from 999
        {5, 1000, 999},  // typed above the range
        {1, 1, 999},     // stepping down from 1
        {3, 1200, 999},
        {7, 8, 8},       // inside the range nothing changes
    };
    auto host = makeHost();
    for (const auto& c : cases) {
        auto sheet = host->openDocumentSheet(host->defaultDevMode(), ui);
        sheet->sheet().open();
        const int copies = itemNamed(*sheet, "份数");
        // Sel is written directly so that setNumber sees this as the previous value; the callback
        // does not run for this write.
        sheet->tree()->items()[copies].Sel = c.previous;
        ASSERT_TRUE(sheet->tree()->setNumber(copies, c.typed));
        EXPECT_EQ(sheet->tree()->items()[copies].Sel, c.expected) << c.previous << " -> " << c.typed;
        // The callback reports OPTIF_CHANGED, so the tree redraws the wrapped value rather than
        // the typed one.
        EXPECT_EQ(sheet->tree()->lastAction(), CPSUICB_ACTION_OPTIF_CHANGED);
        sheet->sheet().ok();
        auto stored = sheet->finish();
        ASSERT_TRUE(stored);
        // The wrapped count reaches both the private record's Copies and the public dmCopies.
        EXPECT_EQ(recordOf(*stored).Copies, c.expected);
        EXPECT_EQ(publicOf(*stored).dmCopies, c.expected);
    }
}

// The copies item's extended check box writes Collate into the private record as soon as it is
// toggled.
TEST_F(DocumentTree, CollateBoxSetsCollateAtOnce) {
    auto host = makeHost();
    auto sheet = host->openDocumentSheet(host->defaultDevMode(), ui);
    sheet->sheet().open();
    // This points into the sheet's live private block, so changes show without OK or finish().
    auto* record = reinterpret_cast<OEMDEV*>(sheet->privateBlock().data());
    ASSERT_EQ(record->Collate, 0);
    ASSERT_TRUE(sheet->tree()->checkExtended(itemNamed(*sheet, "份数"), true));
    EXPECT_EQ(record->Collate, 1);  // before any apply
    ASSERT_TRUE(sheet->tree()->checkExtended(itemNamed(*sheet, "份数"), false));
    EXPECT_EQ(record->Collate, 0);
}

// With zoom off, which is the default, opening the sheet copies the public paper size into
// ZoomPaperSize, here 11.
TEST_F(DocumentTree, ZoomOffTakesTheDocumentPaperAsOutputPaper) {
    auto host = makeHost();
    auto devmode = host->defaultDevMode();
    DEVMODEW dm = publicOf(devmode);
    dm.dmPaperSize = 11;  // A5
    std::memcpy(devmode.data(), &dm, sizeof dm);
    auto sheet = host->openDocumentSheet(devmode, ui);
    auto* record = reinterpret_cast<OEMDEV*>(sheet->privateBlock().data());
    EXPECT_EQ(record->ZoomOptions, 0);
    EXPECT_EQ(record->ZoomPaperSize, 11);
}

// The mapping's edge cases, item by item, against a record that starts from known values.
TEST(ItemMapping, QualityDuplexAndUnnamedItems) {
    // Both structures start zeroed, so each field checked below holds only what the mapItem calls
    // wrote.
    OEMDEV dev{};
    DEVMODEW dm{};
    settings_ui::mapItem(DMPUB_PRINTQUALITY, 1, &dm, dev);
    EXPECT_EQ(dev.xResolution, 1);
    // Selection 2 sets 1200 by 600 and leaves xResolution as selection 1 set it.
    settings_ui::mapItem(DMPUB_PRINTQUALITY, 2, &dm, dev);
    EXPECT_EQ(dev.PrintQuality, 1200);
    EXPECT_EQ(dev.YResolution, 600);
    EXPECT_EQ(dev.xResolution, 1);  // kept from the selection before
    // Selection 0 is applied first; selection 3 then gives 300 and clears xResolution.
    settings_ui::mapItem(DMPUB_PRINTQUALITY, 0, &dm, dev);
    settings_ui::mapItem(DMPUB_PRINTQUALITY, 3, &dm, dev);
    EXPECT_EQ(dev.PrintQuality, 300);
    EXPECT_EQ(dev.xResolution, 0);

    // Duplex selection 2 sets both DSided and ds_edge; selection 0 clears DSided only.
    settings_ui::mapItem(DMPUB_DUPLEX, 2, &dm, dev);
    EXPECT_EQ(dev.DSided, 1);
    EXPECT_EQ(dev.ds_edge, 1);
    settings_ui::mapItem(DMPUB_DUPLEX, 0, &dm, dev);
    EXPECT_EQ(dev.DSided, 0);
    EXPECT_EQ(dev.ds_edge, 1);  // kept

    settings_ui::mapItem(DMPUB_DEFSOURCE, 0, &dm, dev);
    EXPECT_EQ(dev.Tray, 0);
    // Source selection 3 becomes Tray 2, so the tray number is not the selection index.
    settings_ui::mapItem(DMPUB_DEFSOURCE, 3, &dm, dev);
    EXPECT_EQ(dev.Tray, 2);
    settings_ui::mapItem(DMPUB_MEDIATYPE, 7, &dm, dev);
    EXPECT_EQ(dev.PaperType, 357);
    // Dither selection 0 clears ColorEnable; selection 3 sets it, and both leave ColorOption at 2.
    settings_ui::mapItem(DMPUB_DITHERTYPE, 0, &dm, dev);
    EXPECT_EQ(dev.ColorEnable, 0);
    EXPECT_EQ(dev.ColorOption, 2);
    settings_ui::mapItem(DMPUB_DITHERTYPE, 3, &dm, dev);
    EXPECT_EQ(dev.ColorEnable, 1);
    EXPECT_EQ(dev.ColorOption, 2);
    settings_ui::mapItem(DMPUB_NUP, 2, &dm, dev);
    EXPECT_EQ(dev.NupPages, 2);
    EXPECT_EQ(dev.NupFrame, 1);
    // Identifier 110 maps the other way around: selection 0 sets UserSizeFlag to 1, and selection
    // 1 clears it.
    settings_ui::mapItem(110, 0, &dm, dev);
    EXPECT_EQ(dev.UserSizeFlag, 1);
    settings_ui::mapItem(110, 1, &dm, dev);
    EXPECT_EQ(dev.UserSizeFlag, 0);
}

// The plug-in scans Unidrv's items for unnamed ones and records two of their indices in uiState;
// these must match the tree's "高级打印功能" and "半色调" items, and selections on them reach UserSizeFlag
// and the colour fields.
TEST_F(DocumentTree, UnnamedUnidrvItemsFoundByTheScanCountAsAdvancedAndHalftone) {
    auto host = makeHost();
    auto sheet = host->openDocumentSheet(host->defaultDevMode(), ui);
    EXPECT_EQ(settings_ui::uiState().optAdvanced, itemNamed(*sheet, "高级打印功能"));
    EXPECT_EQ(settings_ui::uiState().optDither, itemNamed(*sheet, "半色调"));
    sheet->sheet().open();
    ASSERT_TRUE(sheet->tree()->choose(itemNamed(*sheet, "高级打印功能"), 1));
    ASSERT_TRUE(sheet->tree()->choose(itemNamed(*sheet, "半色调"), 2));
    sheet->sheet().ok();
    const OEMDEV record = recordOf(*sheet->finish());
    EXPECT_EQ(record.UserSizeFlag, 0);
    EXPECT_EQ(record.ColorEnable, 1);
    EXPECT_EQ(record.ColorOption, 1);
}

TEST_F(DocumentTree, WithoutUnnamedItemsTheDefaultIndicesStay) {
    // A tree of public items only: indices 5 and 8 count only where their own identifier is 0.
    auto host = makeHost();
    auto sheet = host->openDocumentSheet(host->defaultDevMode(), ui);
    OPTITEM* items = sheet->tree()->items();
    OEMCUIPPARAM param{};
    param.cbSize = sizeof param;
    param.pPublicDM = &sheet->publicDevMode();
    param.pOEMDM = sheet->privateBlock().data();
    // The first 11 Unidrv items, with every zero identifier replaced, so the scan finds no unnamed
    // item and must keep its default indices of 5 and 8.
    std::vector<OPTITEM> publicOnly(items, items + 11);
    for (auto& item : publicOnly) {
        if (item.DMPubID == 0) item.DMPubID = DMPUB_COLOR;
    }
    std::vector<OPTITEM> slots(7);
    param.pDrvOptItems = publicOnly.data();
    param.cDrvOptItems = static_cast<DWORD>(publicOnly.size());
    param.pOEMOptItems = slots.data();
    param.cOEMOptItems = 7;
    param.hOEMHeap = nullptr;  // names and types stay null: the indices are what counts here
    // Calls the plug-in directly with the hand-built parameter block instead of going through the
    // host.
    ASSERT_EQ(host->plugin()->CommonUIProp(OEMCUIP_DOCPROP, &param), S_OK);
    EXPECT_EQ(settings_ui::uiState().optAdvanced, 5);
    EXPECT_EQ(settings_ui::uiState().optDither, 8);
    // The plug-in installs DocUICB2 as the sheet callback and sets the lowest bit of dwFlags.
    EXPECT_EQ(param.OEMCUIPCallback, &settings_ui::DocUICB2);
    EXPECT_EQ(param.dwFlags & 1, 1u);
}

}  // namespace
}  // namespace kvx::test

namespace kvx::test {
namespace {

using namespace platform;

// The plug-in's items built straight through CommonUIProp on a heap that refuses one kind
// of record.
class ItemAllocation : public UiPluginTest {
protected:
    // Seven item slots for the plug-in to fill, and the trace text captured while they were built.
    struct Built {
        std::vector<OPTITEM> slots = std::vector<OPTITEM>(7);
        std::string traces;
    };
    // Builds the plug-in's items through CommonUIProp on a heap that refuses allocations of
    // exactly refusedSize bytes, so only that kind of record fails.
    Built build(std::size_t refusedSize) {
        auto host = makeHost();
        auto devmode = host->defaultDevMode();
        SheetHeap heap;
        heap.failSize(refusedSize);
        OEMCUIPPARAM param{};
        param.cbSize = sizeof param;
        DEVMODEW dm{};
        std::memcpy(&dm, devmode.data(), sizeof dm);
        param.pPublicDM = &dm;
        OEMDEV record;  // the record in its own, aligned place, as Unidrv keeps it
        std::memcpy(&record, devmode.data() + sizeof(DEVMODEW), sizeof record);
        param.pOEMDM = &record;
        param.hOEMHeap = heap.handle();
        Built built;
        param.pOEMOptItems = built.slots.data();
        param.cOEMOptItems = 7;
        // Captures the plug-in's trace output during the call, so the error messages can be
        // searched afterwards.
        TraceCapture traces;
        EXPECT_EQ(host->plugin()->CommonUIProp(OEMCUIP_DOCPROP, &param), S_OK);
        built.traces = traces.text();
        // Only what the test reads below survives the heap: sizes, flags, null or not.
        for (auto& slot : built.slots) {
            // The heap's memory does not outlive this function, so each pointer is reduced to 1 or
            // null; only whether it was set is kept.
            slot.pName = slot.pName != nullptr ? reinterpret_cast<WCHAR*>(1) : nullptr;
            slot.pOptType = slot.pOptType != nullptr ? reinterpret_cast<OPTTYPE*>(1) : nullptr;
            slot.pOIExt = slot.pOIExt != nullptr ? reinterpret_cast<OIEXT*>(1) : nullptr;
        }
        return built;
    }
};

// When OPTTYPE is refused, both plug-in items in slots 0 and 1 keep their name and help extension
// but get no option type, and the failure is traced.
TEST_F(ItemAllocation, ARefusedOptionTypeLeavesTheItemWithoutOne) {
    const Built built = build(sizeof(OPTTYPE));
    for (int slot : {0, 1}) {
        EXPECT_NE(built.slots[slot].pName, nullptr);
        EXPECT_EQ(built.slots[slot].pOptType, nullptr);
        EXPECT_NE(built.slots[slot].pOIExt, nullptr);  // the other parts are still built
    }
    EXPECT_NE(built.traces.find("ERROR UI:  CreateOptType() failed to allocated memory for OPTTYPE!"), std::string::npos);
    // Slots 2 to 6 are not used: each keeps its size but gets no name.
    for (int slot = 2; slot < 7; ++slot) {
        EXPECT_EQ(built.slots[slot].cbSize, sizeof(OPTITEM));
        EXPECT_EQ(built.slots[slot].pName, nullptr);
    }
}

// When OIEXT is refused, the help flag stays clear and HelpIndex is 0, so the item points to no
// help at all.
TEST_F(ItemAllocation, ARefusedHelpExtensionLeavesTheItemWithoutHelp) {
    const Built built = build(sizeof(OIEXT));
    for (int slot : {0, 1}) {
        EXPECT_NE(built.slots[slot].pOptType, nullptr);
        EXPECT_EQ(built.slots[slot].pOIExt, nullptr);
        EXPECT_EQ(built.slots[slot].Flags & OPTIF_HAS_POIEXT, 0u);
        EXPECT_EQ(built.slots[slot].HelpIndex, 0u);
    }
    EXPECT_NE(built.traces.find("ERROR UI:  AddCustomUIHelp_W3() Error Allocation Failed."), std::string::npos);
}

}  // namespace
}  // namespace kvx::test
