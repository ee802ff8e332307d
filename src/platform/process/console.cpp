/*
 * Turns interrupt and termination signals into a synchronous wait: blockStopRequests masks them on
 * the calling thread, then waitForStopRequest takes one with sigwait.
 */
#include "platform/process/console.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace kvx::platform {

namespace {

sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

}  // namespace

// Output maps to descriptor 1 and Error to 2; isatty returns 1 only for a terminal.
bool isTerminal(ConsoleStream stream) { return ::isatty(stream == ConsoleStream::Output ? 1 : 2) == 1; }

void blockStopRequests() {
    const sigset_t set = stopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void waitForStopRequest() {
    const sigset_t set = stopSignals();
    int signal = 0;
    sigwait(&set, &signal);
}

}  // namespace kvx::platform
