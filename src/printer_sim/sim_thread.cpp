/*
 * Runs the simulator in a thread started by the constructor: pump with the system clock's time,
 * then sleep interval. The destructor sets stop_ and joins, so at most one more pump runs.
 */
#include "printer_sim/sim_thread.h"

namespace kvx::printer_sim {

SimThread::SimThread(PrinterSim& sim, platform::Millis interval)
    : thread_([this, &sim, interval] {
          platform::Clock& clock = platform::systemClock();
          while (!stop_.load()) {
              sim.pump(clock.now());
              clock.sleep(interval);
          }
      }) {}

SimThread::~SimThread() {
    stop_.store(true);
    thread_.join();
}

}  // namespace kvx::printer_sim
