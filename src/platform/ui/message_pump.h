// The message-pumping wait of programs with one user-interface thread: PumpMessages(ms)
// waits while dispatching the thread's pending window messages, so windows keep
// repainting; nothing runs on a second thread.
//
// The time is taken from the process's wait clock, which tests replace so that the
// installer's 3, 5 and 7 second waits cost nothing. Without a replacement the clock is the
// host's, scaled by the environment variable KVX520_TIME_SCALE when it is set (a number:
// "0" means waits take no real time, "0.01" a hundredth); the waits still count in full on
// the clock, so programs started by tests wait the same way.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/devices/clock.h"

namespace kvx::platform::ui {

inline constexpr const char* kTimeScaleVariable = "KVX520_TIME_SCALE";

// What dispatches the messages waiting for this thread (a Qt event loop's processEvents,
// the headless host's due timers); it must return without blocking.
using MessageDispatcher = std::function<void()>;

// PumpMessages: waits `milliseconds` on the wait clock, dispatching pending messages at
// least once and then at every step of at most 50 ms.
void pumpMessages(std::uint32_t milliseconds);

// A plain sleep on the wait clock, without dispatching (the thread sleeps).
void sleepOnWaitClock(std::uint32_t milliseconds);

// The process's wait clock.
Clock& waitClock();
// Replaces it (nullptr: back to the host's, scaled). Not owned.
void setWaitClock(Clock* clock);
// Replaces the dispatcher (empty: none).
void setMessageDispatcher(MessageDispatcher dispatcher);

// Milliseconds waited through pumpMessages and sleepOnWaitClock in this process, as the
// wait clock counts them.
std::uint64_t totalWaitedMilliseconds();

// A clock that moves only when slept on: a wait of 7 s takes no real time. For tests.
class ManualClock final : public Clock {
public:
    Millis now() override { return now_; }
    void sleep(Millis duration) override;
    bool waitReady(Waitable& what, Millis timeout) override;
    void advance(Millis by) { now_ += by; }

private:
    Millis now_{0};
};

// Installs a clock and a dispatcher for its lifetime, restoring the previous ones.
class ScopedWaitClock {
public:
    explicit ScopedWaitClock(Clock& clock, MessageDispatcher dispatcher = {});
    ~ScopedWaitClock();
    ScopedWaitClock(const ScopedWaitClock&) = delete;
    ScopedWaitClock& operator=(const ScopedWaitClock&) = delete;

private:
    Clock* previousClock_;
    MessageDispatcher previousDispatcher_;
};

}  // namespace kvx::platform::ui
