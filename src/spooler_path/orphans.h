// Jobs whose printing process died (killed, or its machine's power cut) before it ended
// them. Nobody else would ever end them: the queue would show them printing for good, the
// shared state file would keep Printing and msgSending set (so the status monitor stops
// polling), and a USB printer would take the next job as more pages of the dead one.
//
// Whoever uses the spooler next (kvx520 print, queue, cancel, printer list) ends them: the
// job is marked failed with the reason; when it had reached the printer, the printer gets
// "CancelJob?" if it held the job at a stop, and on a USB port the job's end command; the
// hand-shake of its build is cleared unless another job of that build is printing. The render
// plug-in writes a page's bytes in one burst once the page is made, so a process killed while
// it renders leaves the printer between pages; one killed inside that burst leaves a page cut,
// and the printer reads the end as part of it (docs/spooler.md, limits).
#pragma once

#include <cstdint>
#include <vector>

#include "spooler_path/timings.h"

namespace kvx::spooler_path {

// Ends every orphaned job; their ids.
std::vector<std::uint32_t> endOrphanedJobs(const Timings& timings = {});

}  // namespace kvx::spooler_path
