// Shell links: the ".lnk" stand-in read back as saved, and the ".desktop" beside it that a
// Linux desktop reads.
#include <gtest/gtest.h>

#include "platform/fs/paths.h"
#include "platform/shell/shortcut.h"
#include "support/temp_machine_root.h"

namespace kvx::platform::shell {
namespace {

// A Windows path that hostPath maps into the test's machine root; the folder must exist there
// before a link can be saved.
constexpr const char* kFolder = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Duorexa";

TEST(ShellLink, SavesALinkAndADesktopEntryForAProgram) {
    test::TempMachineRoot root;
    std::filesystem::create_directories(hostPath(kFolder));
    const std::string link = std::string(kFolder) + "\\Duorexa状态监视.lnk";
    // The arguments hold a quoted pair and a percent sign, so the Exec line's quoting and escaping
    // are both checked.
    const ShellLink monitor{"C:\\Program Files (x86)\\VARQ\\KVX520DL\\RAD520ER_PSM.EXE", "/start \"a b\" 100%", "",
                            "Duorexa状态监视"};
    ASSERT_EQ(saveShellLink(link, monitor), S_OK);
    EXPECT_EQ(loadShellLink(link), std::optional<ShellLink>(monitor));
    const std::string target = hostPath(monitor.target).string();
    // Beside the link a .desktop entry is written: Exec runs env with KVX520_ROOT set to the
    // machine root, then the target's host path and each argument quoted on its own, the quoted
    // pair kept as one argument and % doubled.
    EXPECT_EQ(root.readHostFile(std::string(kFolder) + "\\Duorexa状态监视.desktop"),
              "[Desktop Entry]\nVersion=1.0\nName=Duorexa状态监视\nComment=Duorexa状态监视\nType=Application\n"
              "Exec=env \"KVX520_ROOT=" + root.dir().string() + "\" \"" + target +
                  "\" \"/start\" \"a b\" \"100%%\"\n");
    // The link itself is text with a [ShellLink] header and CRLF line ends, so the twelfth
    // character is the CR.
    EXPECT_EQ(root.readHostFile(link).substr(0, 12), "[ShellLink]\r");
    // Deleting removes both the link and its .desktop entry; a second delete finds nothing and
    // returns false.
    ASSERT_TRUE(deleteShellLink(link));
    EXPECT_FALSE(std::filesystem::exists(hostPath(link)));
    EXPECT_FALSE(std::filesystem::exists(hostPath(desktopEntryPathFor(link))));
    EXPECT_FALSE(deleteShellLink(link));
}

TEST(ShellLink, ADocumentOpensByItsFileAddress) {
    test::TempMachineRoot root;
    std::filesystem::create_directories(hostPath(kFolder));
    const std::string link = std::string(kFolder) + "\\RAD520ER_使用说明书.pdf.lnk";
    // A .pdf target gets a Type=Link entry that points at its file URL instead of an Exec line.
    ASSERT_EQ(saveShellLink(link, {"C:\\Program Files (x86)\\VARQ\\KVX520DL\\RAD520ER_使用说明书.pdf", "", "", "manual"}), S_OK);
    const std::string entry = root.readHostFile(std::string(kFolder) + "\\RAD520ER_使用说明书.pdf.desktop");
    EXPECT_NE(entry.find("Type=Link\nURL=file://"), std::string::npos) << entry;
    // The blanks, parentheses and Chinese letters of the path are escaped in the address.
    EXPECT_NE(entry.find("/Program%20Files%20%28x86%29/VARQ/KVX520DL/RAD520ER_%E4%BD%BF%E7%94%A8%E8%AF%B4%E6%98%8E%E4%B9%A6.pdf"),
              std::string::npos)
        << entry;
}

TEST(ShellLink, RefusesWhatCannotBeALink) {
    test::TempMachineRoot root;
    EXPECT_EQ(saveShellLink(std::string(kFolder) + "\\x.lnk", {"C:\\x.exe", "", "", ""}),
              static_cast<HRESULT>(0x80070003u));  // the folder is not made
    std::filesystem::create_directories(hostPath(kFolder));
    // The link's name must end in .lnk, and a link with no target is refused.
    EXPECT_EQ(saveShellLink(std::string(kFolder) + "\\x.txt", {"C:\\x.exe", "", "", ""}), E_INVALIDARG);
    EXPECT_EQ(saveShellLink(std::string(kFolder) + "\\x.lnk", {"", "", "", ""}), E_INVALIDARG);
    // A file that does not parse as a saved link, and a file that is missing, both load as
    // nullopt.
    root.writeHostFile(std::string(kFolder) + "\\other.lnk", "not a link");
    EXPECT_EQ(loadShellLink(std::string(kFolder) + "\\other.lnk"), std::nullopt);
    EXPECT_EQ(loadShellLink(std::string(kFolder) + "\\missing.lnk"), std::nullopt);
}

}  // namespace
}  // namespace kvx::platform::shell
