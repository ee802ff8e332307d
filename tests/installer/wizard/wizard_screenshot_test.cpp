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
#include <QImage>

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

}  // namespace
}  // namespace kvx::installer::wizard::testing
