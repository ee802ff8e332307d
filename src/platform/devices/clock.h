// Time as the device protocols see it: a monotonic "now", sleeps, and timed waits for a
// device to have something to read.
//
// The command link waits for real (100 ms reads, 500 ms retries, seconds per attempt).
// Code that waits takes a Clock so that tests can run the same waits on a clock that only
// moves when told to, without spending the time.
#pragma once

#include <chrono>

namespace kvx::platform {

using Millis = std::chrono::milliseconds;

// Something a clock can wait on: a pipe with data to read, for instance.
class Waitable {
public:
    virtual ~Waitable() = default;
    // Waits at most `realTimeout` of host time; true when ready. A timeout of 0 only looks.
    virtual bool waitReady(Millis realTimeout) = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic time since an arbitrary start.
    virtual Millis now() = 0;
    virtual void sleep(Millis duration) = 0;
    // Waits until `what` is ready or `timeout` has passed on this clock; true when ready.
    virtual bool waitReady(Waitable& what, Millis timeout) = 0;
};

// The host's steady clock; waits are real.
class SystemClock final : public Clock {
public:
    Millis now() override;
    void sleep(Millis duration) override;
    bool waitReady(Waitable& what, Millis timeout) override;
};

// A process-wide system clock for callers that are not given one.
Clock& systemClock();

}  // namespace kvx::platform
