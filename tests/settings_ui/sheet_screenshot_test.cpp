// Both sheets drawn by the Qt renderer offscreen, written as PNG files for a person to look
// at: the document sheet's tree with the plug-in's items, the other-options page of both
// builds, the device sheet's pages (the device functions page also as unlocked by the
// administrator password) and the two password dialogs.
#include <gtest/gtest.h>

#include <filesystem>

// The fixture's headers name a member `emit`, which Qt's headers define away: they go first.
#include "ui_plugin_fixture.h"
#include "device_page_fixture.h"
#include "settings_ui/pages.h"
#include "platform/ui/qt/qt_ui.h"

#include <QImage>

namespace kvx::test {
namespace {

using namespace platform;

std::filesystem::path screenshot(const std::string& name) {
    std::filesystem::create_directories(KVX_SCREENSHOT_DIR);
    return std::filesystem::path(KVX_SCREENSHOT_DIR) / name;
}

// A written image that is not blank: more than a handful of colours were drawn.
void expectDrawn(const std::filesystem::path& file) {
    QImage image(QString::fromStdString(file.string()));
    ASSERT_FALSE(image.isNull()) << file;
    EXPECT_GT(image.width(), 300);
    EXPECT_GT(image.height(), 300);
    int dark = 0;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            if (qGray(image.pixel(x, y)) < 100) ++dark;
        }
    }
    EXPECT_GT(dark, 200) << file;  // text and frames
}

class SheetScreenshots : public UiPluginTest {};

TEST_F(SheetScreenshots, DocumentSheetTreeAndOtherOptionsPage) {
    ui::qt::QtUi qt(noResources, {.offscreen = true});
    for (Build build : {Build::Usb, Build::Network}) {
        settings_ui::resetProcessState();
        auto host = makeHost(build);
        auto devmode = host->defaultDevMode();
        auto sheet = host->openDocumentSheet(devmode, qt);
        const std::string suffix = build == Build::Usb ? "usb" : "net";
        const int brightness = sheet->tree()->findItem("明亮度");
        ASSERT_GE(brightness, 0);
        ASSERT_TRUE(sheet->tree()->choose(brightness, 2));
        const auto tree = screenshot("document_tree_" + suffix + ".png");
        ASSERT_TRUE(qt.renderSheetPng(sheet->sheet(), 0, tree.string(), brightness));
        expectDrawn(tree);
        const auto other = screenshot("other_options_" + suffix + ".png");
        ASSERT_TRUE(qt.renderSheetPng(sheet->sheet(), 1, other.string()));
        expectDrawn(other);
        // Drawing drove the same sheet: the page was created and initialised through it.
        ASSERT_NE(sheet->sheet().dialog(1), nullptr);
        EXPECT_EQ(sheet->sheet().dialog(1)->text(1137), "100");
    }
}

TEST_F(SheetScreenshots, DeviceSheetPages) {
    ui::qt::QtUi qt(noResources, {.offscreen = true});
    for (Build build : {Build::Usb, Build::Network}) {
        settings_ui::resetProcessState();
        auto host = makeHost(build);
        auto sheet = host->openDeviceSheet(host->defaultDevMode(), qt);
        const std::string suffix = build == Build::Usb ? "usb" : "net";
        const auto functions = screenshot("device_functions_" + suffix + ".png");
        ASSERT_TRUE(qt.renderSheetPng(sheet->sheet(), 0, functions.string()));
        expectDrawn(functions);
        const auto about = screenshot("about_" + suffix + ".png");
        ASSERT_TRUE(qt.renderSheetPng(sheet->sheet(), 1, about.string()));
        QImage image(QString::fromStdString(about.string()));
        EXPECT_FALSE(image.isNull());
    }
}

class DeviceScreenshots : public DeviceSheetTest {};

TEST_F(DeviceScreenshots, UnlockedFunctionsPageAndPasswordDialogs) {
    installPrinter(Build::Usb);
    sim.update([](printer_sim::SimState& s) { s.fingerprintNames = {"张三", "Anna"}; });
    ui::Dialog* page = openFunctionsPage(Build::Usb);
    ASSERT_NE(page, nullptr);
    logIn(*page);
    ASSERT_TRUE(page->click(1538));
    ASSERT_TRUE(page->choose(1527, 0));
    ASSERT_TRUE(page->type(1526, "李四"));
    ASSERT_TRUE(page->click(1542));
    // The page as the headless person left it, drawn by the Qt renderer.
    ui::qt::QtUi qt(settings_ui::uiResources(usbProfile()), {.offscreen = true});
    const auto unlocked = screenshot("device_functions_unlocked_usb.png");
    ASSERT_TRUE(qt.renderSheetPng(sheet->sheet(), 0, unlocked.string()));
    expectDrawn(unlocked);

    for (int dialog : {settings_ui::kAdministratorLoginDialog, settings_ui::kChangePasswordDialog}) {
        ui::ProcedureFunction typed([](ui::Dialog& d, const ui::Message& message) {
            if (message.kind != ui::MessageKind::InitDialog) return false;
            for (int box : {1530, 1533, 1534, 1535}) d.setText(box, "4821");
            return true;
        });
        const auto file = screenshot("password_dialog_" + std::to_string(dialog) + ".png");
        ASSERT_TRUE(qt.renderPng(dialog, typed, file.string()));
        QImage image(QString::fromStdString(file.string()));
        ASSERT_FALSE(image.isNull());
        EXPECT_GT(image.width(), 300);
    }
}

}  // namespace
}  // namespace kvx::test
