#include "platform/spooler/language_monitors.h"

#include <dlfcn.h>

namespace {

constexpr const char* kTableSymbol = "kvx_language_monitor_table";

}  // namespace

// Published in the program's dynamic symbol table (see the link option of this layer), and
// kept local in the plug-in libraries, which hide the symbols of their static libraries.
extern "C" __attribute__((visibility("default"))) kvx::platform::spooler::LanguageMonitorTable*
kvx_language_monitor_table() {
    static kvx::platform::spooler::LanguageMonitorTable table;
    return &table;
}

namespace kvx::platform::spooler {

LanguageMonitorTable& languageMonitors() {
    static LanguageMonitorTable* const table = [] {
        using Lookup = LanguageMonitorTable* (*)();
        // The global scope is searched from the program on: a plug-in's own copy is never found.
        if (void* found = ::dlsym(RTLD_DEFAULT, kTableSymbol)) return reinterpret_cast<Lookup>(found)();
        return kvx_language_monitor_table();
    }();
    return *table;
}

}  // namespace kvx::platform::spooler
