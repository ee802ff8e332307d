// The spooler path's connection to a printer's port: the job's bytes in order, and the
// printer's command channel for status queries and device commands beside them.
//
//   USB port   one write pipe for the job and the commands, so the printer reads them in
//              the order sent; replies come on the read pipe.
//   TCP port   one connection for the job; every command on a connection of its own.
//   file port  the job is written to the file; there is no command channel.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/spooler/spooler.h"
#include "spooler_path/timings.h"

namespace kvx::spooler_path {

class PortLink {
public:
    // nullptr with a one-line reason when the port cannot be reached. A link opened only
    // for commands (`forJob` false) sends no job and leaves a file port's file alone.
    static std::unique_ptr<PortLink> open(const platform::spooler::PortInfo& port, const Timings& timings,
                                          std::string* error, bool forJob = true);
    virtual ~PortLink() = default;

    // Sends job bytes; false with a reason when the printer did not take them.
    virtual bool write(std::string_view bytes, std::string* error) = 0;
    // One command and its reply text; std::nullopt when no reply came in time or the port
    // has no command channel.
    virtual std::optional<std::string> exchange(std::string_view command) = 0;
    virtual bool hasCommandChannel() const = 0;

    // After the job's last byte: `query` is sent behind the job where the port keeps
    // order with it, so its reply means the printer has taken the whole job.
    virtual void markJobEnd(std::string_view query) = 0;
    // true once the printer has answered the query behind the job; nullopt when the port
    // cannot tell (then the printer's status says it).
    virtual std::optional<bool> jobEndAnswered() = 0;
    // Ends a job that a process which died had begun on this port (`jobEnd` is the job's end
    // command). Only a USB printer still waits for it: a TCP printer saw the dead process's
    // connection close, and a file port's file is the job.
    virtual void endAbandonedJob(std::string_view jobEnd) { (void)jobEnd; }
    // The printer closed the job's connection.
    virtual bool lost() const { return false; }
    // The last exchange could not reach the printer at all (as against a late reply).
    bool unreachable() const { return unreachable_; }

protected:
    bool unreachable_ = false;
};

}  // namespace kvx::spooler_path
