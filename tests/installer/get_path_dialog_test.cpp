// Dialog 136: the print-log folder picked with the folder browser, worked headless.
#include <gtest/gtest.h>

#include "installer/get_path_dialog.h"
#include "installer/installer_fixture.h"
#include "platform/shell/folder_browser.h"
#include "platform/ui/headless.h"

namespace kvx::installer {
namespace {

namespace ui = platform::ui;

// Holds one headless run of the dialog. The constructor makes `browser` the process-wide folder
// browser and the destructor clears it again, so no later test reaches this object's browser after
// it is destroyed. The remaining fields record what the dialog showed.
struct DialogRun {
    ui::Resources resources;
    ui::HeadlessUi host{resources};
    platform::shell::ScriptedFolderBrowser browser;
    // With `browses` equal to 1 this holds two values: the state of OK right after opening and its
    // state after the single browse.
    std::vector<bool> okEnabled;  // after opening, then after each browse
    std::string title;
    std::string shownPath;

    DialogRun() { platform::shell::setFolderBrowser(&browser); }
    ~DialogRun() { platform::shell::setFolderBrowser(nullptr); }

    // Opens the dialog, presses "浏览" once per browser answer, then OK (and Cancel when
    // the dialog is still open).
    LogFolderAnswer run(int build, int browses) {
        // The handler runs inside ChooseLogFolder when it opens IDD_GETPATH modally, so every
        // recorded field is filled by the time `run` returns the answer.
        host.onModal(IDD_GETPATH, [this, browses](ui::Dialog& dialog) {
            title = dialog.caption();
            okEnabled.push_back(dialog.isEnabled(ui::IDOK));
            for (int i = 0; i < browses; ++i) {
                dialog.send(ui::Message::command(IDC_BROWSE, ui::BN_CLICKED));
                okEnabled.push_back(dialog.isEnabled(ui::IDOK));
            }
            // The path is read before OK is pressed, because OK may end the dialog.
            shownPath = dialog.text(IDC_PATH);
            dialog.send(ui::Message::command(ui::IDOK, ui::BN_CLICKED));
            // Cancel is sent only when OK left the dialog open, such as when no folder was
            // accepted, so the modal loop always ends and `run` cannot hang.
            if (!dialog.ended()) dialog.send(ui::Message::command(ui::IDCANCEL, ui::BN_CLICKED));
        });
        return ChooseLogFolder(build, host);
    }
};

TEST(GetPathDialog, AcceptedFolderIsHandedBackLowerCased) {
    kvx::test::TempMachineRoot root;
    DialogRun d;
    d.browser.answer("D:\\Audit\\Logs");
    const LogFolderAnswer answer = d.run(kUsbBuild, 1);
    EXPECT_EQ(answer.result, 0u);
    EXPECT_EQ(answer.folder, "d:\\audit\\logs");
    EXPECT_EQ(d.title, "设置本地打印日志保存路径");
    // OK starts disabled and becomes enabled only once the browsed folder has been accepted.
    EXPECT_EQ(d.okEnabled, (std::vector<bool>{false, true}));
    ASSERT_EQ(d.browser.requests().size(), 1u);
    // The browser is opened with the same title as the dialog caption, which depends on the build.
    EXPECT_EQ(d.browser.requests()[0].title, "设置本地打印日志保存路径");
    EXPECT_TRUE(d.host.messageBoxes().shown().empty());
}

TEST(GetPathDialog, SystemFolderIsRefusedAndOkWithoutAFolderWarns) {
    kvx::test::TempMachineRoot root;
    DialogRun d;
    d.browser.answer("C:\\Windows\\System32\\LogFiles");
    const LogFolderAnswer answer = d.run(kNetworkBuild, 1);
    EXPECT_EQ(answer.result, kResultLogFolderNotChosen);
    EXPECT_EQ(d.title, "设置网络打印日志保存路径");
    // The refused folder leaves OK disabled and the path empty. The OK command, sent anyway, then
    // raises the second message box, and Cancel closes the dialog with kResultLogFolderNotChosen.
    EXPECT_EQ(d.okEnabled, (std::vector<bool>{false, false}));
    EXPECT_EQ(d.shownPath, "");
    const auto& boxes = d.host.messageBoxes().shown();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, "不能设置当前目录为打印日志目录");
    EXPECT_EQ(boxes[1].text, "获取打印日志目录失败");
    EXPECT_EQ(boxes[1].caption, "请选择打印日志保存的目录");
}

TEST(GetPathDialog, ASecondBrowseReplacesACancelledOne) {
    kvx::test::TempMachineRoot root;
    DialogRun d;
    // The browser answers are used in order, and std::nullopt acts as a cancelled browse. The
    // first browse therefore leaves OK disabled and the second one enables it.
    d.browser.answer(std::nullopt);
    d.browser.answer("E:\\");
    const LogFolderAnswer answer = d.run(kUsbBuild, 2);
    EXPECT_EQ(answer.result, 0u);
    EXPECT_EQ(answer.folder, "e:\\");
    EXPECT_EQ(d.okEnabled, (std::vector<bool>{false, false, true}));
}

TEST(GetPathDialog, OnWindowsXpTheSystemFolderIsAcceptedAsGiven) {
    kvx::test::TempMachineRoot root;
    // Version 5.1 makes the machine report Windows XP. On XP the folder keeps its case and the
    // system-directory refusal of the first two tests does not apply.
    ASSERT_TRUE(platform::writeOsVersion(5, 1, platform::Processor::X86));
    DialogRun d;
    d.browser.answer("C:\\Windows\\System32\\Logs");
    const LogFolderAnswer answer = d.run(kUsbBuild, 1);
    EXPECT_EQ(answer.result, 0u);
    EXPECT_EQ(answer.folder, "C:\\Windows\\System32\\Logs");
}

}  // namespace
}  // namespace kvx::installer
