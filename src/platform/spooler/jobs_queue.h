// The spooler's printers and their job queues, at the level the status monitor needs:
// list the local printers with their driver names, list a printer's jobs, cancel one.
//
// The queues are kept in the machine root (<root>/.kvx/spooler/jobs.txt), one line per
// printer and per job, so that every process of one machine sees the same queues. Names
// are UTF-8 and may not contain tabs or line breaks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvx::platform::spooler {

inline constexpr std::uint32_t JOB_STATUS_PAUSED = 0x01;
inline constexpr std::uint32_t JOB_STATUS_ERROR = 0x02;
inline constexpr std::uint32_t JOB_STATUS_DELETING = 0x04;
inline constexpr std::uint32_t JOB_STATUS_SPOOLING = 0x08;
inline constexpr std::uint32_t JOB_STATUS_PRINTING = 0x10;

// A local printer at information level 2 (the members the callers use).
struct PrinterInfo2 {
    std::string printerName;
    std::string driverName;
    std::string portName;
};

// A job at information level 1 (the members the callers use).
struct JobInfo1 {
    std::uint32_t jobId = 0;
    std::string document;
    std::uint32_t status = 0;
};

// The local printers in the order they were added.
std::vector<PrinterInfo2> enumLocalPrinters();
// The jobs of `printer` in queue order; std::nullopt when there is no such printer.
std::optional<std::vector<JobInfo1>> enumJobs(std::string_view printer);
// Cancels (removes) a job; false when the printer or the job does not exist.
bool cancelJob(std::string_view printer, std::uint32_t jobId);

// The queue's other side, used by whoever adds printers and submits jobs.
bool addLocalPrinter(const PrinterInfo2& printer);
// The new job's id, or std::nullopt when the printer does not exist or a name is unusable.
std::optional<std::uint32_t> addJob(std::string_view printer, std::string_view document, std::uint32_t status);

}  // namespace kvx::platform::spooler
