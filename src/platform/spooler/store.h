// The spooler's store: everything the spooler keeps for one machine root, read and written
// whole under a lock file. Private to the spooler family.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/spooler/spooler.h"

namespace kvx::platform::spooler::store {

struct PrinterData {
    DWORD type = REG_BINARY;
    std::vector<std::uint8_t> bytes;
};

struct PrinterRecord {
    PrinterInfo2 info;
    // Value names compare without regard to letter case, as registry names do.
    std::map<std::string, PrinterData> data;  // key: folded name
    std::map<std::string, std::string> dataNames;  // folded name -> name as given
};

struct Store {
    std::uint32_t nextJobId = 1;
    std::string defaultPrinter;
    std::vector<DriverInfo3> drivers;
    std::vector<MonitorInfo2> monitors;
    std::vector<PortInfo> ports;
    std::vector<PrinterRecord> printers;
    std::vector<JobInfo1> jobs;  // queue order across printers

    PrinterRecord* printer(std::string_view name);
    const DriverInfo3* driver(std::string_view name, std::string_view environment) const;
    const DriverInfo3* driverAnyEnvironment(std::string_view name) const;
    const MonitorInfo2* monitor(std::string_view name) const;
    const PortInfo* port(std::string_view name) const;
};

// Runs `work` on the store under the lock. When `work` returns true and `write` is set, the
// store is written back. false (with ERROR_BUSY or the write's error as last error) when
// the lock or the write failed, or when `work` returned false.
bool transact(bool write, const std::function<bool(Store&)>& work);

// Names compare without regard to letter case.
bool sameName(std::string_view a, std::string_view b);
std::string foldName(std::string_view name);

// The store's folder (host path).
std::filesystem::path folder();

// Why the last call of this thread found the store damaged (ERROR_FILE_CORRUPT): one line
// naming the store and, when there is one, its last good copy.
std::string problem();

}  // namespace kvx::platform::spooler::store
