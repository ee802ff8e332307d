// Child processes: their output read through the pipe, a process group of their own, and
// death with the parent even when the parent is killed outright.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "platform/process/child_process.h"

namespace kvx::platform {
namespace {

std::string readAll(ChildProcess& child) {
    std::string text;
    std::uint8_t buffer[256];
    while (auto n = child.read(buffer)) {
        if (*n == 0) break;
        text.append(reinterpret_cast<const char*>(buffer), *n);
    }
    return text;
}

// Whether `pid` is a live process (a zombie is not), as /proc shows it.
bool alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const auto close = line.rfind(')');
    return close != std::string::npos && line.size() > close + 2 && line[close + 2] != 'Z' && line[close + 2] != 'X';
}

TEST(ChildProcess, EveryWayOfStartingGivesTheOutputAndTheStatus) {
    struct Case {
        const char* name;
        ChildProcess::Options options;
    };
    const Case cases[] = {
        {"plain", {}},
        {"own group", {true, false}},
        {"dies with parent", {false, true}},
        {"both", {true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        auto child = ChildProcess::start({"sh", "-c", "echo out; echo said >&2; exit 3"}, c.options, &error);
        ASSERT_NE(child, nullptr) << error;
        EXPECT_EQ(readAll(*child), "out\n");
        EXPECT_EQ(child->wait(), 3);
        EXPECT_EQ(child->errorOutput(), "said\n");
        // A program that does not exist is reported, whichever way it is started.
        EXPECT_EQ(ChildProcess::start({"/nonexistent/program"}, c.options, &error), nullptr);
        EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
    }
}

TEST(ChildProcess, AChildInItsOwnGroupLeadsIt) {
    std::string error;
    auto child = ChildProcess::start({"sleep", "30"}, {true, false}, &error);
    ASSERT_NE(child, nullptr) << error;
    EXPECT_EQ(getpgid(child->pid()), child->pid());
    EXPECT_NE(getpgid(child->pid()), getpgrp());
    const pid_t pid = child->pid();
    child.reset();  // kills the group
    EXPECT_FALSE(alive(pid));
}

TEST(ChildProcess, AChildStartedToDieWithItsParentGoesWhenTheParentIsKilled) {
    for (const bool dies : {true, false}) {
        SCOPED_TRACE(dies ? "dies with parent" : "outlives its parent");
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        const pid_t parent = fork();
        ASSERT_GE(parent, 0);
        if (parent == 0) {
            // The parent in the middle: starts the child, says its pid, waits to be killed.
            close(report[0]);
            std::string error;
            auto child = ChildProcess::start({"sleep", "30"}, {true, dies}, &error);
            const pid_t pid = child ? child->pid() : -1;
            [[maybe_unused]] const ssize_t n = write(report[1], &pid, sizeof pid);
            for (;;) pause();
        }
        close(report[1]);
        pid_t grandchild = -1;
        ASSERT_EQ(read(report[0], &grandchild, sizeof grandchild), static_cast<ssize_t>(sizeof grandchild));
        close(report[0]);
        ASSERT_GT(grandchild, 0);
        EXPECT_TRUE(alive(grandchild));
        kill(parent, SIGKILL);
        waitpid(parent, nullptr, 0);
        bool gone = false;
        for (int i = 0; i < 100 && !gone; ++i) {
            gone = !alive(grandchild);
            if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_EQ(gone, dies);
        if (!gone) kill(-grandchild, SIGKILL);  // its own group: only what this test started
    }
}

}  // namespace
}  // namespace kvx::platform
