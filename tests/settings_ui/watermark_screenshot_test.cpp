// The watermark editor drawn by the Qt renderer offscreen, with its preview, and the A4
// watermark file as Qt's own bitmap reader sees it, written as PNG files for a person.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

// The fixture's headers name a member `emit`, which Qt's headers define away: they go first.
#include "common/shared_state.h"
#include "platform/fs/paths.h"
#include "settings_ui/pages.h"
#include "settings_ui/settings_ui.h"
#include "settings_ui/watermark_files.h"
#include "ui_plugin_fixture.h"
#include "platform/ui/qt/qt_ui.h"

#include <QImage>
#include <QImageReader>

namespace kvx::test {
namespace {

using namespace platform;

std::filesystem::path screenshot(const std::string& name) {
    std::filesystem::create_directories(KVX_SCREENSHOT_DIR);
    return std::filesystem::path(KVX_SCREENSHOT_DIR) / name;
}

class WatermarkScreenshots : public UiPluginTest {
protected:
    void edit(OEMDEV& record) {
        OverlaySettings& w = record.WaterMark;
        const std::u16string text = u"机密 Draft";
        std::fill(std::begin(w.text), std::end(w.text), u'\0');
        std::copy(text.begin(), text.end(), w.text);
        w.fontsize = 96;
        w.angle = 30;
        w.bold = 1;
        w.intensity = 60;
    }
};

TEST_F(WatermarkScreenshots, EditorWithItsPreview) {
    auto host = makeHost(Build::Usb);
    auto devmode = host->defaultDevMode();
    DEVMODEW dm = publicOf(devmode);
    OEMDEV record = recordOf(devmode);
    edit(record);
    OEMUIPSPARAM param{};
    param.pPublicDM = &dm;
    param.pOEMDM = &record;
    auto editor = settings_ui::makeWaterMarkEditor(&param);
    ui::qt::QtUi qt(settings_ui::uiResources(usbProfile()), {.offscreen = true});
    const auto file = screenshot("watermark_editor.png");
    ASSERT_TRUE(qt.renderPng(129, *editor, file.string()));

    QImage image(QString::fromStdString(file.string()));
    ASSERT_FALSE(image.isNull());
    // 290 x 265 dialog units of "MS Shell Dlg" 8.
    EXPECT_EQ(image.width(), 435);
    EXPECT_EQ(image.height(), 431);
    // The preview (170,63 110x145 units) carries its black frame and grey ink inside it.
    const int left = 255, top = 102, width = 165, height = 236;
    EXPECT_EQ(qGray(image.pixel(left, top + height / 2)), 0);
    EXPECT_EQ(qGray(image.pixel(left + width - 1, top + height / 2)), 0);
    int ink = 0;
    for (int y = top + 2; y < top + height - 2; ++y)
        for (int x = left + 2; x < left + width - 2; ++x) ink += qGray(image.pixel(x, y)) < 235;
    EXPECT_GT(ink, 40);
}

TEST_F(WatermarkScreenshots, A4FileReadByAnotherBitmapReader) {
    std::filesystem::create_directories(root.host(state::programFolder()));
    OEMDEV record{};
    record.WaterMark.intensity = 50;
    const std::u16string face = u"Arial";
    std::copy(face.begin(), face.end(), record.WaterMark.fontname);
    record.WaterMark.fontcolor = 0x000000;
    edit(record);
    ASSERT_EQ(settings_ui::WriteWaterMarkFiles(record.WaterMark), 8);
    const auto path = root.host(joinWindowsPath(state::programFolder(), "WaterMarkA4.bmp"));
    QImageReader reader(QString::fromStdString(path.string()), "BMP");
    reader.setAllocationLimit(1024);  // megabytes: the reader plans for 32 bits a pixel
    const QImage bitmap = reader.read();
    ASSERT_FALSE(bitmap.isNull()) << reader.errorString().toStdString();
    const auto png = screenshot("watermark_file_a4.png");
    ASSERT_TRUE(bitmap.convertToFormat(QImage::Format_Grayscale8)
                    .scaled(620, 884, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                    .save(QString::fromStdString(png.string()), "PNG"));
    EXPECT_EQ(bitmap.width(), 4960);
    EXPECT_EQ(bitmap.height(), 7072);
    EXPECT_EQ(bitmap.depth(), 1);
    ASSERT_EQ(bitmap.colorCount(), 2);
    EXPECT_EQ(bitmap.color(0) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(bitmap.color(1) & 0xFFFFFF, 0x000000u);
    // The file image is the canvas turned by 180 degrees: the anchor (2386, 3436) lies at
    // (W-1-2386, H-1-3436), and the text's middle lies off it on the turned "below" side.
    const int ax = 4959 - 2386, ay = 7071 - 3436;
    double count = 0, sumX = 0, sumY = 0;
    for (int y = ay - 1400; y < ay + 1400; ++y) {
        for (int x = ax - 1400; x < ax + 1400; ++x) {
            if (bitmap.pixelIndex(x, y) != 1) continue;
            ++count;
            sumX += x - ax;
            sumY += y - ay;
        }
    }
    ASSERT_GT(count, 10000);
    const double dx = sumX / count, dy = sumY / count, angle = 30 * 3.14159265358979 / 180;
    EXPECT_LT(std::abs(-dx * std::cos(angle) + dy * std::sin(angle)), 120);  // along the turned baseline
    const double below = -dx * std::sin(angle) - dy * std::cos(angle);
    EXPECT_GT(below, 60);
    EXPECT_LT(below, 450);
}

}  // namespace
}  // namespace kvx::test
