// The language monitors that take device commands in this process (registerLanguageMonitor).
//
// On Windows the monitors live in the spooler, so every caller of GetPrinterData reaches
// them. Here the program registers them, while the plug-in libraries it loads each carry a
// copy of this layer of their own: the program's table is the one every copy uses.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "platform/spooler/spooler.h"

namespace kvx::platform::spooler {

struct LanguageMonitorTable {
    std::mutex mutex;
    std::map<std::string, DeviceCommandHandler> handlers;  // by folded DLL name
};

// The process's table: the one of the program when it publishes its own (every program
// linking this layer does), else this copy's.
LanguageMonitorTable& languageMonitors();

}  // namespace kvx::platform::spooler
