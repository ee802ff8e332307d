// Starting a program and waiting a bounded time for it to end, the way a component hands work
// to another program and waits until that program has taken what it needs. The program gets
// an argument vector (never a shell), an empty standard input and this process's environment
// (and so its machine root). A program still running when the wait runs out goes on running;
// it is reaped by a later call, so no finished child stays behind as a zombie for long.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kvx::platform {

struct ProgramWait {
    std::chrono::milliseconds timeout{30'000};
    std::chrono::milliseconds pollInterval{20};
    // Waits between two looks at the program; empty: really sleep. Tests count the time
    // instead of spending it.
    std::function<void(std::chrono::milliseconds)> sleep;
    // A hand-over the caller waits for before the program ends (it has taken what it was
    // given): `handedOver` is asked between two looks at the running program; the first time
    // it holds, `onHandedOver` runs and the wait goes on for the program's end.
    std::function<bool()> handedOver;
    std::function<void()> onHandedOver;
};

struct ProgramRun {
    bool started = false;
    std::string error;              // why it could not be started
    bool timedOut = false;          // still running when the wait ran out
    bool handedOver = false;        // `handedOver` held while the program ran (and onHandedOver ran)
    std::optional<int> exitStatus;  // when it ended: its exit status, -1 when a signal ended it
};

// Starts `argv[0]` (a host path, not looked up in PATH) with the arguments argv[1..] and
// waits until it ends or `wait.timeout` has passed.
ProgramRun runProgramAndWait(const std::vector<std::string>& argv, const ProgramWait& wait = {});

}  // namespace kvx::platform
