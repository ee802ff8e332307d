// Every page of the installer wizard and the address dialog drawn by the Qt renderer
// offscreen and written as PNG files for a person to look at, and the pages' texts
// measured in the fonts they are drawn with, so that no Chinese text is cut off.
#include <gtest/gtest.h>

#include <filesystem>

#include "installer/wizard/install_sheet.h"
#include "installer/wizard/ip_address_dlg.h"
#include "installer/wizard/recording_backend.h"
#include "installer/wizard/wizard_ids.h"
#include "installer/wizard/wizard_resources.h"
#include "installer/wizard/wizard_strings.h"
#include "platform/ui/dialog_units.h"
#include "platform/ui/qt/qt_ui.h"

#include <QFont>
#include <QFontMetrics>
#include <QColor>
#include <QImage>
#include <QPoint>
#include <algorithm>
#include <optional>
#include <vector>

namespace kvx::installer::wizard::testing {
namespace {

namespace ui = platform::ui;

std::filesystem::path screenshot(const std::string& name) {
    std::filesystem::create_directories(KVX_SCREENSHOT_DIR);
    return std::filesystem::path(KVX_SCREENSHOT_DIR) / name;
}

// Texts of one line must fit their control's width in the font the renderer draws them
// with (check boxes and radio buttons lose about 20 pixels to their box).
void expectTextsFit(const ui::Dialog& page, const std::string& family) {
    const ui::BaseUnits units = ui::baseUnitsFor(page.layout().font);
    for (const auto& control : page.controls()) {
        if (control.text.empty() || !control.visible) continue;
        const auto kind = control.layout.kind;
        if (kind != ui::ControlKind::StaticText && kind != ui::ControlKind::CheckBox &&
            kind != ui::ControlKind::RadioButton && kind != ui::ControlKind::PushButton) {
            continue;
        }
        QFont font(QString::fromStdString(family));
        font.setPixelSize(control.font ? control.font->pixelHeight : ui::fontPixelHeight(page.layout().font));
        font.setBold(control.font && control.font->bold);
        const QFontMetrics metrics(font);
        const ui::PixelRect place = ui::toPixels(control.layout.rect, units);
        const int box = kind == ui::ControlKind::CheckBox || kind == ui::ControlKind::RadioButton ? 20 : 0;
        const int lines = std::max(1, place.height / metrics.height());
        const QString text = QString::fromStdString(control.text).trimmed();
        EXPECT_LE(metrics.horizontalAdvance(text), (place.width - box) * lines)
            << "page " << page.templateId() << " control " << control.layout.id << " '" << control.text << "'";
        EXPECT_LE(metrics.height(), place.height) << "page " << page.templateId() << " control " << control.layout.id;
    }
}

// A written image that shows the page: the blue band, white, and dark text.
void expectDrawn(const std::filesystem::path& file) {
    QImage image(QString::fromStdString(file.string()));
    ASSERT_FALSE(image.isNull()) << file;
    EXPECT_GE(image.width(), 640);
    EXPECT_GE(image.height(), 390);
    int blue = 0;
    int dark = 0;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            const QColor c = image.pixelColor(x, y);
            if (c.blue() > 60 && c.red() < 40) ++blue;
            if (qGray(c.rgb()) < 90 && c.blue() < 60) ++dark;
        }
    }
    EXPECT_GT(blue, 1000) << file;
    EXPECT_GT(dark, 100) << file;
}

TEST(WizardScreenshots, EveryPageAndTheAddressDialog) {
    ui::qt::QtUi qt(wizardResources(), {.offscreen = true, .programName = "KVX520DLSetup"});
    const std::string family = qt.resolvedFamily({"宋体", 9});
    RecordingBackend backend;
    backend.localInstalled = true;
    InstallSheet wizard(qt, backend);
    wizard.state().localInstalled = true;
    const char* names[] = {"wizard_1_welcome.png", "wizard_2_operation.png", "wizard_3_select_add.png",
                           "wizard_4_progress.png", "wizard_5_finish.png"};
    for (int index = 0; index < 5; ++index) {
        SCOPED_TRACE(names[index]);
        if (index == 1) wizard.state().operation = kNoOperation;
        if (index == 2) {
            wizard.state().operation = kAdd;
            wizard.state().selection[kNetworkPrint] = true;
        }
        if (index == 4) wizard.state().ran = true;
        wizard.sheet().activate(index);
        ui::Dialog* page = wizard.sheet().dialog(index);
        ASSERT_NE(page, nullptr);
        if (index == 1) page->click(IDC_ADD);
        if (index == 2) page->check(IDC_NETWORK_PRINT, ui::BST_CHECKED);
        if (index == 3) {
            // The longest lines a run leaves: a USB device not found and the network result.
            page->killTimer(1);
            page->setText(IDC_TOP_LINE, kNetworkInstalled);
            page->setText(IDC_STATUS_LINE, kLocalInstallFailed);
            page->setText(IDC_FROM_LINE, kCheckCable);
            page->setText(IDC_TO_LINE, kCloseHardwareWizard);
            page->setPosition(IDC_PROGRESS, 60);
        }
        const auto file = screenshot(names[index]);
        ASSERT_TRUE(qt.renderSheetPng(wizard.sheet(), index, file.string()));
        expectDrawn(file);
        expectTextsFit(*page, family);
    }
    // Page 3 in remove mode.
    wizard.state().operation = kRemove;
    wizard.sheet().activate(2);
    const auto remove = screenshot("wizard_3_select_remove.png");
    ASSERT_TRUE(qt.renderSheetPng(wizard.sheet(), 2, remove.string()));
    expectTextsFit(*wizard.sheet().dialog(2), family);

    std::array<std::uint8_t, 4> address{};
    IpAddressDlg dialog(address);
    const auto ip = screenshot("wizard_ipaddress.png");
    ASSERT_TRUE(qt.renderPng(IDD_IPADDRESS, dialog, ip.string()));
    QImage image(QString::fromStdString(ip.string()));
    ASSERT_FALSE(image.isNull());
}

// Where `picture` shows whole in `image`: the top left corner of a place where every pixel of
// the picture is drawn; nullopt when it is shown nowhere, or cut.
std::optional<QPoint> placeOf(const QImage& image, const platform::gdi::Dib24& picture) {
    auto same = [&](int ox, int oy, int x, int y) {
        const QColor c = image.pixelColor(ox + x, oy + y);
        const platform::gdi::COLORREF p = picture.pixel(x, y);
        return c.red() == static_cast<int>(platform::gdi::redOf(p)) && c.green() == static_cast<int>(platform::gdi::greenOf(p)) &&
               c.blue() == static_cast<int>(platform::gdi::blueOf(p));
    };
    // The drawn pixels first: a place that is not it fails on the first of them.
    std::vector<QPoint> order, white;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) (picture.pixel(x, y) == platform::gdi::kWhite ? white : order).emplace_back(x, y);
    }
    order.insert(order.end(), white.begin(), white.end());
    for (int oy = 0; oy + picture.height() <= image.height(); ++oy) {
        for (int ox = 0; ox + picture.width() <= image.width(); ++ox) {
            const bool whole = std::all_of(order.begin(), order.end(), [&](const QPoint& p) { return same(ox, oy, p.x(), p.y()); });
            if (whole) return QPoint(ox, oy);
        }
    }
    return std::nullopt;
}

// The printer beside the driver boxes of page 3 is drawn whole: the picture shows uncut on the
// page, and the printer in it keeps the bottom edge of its sheet with white below it.
TEST(WizardScreenshots, PageThreePrinterIsNotCut) {
    ui::qt::QtUi qt(wizardResources(), {.offscreen = true, .programName = "KVX520DLSetup"});
    RecordingBackend backend;
    InstallSheet wizard(qt, backend);
    wizard.state().operation = kAdd;
    wizard.sheet().activate(2);
    const auto file = screenshot("wizard_3_printer_picture.png");
    ASSERT_TRUE(qt.renderSheetPng(wizard.sheet(), 2, file.string()));
    const QImage image(QString::fromStdString(file.string()));
    ASSERT_FALSE(image.isNull());
    const platform::gdi::Dib24* picture = wizardResources().bitmap(IDB_DRIVERS);
    ASSERT_NE(picture, nullptr);
    const std::optional<QPoint> place = placeOf(image, *picture);
    ASSERT_TRUE(place.has_value()) << "the printer picture is not shown whole on page 3";

    // The lowest row of the printer's outline colour, as drawn on the page.
    const QColor outline(0x5A, 0x64, 0x72);
    int lowest = -1, longestRun = 0;
    for (int y = 0; y < picture->height(); ++y) {
        int run = 0, longest = 0;
        for (int x = 0; x < picture->width(); ++x) {
            run = image.pixelColor(place->x() + x, place->y() + y) == outline ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        if (longest > 0) {
            lowest = y;
            longestRun = longest;
        }
    }
    ASSERT_GE(lowest, 0);
    // The sheet coming out of the printer ends in a line across it (52 pixels at the picture's
    // scale), not in its two sides cut off by the picture's edge.
    EXPECT_GE(longestRun, 50) << "row " << lowest;
    EXPECT_LT(lowest, picture->height() - 1) << "the printer reaches the bottom of its picture";
}

}  // namespace
}  // namespace kvx::installer::wizard::testing
