/*
 * Backs the Clock interface with the host's steady clock and real sleeps; a wait goes straight to
 * the Waitable with the full timeout.
 */
#include "platform/devices/clock.h"

#include <thread>

namespace kvx::platform {

Millis SystemClock::now() {
    return std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now().time_since_epoch());
}

void SystemClock::sleep(Millis duration) {
    // Zero or negative durations return at once.
    if (duration.count() > 0) std::this_thread::sleep_for(duration);
}

bool SystemClock::waitReady(Waitable& what, Millis timeout) {
    return what.waitReady(timeout);
}

Clock& systemClock() {
    // Built once on first call.
    static SystemClock clock;
    return clock;
}

}  // namespace kvx::platform
