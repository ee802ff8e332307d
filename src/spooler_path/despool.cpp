#include "spooler_path/despool.h"

#include <thread>

#include "platform/base/last_error.h"
#include "platform/fs/paths.h"
#include "platform/profile/profile.h"
#include "platform/spooler/spooler.h"
#include "print/interrupt.h"
#include "spooler_path/language_monitor.h"
#include "spooler_path/orphans.h"

namespace kvx::spooler_path {

namespace {

namespace spooler = platform::spooler;
using Clock = std::chrono::steady_clock;

constexpr Millis kTurnPoll{20};

// The folder part of a Windows path ("C:\x\y.dll" gives "C:\x").
std::string windowsFolder(std::string_view path) {
    const auto slash = path.find_last_of("\\/");
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

std::string inDriverFolder(const spooler::DriverInfo3& driver, std::string_view file) {
    if (file.find_first_of("\\/:") != std::string_view::npos) return std::string(file);
    return platform::joinWindowsPath(windowsFolder(driver.driverPath), file);
}

// Unidrv finds a driver's plug-ins in the [OEMFiles] section of an INI file among the
// driver's dependent files: OEMDriverFile1 is the render plug-in.
std::optional<std::filesystem::path> renderPluginOf(const spooler::DriverInfo3& driver) {
    for (const auto& file : driver.dependentFiles) {
        if (file.size() < 4) continue;
        std::string suffix = file.substr(file.size() - 4);
        for (auto& c : suffix) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (suffix != ".INI") continue;
        const std::string plugin =
            platform::profile::readText(inDriverFolder(driver, file), "OEMFiles", "OEMDriverFile1", "", 260);
        if (!plugin.empty()) return platform::hostPath(inDriverFolder(driver, plugin));
    }
    return std::nullopt;
}

// Whether an earlier job of the printer waits to print, in a process that is still there.
bool earlierJobWaits(platform::HANDLE printer, std::uint32_t jobId) {
    auto jobs = spooler::enumJobs(printer);
    if (!jobs) return false;
    for (const auto& job : *jobs) {
        if (job.jobId >= jobId) break;
        const bool done = job.status & (spooler::JOB_STATUS_ERROR | spooler::JOB_STATUS_PRINTED |
                                        spooler::JOB_STATUS_DELETING);
        if (!done && spooler::jobIsClaimed(job.jobId)) return true;
    }
    return false;
}

// Carries the stream from the render plug-in to the spooler path as it is made.
class SessionStream final : public print::JobStream {
public:
    SessionStream(JobSession& session, std::uint32_t jobId) : session_(session), jobId_(jobId) {}

    bool write(std::span<const std::uint8_t> bytes) override {
        return session_.write({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    }
    bool pageEnd(int pagesDone) override {
        pagesSent_ = pagesDone;
        spooler::updateJob(jobId_, 0, 0, static_cast<std::uint32_t>(pagesDone));
        next_ = session_.pageEnd();
        return next_ == JobSession::Next::GoOn;
    }
    // A stop signal came while a page was made: the job counts as cancelled before the
    // render plug-in records it at the document's end.
    void beforeDocumentEnd() override {
        if (print::stopRequested() != print::StopReason::None) session_.stop();
    }
    // Whole pages the printer was sent.
    int pagesSent() const { return pagesSent_; }
    bool finish() override {
        finished_ = true;
        next_ = session_.finish();
        return next_ == JobSession::Next::GoOn;
    }
    JobSession::Next next() const { return next_; }
    bool finished() const { return finished_; }

private:
    JobSession& session_;
    std::uint32_t jobId_;
    int pagesSent_ = 0;
    JobSession::Next next_ = JobSession::Next::GoOn;
    bool finished_ = false;
};

std::string pagesText(int pages) { return std::to_string(pages) + (pages == 1 ? " page" : " pages"); }

}  // namespace

PrinterJobResult printThroughSpooler(const PrinterJobRequest& request,
                                     const std::function<void(std::uint32_t)>& onQueued) {
    PrinterJobResult result;
    auto failed = [&](std::string error) {
        result.error = std::move(error);
        if (result.jobId != 0) {
            spooler::updateJob(result.jobId, spooler::JOB_STATUS_ERROR,
                               spooler::JOB_STATUS_PRINTING | spooler::JOB_STATUS_SPOOLING, std::nullopt, std::nullopt,
                               result.error);
        }
        return result;
    };
    if (request.inputs.empty()) return failed("no input files");

    // A job whose process died is ended before this one can wait for it.
    endOrphanedJobs(request.timings);

    std::string name = request.printerName;
    if (name.empty()) {
        auto fallback = spooler::getDefaultPrinter();
        if (!fallback && platform::lastError() != platform::ERROR_FILE_NOT_FOUND) {
            return failed(spooler::errorText(platform::lastError()));
        }
        if (!fallback) return failed("no printer named and no default printer set");
        name = *fallback;
    }
    auto printer = spooler::openPrinter(name);
    if (!printer) {
        const auto code = platform::lastError();
        if (code == spooler::ERROR_INVALID_PRINTER_NAME) return failed("no printer named '" + name + "' is installed");
        return failed(spooler::errorText(code));
    }
    auto info = spooler::getPrinter(printer->handle());
    auto driver = spooler::getPrinterDriver(printer->handle());
    if (!info || !driver) return failed("printer '" + name + "' has no installed driver");
    result.printerName = info->printerName;
    auto port = spooler::findPort(info->portName);
    if (!port) return failed("printer '" + name + "' prints to port " + info->portName + ", which is not installed");
    const BuildProfile* profile = profileOfDriver(*driver);
    if (profile == nullptr) return failed("printer '" + name + "' uses driver " + driver->name + ", not ours");
    auto plugin = renderPluginOf(*driver);
    if (!plugin) return failed("driver " + driver->name + " names no render plug-in ([OEMFiles] OEMDriverFile1 of its INI)");

    print::PrintRequest job;
    job.options = request.options;
    job.options.build = profile->build;
    if (job.options.documentName.empty()) job.options.documentName = request.inputs.front().filename().string();
    job.pluginLibrary = *plugin;
    job.printerDescription = platform::hostPath(driver->dataFile);
    job.printerName = info->printerName;
    job.defaultDevMode = info->devMode;

    std::unique_ptr<spooler::JobClaim> claim;
    auto id = spooler::startDocPrinter(printer->handle(), job.options.documentName, request.user, &claim);
    if (!id) {
        return failed("printer '" + name + "': the job could not be queued (" + spooler::errorText(platform::lastError()) +
                      ")");
    }
    result.jobId = *id;
    job.jobId = *id;
    if (onQueued) onQueued(*id);
    // Stopped by a signal before anything reached the printer: the job goes, as a cancel
    // of a waiting job does.
    auto stoppedBeforePrinting = [&] {
        spooler::removeJob(*id);
        result.cancelled = true;
        result.stopSignal = print::stopSignal();
        result.error = "job " + std::to_string(*id) + " was cancelled before it printed";
        return result;
    };

    // The job's documents are kept with the job while it waits, as the spooler keeps its
    // spool file: later changes to the inputs do not change the job.
    const std::filesystem::path folder = spooler::jobSpoolFolder(*id);
    int index = 0;
    for (const auto& input : request.inputs) {
        const auto copy = folder / (std::to_string(++index) + "-" + input.filename().string());
        std::error_code error;
        if (!std::filesystem::copy_file(input, copy, std::filesystem::copy_options::overwrite_existing, error)) {
            return failed(input.string() + ": cannot be read (" + error.message() + ")");
        }
        job.inputs.push_back(copy);
    }
    if (print::stopRequested() != print::StopReason::None) return stoppedBeforePrinting();
    spooler::updateJob(*id, 0, spooler::JOB_STATUS_SPOOLING);

    // Its turn: the printer free and no earlier job waiting for it.
    std::unique_ptr<spooler::JobClaim> turn;
    const auto giveUp = Clock::now() + request.timings.queueWait;
    while (true) {
        if (print::stopRequested() != print::StopReason::None) return stoppedBeforePrinting();
        auto queued = spooler::findJob(*id);
        if (!queued || (queued->status & spooler::JOB_STATUS_DELETING)) {
            spooler::removeJob(*id);
            result.cancelled = true;
            result.error = "job " + std::to_string(*id) + " was cancelled before it printed";
            return result;
        }
        turn = spooler::JobClaim::takePrinter(info->printerName);
        if (turn && !earlierJobWaits(printer->handle(), *id)) break;
        turn.reset();
        if (Clock::now() >= giveUp) return failed("the jobs before this one did not finish in time");
        std::this_thread::sleep_for(kTurnPoll);
    }

    spooler::updateJob(*id, spooler::JOB_STATUS_PRINTING, 0);
    std::string error;
    auto session = JobSession::start(*profile, *port, *id, request.timings, &error);
    if (!session) return failed(error);

    SessionStream stream(*session, *id);
    job.stream = &stream;
    const print::PrintResult printed = print::printJob(job);
    result.pages = printed.pages;
    JobSession::Next next = stream.next();
    const bool stopped = print::stopRequested() != print::StopReason::None;
    if (stopped && session->error().empty() && next != JobSession::Next::Fail) {
        // Stopped by a signal: what a cancel does. The document has ended after the pages
        // sent; the printer is told when it holds the job at a stop.
        if (next == JobSession::Next::GoOn) session->stop();
        result.cancelled = true;
        result.stopSignal = print::stopSignal();
        // A stop while a page was made fails the render with no page count: the stream knows.
        result.pages = stream.pagesSent();
        result.error = "job " + std::to_string(*id) + " was cancelled after " + pagesText(result.pages);
        session.reset();
        spooler::removeJob(*id);
        return result;
    }
    if (!printed.ok) {
        return failed(session->error().empty() ? printed.error : session->error());
    }
    if (next == JobSession::Next::Fail) return failed(session->error());
    if (next == JobSession::Next::GoOn && !stream.finished()) next = session->finish();
    if (next == JobSession::Next::Fail) return failed(session->error());
    if (next == JobSession::Next::Cancel || session->cancelled()) {
        result.cancelled = true;
        result.stopSignal = print::stopSignal();
        result.error = "job " + std::to_string(*id) + " was cancelled after " + pagesText(printed.pages);
    } else {
        result.ok = true;
    }
    session.reset();
    spooler::removeJob(*id);
    return result;
}

}  // namespace kvx::spooler_path
