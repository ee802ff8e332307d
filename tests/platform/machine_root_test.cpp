/*
 * Tests how the machine root folder is chosen, handed on and filled. machineRoot reads
 * KVX520_ROOT, then XDG_DATA_HOME, then HOME. selectMachineRoot makes a given path absolute and
 * puts it in KVX520_ROOT, where started programs find it. layOutMachineRoot creates the drive_c
 * folders and an empty win.ini, keeps files already there, and returns false when a folder cannot
 * be made. selectMachineRootFromArgs takes --root options out of argv. Each test that changes a
 * variable lists it in an EnvGuard first, and TempMachineRoot gives each test its own root.
 */
#include "platform/fs/machine_root.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <vector>

#include "platform/fs/paths.h"
#include "platform/env_guard.h"
#include "support/temp_machine_root.h"

namespace kvx::platform {
namespace {

namespace fs = std::filesystem;
using kvx::test::EnvGuard;
using kvx::test::TempMachineRoot;

TEST(MachineRoot, ChosenByVariableThenXdgDataHomeThenHome) {
    // Variables are set from lowest to highest priority and then removed from the top, so each
    // step shows the next source taking over.
    EnvGuard guard({"KVX520_ROOT", "XDG_DATA_HOME", "HOME"});
    setenv("HOME", "/home/someone", 1);
    setenv("XDG_DATA_HOME", "/data/xdg", 1);
    setenv("KVX520_ROOT", "/machines/one", 1);
    EXPECT_EQ(machineRoot(), fs::path("/machines/one"));
    unsetenv("KVX520_ROOT");
    EXPECT_EQ(machineRoot(), fs::path("/data/xdg/kvx520"));
    // An empty KVX520_ROOT counts as unset, so the XDG choice stays.
    setenv("KVX520_ROOT", "", 1);
    EXPECT_EQ(machineRoot(), fs::path("/data/xdg/kvx520"));
    setenv("XDG_DATA_HOME", "relative/xdg", 1);  // not absolute: ignored
    // With XDG_DATA_HOME unusable, HOME is used with .local/share/kvx520 appended.
    EXPECT_EQ(machineRoot(), fs::path("/home/someone/.local/share/kvx520"));
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(machineRoot(), fs::path("/home/someone/.local/share/kvx520"));
}

TEST(MachineRoot, SelectionReachesChildProcessesAsAnAbsolutePath) {
    EnvGuard guard({"KVX520_ROOT"});
    fs::path cwd = fs::current_path();
    selectMachineRoot("some/relative/../root");
    // "some/relative/../root" loses "relative/.." lexically, so the expected root is the current
    // folder joined with some/root.
    fs::path expected = (cwd / "some/root").lexically_normal();
    EXPECT_EQ(machineRoot(), expected);

    std::string seen;
    // printenv in a shell shows what a started program inherits. fgets keeps the newline, hence
    // the "\n" in the expectation. A failed popen leaves seen empty, so the check fails.
    if (FILE* child = popen("printenv KVX520_ROOT", "r")) {
        char buffer[4096] = {};
        if (std::fgets(buffer, sizeof buffer, child)) seen = buffer;
        pclose(child);
    }
    EXPECT_EQ(seen, expected.string() + "\n");
}

TEST(MachineRoot, NewRootHasTheKnownFoldersAndAnEmptyWinIni) {
    // No layout call is made here: a fresh TempMachineRoot is expected to hold these folders
    // already.
    TempMachineRoot root;
    const fs::path c = root.dir() / "drive_c";
    const std::vector<fs::path> folders = {
        c / "Windows",
        c / "Windows/System32",
        c / "Windows/Temp",
        c / "Windows/INF",
        c / "Program Files",
        c / "Program Files (x86)",
        c / "ProgramData/Microsoft/Windows/Start Menu/Programs",
        c / "Windows/System32/spool/drivers/x64/3",
        c / "Windows/System32/spool/drivers/W32X86/3",
    };
    for (const fs::path& folder : folders) EXPECT_TRUE(fs::is_directory(folder)) << folder;
    ASSERT_TRUE(fs::is_regular_file(c / "Windows/win.ini"));
    EXPECT_EQ(fs::file_size(c / "Windows/win.ini"), 0u);
}

TEST(MachineRoot, LayingOutAgainKeepsWhatIsThere) {
    TempMachineRoot root;
    root.writeHostFile("C:\\Windows\\win.ini", "[DRVSTM]\r\nStmInUse=1\r\n");
    root.writeHostFile("C:\\Windows\\Temp\\keep.tmp", "x");
    // A second layout on a filled root must neither truncate win.ini nor clear Temp.
    ASSERT_TRUE(layOutMachineRoot());
    EXPECT_EQ(root.readHostFile("C:\\Windows\\win.ini"), "[DRVSTM]\r\nStmInUse=1\r\n");
    EXPECT_EQ(root.readHostFile("C:\\Windows\\Temp\\keep.tmp"), "x");
}

TEST(MachineRoot, LayoutFailsWhereNoFolderCanBeMade) {
    TempMachineRoot root;
    EnvGuard guard({"KVX520_ROOT"});
    std::ofstream(root.dir() / "plain-file") << "x";
    // A regular file stands where a folder must be made, so creating "machine" below it cannot
    // succeed.
    selectMachineRoot(root.dir() / "plain-file" / "machine");
    EXPECT_FALSE(layOutMachineRoot());
}

struct ArgsCase {
    std::vector<std::string> args;
    bool ok;
    std::vector<std::string> rest;
    const char* chosenBelowTemp;  // relative to the temporary folder; nullptr: not changed
};

TEST(MachineRoot, RootOptionIsTakenFromTheArguments) {
    // The last --root wins, and "--" ends option reading so the later words stay. --root with no
    // value or with an empty value fails.
    const ArgsCase cases[] = {
        {{"prog", "--root", "@/m1", "print"}, true, {"prog", "print"}, "m1"},
        {{"prog", "a", "--root=@/m2"}, true, {"prog", "a"}, "m2"},
        {{"prog", "--root=@/m3", "--root", "@/m4"}, true, {"prog"}, "m4"},
        {{"prog", "x", "--", "--root", "@/m5"}, true, {"prog", "x", "--", "--root", "@/m5"}, nullptr},
        {{"prog", "--root"}, false, {}, nullptr},
        {{"prog", "--root="}, false, {}, nullptr},
    };
    for (const ArgsCase& c : cases) {
        // Each case gets a fresh root; in the cases that change nothing, this is the expected
        // root.
        TempMachineRoot temp;  // the root in force before the call
        EnvGuard guard({"KVX520_ROOT"});
        std::vector<std::string> storage;
        for (const auto& a : c.args) {
            std::string s = a;
            // Only the first '@' of each word is replaced by the temporary folder.
            if (s.find('@') != std::string::npos) s.replace(s.find('@'), 1, temp.dir().string());
            storage.push_back(s);
        }
        std::vector<char*> argv;
        // argv points into storage, which must outlive it. The call rewrites argv in place and
        // lowers argc.
        for (auto& s : storage) argv.push_back(s.data());
        argv.push_back(nullptr);
        int argc = static_cast<int>(storage.size());
        SCOPED_TRACE(storage.size() > 1 ? storage[1] : "");

        bool ok = selectMachineRootFromArgs(argc, argv.data());
        EXPECT_EQ(ok, c.ok);
        if (!c.ok) continue;
        std::vector<std::string> rest(argv.begin(), argv.begin() + argc);
        std::vector<std::string> expectedRest;
        for (auto s : c.rest) {
            if (s.find('@') != std::string::npos) s.replace(s.find('@'), 1, temp.dir().string());
            expectedRest.push_back(s);
        }
        EXPECT_EQ(rest, expectedRest);
        // The shortened argv stays null-terminated at the new argc.
        EXPECT_EQ(argv[static_cast<std::size_t>(argc)], nullptr);
        fs::path expectedRoot = c.chosenBelowTemp ? temp.dir() / c.chosenBelowTemp : temp.dir();
        EXPECT_EQ(machineRoot(), expectedRoot);
        // The chosen root is laid out, so its win.ini exists.
        EXPECT_TRUE(fs::is_regular_file(expectedRoot / "drive_c/Windows/win.ini"));
    }
}

}  // namespace
}  // namespace kvx::platform
