// The folder browser drawn with Qt, offscreen: it opens on the root's drive C, a person's
// choice comes back as the Windows path of the root, and a cancel or a folder outside the
// root's drives is no choice. Its picture is written for a person to look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QTimer>

#include <filesystem>

#include "platform/fs/paths.h"
#include "platform/ui/qt/qt_folder_browser.h"
#include "platform/ui/qt/qt_ui.h"
#include "support/temp_machine_root.h"
#include "ui/ui_fixture.h"

namespace kvx::platform::ui::testing {
namespace {

class QtFolderBrowserTest : public ::testing::Test {
protected:
    QtFolderBrowserTest() {
        qt::QtOptions options;
        options.offscreen = true;
        ui = std::make_unique<qt::QtUi>(resources, options);
    }

    // Answers the chooser once it is shown: selects `folder` (a host path) and accepts, or
    // cancels when `folder` is empty.
    static void answer(std::filesystem::path folder) {
        QTimer::singleShot(0, [folder] {
            auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(chooser, nullptr);
            if (folder.empty()) {
                chooser->reject();
                return;
            }
            chooser->setDirectory(QString::fromStdString(folder.parent_path().string()));
            chooser->selectFile(QString::fromStdString(folder.string()));
            static_cast<QDialog*>(chooser)->accept();  // the file dialog's own accept, as OK calls it
        });
    }

    test::TempMachineRoot root;
    Resources resources = sampleResources();
    std::unique_ptr<qt::QtUi> ui;
    qt::QtFolderBrowser browser;
};

TEST_F(QtFolderBrowserTest, AChosenFolderComesBackAsTheRootsWindowsPath) {
    const auto logs = hostPath("D:\\PrintLog");
    std::filesystem::create_directories(logs);
    answer(logs);
    EXPECT_EQ(browser.browse({"设置本地打印日志保存路径", shell::BIF_NEWDIALOGSTYLE}), std::optional<std::string>("D:\\PrintLog"));
    answer({});
    EXPECT_EQ(browser.browse({"设置本地打印日志保存路径", shell::BIF_NEWDIALOGSTYLE}), std::nullopt);
    // Outside the machine's drives there is no file-system path on the machine.
    answer(root.dir());
    EXPECT_EQ(browser.browse({"t", 0}), std::nullopt);
}

TEST_F(QtFolderBrowserTest, ItsPictureIsWritten) {
    std::filesystem::create_directories(hostPath("C:\\Program Files (x86)\\VARQ"));
    std::filesystem::create_directories(hostPath("D:\\打印日志"));
    const auto out = std::filesystem::path(KVX_TEST_OUTPUT_DIR) / "folder_browser.png";
    std::filesystem::create_directories(out.parent_path());
    ASSERT_TRUE(browser.renderPng({"设置本地打印日志保存路径", shell::BIF_NEWDIALOGSTYLE}, out.string()));
    EXPECT_GT(std::filesystem::file_size(out), 1000u);
}

}  // namespace
}  // namespace kvx::platform::ui::testing
