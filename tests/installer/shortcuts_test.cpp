// The Start-menu shortcuts of the monitors and the tools.
#include <gtest/gtest.h>

#include "installer/installer_fixture.h"
#include "platform/registry/registry.h"
#include "platform/shell/shortcut.h"

namespace kvx::installer {
namespace {

using test::InstallerFixture;
using test::kProgramFolder;

// Checks the Start-menu shortcut helpers against a fixture machine root. pointProgramsFolder
// redirects the current user's Programs shell folder to kPrograms. After that, the create
// functions write .lnk files into its Duorexa subfolder, and the delete functions remove them.
// Tool shortcuts appear only for tools present in the program folder. A build's monitor shortcut
// appears only once that build's monitor executable exists there.
constexpr const char* kPrograms = "C:\\Users\\operator\\Start Menu\\Programs";

// The helpers find the Programs folder through this registry value, so it must be written before
// any create call; the empty file puts the folder on the host.
void pointProgramsFolder(InstallerFixture& f) {
    ASSERT_TRUE(platform::registry::writeString(platform::registry::Hive::CurrentUser,
                                                "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                                                "Programs", kPrograms));
    f.root.writeHostFile(std::string(kPrograms) + "\\keep", "");
}

TEST(Shortcuts, ToolShortcutsOnlyForToolsInTheProgramFolder) {
    InstallerFixture f;
    pointProgramsFolder(f);
    f.root.writeHostFile(std::string(kProgramFolder) + "\\RAD520ER_使用说明书.pdf", "manual");
    f.root.writeHostFile(std::string(kProgramFolder) + "\\RAD520ER_IP_Set.exe", "tool");
    CreateToolShortcuts();
    const std::string folder = std::string(kPrograms) + "\\Duorexa";
    // A tool shortcut's name is its target file name with .lnk appended, and its description is
    // that file name.
    auto manual = platform::shell::loadShellLink(folder + "\\RAD520ER_使用说明书.pdf.lnk");
    ASSERT_TRUE(manual);
    EXPECT_EQ(manual->target, std::string(kProgramFolder) + "\\RAD520ER_使用说明书.pdf");
    EXPECT_EQ(manual->description, "RAD520ER_使用说明书.pdf");
    EXPECT_TRUE(platform::shell::loadShellLink(folder + "\\RAD520ER_IP_Set.exe.lnk"));
    // Tools that are absent from the program folder get no shortcut.
    EXPECT_FALSE(platform::shell::loadShellLink(folder + "\\RAD520ER_精度校准工具.exe.lnk"));
    EXPECT_FALSE(platform::shell::loadShellLink(folder + "\\RAD520ER_精度校准样张.pdf.lnk"));

    DeleteToolShortcuts();
    // Deleting the tool shortcuts removes the whole Duorexa folder, and it also removes the IP
    // setting tool from the program folder.
    EXPECT_FALSE(std::filesystem::exists(f.root.host(folder)));
    EXPECT_FALSE(std::filesystem::exists(f.root.host(std::string(kProgramFolder) + "\\RAD520ER_IP_Set.exe")));
}

TEST(Shortcuts, MonitorShortcutOfEachBuildWhenItsMonitorIsInstalled) {
    InstallerFixture f;
    pointProgramsFolder(f);
    const std::string folder = std::string(kPrograms) + "\\Duorexa";
    CreateMonitorShortcut(kUsbBuild);  // no monitor in the program folder yet
    EXPECT_FALSE(platform::shell::loadShellLink(folder + "\\Duorexa状态监视.lnk"));
    f.root.writeHostFile(std::string(kProgramFolder) + "\\RAD520ER_PSM.EXE", "monitor");
    f.root.writeHostFile(std::string(kProgramFolder) + "\\DAD520UDE_RAD.EXE", "monitor");
    CreateMonitorShortcut(kUsbBuild);
    // Each build writes its own link name and target, and the network link points at
    // DAD520UDE_RAD.EXE.
    CreateMonitorShortcut(kNetworkBuild);
    auto usb = platform::shell::loadShellLink(folder + "\\Duorexa状态监视.lnk");
    auto network = platform::shell::loadShellLink(folder + "\\Duorexa Net状态监视.lnk");
    ASSERT_TRUE(usb);
    ASSERT_TRUE(network);
    EXPECT_EQ(usb->target, std::string(kProgramFolder) + "\\RAD520ER_PSM.EXE");
    EXPECT_EQ(usb->description, "Duorexa状态监视");
    EXPECT_EQ(network->target, std::string(kProgramFolder) + "\\DAD520UDE_RAD.EXE");
    // Creating the USB monitor shortcut also writes a desktop entry whose path is derived from the
    // link path.
    EXPECT_TRUE(std::filesystem::exists(f.root.host(platform::shell::desktopEntryPathFor(folder + "\\Duorexa状态监视.lnk"))));
    // Deleting one build's monitor shortcut leaves the other build's shortcut in place.
    DeleteMonitorShortcut(kUsbBuild);
    EXPECT_FALSE(platform::shell::loadShellLink(folder + "\\Duorexa状态监视.lnk"));
    EXPECT_TRUE(platform::shell::loadShellLink(folder + "\\Duorexa Net状态监视.lnk"));
}

}  // namespace
}  // namespace kvx::installer
