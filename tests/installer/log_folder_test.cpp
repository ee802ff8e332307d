// The print-log folder: the checks of dialog 136's browse button, and the database path.
#include <gtest/gtest.h>

#include "installer/log_folder.h"
#include "installer/print_driver.h"

namespace kvx::installer {
namespace {

// Each row gives the browser's answer, the Windows kind and the expected path, validity and
// warning. Kind 6 is the XP row: it keeps the case and accepts the system directory. Kinds 7, 10
// and 11 lower-case the path and refuse the system directory.
TEST(LogFolder, BrowsedFolderIsCheckedAgainstTheSystemDirectory) {
    struct Case {
        std::optional<std::string> browsed;
        WindowsKind kind;
        std::string path;
        bool valid;
        bool warned;
    };
    const Case cases[] = {
        {"D:\\PrintLog", 11, "d:\\printlog", true, false},           // lower-cased on 6.0 and later
        {"D:\\PrintLog", 6, "D:\\PrintLog", true, false},            // kept on XP
        {"C:\\Windows\\System32\\Logs", 11, "", false, true},        // inside the system directory
        {"c:\\windows\\system32", 7, "", false, true},
        {"C:\\Windows\\System32\\Logs", 6, "C:\\Windows\\System32\\Logs", true, false},  // XP accepts it
        {"E:\\", 10, "e:\\", true, false},
        {std::nullopt, 11, "", false, false},                        // cancelled
        {"", 11, "", false, false},                                  // not a file-system folder
    };
    for (const Case& c : cases) {
        // Every row gets fresh message boxes, so the warning count checks that row alone.
        platform::ui::ScriptedMessageBoxes boxes;
        const LogFolderChoice choice = checkBrowsedFolder(c.browsed, c.kind, "C:\\Windows\\System32", boxes.fn());
        // A cancelled row is labelled "(cancelled)" because value_or stands in for the missing
        // path.
        const std::string label = c.browsed.value_or("(cancelled)") + " kind " + std::to_string(c.kind);
        EXPECT_EQ(choice.path, c.path) << label;
        EXPECT_EQ(choice.valid, c.valid) << label;
        // ASSERT ends the row before shown()[0] is read when no box appeared.
        ASSERT_EQ(boxes.shown().size(), c.warned ? 1u : 0u) << label;
        if (c.warned) {
            EXPECT_EQ(boxes.shown()[0].caption, "不能设置当前目录为打印日志目录");
            EXPECT_EQ(boxes.shown()[0].icon, platform::ui::MessageBoxIcon::Warning);
            // Both refused rows expect lower-case "system32", including the one browsed as
            // "System32", so the warning shows the path in lower case.
            EXPECT_NE(boxes.shown()[0].text.find("system32"), std::string::npos);
        }
    }
}

// A drive root such as "E:\" has the database name appended directly, while any other folder gets
// a backslash first. The name comes from the build profile.
TEST(LogFolder, DatabasePathInADriveRootOrAFolder) {
    EXPECT_EQ(databasePathIn("E:\\", usbProfile()), "E:\\DOZ520UZ_ODa.MDB");
    EXPECT_EQ(databasePathIn("d:\\printlog", usbProfile()), "d:\\printlog\\DOZ520UZ_ODa.MDB");
    EXPECT_EQ(databasePathIn("E:\\", networkProfile()), "E:\\RUV520EVU_VUv.MDB");
    EXPECT_EQ(databasePathIn("C:\\Audit Logs", networkProfile()), "C:\\Audit Logs\\RUV520EVU_VUv.MDB");
}

}  // namespace
}  // namespace kvx::installer
