// The printer's spooler path: what sits between the spooler and the printer's port for a
// printer of our driver, in the place of its language monitor.
//
// For a job it carries every byte to the port unchanged and in order, and keeps the
// shared state file of its build up to date while it talks to the printer:
//   [DRVSPA] Printing     "1" from the job's start to its end
//   [DRVMSG] msgSending   "1" while it talks to the printer, then "0"
//   [DRVMSG] msgCode      the printer's status code as it last answered
//   [DRVMSG] msgRun       "1" while a job error waits for the operator's answer; the
//                         answer is [DRVMSG] msgResult once the monitor sets msgRun to "0"
//                         (a job cancelled or failed takes its error out of msgCode: "0")
//   [DRVMSG] PrintCancel  "0" at the job's start, "1" once it is cancelled (before the
//                         document ends when the cancel comes before its last page)
// and it takes device commands asked for as printer data (registerWithSpooler).
// Formats and timings: docs/spooler.md.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/build_profile.h"
#include "platform/spooler/spooler.h"
#include "spooler_path/port_link.h"
#include "spooler_path/timings.h"

namespace kvx::spooler_path {

// The build whose language monitor has this name; nullptr for a monitor of another driver.
const BuildProfile* profileOfMonitor(std::string_view monitorName);
// The build of an installed driver: by its monitor, else by its name; nullptr when not ours.
const BuildProfile* profileOfDriver(const platform::spooler::DriverInfo3& driver);

class JobSession {
public:
    // Opens the port for job `jobId` and marks the printer printing. nullptr with a
    // one-line reason when the port cannot be reached.
    static std::unique_ptr<JobSession> start(const BuildProfile& profile, const platform::spooler::PortInfo& port,
                                             std::uint32_t jobId, const Timings& timings, std::string* error);
    ~JobSession();  // the printer is no longer printing, nothing is being sent
    JobSession(const JobSession&) = delete;
    JobSession& operator=(const JobSession&) = delete;

    enum class Next { GoOn, Cancel, Fail };

    // Job bytes to the printer; false when the printer did not take them (error()).
    bool write(std::string_view bytes);
    // A page's bytes have all been sent: looks at the printer and at the queue, and works
    // off a job error with the operator. Cancel: stop sending pages and end the document.
    Next pageEnd();
    // The job's last byte has been sent: waits until the printer has taken the job,
    // working off job errors on the way.
    Next finish();

    // A cancel in the queue, or a stop signal to this process (print/interrupt.h).
    bool cancelRequested() const;
    // The job is stopped from this process: it counts as cancelled (PrintCancel) from now on.
    Next stop();

    bool cancelled() const { return cancelled_; }
    const std::string& error() const { return error_; }

private:
    JobSession(const BuildProfile& profile, std::uint32_t jobId, const Timings& timings, std::unique_ptr<PortLink> link);

    // The printer's status code, written to msgCode; nullopt when it did not answer.
    std::optional<int> pollStatus();
    // Counts status queries that could not reach the printer; true once it is gone.
    bool printerGone(std::optional<int> code);
    Next stopped(int code);
    Next cancel(bool tellPrinter);
    Next fail(std::string reason);
    // A job error into msgCode with the prompt raised; the job clears it when it is
    // cancelled or fails.
    void raiseError(int code);
    void clearRaisedError();
    void writeState(std::string_view section, std::string_view key, std::string_view value) const;
    int readState(std::string_view section, std::string_view key, int fallback) const;

    const BuildProfile& profile_;
    std::uint32_t jobId_;
    Timings timings_;
    std::unique_ptr<PortLink> link_;
    std::string stateFile_;
    std::optional<int> lastCode_;
    int unreachablePolls_ = 0;
    int raisedError_ = 0;  // the job error this job put into msgCode, 0 for none
    bool cancelled_ = false;
    std::string error_;
};

// Whether a status code stops the job until someone answers (an error of the status table).
bool isJobError(int code);

// Sends a device command to the printer behind `port` and gives the printer's status
// value: the code of the reply's first record when it is a status or result code (20, 21
// or 1000 and above); otherwise 6007 with the reply text in [DRVMSG] msgData.
// std::nullopt when the printer did not answer.
std::optional<std::uint32_t> deviceCommand(const BuildProfile& profile, const platform::spooler::PortInfo& port,
                                           std::string_view command, const Timings& timings = {});

// Registers the spooler path as the language monitor of both builds' drivers in this
// process, so that printer-data queries with a command text reach the printer.
void registerWithSpooler(const Timings& timings = {});

}  // namespace kvx::spooler_path
