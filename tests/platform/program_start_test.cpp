/*
 * Tests how Windows command lines become host programs. parseCommandLine splits a line into a
 * program and its arguments. hostCommandFor maps a browser program to the desktop opener and
 * passes the rest of the line as one address. HostProgramStarter::winExec and runAndWait start
 * real host processes. The starting tests write small shell scripts as the programs to run, then
 * check what those scripts leave in files. The tests that need drive paths or an opener build a
 * TempMachineRoot first.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "env_guard.h"
#include "platform/shell/program_start.h"
#include "support/temp_machine_root.h"

namespace kvx::platform::shell {
namespace {

using Words = std::vector<std::string>;

// The expected results show the splitting rules. An unquoted program path may hold blanks and
// still end after its executable name. A bare name like "notepad" ends at the first blank. Quotes
// group words, and \" gives a literal quote. Blanks at either end of the line add no empty program
// or argument.
TEST(ProgramStart, SplitsWindowsCommandLines) {
    struct Case {
        const char* line;
        const char* program;
        Words arguments;
    } cases[] = {
        {"C:\\Program Files\\Internet Explorer\\Iexplore.exe http://a.example/x",
         "C:\\Program Files\\Internet Explorer\\Iexplore.exe", {"http://a.example/x"}},
        {"\"C:\\Program Files\\Internet Explorer\\Iexplore.exe\" http://a", "C:\\Program Files\\Internet Explorer\\Iexplore.exe",
         {"http://a"}},
        {"notepad a b", "notepad", {"a", "b"}},
        {"C:\\x.EXE \"two words\" a\\\"b", "C:\\x.EXE", {"two words", "a\"b"}},
        {"  C:\\y.bat", "C:\\y.bat", {}},
        {"C:\\Program Files\\Netscape\\Netscape.exe ", "C:\\Program Files\\Netscape\\Netscape.exe", {}},
    };
    for (const auto& c : cases) {
        // Every expectation inside the loop runs once per case, so the trace names the line that
        // failed.
        SCOPED_TRACE(c.line);
        WindowsCommand command = parseCommandLine(c.line);
        EXPECT_EQ(command.program, c.program);
        EXPECT_EQ(command.arguments, c.arguments);
    }
}

// A browser is recognised by its file name, whatever its folder or letter case. Both
// "Iexplore.exe" under Program Files and "NETSCAPE.EXE" under D:\Apps map to the opener.
TEST(ProgramStart, BrowsersBecomeTheDesktopOpenerWithOneAddress) {
    test::TempMachineRoot root;
    EXPECT_EQ(hostCommandFor("C:\\Program Files\\Internet Explorer\\Iexplore.exe http://a.example/x"),
              std::optional<Words>({"xdg-open", "http://a.example/x"}));
    EXPECT_EQ(hostCommandFor("D:\\Apps\\NETSCAPE.EXE http://a"), std::optional<Words>({"xdg-open", "http://a"}));
    // Blanks or quotes in an address never become options of the opener.
    EXPECT_EQ(hostCommandFor("\"C:\\IE\\Iexplore.exe\" http://a --new-window \"x\""),
              std::optional<Words>({"xdg-open", "http://a --new-window \"x\""}));
    // A quoted address with a blank loses its quotes and stays one word.
    EXPECT_EQ(hostCommandFor("\"C:\\IE\\Iexplore.exe\" \"http://a b\""), std::optional<Words>({"xdg-open", "http://a b"}));
    // With no address, the opener is run alone rather than given an empty argument.
    EXPECT_EQ(hostCommandFor("C:\\IE\\Iexplore.exe"), std::optional<Words>({"xdg-open"}));
    // Any program other than a browser gives nullopt, and so does an empty line, leaving the
    // caller nothing to run on the host.
    EXPECT_EQ(hostCommandFor("C:\\Windows\\notepad.exe x"), std::nullopt);
    EXPECT_EQ(hostCommandFor(""), std::nullopt);
}

// KVX520_OPENER names the script that is run as the opener. The script prints each argument it
// gets in brackets, so an address split into several arguments shows as several bracket pairs.
TEST(ProgramStart, StartsTheMappedProgramWithoutAShell) {
    test::TempMachineRoot root;
    const std::filesystem::path out = root.dir() / "args.txt";
    const std::filesystem::path opener = root.dir() / "opener.sh";
    {
        std::ofstream script(opener);
        // The script writes to a .tmp file and then renames it. That way the polling loop below
        // never reads a half-written result.
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > \"" << out.string() << ".tmp\"\nmv \""
               << out.string() << ".tmp\" \"" << out.string() << "\"\n";
    }
    // owner_all includes the execute bit; without it the script could not be started.
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    // The guard is handed the variable's name before setenv changes it within this test.
    test::EnvGuard guard({"KVX520_OPENER"});
    setenv("KVX520_OPENER", opener.string().c_str(), 1);
    HostProgramStarter starter;
    // If the address went through a shell, the ';' and "$(…)" would split it or run touch. The
    // test expects exactly one bracketed argument instead.
    EXPECT_EQ(starter.winExec("C:\\IE\\Iexplore.exe http://a.example/?q=1;$(touch x)", kShowNormal), kStarted);
    std::string seen;
    // winExec returns once the program is started, not when it ends. The loop polls up to 500
    // times every 10 ms, about 5 seconds, until the file has content.
    for (int i = 0; i < 500 && seen.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(out);
        seen.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_EQ(seen, "[http://a.example/?q=1;$(touch x)]");
    // A program path with no file behind it returns kFileNotFound instead of starting anything.
    EXPECT_EQ(starter.winExec("C:\\nothing\\here.exe", kShowNormal), kFileNotFound);
}

// CreateProcess with a wait without limit: the program of the machine root runs with its
// arguments and its exit status comes back once it has ended.
TEST(ProgramStart, RunsAProgramOfTheRootAndWaitsForItsEnd) {
    test::TempMachineRoot root;
    // root.host turns the D: path into the host file inside the root, which is where runAndWait is
    // expected to find the program.
    const std::filesystem::path program = root.host("D:\\pc\\amd64\\PrintInstall.exe");
    std::filesystem::create_directories(program.parent_path());
    const std::filesystem::path out = root.dir() / "ran.txt";
    {
        std::ofstream script(program);
        // The 0.2 s sleep means an early return would find neither the status nor the file yet.
        // Exit 7 is a status that cannot be mistaken for a default of zero.
        script << "#!/bin/sh\nsleep 0.2\nprintf '%s|' \"$@\" > \"" << out.string() << "\"\nexit 7\n";
    }
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    int status = 0;
    // A return of 0 means the program ran; its exit status comes back through the pointer. The
    // quoted program path is unquoted, and "a b" arrives as one argument.
    ASSERT_EQ(runAndWait("\"D:\\pc\\amd64\\PrintInstall.exe\" /q \"a b\"", &status), 0u);
    EXPECT_EQ(status, 7);
    std::ifstream in(out);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "/q|a b|");
    // A missing program fails with the same kFileNotFound code as winExec.
    EXPECT_EQ(runAndWait("D:\\pc\\amd64\\ScanInstall.exe", &status), kFileNotFound);
}

}  // namespace
}  // namespace kvx::platform::shell
