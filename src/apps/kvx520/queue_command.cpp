// kvx520 queue and kvx520 cancel: the jobs of the machine's printers.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "apps/kvx520/commands.h"
#include "apps/kvx520/printable.h"
#include "platform/base/last_error.h"
#include "platform/spooler/spooler.h"
#include "spooler_path/orphans.h"

namespace kvx::apps {

namespace {

namespace spooler = platform::spooler;

// Shown on stdout for --help, and on stderr after an unexpected argument.
constexpr const char* kQueueUsage =
    "usage: kvx520 queue [--root DIR] [--printer NAME]\n"
    "\n"
    "Lists the jobs of the installed printers (or of one), in the order they print: job number,\n"
    "printer, state, pages sent so far, owner and document; a failed job shows why. Fields are\n"
    "separated by tabs; a backslash, tab, line break or other control character in a field is\n"
    "written as \\\\, \\t, \\n, \\r or \\xHH. A job whose printing process has died is ended\n"
    "first and shows as failed.\n";

constexpr const char* kCancelUsage =
    "usage: kvx520 cancel [--root DIR] JOB\n"
    "\n"
    "Cancels job number JOB. A job that waits is removed; a job that is printing stops after the\n"
    "page being sent, and the printer is sent the end of the job.\n";

// Maps a spooler status bit set to one word. The tests run in priority order, so a job with both
// the error and printing bits shows "failed", and one being deleted shows "cancelling" whatever
// else is set; with no tested bit it is "waiting".
std::string stateOf(std::uint32_t status) {
    if (status & spooler::JOB_STATUS_DELETING) return "cancelling";
    if (status & spooler::JOB_STATUS_USER_INTERVENTION) return "stopped";
    if (status & spooler::JOB_STATUS_ERROR) return "failed";
    if (status & spooler::JOB_STATUS_PRINTING) return "printing";
    if (status & spooler::JOB_STATUS_SPOOLING) return "spooling";
    if (status & spooler::JOB_STATUS_PAUSED) return "paused";
    return "waiting";
}

// Reads the thread's last error at once, so it must be called straight after the failing spooler
// call; it always returns exit code 1.
int spoolerFailed(const char* command) {
    std::fprintf(stderr, "kvx520 %s: %s\n", command, spooler::errorText(platform::lastError()).c_str());
    return 1;
}

// Accepts one to nine ASCII digits, which keeps the value below 10^9 and inside uint32 without
// overflow. "007" gives 7, while "0", "", "-3" or "1e3" give nullopt.
std::optional<std::uint32_t> jobNumber(const std::string& text) {
    if (text.empty() || text.size() > 9) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return value == 0 ? std::nullopt : std::optional<std::uint32_t>(value);
}

}  // namespace

// Writes one tab-separated line per job of every installed printer, or only of the printer
// --printer names; a repeated --printer keeps the last name.
int queueCommand(const std::vector<std::string>& args) {
    std::optional<std::string> only;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--help" || args[i] == "-h") {
            std::fputs(kQueueUsage, stdout);
            return 0;
        }
        if (args[i] == "--printer" && i + 1 < args.size()) {
            only = args[++i];
            continue;
        }
        std::fprintf(stderr, "kvx520 queue: unexpected '%s'\n%s", args[i].c_str(), kQueueUsage);
        return 2;
    }
    // Done first so that jobs whose printing process died already show as failed in the listing.
    spooler_path::endOrphanedJobs();
    std::vector<std::string> printers;
    if (only) {
        auto handle = spooler::openPrinter(*only);
        if (!handle) {
            // Only an unknown name gets the plain message; any other open failure is reported with
            // the spooler's error text.
            if (platform::lastError() != spooler::ERROR_INVALID_PRINTER_NAME) return spoolerFailed("queue");
            std::fprintf(stderr, "kvx520 queue: no printer named '%s' is installed\n", printable(*only).c_str());
            return 1;
        }
        // The name listed is the one the spooler reports for the opened handle, not the text
        // typed.
        printers.push_back(*spooler::printerNameOf(handle->handle()));
    } else {
        std::vector<spooler::PrinterInfo2> installed;
        if (!spooler::enumPrinters(installed)) return spoolerFailed("queue");
        for (const auto& printer : installed) printers.push_back(printer.printerName);
    }
    // Everything is read before anything is printed: a listing is whole or not given.
    std::string listing;
    for (const auto& name : printers) {
        auto handle = spooler::openPrinter(name);
        // When the open fails, jobs is empty and lastError still holds the open's error, so the
        // test below covers both calls.
        auto jobs = handle ? spooler::enumJobs(handle->handle()) : std::nullopt;
        if (!jobs) {
            if (platform::lastError() == spooler::ERROR_INVALID_PRINTER_NAME) continue;  // deleted meanwhile
            return spoolerFailed("queue");
        }
        for (const auto& job : *jobs) {
            listing += std::to_string(job.jobId) + "\t" + printable(job.printerName) + "\t" + stateOf(job.status) + "\t" +
                       std::to_string(job.pagesPrinted) + "\t" + printable(job.userName) + "\t" + printable(job.document);
            // The reason is added only when present, so a line has six fields, or seven for a job
            // with status text.
            if (!job.statusText.empty()) listing += "\t" + printable(job.statusText);
            listing += "\n";
        }
    }
    std::fputs(listing.c_str(), stdout);
    return 0;
}

// Takes exactly one argument. Returns 2 for anything but a single valid job number, and 1 when the
// job is missing or cannot be cancelled.
int cancelCommand(const std::vector<std::string>& args) {
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(kCancelUsage, stdout);
        return 0;
    }
    const auto id = args.size() == 1 ? jobNumber(args[0]) : std::nullopt;
    if (!id) {
        std::fprintf(stderr, "kvx520 cancel: give one job number\n%s", kCancelUsage);
        return 2;
    }
    spooler_path::endOrphanedJobs();
    // The job is looked up by number alone, across printers; ERROR_INVALID_JOB is the only failure
    // taken to mean it does not exist.
    auto job = spooler::findJob(*id);
    if (!job && platform::lastError() != spooler::ERROR_INVALID_JOB) {
        return spoolerFailed("cancel");
    }
    if (!job) {
        std::fprintf(stderr, "kvx520 cancel: there is no job %u\n", *id);
        return 1;
    }
    // Cancelling needs a handle to the printer that holds the job, whose name findJob returned.
    auto handle = spooler::openPrinter(job->printerName);
    if (!handle || !spooler::setJob(handle->handle(), *id, spooler::JOB_CONTROL_CANCEL)) {
        std::fprintf(stderr, "kvx520 cancel: job %u could not be cancelled (error %u)\n", *id, platform::lastError());
        return 1;
    }
    return 0;
}

}  // namespace kvx::apps
