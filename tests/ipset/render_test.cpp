// The tool's dialog drawn by the Qt renderer, offscreen, into a PNG kept in the build folder.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QColor>
#include <QDialog>
#include <QImage>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "ipset/ipset.h"
#include "platform/ui/qt/qt_ui.h"
#include "support/temp_machine_root.h"

namespace kvx::ipset {
namespace {

// A link that is never used: drawing the dialog talks to nobody.
class NoPrinter final : public TransportOpener {
public:
    std::unique_ptr<Transport> open() override {
        ADD_FAILURE() << "drawing opened a transport";
        return nullptr;
    }
};

std::uint32_t bigEndian32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Distinct colours in a pixel rectangle.
std::size_t coloursIn(const QImage& image, int left, int top, int right, int bottom) {
    std::set<QRgb> colours;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) colours.insert(image.pixel(x, y));
    }
    return colours.size();
}

TEST(IpSetRender, DialogDrawnOffscreenAtItsDialogUnitSize) {
    test::TempMachineRoot root;
    platform::ui::Resources resources = makeResources();
    platform::ui::qt::QtOptions options;
    options.offscreen = true;
    platform::ui::qt::QtUi ui(resources, options);
    NoPrinter opener;
    CnetpanelDlg procedure(opener);
    std::string path = std::string(KVX_IPSET_ARTIFACT_DIR) + "/ipset_dialog_102.png";

    ASSERT_TRUE(ui.renderPng(IDD_NETPANEL_DIALOG, procedure, path));

    std::ifstream file(path, std::ios::binary);
    std::string png((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    // 351 x 213 dialog units with 宋体 10 (7 x 13 pixels a character):
    // 351 * 7 / 4 = 614.25 -> 614, 213 * 13 / 8 = 346.125 -> 346.
    EXPECT_EQ(bigEndian32(png, 16), 614u);
    EXPECT_EQ(bigEndian32(png, 20), 346u);

    QImage image(QString::fromStdString(path));
    ASSERT_FALSE(image.isNull());
    // "关闭" at (288, 190, 56, 17) units: x 504..602, y 309..336 pixels; a drawn button has
    // a frame and a caption.
    EXPECT_GT(coloursIn(image, 504, 309, 602, 336), 3u);
    // The hidden "确定" at (222, 190, 56, 17): x 389..487, y 309..336, nothing drawn.
    EXPECT_EQ(coloursIn(image, 389, 309, 487, 336), 1u);

    // The Chinese texts are drawn with an installed CJK face.
    EXPECT_EQ(ui.resolvedFamily({"宋体", 10}), "WenQuanYi Micro Hei");
}

// A printer that is nowhere: every opening finds nothing.
class Unreachable final : public TransportOpener {
public:
    class Link final : public Transport {
    public:
        bool connected() const override { return false; }
        bool viaUsb() const override { return false; }
        SendResult send(std::string_view) override { return SendResult::NoChannel; }
        std::optional<Reply> receive() override { return std::nullopt; }
    };
    std::unique_ptr<Transport> open() override { return std::make_unique<Link>(); }
};

QAbstractButton* buttonLabelled(QWidget* window, const QString& text) {
    for (auto* button : window->findChildren<QAbstractButton*>()) {
        if (button->text() == text && button->isVisible()) return button;
    }
    return nullptr;
}

// Runs `step` on the modal window Qt shows next, once the event loop is running.
void onNextModal(std::function<void(QWidget*)> step) {
    QTimer::singleShot(0, [step] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        step(modal);
    });
}

TEST(IpSetRender, APersonsClicksReachTheDialogAndMessageBoxesAreModal) {
    test::TempMachineRoot root;
    platform::ui::Resources resources = makeResources();
    platform::ui::qt::QtOptions options;
    options.offscreen = true;
    platform::ui::qt::QtUi ui(resources, options);
    Unreachable opener;

    // Should a step fail, its window would wait for a person for ever: close everything.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] {
        ADD_FAILURE() << "the dialog was still open after 10 s";
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QDialog*>(window)) dialog->done(0);
        }
    });
    watchdog.start(10000);

    QString boxText;
    QString lineAfterBox;
    onNextModal([&](QWidget* dialog) {
        QAbstractButton* find = buttonLabelled(dialog, QStringLiteral("查找设备"));
        ASSERT_NE(find, nullptr);
        // The warning comes up as a modal box of its own while the click is handled.
        onNextModal([&, dialog](QWidget* box) {
            auto* messageBox = qobject_cast<QMessageBox*>(box);
            ASSERT_NE(messageBox, nullptr);
            boxText = messageBox->windowTitle() + "|" + messageBox->text();
            QAbstractButton* ok = buttonLabelled(box, QStringLiteral("确定"));
            ASSERT_NE(ok, nullptr);
            ok->click();
            QTimer::singleShot(0, [&, dialog] {
                for (auto* label : dialog->findChildren<QWidget*>()) {
                    if (label->property("text").toString() == QStringLiteral("未连接打印机设备")) {
                        lineAfterBox = QStringLiteral("shown");
                    }
                }
                QAbstractButton* close = buttonLabelled(dialog, QStringLiteral("关闭"));
                ASSERT_NE(close, nullptr);
                close->click();
            });
        });
        find->click();
    });

    int result = runNetPanel(ui, opener);

    EXPECT_EQ(result, platform::ui::IDCANCEL);
    EXPECT_EQ(boxText.toStdString(), "WARNING|未连接打印机设备");
    EXPECT_EQ(lineAfterBox.toStdString(), "shown");
}

}  // namespace
}  // namespace kvx::ipset
