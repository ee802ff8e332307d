// The console of a command-line program: whether its output goes to a terminal, and a
// wait for the user or a service manager to ask it to stop.
#pragma once

namespace kvx::platform {

enum class ConsoleStream { Output, Error };

bool isTerminal(ConsoleStream stream);

// Blocks until the process is asked to stop (interrupt or termination request); from then
// on those requests no longer end the process abruptly. Call it from the main thread
// before other threads are started, or they may take the request instead.
void blockStopRequests();
void waitForStopRequest();

}  // namespace kvx::platform
