// The spooler's printers and job queues at the level the status monitor needs: list the
// local printers with their driver names, list a printer's jobs, cancel one. A view of the
// machine's spooler store (spooler.h) by printer name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/spooler/spooler.h"

namespace kvx::platform::spooler {

// The local printers in the order they were added.
std::vector<PrinterInfo2> enumLocalPrinters();
// The jobs of `printer` in queue order; std::nullopt when there is no such printer.
std::optional<std::vector<JobInfo1>> enumJobs(std::string_view printer);
// Cancels a job (SetJob with JOB_CONTROL_CANCEL); false when the printer or the job does not exist.
bool cancelJob(std::string_view printer, std::uint32_t jobId);

// Adds a printer record as it is, without driver or port checks (a queue that other
// machinery installed); false when the name is taken or unusable.
bool addLocalPrinter(const PrinterInfo2& printer);
// A job with this status in the printer's queue; std::nullopt when the printer does not exist.
std::optional<std::uint32_t> addJob(std::string_view printer, std::string_view document, std::uint32_t status);

}  // namespace kvx::platform::spooler
