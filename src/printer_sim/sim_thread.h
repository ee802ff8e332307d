// Runs a printer simulator in real time on a thread of its own, for programs (the
// simulator command) and for tests of peers that wait for real.
#pragma once

#include <atomic>
#include <thread>

#include "platform/devices/clock.h"
#include "printer_sim/printer_sim.h"

namespace kvx::printer_sim {

class SimThread {
public:
    // Pumps `sim` every `interval` until destroyed.
    explicit SimThread(PrinterSim& sim, platform::Millis interval = platform::Millis{2});
    ~SimThread();
    SimThread(const SimThread&) = delete;
    SimThread& operator=(const SimThread&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace kvx::printer_sim
