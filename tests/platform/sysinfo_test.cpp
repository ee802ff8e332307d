/*
 * Checks the system-information calls against what Linux itself reports: the computer name against
 * the kernel host name, the user name against id, and local time against the C library clock. A
 * last test shows that the last-error value is kept per thread.
 */
#include "platform/base/sysinfo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <thread>

#include "platform/base/last_error.h"

namespace kvx::platform {
namespace {

// Runs a shell command and returns its first line, at most 511 characters, with CR and LF
// stripped; it is empty if the command could not start or printed nothing.
std::string firstLineOf(const char* command) {
    std::string line;
    if (FILE* pipe = popen(command, "r")) {
        char buffer[512];
        if (std::fgets(buffer, sizeof buffer, pipe)) line = buffer;
        pclose(pipe);
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

TEST(SysInfo, ComputerNameIsTheShortHostNameInCapitals) {
    std::string kernelName;
    std::getline(std::ifstream("/proc/sys/kernel/hostname"), kernelName);
    ASSERT_FALSE(kernelName.empty());
    // The expected name is the host name cut at its first dot and upper-cased.
    std::string expected = kernelName.substr(0, kernelName.find('.'));
    for (char& c : expected) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(computerName(), expected);
}

TEST(SysInfo, UserNameIsTheLoginNameOfThisProcess) {
    std::string expected = firstLineOf("id -un 2>/dev/null");
    if (expected.empty()) GTEST_SKIP() << "this uid has no name on this machine";
    EXPECT_EQ(userName(), expected);
}

TEST(SysInfo, LocalTimeIsNow) {
    std::time_t before = std::time(nullptr);
    std::tm now = localTimeNow();
    std::time_t after = std::time(nullptr);
    // mktime turns the returned local time back into a time_t, which must fall between the two
    // clock readings.
    std::time_t back = std::mktime(&now);
    EXPECT_GE(back, before);
    EXPECT_LE(back, after);
    EXPECT_GE(now.tm_year, 120);
}

TEST(LastError, BelongsToTheThread) {
    setLastError(ERROR_INVALID_PARAMETER);
    std::uint32_t seenByOther = 1;
    std::thread other([&] {
        seenByOther = lastError();
        setLastError(ERROR_ACCESS_DENIED);
    });
    other.join();
    // A new thread starts with the success code, and its own setting does not reach this thread;
    // the reset leaves later tests a clean value.
    EXPECT_EQ(seenByOther, ERROR_SUCCESS_CODE);
    EXPECT_EQ(lastError(), ERROR_INVALID_PARAMETER);
    setLastError(ERROR_SUCCESS_CODE);
}

}  // namespace
}  // namespace kvx::platform
