/*
 * Keeps the process's wait clock and message dispatcher in file-level globals and waits on them.
 * pumpMessages sleeps in steps of at most 50 ms, dispatching before the first step and after each
 * one, while sleepOnWaitClock only sleeps; both add the requested milliseconds to a running total.
 * Unless setWaitClock or a ScopedWaitClock installs a clock, the host's clock is used, optionally
 * scaled from the environment. ManualClock moves only when it is slept on.
 */
#include "platform/ui/message_pump.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

namespace kvx::platform::ui {

namespace {

constexpr Millis kStep{50};

// The host's clock with its sleeps shortened by a factor; the clock still counts each
// sleep in full, so code that measures its waits sees the time it asked for.
class ScaledClock final : public Clock {
public:
    explicit ScaledClock(double scale) : scale_(scale), start_(systemClock().now()) {}
    // bonus_ adds back the time that shortened sleeps and timed-out waits skipped, so now() runs
    // ahead of real time by the waiting saved.
    Millis now() override { return systemClock().now() - start_ + bonus_; }
    void sleep(Millis duration) override {
        if (duration.count() <= 0) return;
        // The scaled time is truncated: at scale 0.01 a 7000 ms sleep takes 70 ms of real time
        // while now() still moves 7000 ms; at scale 0 no real time passes.
        const Millis real{static_cast<long long>(static_cast<double>(duration.count()) * scale_)};
        systemClock().sleep(real);
        bonus_ += duration - real;
    }
    bool waitReady(Waitable& what, Millis timeout) override {
        const Millis real{static_cast<long long>(static_cast<double>(timeout.count()) * scale_)};
        const Millis before = systemClock().now();
        const bool ready = what.waitReady(real);
        // On a timeout the clock is credited with the part of the full timeout that real time did
        // not cover; a ready result credits nothing.
        if (!ready) bonus_ += timeout - std::min(timeout, systemClock().now() - before);
        return ready;
    }

private:
    double scale_;
    Millis start_;
    Millis bonus_{0};
};

Clock& defaultClock() {
    // The clock is chosen once, on first use. Only a whole-string number in [0, 1) selects the
    // scaled clock; a missing, empty, malformed or out-of-range value keeps the host's clock.
    static Clock* clock = [] {
        const char* text = std::getenv(kTimeScaleVariable);
        if (text && *text) {
            char* end = nullptr;
            const double scale = std::strtod(text, &end);
            if (end && *end == '\0' && scale >= 0.0 && scale < 1.0) return static_cast<Clock*>(new ScaledClock(scale));
        }
        return &systemClock();
    }();
    return *clock;
}

Clock* gClock = nullptr;
MessageDispatcher gDispatcher;
std::atomic<std::uint64_t> gWaited{0};

void dispatch() {
    if (gDispatcher) gDispatcher();
}

}  // namespace

Clock& waitClock() { return gClock ? *gClock : defaultClock(); }
void setWaitClock(Clock* clock) { gClock = clock; }
void setMessageDispatcher(MessageDispatcher dispatcher) { gDispatcher = std::move(dispatcher); }
std::uint64_t totalWaitedMilliseconds() { return gWaited.load(); }

void pumpMessages(std::uint32_t milliseconds) {
    Clock& clock = waitClock();
    // The end is fixed before anything runs, so time spent dispatching shortens the remaining
    // sleeps instead of lengthening the wait.
    const Millis end = clock.now() + Millis{milliseconds};
    dispatch();
    for (Millis now = clock.now(); now < end; now = clock.now()) {
        // On a clock that moves exactly by each sleep, such as ManualClock, 120 ms sleeps 50, 50
        // and then 20, dispatching after each.
        clock.sleep(std::min(kStep, end - now));
        dispatch();
    }
    // The total adds the requested milliseconds, not the time measured.
    gWaited += milliseconds;
}

void sleepOnWaitClock(std::uint32_t milliseconds) {
    waitClock().sleep(Millis{milliseconds});
    gWaited += milliseconds;
}

void ManualClock::sleep(Millis duration) {
    if (duration.count() > 0) now_ += duration;
}

bool ManualClock::waitReady(Waitable& what, Millis timeout) {
    // The wait checks without waiting, then moves time by the whole timeout and checks once more,
    // so a failed wait always costs exactly its timeout.
    if (what.waitReady(Millis{0})) return true;
    sleep(timeout);
    return what.waitReady(Millis{0});
}

ScopedWaitClock::ScopedWaitClock(Clock& clock, MessageDispatcher dispatcher)
    : previousClock_(gClock), previousDispatcher_(std::move(gDispatcher)) {
    gClock = &clock;
    gDispatcher = std::move(dispatcher);
}

ScopedWaitClock::~ScopedWaitClock() {
    gClock = previousClock_;
    gDispatcher = std::move(previousDispatcher_);
}

}  // namespace kvx::platform::ui
