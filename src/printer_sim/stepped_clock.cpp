/*
 * Time moves only inside sleep and waitReady, by step_. Every hook, such as the pump attach adds,
 * runs at the starting time and after each step.
 */
#include "printer_sim/stepped_clock.h"

#include <algorithm>

#include "printer_sim/printer_sim.h"

namespace kvx::printer_sim {

void SteppedClock::attach(PrinterSim& sim) {
    onStep([&sim](platform::Millis now) { sim.pump(now); });
}

void SteppedClock::runHooks() {
    for (auto& hook : hooks_) hook(now_);
}

void SteppedClock::sleep(platform::Millis duration) {
    platform::Millis end = now_ + duration;
    runHooks();
    while (now_ < end) {
        now_ = std::min(end, now_ + step_);
        runHooks();
    }
}

bool SteppedClock::waitReady(platform::Waitable& what, platform::Millis timeout) {
    platform::Millis end = now_ + timeout;
    while (true) {
        runHooks();
        // Readiness is polled with no real wait and checked before the deadline, so something
        // ready exactly at the end still counts.
        if (what.waitReady(platform::Millis{0})) return true;
        if (now_ >= end) return false;
        now_ = std::min(end, now_ + step_);
    }
}

}  // namespace kvx::printer_sim
