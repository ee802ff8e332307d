// The folder browser: a script's answers, the environment's answer for programs run by
// tests, and host paths of the root's drives turned back into Windows paths.
#include <gtest/gtest.h>

#include "env_guard.h"
#include "platform/fs/paths.h"
#include "platform/shell/folder_browser.h"
#include "support/temp_machine_root.h"

namespace kvx::platform::shell {
namespace {

TEST(FolderBrowser, AScriptAnswersAndSeesEveryRequest) {
    ScriptedFolderBrowser script;
    script.answer("D:\\PrintLog");
    script.answer(std::nullopt);
    setFolderBrowser(&script);
    EXPECT_EQ(browseForFolder({"设置本地打印日志保存路径", BIF_NEWDIALOGSTYLE}), std::optional<std::string>("D:\\PrintLog"));
    EXPECT_EQ(browseForFolder({"second", 0}), std::nullopt);
    EXPECT_EQ(browseForFolder({"third", 0}), std::nullopt);  // nothing left: cancelled
    setFolderBrowser(nullptr);
    ASSERT_EQ(script.requests().size(), 3u);
    EXPECT_EQ(script.requests()[0].title, "设置本地打印日志保存路径");
    EXPECT_EQ(script.requests()[0].flags, BIF_NEWDIALOGSTYLE);
}

TEST(FolderBrowser, TheEnvironmentAnswersWithoutABrowser) {
    test::TempMachineRoot root;
    test::EnvGuard guard({kBrowseFolderVariable});
    unsetenv(kBrowseFolderVariable);
    EXPECT_EQ(browseForFolder({"t", BIF_NEWDIALOGSTYLE}), std::nullopt);
    setenv(kBrowseFolderVariable, "E:\\Logs", 1);
    // Without the new dialog style a missing folder cannot be made: cancelled.
    EXPECT_EQ(browseForFolder({"t", 0}), std::nullopt);
    EXPECT_EQ(browseForFolder({"t", BIF_NEWDIALOGSTYLE}), std::optional<std::string>("E:\\Logs"));
    EXPECT_TRUE(std::filesystem::is_directory(hostPath("E:\\Logs")));
    EXPECT_EQ(browseForFolder({"t", 0}), std::optional<std::string>("E:\\Logs"));
}

TEST(FolderBrowser, HostPathsOfTheRootBecomeWindowsPaths) {
    test::TempMachineRoot root;
    struct Case {
        std::filesystem::path host;
        std::optional<std::string> windows;
    };
    const std::vector<Case> cases = {
        {root.dir() / "drive_d" / "Logs" / "审计", "D:\\Logs\\审计"},
        {root.dir() / "drive_c", "C:\\"},
        {root.dir() / "drive_c" / "a" / ".." / "b" / "", "C:\\b"},
        {root.dir() / "unc" / "server" / "share", "\\\\server\\share"},
        {root.dir() / ".kvx", std::nullopt},
        {root.dir() / ".." / "elsewhere", std::nullopt},
        {"/etc", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(windowsPathOfHost(c.host), c.windows) << c.host;
    // And back again.
    EXPECT_EQ(hostPath(*windowsPathOfHost(root.dir() / "drive_d" / "Logs")), root.dir() / "drive_d" / "Logs");
}

}  // namespace
}  // namespace kvx::platform::shell
