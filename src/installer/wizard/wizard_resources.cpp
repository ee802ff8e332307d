/*
 * Builds the wizard's dialog templates and draws the three bitmaps they show, all into one
 * ui::Resources. Bitmap sizes come from dialog units converted to pixels with the page font's base
 * units, so each picture is drawn at the pixel size of the picture control placed over it. The
 * five pages share one layout: the page-sized picture is pushed first, the step labels last, and
 * the page's own controls sit right of the blue band. wizardResources builds the set on its first
 * call and hands back the same object afterwards.
 */
#include "installer/wizard/wizard_resources.h"

#include <memory>
#include <string>

#include "common/printer_picture.h"
#include "installer/wizard/wizard_ids.h"
#include "installer/wizard/wizard_strings.h"
#include "platform/base/codepage.h"
#include "platform/gdi/text.h"
#include "platform/ui/dialog_units.h"
#include "platform/ui/message_box.h"

namespace kvx::installer::wizard {

namespace ui = platform::ui;

namespace {

using platform::gdi::COLORREF;
using platform::gdi::Dib24;
using platform::gdi::rgb;

const ui::FontSpec kPageFont{"宋体", 9};
const ui::FontSpec kIpFont{"宋体", 9};

// Fills a template from a position and size in dialog units; style defaults to none, so a control
// is visible unless kHidden is passed.
ui::ControlTemplate control(int id, ui::ControlKind kind, std::string text, int x, int y, int w, int h,
                            unsigned style = 0) {
    ui::ControlTemplate c;
    c.id = id;
    c.kind = kind;
    c.text = std::move(text);
    c.rect = {x, y, w, h};
    c.style = style;
    return c;
}

// Picture controls carry no number of their own (kStaticId) and default to the top-left corner,
// which is how the page-sized pictures cover the whole dialog.
ui::ControlTemplate picture(int imageId, int w, int h, int x = 0, int y = 0) {
    ui::ControlTemplate c = control(ui::kStaticId, ui::ControlKind::Picture, "", x, y, w, h);
    c.imageId = imageId;
    return c;
}

// The step list sits on the dark band at the left of the background pictures.
constexpr int kBandWidth = 112;  // dialog units
// Steps 1 to 4 take numbers IDC_STEP1 to IDC_STEP1 + 3 and texts kStepTexts[0..3], stacked 22
// units apart from y 78 (78, 100, 122, 144) and 12 units narrower than the band so they stay on
// it; each page adds them after its picture.
void addStepLabels(ui::DialogTemplate& page) {
    for (int step = 0; step < 4; ++step) {
        page.controls.push_back(control(IDC_STEP1 + step, ui::ControlKind::StaticText, kStepTexts[step], 8,
                                        78 + step * 22, kBandWidth - 12, 14));
    }
}

// Every page gets the same caption and kPageFont; pixelsOf converts dialog units with this same
// font, so the bitmap sizes follow it.
ui::DialogTemplate page(int id, int width, int height) {
    ui::DialogTemplate t;
    t.id = id;
    t.caption = kPageCaption;
    t.font = kPageFont;
    t.width = width;
    t.height = height;
    return t;
}

// ---- Pictures ----

COLORREF mix(COLORREF a, COLORREF b, int part, int whole) {
    // Weighted average per channel: part 0 gives a, part equal to whole gives b. For the band's
    // red, 0x1E (30) on top and 0x0C (12) at the bottom, y 50 of height 100 gives (30*50 + 12*50)
    // / 100 = 21. whole must not be zero; background calls it only while y < height, so height is
    // at least 1 there.
    auto channel = [&](unsigned ca, unsigned cb) { return (ca * static_cast<unsigned>(whole - part) + cb * static_cast<unsigned>(part)) / static_cast<unsigned>(whole); };
    using platform::gdi::blueOf;
    using platform::gdi::greenOf;
    using platform::gdi::redOf;
    return rgb(channel(redOf(a), redOf(b)), channel(greenOf(a), greenOf(b)), channel(blueOf(a), blueOf(b)));
}

// Page background: a blue band at the left (the step list), white elsewhere.
std::shared_ptr<Dib24> background(int width, int height, int bandWidth) {
    auto dib = std::make_shared<Dib24>(width, height);
    dib->fill(platform::gdi::kWhite);
    const COLORREF top = rgb(0x1E, 0x4E, 0x8C);
    const COLORREF bottom = rgb(0x0C, 0x22, 0x44);
    // One-pixel rows shade the band from the top colour at y 0 toward the bottom colour; the last
    // row, y = height - 1, stops one step short of it. bandWidth is in pixels here.
    for (int y = 0; y < height; ++y) fillRect(*dib, 0, y, bandWidth, 1, mix(top, bottom, y, height));
    fillRect(*dib, bandWidth, 0, 3, height, rgb(0xD0, 0x20, 0x20));  // the red edge of the band
    // A printer at scale 3, on the band, 120 pixels above the bottom edge.
    drawPrinterPicture(*dib, 14, height - 120, 3);
    return dib;
}

void drawText(Dib24& dib, int x, int y, int pixelHeight, bool bold, COLORREF color, std::string_view text) {
    platform::gdi::LogFont logFont;
    // A negative height asks for a character height of pixelHeight pixels rather than a cell
    // height, as in GDI's LOGFONT.
    logFont.height = -pixelHeight;
    logFont.weight = bold ? platform::gdi::FW_BOLD : platform::gdi::FW_NORMAL;
    logFont.faceName = u"宋体";
    platform::gdi::Font font(logFont);
    platform::gdi::TextStyle style;
    style.color = color;
    // Text arrives as UTF-8 and is drawn as UTF-16.
    font.draw(dib, x, y, platform::utf8ToUtf16(text), style);
}

// The welcome page: the background with the wizard's title and a large printer.
std::shared_ptr<Dib24> welcome(int width, int height, int bandWidth) {
    auto dib = background(width, height, bandWidth);
    // Title, lines and the large printer start 28 pixels right of the band; the printer is drawn
    // at scale 5, a further 150 pixels right and 190 down.
    const int left = bandWidth + 28;
    drawText(*dib, left, 40, 22, true, rgb(0x1E, 0x4E, 0x8C), kWelcomeTitle);
    drawText(*dib, left, 92, 14, false, platform::gdi::kBlack, kWelcomeLine1);
    drawText(*dib, left, 116, 14, false, platform::gdi::kBlack, kWelcomeLine2);
    drawText(*dib, left, 140, 14, false, platform::gdi::kBlack, kWelcomeLine3);
    drawPrinterPicture(*dib, left + 150, 190, 5);
    return dib;
}

// Beside the driver boxes: a printer with a network plug and a USB plug, in a picture of
// this many dialog units.
constexpr int kDriversWidth = 80;
constexpr int kDriversHeight = 52;
std::shared_ptr<Dib24> drivers(int width, int height) {
    auto dib = std::make_shared<Dib24>(width, height);
    dib->fill(platform::gdi::kWhite);
    // Whole, with a margin above and below: the picture's control is as large as the bitmap.
    const int top = (height - kPrinterPictureHeight * 2) / 2;
    // Drawn at scale 2, the height the centring of top assumes; the cables and plugs below are
    // placed in pixels relative to that top.
    drawPrinterPicture(*dib, 4, top, 2);
    const COLORREF cable = rgb(0x5A, 0x64, 0x72);
    // Each cable runs from x 76 for 24 pixels to its plug at x 100, near the middle of the plug's
    // height: the USB plug spans top+30 to top+44 and its cable lies at top+36.
    fillRect(*dib, 76, top + 36, 24, 2, cable);
    fillRect(*dib, 100, top + 30, 10, 14, rgb(0x1E, 0x4E, 0x8C));  // USB plug
    fillRect(*dib, 76, top + 52, 24, 2, cable);
    fillRect(*dib, 100, top + 46, 12, 12, rgb(0x2E, 0xB8, 0x4E));  // network plug
    return dib;
}

// Only one of width or height is used by some callers, so a zero height is fine when only a width
// is wanted, as for the band.
ui::PixelRect pixelsOf(int w, int h) {
    return ui::toPixels(ui::DialogRect{0, 0, w, h}, ui::baseUnitsFor(kPageFont));
}

}  // namespace

void addWizardResources(ui::Resources& resources) {
    using K = ui::ControlKind;
    // Page bitmaps are sized from a 428 x 267 unit page, and the band's pixel width comes from the
    // same conversion, so the band is drawn under the labels that addStepLabels places within
    // kBandWidth units.
    const ui::PixelRect pagePixels = pixelsOf(428, 267);
    const int bandPixels = pixelsOf(kBandWidth, 0).width;
    resources.addBitmap(IDB_WELCOME, welcome(pagePixels.width, pagePixels.height, bandPixels));
    resources.addBitmap(IDB_BACKGROUND, background(pagePixels.width, pagePixels.height, bandPixels));
    const ui::PixelRect driverPixels = pixelsOf(kDriversWidth, kDriversHeight);
    resources.addBitmap(IDB_DRIVERS, drivers(driverPixels.width, driverPixels.height));

    // 16 units of space past the band's 112, so page controls start at x 128.
    const int right = kBandWidth + 16;  // where the pages' own controls start

    ui::DialogTemplate first = page(IDD_WELCOME, 427, 267);
    first.controls.push_back(picture(IDB_WELCOME, 427, 267));
    addStepLabels(first);
    resources.addDialog(std::move(first));

    ui::DialogTemplate second = page(IDD_OPERATION, 427, 267);
    second.controls.push_back(picture(IDB_BACKGROUND, 427, 267));
    second.controls.push_back(control(ui::kStaticId, K::StaticText, kOperationPrompt, right, 30, 280, 12));
    second.controls.push_back(control(IDC_ADD, K::RadioButton, kAddText, right + 20, 64, 120, 14, ui::kGroupStart));
    second.controls.push_back(control(IDC_REMOVE, K::RadioButton, kRemoveText, right + 20, 88, 120, 14));
    second.controls.push_back(
        control(IDC_DESCRIPTION_GROUP, K::GroupBox, kDescriptionGroup, right, 130, 280, 60, ui::kHidden));
    // IDC_DESCRIPTION appears on both page 2 and page 3; they are separate dialogs, so the shared
    // number does not clash.
    second.controls.push_back(control(IDC_DESCRIPTION, K::StaticText, "", right + 8, 144, 264, 40, ui::kHidden));
    addStepLabels(second);
    resources.addDialog(std::move(second));

    ui::DialogTemplate third = page(IDD_SELECT, 425, 265);
    third.controls.push_back(picture(IDB_BACKGROUND, 425, 265));
    third.controls.push_back(control(IDC_SELECT_TEXT, K::StaticText, kSelectPrompt, right, 30, 280, 12));
    // Placed at kDriversWidth x kDriversHeight units, the size drivers() was drawn at, 190 units
    // right of where the page controls start.
    third.controls.push_back(picture(IDB_DRIVERS, kDriversWidth, kDriversHeight, right + 190, 56));
    third.controls.push_back(
        control(IDC_OPERATION_GROUP, K::GroupBox, kOperationGroup, right, 50, 180, 100, ui::kHidden));
    third.controls.push_back(control(IDC_LOCAL_PRINT, K::CheckBox, kAddBoxTexts[0], right + 10, 62, 160, 14));
    third.controls.push_back(control(IDC_NETWORK_PRINT, K::CheckBox, kAddBoxTexts[1], right + 10, 84, 160, 14));
    // Only the two print boxes are visible at first; the scan boxes, both groups and the
    // description start hidden.
    third.controls.push_back(
        control(IDC_LOCAL_SCAN, K::CheckBox, kAddBoxTexts[2], right + 10, 106, 160, 14, ui::kHidden));
    third.controls.push_back(
        control(IDC_NETWORK_SCAN, K::CheckBox, kAddBoxTexts[3], right + 10, 128, 160, 14, ui::kHidden));
    third.controls.push_back(
        control(IDC_DRIVER_GROUP, K::GroupBox, kDriverGroup, right, 158, 280, 50, ui::kHidden));
    third.controls.push_back(control(IDC_DESCRIPTION, K::StaticText, "", right + 8, 170, 264, 34, ui::kHidden));
    third.controls.push_back(control(IDC_DESCRIPTION_LINE, K::StaticText, "", right, 222, 280, 12));
    addStepLabels(third);
    resources.addDialog(std::move(third));

    ui::DialogTemplate fourth = page(IDD_PROGRESS, 428, 261);
    fourth.controls.push_back(picture(IDB_BACKGROUND, 428, 261));
    fourth.controls.push_back(control(IDC_TOP_LINE, K::StaticText, "", right, 40, 286, 12));
    // These are the four lines that the runs fill in: top, status, from and to.
    fourth.controls.push_back(control(IDC_STATUS_LINE, K::StaticText, "", right, 70, 286, 12));
    fourth.controls.push_back(control(IDC_FROM_LINE, K::StaticText, "", right, 100, 286, 24));
    fourth.controls.push_back(control(IDC_TO_LINE, K::StaticText, "", right, 130, 286, 24));
    fourth.controls.push_back(control(IDC_PROGRESS, K::ProgressBar, "", right, 170, 286, 12));
    addStepLabels(fourth);
    resources.addDialog(std::move(fourth));

    ui::DialogTemplate fifth = page(IDD_FINISH, 427, 267);
    fifth.controls.push_back(picture(IDB_BACKGROUND, 427, 267));
    fifth.controls.push_back(control(IDC_MANUAL, K::PushButton, kManualText, right, 60, 90, 18));
    fifth.controls.push_back(control(IDC_RESTART, K::CheckBox, kRestartText, right, 110, 200, 14));
    addStepLabels(fifth);
    resources.addDialog(std::move(fifth));

    // The address dialog is built without page() or a picture, with its own caption and font; its
    // buttons carry IDOK and IDCANCEL, the values runModal's answer is compared with.
    ui::DialogTemplate address;
    address.id = IDD_IPADDRESS;
    address.caption = kIpCaption;
    address.font = kIpFont;
    address.width = 186;
    address.height = 72;
    address.controls.push_back(control(ui::kStaticId, K::StaticText, kIpPrompt, 12, 12, 160, 12));
    address.controls.push_back(control(IDC_IPADDRESS, K::IpAddress, "", 12, 28, 110, 14));
    address.controls.push_back(control(ui::IDOK, K::DefaultButton, "确定", 40, 50, 50, 14));
    address.controls.push_back(control(ui::IDCANCEL, K::PushButton, "取消", 100, 50, 50, 14));
    resources.addDialog(std::move(address));
}

const ui::Resources& wizardResources() {
    // A function-local static: built on the first call only, and C++ makes that first
    // initialization thread-safe; later calls return the same object.
    static const ui::Resources resources = [] {
        ui::Resources made;
        addWizardResources(made);
        return made;
    }();
    return resources;
}

}  // namespace kvx::installer::wizard
