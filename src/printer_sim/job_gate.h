// A job on its way from one channel to the printing side, held where the printer stops.
//
// A scripted stop ("jam at page 2") lets the pages before it through, holds the stopped
// page and everything after it, and reports its code until a job command resumes the job:
// printed on (retry or continue: the held page is printed once), the page dropped, or the
// job cancelled (the pages printed so far stay; the rest is thrown away and the printing
// side sees the job end).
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

    // Takes job bytes as JobStreamSink::consume does: when the job ends within `bytes`, how
    // many of them belong to it. While stopped everything is held.
    std::optional<std::size_t> feed(std::string_view bytes, JobStreamSink& sink, std::deque<JobStop>& stops);

    bool stopped() const { return stopped_; }
    int stopCode() const { return stopCode_; }
    // Resumes a stopped job the way a job command asks; release() then does the work.
    void resume(Resume how);
    bool resumePending() const { return resume_.has_value(); }
    // After resume(): passes on what was held. When the job ended within the held bytes,
    // the text after its end (command text again); std::nullopt while the job goes on.
    std::optional<std::string> release(JobStreamSink& sink, std::deque<JobStop>& stops);

    // The channel closed mid-job.
    void abandon(JobStreamSink& sink);

private:
    // Passes on what may go and finds the job's end: its offset in job_, or nullopt.
    std::optional<std::size_t> advance(JobStreamSink& sink, std::deque<JobStop>& stops);
    void forwardTo(std::size_t end, JobStreamSink& sink);
    void reset();

    std::string job_;
    std::size_t forwarded_ = 0;
    std::size_t pagesChecked_ = 0;
    JobEndScanner scanner_;
    std::optional<std::size_t> end_;
    bool stopped_ = false;
    bool cancelling_ = false;
    int stopCode_ = 0;
    std::size_t heldFrom_ = 0;
    std::size_t heldTo_ = 0;
    std::optional<Resume> resume_;
};

}  // namespace kvx::printer_sim
