/*
 * Cleans up after jobs whose printing process is gone. endOrphanedJobs takes the spooler's
 * orphaned jobs and, for each that had begun printing on a printer of one of the builds, ends the
 * job on the printer through a fresh PortLink, takes down a raised prompt, and clears the build's
 * hand-shake flags unless a live job of the same build still prints.
 */
#include "spooler_path/orphans.h"

#include "common/shared_state.h"
#include "platform/profile/profile.h"
#include "platform/spooler/spooler.h"
#include "spooler_path/language_monitor.h"
#include "spooler_path/port_link.h"

namespace kvx::spooler_path {

namespace {

namespace spooler = platform::spooler;
namespace drvmsg = state::drvmsg;
namespace drvspa = state::drvspa;

// The printer's job end item (docs/job-stream.md), with the build's prefix.
constexpr std::string_view kJobEnd = "Event=EndOfJob;";

// nullptr when the printer cannot be opened, gives no driver, or its driver belongs to neither
// build.
const BuildProfile* profileOfPrinter(std::string_view printerName) {
    auto printer = spooler::openPrinter(printerName);
    if (!printer) return nullptr;
    auto driver = spooler::getPrinterDriver(printer->handle());
    return driver ? profileOfDriver(*driver) : nullptr;
}

// Whether a live process prints a job on a printer of this build: the hand-shake is its.
bool anotherJobPrints(const BuildProfile& profile) {
    // Printers that cannot be opened or enumerated are skipped; a job counts only when it prints,
    // is claimed, and sits on a printer of this very build.
    for (const auto& printer : spooler::enumPrinters()) {
        auto handle = spooler::openPrinter(printer.printerName);
        auto jobs = handle ? spooler::enumJobs(handle->handle()) : std::nullopt;
        if (!jobs) continue;
        for (const auto& job : *jobs) {
            if ((job.status & spooler::JOB_STATUS_PRINTING) && spooler::jobIsClaimed(job.jobId) &&
                profileOfPrinter(printer.printerName) == &profile) {
                return true;
            }
        }
    }
    return false;
}

// Any step that fails (printer, its info, port, link) gives up without a word. A job held at a
// stop is cancelled on the printer first, then the job end item closes the abandoned job.
void endOnPrinter(const spooler::JobInfo1& job, const BuildProfile& profile, const Timings& timings) {
    auto printer = spooler::openPrinter(job.printerName);
    auto info = printer ? spooler::getPrinter(printer->handle()) : std::nullopt;
    auto port = info ? spooler::findPort(info->portName) : std::nullopt;
    if (!port) return;
    std::string error;
    auto link = PortLink::open(*port, timings, &error, false);
    if (!link) return;
    const std::string prefix(profile.commandPrefix);
    if (job.status & spooler::JOB_STATUS_USER_INTERVENTION) link->exchange(prefix + "CancelJob?");
    link->endAbandonedJob(prefix + std::string(kJobEnd));
}

}  // namespace

std::vector<std::uint32_t> endOrphanedJobs(const Timings& timings) {
    std::vector<std::uint32_t> ended;
    for (const auto& job : spooler::takeOrphanedJobs()) {
        // Recorded before any check, so the result lists every orphan taken, also those left alone
        // below.
        ended.push_back(job.jobId);
        // A job that had not begun printing left nothing on the printer or in the hand-shake.
        if (!(job.status & spooler::JOB_STATUS_PRINTING)) continue;
        const BuildProfile* profile = profileOfPrinter(job.printerName);
        if (profile == nullptr) continue;
        endOnPrinter(job, *profile, timings);
        const std::string stateFile = state::sharedStatePath(*profile);
        // Only a job held at a stop had its prompt raised, so only then is msgRun cleared.
        if (job.status & spooler::JOB_STATUS_USER_INTERVENTION) {
            platform::profile::writeText(stateFile, drvmsg::kSection, drvmsg::kMsgRun, "0");
        }
        // msgSending and Printing are shared by all jobs of the build; clearing them while another
        // job prints would tell the monitor that job had stopped.
        if (!anotherJobPrints(*profile)) {
            platform::profile::writeText(stateFile, drvmsg::kSection, drvmsg::kMsgSending, "0");
            platform::profile::writeText(stateFile, drvspa::kSection, drvspa::kPrinting, "0");
        }
    }
    return ended;
}

}  // namespace kvx::spooler_path
