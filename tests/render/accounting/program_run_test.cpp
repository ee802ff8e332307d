// Starting a program and waiting a bounded time for it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "platform/process/program_run.h"

namespace kvx::platform {
namespace {

using namespace std::chrono_literals;

TEST(ProgramRunTest, WaitsForTheProgramToEnd) {
    const ProgramRun ok = runProgramAndWait({"/bin/true"});
    EXPECT_TRUE(ok.started);
    EXPECT_FALSE(ok.timedOut);
    EXPECT_EQ(ok.exitStatus, 0);
    const ProgramRun failing = runProgramAndWait({"/bin/false"});
    EXPECT_TRUE(failing.started);
    EXPECT_EQ(failing.exitStatus, 1);
}

TEST(ProgramRunTest, ArgumentsReachTheProgramAsTheyAre) {
    // A shell would expand the pattern and run the second command; the program sees the texts.
    const ProgramRun run = runProgramAndWait({"/usr/bin/test", "*; exit 3", "=", "*; exit 3"});
    EXPECT_TRUE(run.started);
    EXPECT_EQ(run.exitStatus, 0);
}

TEST(ProgramRunTest, MissingProgramIsNotStarted) {
    for (const char* program : {"/nonexistent/logger.DLL", "true"}) {  // never looked up in PATH
        const ProgramRun run = runProgramAndWait({program});
        EXPECT_FALSE(run.started) << program;
        EXPECT_FALSE(run.error.empty());
        EXPECT_FALSE(run.exitStatus.has_value());
    }
    EXPECT_FALSE(runProgramAndWait({}).started);
}

TEST(ProgramRunTest, WaitEndsAfterTheTimeout) {
    std::chrono::milliseconds slept{0};
    ProgramWait wait;
    wait.timeout = 100ms;
    wait.pollInterval = 30ms;
    wait.sleep = [&](std::chrono::milliseconds d) { slept += d; };
    const ProgramRun run = runProgramAndWait({"/bin/sleep", "2"}, wait);
    EXPECT_TRUE(run.started);
    EXPECT_TRUE(run.timedOut);
    EXPECT_FALSE(run.exitStatus.has_value());
    EXPECT_EQ(slept, 100ms);
}

// The hand-over is looked for while the program runs; when it comes, the caller's step runs
// at once and the wait goes on until the program has ended.
TEST(ProgramRunTest, HandOverComesBeforeTheProgramEnds) {
    const std::filesystem::path marker =
        std::filesystem::temp_directory_path() / ("kvx-handover-" + std::to_string(::getpid()));
    std::filesystem::remove(marker);
    bool endedAtHandOver = true;
    ProgramWait wait;
    wait.pollInterval = 5ms;
    wait.handedOver = [&] { return std::filesystem::exists(marker); };
    wait.onHandedOver = [&] {
        // The program is still sleeping after it made the marker.
        endedAtHandOver = false;
    };
    const ProgramRun run =
        runProgramAndWait({"/bin/sh", "-c", "touch \"$0\"; sleep 0.3; rm -f \"$0\"", marker.string()}, wait);
    EXPECT_TRUE(run.started);
    EXPECT_TRUE(run.handedOver);
    EXPECT_FALSE(endedAtHandOver);
    EXPECT_EQ(run.exitStatus, 0) << "the wait went on to the end";
    EXPECT_FALSE(std::filesystem::exists(marker));

    // A program that never hands over just ends.
    int asked = 0;
    ProgramWait never;
    never.handedOver = [&] { ++asked; return false; };
    never.onHandedOver = [] { ADD_FAILURE() << "no hand-over came"; };
    const ProgramRun plain = runProgramAndWait({"/bin/sleep", "0.1"}, never);
    EXPECT_FALSE(plain.handedOver);
    EXPECT_EQ(plain.exitStatus, 0);
    EXPECT_GT(asked, 0);
}

}  // namespace
}  // namespace kvx::platform
