// Printing through an installed printer: the job is queued with the spooler, waits for the
// jobs before it, and is rendered through the printer's installed driver while the spooler
// path carries the stream to the printer's port. No spooler process runs: the printing
// process despools its own job, and whoever cancels it (another process, the status
// monitor) does so through the queue, which the despooler looks at after every page.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "print/print.h"
#include "spooler_path/timings.h"

namespace kvx::spooler_path {

struct PrinterJobRequest {
    std::string printerName;  // empty: the default printer
    std::vector<std::filesystem::path> inputs;
    print::PrintOptions options;  // the build comes from the printer's driver
    std::string user;
    Timings timings;
};

struct PrinterJobResult {
    bool ok = false;          // printed whole
    bool cancelled = false;   // cancelled in the queue or by the operator
    std::uint32_t jobId = 0;  // 0 when no job was queued
    std::string printerName;
    int pages = 0;            // pages the printer was sent
    int stopSignal = 0;       // the signal (SIGINT, SIGTERM, SIGHUP) that cancelled it, if one did
    std::string error;        // one line; a failed job stays in the queue with it
};

// Queues and prints the job; `onQueued` hears the job id as soon as the job is queued.
// With the stop handlers of print/interrupt.h installed, a stop signal cancels the job the
// way a cancel in the queue does: the document ends after the page being sent, the printer
// gets the end of the job (and "CancelJob?" when it holds the job at a stop), the
// hand-shake is cleared and the job leaves the queue.
PrinterJobResult printThroughSpooler(const PrinterJobRequest& request,
                                     const std::function<void(std::uint32_t)>& onQueued = {});

}  // namespace kvx::spooler_path
