/*
 * Holds a job's bytes in held_ and passes them to a JobStream only as far as the scripted stops
 * allow, with heldBase_ as the job offset of held_'s first byte. feed() appends bytes, queues the
 * page ends the scanner found, and calls advance(). advance() counts each page end against the
 * next JobStop: the pages before it are forwarded, and the stopped page is held up to heldTo_.
 * While stopped, feed() takes nothing until resume() records how to go on and release() applies it
 * and advances again. When the job ends, reset() readies the gate for the next job.
 */
#include "printer_sim/job_gate.h"

#include <algorithm>

namespace kvx::printer_sim {

// Assigning a fresh gate also clears the scanner and page count, so the next job counts its pages
// from one.
void JobGate::reset() { *this = JobGate{}; }

void JobGate::forwardUpTo(std::size_t offset, JobStream& job) {
    if (offset <= heldBase_) return;
    // For example, with heldBase_ 100, 50 bytes held and offset 120, 20 bytes go out and heldBase_
    // becomes 120.
    const std::size_t n = std::min(offset - heldBase_, held_.size());
    job.write(std::string_view(held_).substr(0, n));
    held_.erase(0, n);
    heldBase_ += n;
}

void JobGate::dropUpTo(std::size_t offset) {
    if (offset <= heldBase_) return;
    const std::size_t n = std::min(offset - heldBase_, held_.size());
    held_.erase(0, n);
    heldBase_ += n;
}

bool JobGate::advance(JobStream& job, std::deque<JobStop>& stops) {
    while (!stopped_ && !pageEnds_.empty()) {
        const std::size_t pageEnd = pageEnds_.front();
        pageEnds_.pop_front();
        ++pagesSeen_;
        // pagesSeen_ starts at 1 for the first page end, so a stop at page 2 matches the second
        // page end. A stop is never taken while cancelling.
        if (!cancelling_ && !stops.empty() && stops.front().page == pagesSeen_) {
            forwardUpTo(lastPageEnd_, job);
            stopped_ = true;
            stopCode_ = stops.front().code;
            stops.pop_front();
            heldTo_ = pageEnd;
        }
        lastPageEnd_ = pageEnd;
    }
    if (stopped_) return false;
    const std::size_t heldEnd = heldBase_ + held_.size();
    if (cancelling_) {
        if (!end_) {
            // While cancelling, everything that arrives before the end is thrown away.
            dropUpTo(heldEnd);
            return false;
        }
        // Only the end of the job reaches the printing side.
        dropUpTo(*end_);
        job.write(scanner_.endPrefixed() ? "NET.Event=EndOfJob;" : "Event=EndOfJob;");
        job.end();
        return true;
    }
    if (end_) {
        forwardUpTo(*end_, job);
        job.end();
        return true;
    }
    // A page that a stop waits for stays here until its end is known.
    const bool stopAhead = !stops.empty() && stops.front().page == pagesSeen_ + 1;
    // Without a stop ahead, everything held goes out as it arrives.
    forwardUpTo(stopAhead ? lastPageEnd_ : heldEnd, job);
    return false;
}

std::size_t JobGate::feed(std::string_view bytes, JobStream& job, std::deque<JobStop>& stops, bool& ended) {
    ended = false;
    if (stopped_ || held_.size() >= kMaxHeld) return 0;
    const auto used = scanner_.feed(bytes);
    // An end found limits the take to the bytes through it; otherwise all bytes are taken.
    const std::size_t take = used ? *used : bytes.size();
    held_.append(bytes.substr(0, take));
    for (std::size_t pageEnd : scanner_.takePageEnds()) pageEnds_.push_back(pageEnd);
    if (used) end_ = heldBase_ + held_.size();
    ended = advance(job, stops);
    if (ended) reset();
    return take;
}

void JobGate::resume(Resume how) {
    if (stopped_) resume_ = how;
}

bool JobGate::release(JobStream& job, std::deque<JobStop>& stops) {
    if (!resume_) return false;
    const Resume how = *resume_;
    resume_.reset();
    stopped_ = false;
    // Printing on forwards the held page once; dropping discards it; cancelling leaves it for
    // advance() to drop.
    if (how == Resume::PrintOn) forwardUpTo(heldTo_, job);
    if (how == Resume::DropPage) dropUpTo(heldTo_);
    if (how == Resume::CancelJob) cancelling_ = true;
    const bool ended = advance(job, stops);
    if (ended) reset();
    return ended;
}

void JobGate::abandon(JobStream& job) {
    job.abandon();
    reset();
}

}  // namespace kvx::printer_sim
