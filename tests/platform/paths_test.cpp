/*
 * Tests hostPath, which maps a Windows path to a host path below the machine root. A drive letter
 * picks drive_<letter>, UNC paths go below unc, paths without a drive go to drive_c, and both
 * slashes separate. Existing components are matched without regard to case, preferring an exact
 * match and then the first in byte order; new ones keep the given case. Parent steps stop at the
 * drive root, and a NUL ends the path. The Windows-side helpers for joining, known folders and
 * printer driver folders are checked as plain strings.
 */
#include "platform/fs/paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "support/temp_machine_root.h"

namespace kvx::platform {
namespace {

namespace fs = std::filesystem;
using kvx::test::TempMachineRoot;

// A Windows path and the host path it must give, relative to the root.
struct MapCase {
    const char* windows;
    const char* hostBelowRoot;
};

TEST(HostPath, MapsDrivesSeparatorsAndRelativePaths) {
    TempMachineRoot root;
    const MapCase cases[] = {
        {"C:\\Windows\\win.ini", "drive_c/Windows/win.ini"},
        {"C:/Windows/win.ini", "drive_c/Windows/win.ini"},
        {"c:\\windows\\WIN.INI", "drive_c/Windows/win.ini"},  // existing names win over the given case
        {"D:\\Data\\Print Log\\x.MDB", "drive_d/Data/Print Log/x.MDB"},
        {"z:\\", "drive_z"},
        {"C:", "drive_c"},
        {"relative\\file.txt", "drive_c/relative/file.txt"},
        {"\\Windows\\Temp", "drive_c/Windows/Temp"},
        {"C:Windows\\Temp", "drive_c/Windows/Temp"},
        {"C:\\\\Windows\\\\\\Temp\\", "drive_c/Windows/Temp"},
        {"C:\\.\\Windows\\.\\Temp", "drive_c/Windows/Temp"},
        {"C:\\Windows.\\Temp  ", "drive_c/Windows/Temp"},  // trailing dots and blanks do not count
        {"\\\\?\\C:\\Windows\\INF", "drive_c/Windows/INF"},
        {"\\\\server\\share\\f.txt", "unc/server/share/f.txt"},
        {"\\\\?\\UNC\\server\\share\\f.txt", "unc/server/share/f.txt"},
    };
    // The drive letter is lowered and component case follows the existing tree, so only names not
    // yet present keep the given spelling.
    for (const MapCase& c : cases) {
        EXPECT_EQ(hostPath(c.windows), root.dir() / c.hostBelowRoot) << c.windows;
    }
}

TEST(HostPath, EveryComponentIsFoundWithoutRegardToCase) {
    TempMachineRoot root;
    // The file is made in one case and looked up in others.
    const fs::path file = root.dir() / "drive_c/Program Files (x86)/VARQ/KVX520DL/KVX520DL_SMD.DAT";
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
    EXPECT_EQ(hostPath("c:\\PROGRAM FILES (X86)\\varq\\Kvx520dl\\kvx520dl_smd.dat"), file);
    EXPECT_EQ(hostPath("C:\\program files (x86)\\VARQ\\kvx520dl"), file.parent_path());
}

TEST(HostPath, NewComponentsKeepTheGivenCase) {
    TempMachineRoot root;
    // WINDOWS finds the existing Windows folder; the rest does not exist and keeps its case.
    EXPECT_EQ(hostPath("c:\\WINDOWS\\NewFolder\\Sub\\File.TXT"), root.dir() / "drive_c/Windows/NewFolder/Sub/File.TXT");
    EXPECT_EQ(hostPath("q:\\Only\\New"), root.dir() / "drive_q/Only/New");
}

TEST(HostPath, ExactNameIsPreferredAndTiesAreStable) {
    TempMachineRoot root;
    const fs::path temp = root.dir() / "drive_c/Windows/Temp";
    // These are two folders whose names differ only in case.
    fs::create_directory(temp / "abc");
    fs::create_directory(temp / "ABC");
    EXPECT_EQ(hostPath("C:\\Windows\\Temp\\abc"), temp / "abc");
    EXPECT_EQ(hostPath("C:\\Windows\\Temp\\ABC"), temp / "ABC");
    // "Abc" matches neither name exactly. "ABC" is chosen because 'A' (0x41) sorts before 'a'
    // (0x61).
    EXPECT_EQ(hostPath("C:\\Windows\\Temp\\Abc"), temp / "ABC");  // first in byte order
}

TEST(HostPath, ParentStepsStopAtTheDriveRoot) {
    TempMachineRoot root;
    // Climbing cannot reach another drive, so "D:\\..\\drive_c" stays in drive_d. A server name
    // can be climbed out of, but unc cannot. "..." is dropped rather than read as a parent step.
    const MapCase cases[] = {
        {"C:\\..\\..\\etc\\passwd", "drive_c/etc/passwd"},
        {"C:\\Windows\\..\\..\\..\\x", "drive_c/x"},
        {"..\\..\\x", "drive_c/x"},
        {"C:\\Windows\\System32\\..\\Temp\\a", "drive_c/Windows/Temp/a"},
        {"\\\\?\\C:\\a\\..\\..\\b", "drive_c/b"},
        {"D:\\..\\drive_c\\Windows", "drive_d/drive_c/Windows"},
        {"\\\\server\\..\\..\\..\\x", "unc/x"},
        {"C:\\a\\...\\b", "drive_c/a/b"},
        {"C:\\Windows\\Temp\\name\0\\..\\..\\..\\..", "drive_c/Windows/Temp/name"},  // a C string ends at NUL
    };
    for (const MapCase& c : cases) {
        EXPECT_EQ(hostPath(c.windows), root.dir() / c.hostBelowRoot) << c.windows;
    }
    // With the NUL inside the view, not only at its end.
    std::string withNul = "C:\\a";
    // The NUL sits inside the std::string, so everything after it must be ignored, not only what
    // follows a C string's end.
    withNul += '\0';
    withNul += "\\..\\..\\..\\etc";
    EXPECT_EQ(hostPath(withNul), root.dir() / "drive_c/a");
}

TEST(HostPath, NoInputLeavesTheMachineRoot) {
    TempMachineRoot root;
    const char* pieces[] = {"..", ".", "...", "a", "B", " ", "\\", "/", "\\\\", "C:", "d:", "?", "UNC", ". .", "..."};
    // A fixed seed makes every failing path repeat on the next run.
    std::mt19937 random(520);
    const std::string rootText = root.dir().string() + "/";
    for (int i = 0; i < 5000; ++i) {
        std::string path;
        int n = 1 + static_cast<int>(random() % 12);
        for (int k = 0; k < n; ++k) path += pieces[random() % std::size(pieces)];
        fs::path host = hostPath(path).lexically_normal();
        // rfind at position 0 tests for a prefix. The trailing "/" in rootText stops a sibling
        // folder whose name starts with the root's name from passing.
        ASSERT_EQ(host.string().rfind(rootText, 0), 0u) << "'" << path << "' -> " << host;
        // As a second check, no part of the path relative to the root may climb out of it.
        for (const auto& part : host.lexically_relative(root.dir())) {
            ASSERT_NE(part, "..") << path;
        }
    }
}

TEST(WindowsPaths, JoinPutsExactlyOneBackslashBetween) {
    struct Case {
        const char* left;
        const char* right;
        const char* joined;
    };
    // Separators at the seam collapse to one backslash, forward slashes included. An empty left
    // side gives the right side unchanged, and an empty right side leaves a trailing backslash.
    const Case cases[] = {
        {"C:\\Program Files (x86)", "VARQ\\KVX520DL", "C:\\Program Files (x86)\\VARQ\\KVX520DL"},
        {"C:\\", "x.DAT", "C:\\x.DAT"},
        {"C:\\dir\\\\", "\\\\x", "C:\\dir\\x"},
        {"C:/dir/", "x", "C:/dir\\x"},
        {"", "x", "x"},
        {"C:\\dir", "", "C:\\dir\\"},
    };
    for (const Case& c : cases) EXPECT_EQ(joinWindowsPath(c.left, c.right), c.joined) << c.left << " + " << c.right;
}

TEST(WindowsPaths, KnownFoldersAndDriverDirectories) {
    EXPECT_EQ(knownFolderPath(KnownFolder::Windows), "C:\\Windows");
    EXPECT_EQ(knownFolderPath(KnownFolder::System32), "C:\\Windows\\System32");
    EXPECT_EQ(knownFolderPath(KnownFolder::Temp), "C:\\Windows\\Temp");
    EXPECT_EQ(knownFolderPath(KnownFolder::Inf), "C:\\Windows\\INF");
    EXPECT_EQ(knownFolderPath(KnownFolder::ProgramFiles), "C:\\Program Files");
    EXPECT_EQ(knownFolderPath(KnownFolder::ProgramFilesX86), "C:\\Program Files (x86)");
    EXPECT_EQ(knownFolderPath(KnownFolder::StartMenuPrograms),
              "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs");
    EXPECT_EQ(printerDriverDirectory("Windows x64"), "C:\\Windows\\System32\\spool\\drivers\\x64");
    EXPECT_EQ(printerDriverDirectory("Windows NT x86"), "C:\\Windows\\System32\\spool\\drivers\\W32X86");
    // The architecture name is matched without regard to case; unknown or empty names give an
    // empty string.
    EXPECT_EQ(printerDriverDirectory("windows NT X86"), "C:\\Windows\\System32\\spool\\drivers\\W32X86");
    EXPECT_EQ(printerDriverDirectory("Windows IA64"), "");
    EXPECT_EQ(printerDriverDirectory(""), "");
    EXPECT_EQ(winIniPath(), "C:\\Windows\\win.ini");
}

}  // namespace
}  // namespace kvx::platform
