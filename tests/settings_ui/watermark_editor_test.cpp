// The watermark editor (dialog 129) opened from the other-options page's button and worked
// headless: every control on its field of the sheet's private record, ranges and spins,
// the font dialog, Restore, OK with its files and message 605, Cancel, and the preview.
#include <gtest/gtest.h>

#include <cstring>

#include "common/shared_state.h"
#include "platform/fs/paths.h"
#include "settings_ui/watermark_files.h"
#include "support/ink_shape.h"
#include "ui_plugin_fixture.h"

namespace kvx::test {
namespace {

using namespace platform;
using ui::BST_CHECKED;
using ui::BST_UNCHECKED;

// The other-options page is page 1 of the document sheet; the editor is dialog 129, shown modally
// from that page.
constexpr int kPage = 1;
constexpr int kEditor = 129;

class WaterMarkEditor : public UiPluginTest {
protected:
    void SetUp() override {
        UiPluginTest::SetUp();
        // The program folder is created up front; fileExists looks for the watermark files there
        // after OK.
        std::filesystem::create_directories(root.host(state::programFolder()));
    }
    // Opens the document sheet's other-options page on the defaults changed by `edit`.
    ui::Dialog* openPage(const std::function<void(OEMDEV&)>& edit = {}) {
        // The host and sheet are members, so the page dialog returned below stays alive after
        // openPage returns.
        host_ = makeHost(Build::Usb);
        auto devmode = host_->defaultDevMode();
        // The OEMDEV record sits right after the DEVMODEW in the devmode bytes. It is copied out,
        // edited and copied back with memcpy, which needs no alignment of the byte buffer.
        if (edit) {
            OEMDEV record{};
            std::memcpy(&record, devmode.data() + sizeof(DEVMODEW), sizeof record);
            edit(record);
            std::memcpy(devmode.data() + sizeof(DEVMODEW), &record, sizeof record);
        }
        sheet_ = host_->openDocumentSheet(devmode, ui);
        // Page 1 is opened before its dialog is fetched.
        sheet_->sheet().open(kPage);
        return sheet_->sheet().dialog(kPage);
    }
    // Clicks the page's edit button with `script` working the editor; the editor's record
    // as it stood when the script ended is kept in `seen`.
    void runEditor(const std::function<void(ui::Dialog&)>& script, const std::function<void(OEMDEV&)>& edit = {}) {
        ui::Dialog* page = openPage([&](OEMDEV& r) {
            // printing is set before the caller's edit, so every run starts with the watermark on
            // unless edit turns it off.
            r.WaterMark.printing = 1;
            if (edit) edit(r);
        });
        ASSERT_NE(page, nullptr);
        // The script is registered before the click, because the editor runs modally inside the
        // click and the script runs while it is shown.
        ui.onModal(kEditor, script);
        ASSERT_TRUE(page->click(1158));
        ASSERT_FALSE(ui.modalsShown().empty());
    }
    // Returns a reference into the sheet's private block, not a copy, so edits made in the editor
    // show up at once.
    OverlaySettings& watermark() { return reinterpret_cast<OEMDEV*>(sheet_->privateBlock().data())->WaterMark; }
    bool fileExists(const char* name) const {
        return std::filesystem::exists(root.host(joinWindowsPath(state::programFolder(), name)));
    }

    std::unique_ptr<unidrv::UnidrvUiHost> host_;
    std::unique_ptr<unidrv::UiSheet> sheet_;
};

TEST_F(WaterMarkEditor, OpensFromThePageShowingTheRecord) {
    runEditor([](ui::Dialog&) {}, [](OEMDEV& r) {
        r.WaterMark.firstonly = 1;
        r.WaterMark.italic = 1;
    });
    const auto& shown = ui.modalsShown().back();
    EXPECT_EQ(shown.caption, "Watermark");
    // Looks up a control of the recorded dialog by its layout id.
    auto control = [&](int id) -> const ui::ControlState& {
        auto it = std::find_if(shown.controls.begin(), shown.controls.end(), [id](auto& c) { return c.layout.id == id; });
        EXPECT_NE(it, shown.controls.end()) << id;
        return *it;
    };
    // 1292 is the text-type choice and 1295 the first-page-only box set by the edit above. The
    // texts below are the record's defaults.
    EXPECT_EQ(control(1292).check, BST_CHECKED);
    EXPECT_EQ(control(1295).check, BST_CHECKED);
    EXPECT_EQ(control(1297).text, "Confidential");
    EXPECT_EQ(control(1299).text, "Arial");
    EXPECT_EQ(control(1302).text, "72");
    EXPECT_EQ(control(1308).text, "50");
    EXPECT_EQ(control(1324).text, "55");
    // 1311, 1312 and 1313 follow underline, bold and italic; only italic was set.
    EXPECT_EQ(control(1311).check, BST_UNCHECKED);
    EXPECT_EQ(control(1312).check, BST_UNCHECKED);
    EXPECT_EQ(control(1313).check, BST_CHECKED);
    // Each of the three number boxes takes at most three characters.
    for (int id : {1302, 1308, 1324}) EXPECT_EQ(control(id).layout.textLimit, 3);
    EXPECT_TRUE(control(1297).visible);
    // Closing the window is a cancel: the page's flag follows the editor's result.
    EXPECT_EQ(shown.result, 0);
    EXPECT_FALSE(settings_ui::uiState().otherOptionsChanged);
}

TEST_F(WaterMarkEditor, EditsGoStraightIntoTheRecordAndOkWritesTheFiles) {
    runEditor([](ui::Dialog& d) {
        ASSERT_TRUE(d.type(1297, "机密 Draft"));
        ASSERT_TRUE(d.type(1302, "96"));
        ASSERT_TRUE(d.type(1324, "30"));
        ASSERT_TRUE(d.type(1308, "80"));
        ASSERT_TRUE(d.click(1312));
        ASSERT_TRUE(d.click(1295));
        // Control 1 is OK. It ends the editor with result 1 and writes one file for each entry in
        // kWatermarkSheets.
        ASSERT_TRUE(d.click(1));
        EXPECT_TRUE(d.ended());
    });
    EXPECT_EQ(ui.modalsShown().back().result, 1);
    const OverlaySettings& w = watermark();
    EXPECT_EQ(settings_ui::watermarkText(w), u"机密 Draft");
    EXPECT_EQ(w.fontsize, 96);
    EXPECT_EQ(w.angle, 30);
    EXPECT_EQ(w.intensity, 80);
    EXPECT_EQ(w.bold, 1);
    EXPECT_EQ(w.firstonly, 1);
    EXPECT_EQ(w.printing, 1);
    for (const auto& sheet : settings_ui::kWatermarkSheets) EXPECT_TRUE(fileExists(sheet.fileName)) << sheet.fileName;
    // OK also marks the other-options page changed; in the cancelled run above the flag stays
    // false.
    EXPECT_TRUE(settings_ui::uiState().otherOptionsChanged);
}

// Edits reach the record as they are typed, so Cancel (control 2) does not undo them; it only
// skips writing the files.
TEST_F(WaterMarkEditor, CancelKeepsTheEditsAndWritesNoFile) {
    runEditor([](ui::Dialog& d) {
        ASSERT_TRUE(d.type(1297, "Draft"));
        ASSERT_TRUE(d.click(1311));
        ASSERT_TRUE(d.click(2));
    });
    EXPECT_EQ(ui.modalsShown().back().result, 0);
    EXPECT_EQ(settings_ui::watermarkText(watermark()), u"Draft");
    EXPECT_EQ(watermark().underline, 1);
    EXPECT_FALSE(fileExists("WaterMarkA4.bmp"));
}

// Each case types a value and reads the field it stores into. Font size 1302 is kept within
// 5..150, and an empty box stores 5. Intensity 1308 is kept within 0..100, and angle 1324 goes up
// to 359. For example, typing 200 in 1302 stores 150, while the box still shows 200.
TEST_F(WaterMarkEditor, BoxesClampWhatTheyStoreAndTheTextRefusesItsTwentyFirstCharacter) {
    struct Case {
        int box;
        const char* typed;
        int stored;
    };
    const Case cases[] = {{1302, "200", 150}, {1302, "3", 5}, {1302, "", 5}, {1308, "150", 100}, {1308, "0", 0},
                          {1324, "400", 359}, {1324, "12", 12}};
    runEditor([&](ui::Dialog& d) {
        for (const Case& c : cases) {
            ASSERT_TRUE(d.type(c.box, c.typed));
            const OverlaySettings& w = watermark();
            // Maps each box to its field: 1302 to fontsize, 1308 to intensity, anything else to
            // angle.
            const int stored = c.box == 1302 ? w.fontsize : c.box == 1308 ? w.intensity : w.angle;
            EXPECT_EQ(stored, c.stored) << c.box << " " << c.typed;
            EXPECT_EQ(d.text(c.box), c.typed);  // the box keeps what was typed
        }
        // Twenty characters are accepted. The box refuses the twenty-first, so both the box and
        // the record stay at twenty.
        ASSERT_TRUE(d.type(1297, "abcdefghijklmnopqrst"));
        EXPECT_EQ(settings_ui::watermarkText(watermark()), u"abcdefghijklmnopqrst");
        ASSERT_TRUE(d.type(1297, "abcdefghijklmnopqrstu"));
        EXPECT_EQ(d.text(1297), "abcdefghijklmnopqrst");
        EXPECT_EQ(settings_ui::watermarkText(watermark()), u"abcdefghijklmnopqrst");
        // The limit counts UTF-16 units, not UTF-8 bytes: twenty CJK characters are stored whole.
        ASSERT_TRUE(d.type(1297, "二十个汉字二十个汉字二十个汉字二十个汉字"));
        EXPECT_EQ(settings_ui::watermarkText(watermark()).size(), 20u);
    });
}

// Line steps move by 1 and page steps by 10, wrapping past either end. Angle 359 up gives 0, and
// font size 5 down gives 150. Intensity 95 page-up would be 105, so it wraps to 0; 5 page-down
// would be -5, so it wraps to 100. Thumb-track and end-scroll leave the value alone.
TEST_F(WaterMarkEditor, SpinsStepAndWrapAround) {
    struct Case {
        int box, spin, start, code, expected;
    };
    const Case cases[] = {
        {1324, 1325, 359, ui::SB_LINEUP, 0},     {1324, 1325, 0, ui::SB_LINEDOWN, 359},
        {1324, 1325, 100, ui::SB_PAGEUP, 110},   {1324, 1325, 100, ui::SB_PAGEDOWN, 90},
        {1302, 1303, 5, ui::SB_LINEDOWN, 150},   {1302, 1303, 150, ui::SB_LINEUP, 5},
        {1302, 1303, 72, ui::SB_LINEUP, 73},     {1308, 1309, 95, ui::SB_PAGEUP, 0},
        {1308, 1309, 5, ui::SB_PAGEDOWN, 100},   {1308, 1309, 40, ui::SB_THUMBTRACK, 40},
        {1308, 1309, 40, ui::SB_ENDSCROLL, 40},
    };
    runEditor([&](ui::Dialog& d) {
        for (const Case& c : cases) {
            // Each case first types its start value, so the cases do not depend on one another.
            ASSERT_TRUE(d.type(c.box, std::to_string(c.start)));
            d.scroll(c.spin, c.code, 0);
            const OverlaySettings& w = watermark();
            const int stored = c.box == 1302 ? w.fontsize : c.box == 1308 ? w.intensity : w.angle;
            EXPECT_EQ(stored, c.expected) << c.spin << " from " << c.start << " code " << c.code;
            // A spin rewrites the box with the stored value, unlike typing, which leaves the typed
            // text in place.
            EXPECT_EQ(d.text(c.box), std::to_string(c.expected));
        }
    });
}

TEST_F(WaterMarkEditor, FontDialogStartsFromTheRecordAndTakesTheChoice) {
    ui.onChooseFont([](const ui::FontDialogRequest&) {
        ui::FontDialogAnswer answer;
        answer.logFont.faceName = u"宋体";
        answer.logFont.weight = 600;  // semibold: leaves the bold flag as it was
        answer.logFont.italic = true;
        answer.logFont.strikeout = true;
        answer.pointSizeTenths = 125;
        answer.color = 0x0000FF;
        return std::optional(answer);
    });
    runEditor([](ui::Dialog& d) {
        ASSERT_TRUE(d.type(1302, "300"));  // read and clamped before the dialog opens
        ASSERT_TRUE(d.click(1312));
        ASSERT_TRUE(d.click(1300));
        EXPECT_EQ(d.text(1299), "宋体");
        // The answer's 125 tenths of a point become 12 in both the box and the record; the half
        // point is dropped.
        EXPECT_EQ(d.text(1302), "12");
        // Bold stays checked from the click on 1312, since weight 600 leaves it alone. Italic
        // follows the answer, and underline stays off.
        EXPECT_EQ(d.checked(1312), BST_CHECKED);
        EXPECT_EQ(d.checked(1313), BST_CHECKED);
        EXPECT_EQ(d.checked(1311), BST_UNCHECKED);
    });
    ASSERT_EQ(ui.fontRequests().size(), 1u);
    const ui::FontDialogRequest& request = ui.fontRequests()[0];
    // The request records the structure size, flags and starting colour passed to the dialog.
    // 0x808080 is also the colour Restore puts back.
    EXPECT_EQ(request.structSize, 104u);
    EXPECT_EQ(request.flags, 0x141u);
    EXPECT_EQ(request.color, 0x808080u);
    EXPECT_EQ(request.logFont.height, 200);  // 150 points at 96 pixels an inch
    // 700 because bold was checked before the dialog opened.
    EXPECT_EQ(request.logFont.weight, 700);
    EXPECT_EQ(request.logFont.faceName, u"Arial");
    const OverlaySettings& w = watermark();
    EXPECT_EQ(w.fontsize, 12);
    EXPECT_EQ(w.fontcolor, 0x0000FFu);
    EXPECT_EQ(w.bold, 1);
    EXPECT_EQ(w.italic, 1);
    EXPECT_EQ(w.strikeout, 1);
    EXPECT_EQ(settings_ui::watermarkFaceName(w), u"宋体");
}

// No font answer is installed, so the dialog ends cancelled. The face and colour stay as they
// were, but the 2 typed earlier was already clamped to 5 before the dialog opened.
TEST_F(WaterMarkEditor, CancelledFontDialogChangesOnlyTheClampedSize) {
    runEditor([](ui::Dialog& d) {
        ASSERT_TRUE(d.type(1302, "2"));
        ASSERT_TRUE(d.click(1300));
        EXPECT_EQ(d.text(1302), "5");
        EXPECT_EQ(d.text(1299), "Arial");
    });
    EXPECT_EQ(watermark().fontsize, 5);
    EXPECT_EQ(watermark().fontcolor, 0x808080u);
}

// Restore (1336) puts the fields checked below back to their defaults, including xoffset, format
// and fontcolor set through edit. printing stays on.
TEST_F(WaterMarkEditor, RestoreGivesTheDefaultsButKeepsPrinting) {
    runEditor([](ui::Dialog& d) {
        ASSERT_TRUE(d.type(1297, "X"));
        ASSERT_TRUE(d.type(1324, "7"));
        ASSERT_TRUE(d.click(1312));
        ASSERT_TRUE(d.click(1295));
        ASSERT_TRUE(d.click(1336));
        EXPECT_EQ(d.text(1297), "Confidential");
        EXPECT_EQ(d.text(1324), "55");
        EXPECT_EQ(d.checked(1312), BST_UNCHECKED);
        EXPECT_EQ(d.checked(1295), BST_UNCHECKED);
    }, [](OEMDEV& r) {
        r.WaterMark.xoffset = 9;
        r.WaterMark.format = 2;
        r.WaterMark.fontcolor = 0xFF;
    });
    const OverlaySettings& w = watermark();
    EXPECT_EQ(w.printing, 1);
    EXPECT_EQ(w.format, 0);
    EXPECT_EQ(w.xoffset, 0);
    EXPECT_EQ(w.fontcolor, 0x808080u);
    EXPECT_EQ(w.fontsize, 72);
    EXPECT_EQ(w.intensity, 50);
    EXPECT_EQ(w.angle, 55);
    EXPECT_EQ(w.bold, 0);
    EXPECT_EQ(w.firstonly, 0);
}

TEST_F(WaterMarkEditor, EmptyTextAsksBeforeSwitchingTheWatermarkOff) {
    // Answers are used in the order the boxes appear: IDOK for the page's warning, IDNO for the
    // editor's question on the first OK, IDYES for the question on the second OK.
    for (int answer : {ui::IDOK, ui::IDNO, ui::IDYES}) ui.messageBoxes().answerNext(answer);  // the page's warning first
    runEditor([&](ui::Dialog& d) {
        ASSERT_TRUE(d.type(1297, ""));
        ASSERT_TRUE(d.click(1));
        EXPECT_FALSE(d.ended());  // "No": the editor stays, the files are written anyway
        EXPECT_TRUE(fileExists("WaterMarkLETTER.bmp"));
        // After No, the watermark stays on.
        EXPECT_EQ(watermark().printing, 1);
        ASSERT_TRUE(d.click(1));
        EXPECT_TRUE(d.ended());
    });
    const auto& boxes = ui.messageBoxes().shown();
    // Three boxes: the page's warning first, then the editor's question asked twice.
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[1].caption, "ERROR!");
    EXPECT_EQ(boxes[1].text, "You did not select the text or the file for a watermark.\nDo you cancel a watermark function?\n");
    EXPECT_EQ(boxes[1].buttons, ui::MessageBoxButtons::YesNo);
    EXPECT_EQ(boxes[1].icon, ui::MessageBoxIcon::Warning);
    EXPECT_EQ(ui.modalsShown().back().result, 1);
    // Yes switches the watermark off, yet the editor still ends with result 1.
    EXPECT_EQ(watermark().printing, 0);
}

TEST_F(WaterMarkEditor, BitmapRecordHidesTheTextControlsAndWritesNoFiles) {
    // IDOK answers the page's warning, and IDNO answers message 605 on the first OK.
    for (int answer : {ui::IDOK, ui::IDNO}) ui.messageBoxes().answerNext(answer);
    runEditor([&](ui::Dialog& d) {
        // With type 1 the text and angle boxes are hidden, while the preview 1294 stays visible.
        EXPECT_FALSE(d.isVisible(1297));
        EXPECT_FALSE(d.isVisible(1324));
        EXPECT_TRUE(d.isVisible(1294));
        ASSERT_TRUE(d.click(1));  // no file named: message 605, answered No
        EXPECT_FALSE(d.ended());
        EXPECT_FALSE(fileExists("WaterMarkA4.bmp"));
        // Choosing 1292 sets type 0 in the record and shows the text controls again.
        ASSERT_TRUE(d.click(1292));
        EXPECT_TRUE(d.isVisible(1297));
        EXPECT_TRUE(d.isVisible(1324));
        EXPECT_EQ(watermark().type, 0);
    }, [](OEMDEV& r) { r.WaterMark.type = 1; });
}

// Ink is darkness: 255 minus the mean of red, green and blue, so white counts as 0 and black as
// 255. The +1 offset and the sizes reduced by 2 leave out the one-pixel frame.
test::InkShape previewInk(const gdi::Dib24& picture) {
    // Inside the frame only.
    return test::measureInk(picture.width() - 2, picture.height() - 2, [&](int x, int y) {
        const gdi::COLORREF c = picture.pixel(x + 1, y + 1);
        return 255.0 - (gdi::redOf(c) + gdi::greenOf(c) + gdi::blueOf(c)) / 3.0;
    });
}

TEST_F(WaterMarkEditor, PreviewFollowsTheRecord) {
    runEditor([&](ui::Dialog& d) {
        // The redraw count before typing; each of the four typed values must add at least one
        // redraw of the preview.
        const int before = ui.redraws(d, 0);
        ASSERT_TRUE(d.type(1297, "Draft Draft"));
        ASSERT_TRUE(d.type(1302, "150"));
        ASSERT_TRUE(d.type(1308, "100"));
        ASSERT_TRUE(d.type(1324, "0"));
        EXPECT_GE(ui.redraws(d, 0), before + 4);
        d.paintItem(1294);
        const gdi::Dib24* picture = d.itemPicture(1294);
        ASSERT_NE(picture, nullptr);
        // 110 x 145 dialog units of "MS Shell Dlg" 8.
        EXPECT_EQ(picture->width(), 165);
        EXPECT_EQ(picture->height(), 236);
        // The frame's opposite corners are black.
        EXPECT_EQ(picture->pixel(0, 0), gdi::kBlack);
        EXPECT_EQ(picture->pixel(164, 235), gdi::kBlack);
        const test::InkShape flat = previewInk(*picture);
        ASSERT_GT(flat.count, 0);
        EXPECT_NEAR(flat.axisDegrees, 0, 4);
        // The +1 turns previewInk's inner coordinates back into picture coordinates. The ink must
        // be centred across the picture to within 4 pixels.
        EXPECT_NEAR((flat.left + flat.right) / 2.0 + 1, 165 / 2.0, 4);
        // At 0 degrees the text lies in the lower half: its top edge is no more than one row above
        // the middle.
        EXPECT_GE(flat.top + 1, 236 / 2 - 1);
        // Full intensity draws the record's colour itself: the darkest ink is the grey.
        unsigned darkest = 255;
        // Only the red channel is scanned, inside the frame; the record's grey has equal channels.
        for (int y = 1; y < 235; ++y)
            for (int x = 1; x < 164; ++x) darkest = std::min(darkest, gdi::redOf(picture->pixel(x, y)));
        EXPECT_EQ(darkest, 0x80u);

        // Second paint: at 90 degrees the ink's axis stands upright, and at intensity 50 the
        // darkest red rises above 0x80.
        ASSERT_TRUE(d.type(1324, "90"));
        ASSERT_TRUE(d.type(1308, "50"));
        d.paintItem(1294);
        const test::InkShape upright = previewInk(*d.itemPicture(1294));
        EXPECT_NEAR(std::abs(upright.axisDegrees), 90, 4);
        darkest = 255;
        for (int y = 1; y < 235; ++y)
            for (int x = 1; x < 164; ++x) darkest = std::min(darkest, gdi::redOf(d.itemPicture(1294)->pixel(x, y)));
        EXPECT_EQ(darkest, 0xD6u);  // the grey lightened by the tone curve
    });
}

}  // namespace
}  // namespace kvx::test
