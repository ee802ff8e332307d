// Starting a program and waiting a bounded time for it.
#include <gtest/gtest.h>

#include <chrono>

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

}  // namespace
}  // namespace kvx::platform
