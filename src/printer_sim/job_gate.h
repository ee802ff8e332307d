// A job on its way from one channel to the printing side, held where the printer stops.
//
// A scripted stop ("jam at page 2") lets the pages before it through, holds the stopped
// page, takes nothing more from the channel, and reports its code until a job command
// resumes the job: printed on (retry or continue: the held page is printed once), the page
// dropped, or the job cancelled (the pages printed so far stay; the rest is thrown away and
// the printing side sees the job end). A page that a stop is waiting for is held whole
// until its end has come, so the printing side never gets a part of a page it must not print.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "printer_sim/job_decoder.h"
#include "printer_sim/printer_sim.h"

namespace kvx::printer_sim {

class JobGate {
public:
    enum class Resume { PrintOn, DropPage, CancelJob };
    // A page held for a stop that grows past this takes no more bytes from its channel.
    static constexpr std::size_t kMaxHeld = 32 * 1024 * 1024;

    // Takes the next job bytes (the first call begins with the job's start command) and
    // passes on what may go. Returns how many of `bytes` it took: all of them, those up to
    // the job's end, or none while stopped (or while it holds kMaxHeld bytes of a page a
    // stop waits for). `ended` is set when the job has ended and its
    // end gone to `job`.
    std::size_t feed(std::string_view bytes, JobStream& job, std::deque<JobStop>& stops, bool& ended);

    bool stopped() const { return stopped_; }
    int stopCode() const { return stopCode_; }
    // Resumes a stopped job the way a job command asks; release() then does the work.
    void resume(Resume how);
    bool resumePending() const { return resume_.has_value(); }
    // After resume(): passes on what was held. true when the job ended within it.
    bool release(JobStream& job, std::deque<JobStop>& stops);

    // The channel closed mid-job: the job is abandoned and what was held dropped.
    void abandon(JobStream& job);

    // Job bytes held here.
    std::size_t held() const { return held_.size(); }

private:
    // Passes on what may go; true when the job has ended.
    bool advance(JobStream& job, std::deque<JobStop>& stops);
    void forwardUpTo(std::size_t offset, JobStream& job);
    void dropUpTo(std::size_t offset);
    void reset();

    std::string held_;             // job bytes from offset heldBase_ on, not passed on yet
    std::size_t heldBase_ = 0;
    JobEndScanner scanner_;
    std::deque<std::size_t> pageEnds_;  // found and not yet checked for a stop
    std::optional<std::size_t> end_;
    int pagesSeen_ = 0;
    std::size_t lastPageEnd_ = 0;
    bool stopped_ = false;
    bool cancelling_ = false;
    int stopCode_ = 0;
    std::size_t heldTo_ = 0;       // end of the stopped page
    std::optional<Resume> resume_;
};

}  // namespace kvx::printer_sim
