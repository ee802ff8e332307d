// kvx520 queue and kvx520 cancel: the jobs of the machine's printers.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "apps/kvx520/commands.h"
#include "platform/base/last_error.h"
#include "platform/spooler/spooler.h"

namespace kvx::apps {

namespace {

namespace spooler = platform::spooler;

constexpr const char* kQueueUsage =
    "usage: kvx520 queue [--root DIR] [--printer NAME]\n"
    "\n"
    "Lists the jobs of the installed printers (or of one), in the order they print: job number,\n"
    "printer, state, pages sent so far, owner and document; a failed job shows why.\n";

constexpr const char* kCancelUsage =
    "usage: kvx520 cancel [--root DIR] JOB\n"
    "\n"
    "Cancels job number JOB. A job that waits is removed; a job that is printing stops after the\n"
    "page being sent, and the printer is sent the end of the job.\n";

std::string stateOf(std::uint32_t status) {
    if (status & spooler::JOB_STATUS_DELETING) return "cancelling";
    if (status & spooler::JOB_STATUS_USER_INTERVENTION) return "stopped";
    if (status & spooler::JOB_STATUS_ERROR) return "failed";
    if (status & spooler::JOB_STATUS_PRINTING) return "printing";
    if (status & spooler::JOB_STATUS_SPOOLING) return "spooling";
    if (status & spooler::JOB_STATUS_PAUSED) return "paused";
    return "waiting";
}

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
    std::vector<std::string> printers;
    if (only) {
        auto handle = spooler::openPrinter(*only);
        if (!handle) {
            std::fprintf(stderr, "kvx520 queue: no printer named '%s' is installed\n", only->c_str());
            return 1;
        }
        printers.push_back(*spooler::printerNameOf(handle->handle()));
    } else {
        for (const auto& printer : spooler::enumPrinters()) printers.push_back(printer.printerName);
    }
    for (const auto& name : printers) {
        auto handle = spooler::openPrinter(name);
        auto jobs = handle ? spooler::enumJobs(handle->handle()) : std::nullopt;
        if (!jobs) continue;
        for (const auto& job : *jobs) {
            std::printf("%u\t%s\t%s\t%u\t%s\t%s", job.jobId, job.printerName.c_str(), stateOf(job.status).c_str(),
                        job.pagesPrinted, job.userName.c_str(), job.document.c_str());
            if (!job.statusText.empty()) std::printf("\t%s", job.statusText.c_str());
            std::printf("\n");
        }
    }
    return 0;
}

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
    auto job = spooler::findJob(*id);
    if (!job) {
        std::fprintf(stderr, "kvx520 cancel: there is no job %u\n", *id);
        return 1;
    }
    auto handle = spooler::openPrinter(job->printerName);
    if (!handle || !spooler::setJob(handle->handle(), *id, spooler::JOB_CONTROL_CANCEL)) {
        std::fprintf(stderr, "kvx520 cancel: job %u could not be cancelled (error %u)\n", *id, platform::lastError());
        return 1;
    }
    return 0;
}

}  // namespace kvx::apps
