// A clock for tests that moves only when the code under test sleeps or waits, in small
// steps, letting the printer simulator run at every step. A wait of 5 s on this clock
// takes a few milliseconds of real time, and the simulator sees the same time as the
// code that talks to it.
#pragma once

#include <functional>
#include <vector>

#include "platform/devices/clock.h"

namespace kvx::printer_sim {

class PrinterSim;

class SteppedClock final : public platform::Clock {
public:
    explicit SteppedClock(platform::Millis step = platform::Millis{10}) : step_(step) {}

    // Runs `sim` at every step.
    void attach(PrinterSim& sim);
    // Runs `hook` at every step with the new time.
    void onStep(std::function<void(platform::Millis)> hook) { hooks_.push_back(std::move(hook)); }

    platform::Millis now() override { return now_; }
    void sleep(platform::Millis duration) override;
    bool waitReady(platform::Waitable& what, platform::Millis timeout) override;

    // Total time slept and waited, for checks on how long an exchange took.
    platform::Millis elapsed() const { return now_; }

private:
    void runHooks();

    platform::Millis step_;
    platform::Millis now_{0};
    std::vector<std::function<void(platform::Millis)>> hooks_;
};

}  // namespace kvx::printer_sim
