#include "printer_sim/job_gate.h"

namespace kvx::printer_sim {

namespace {

constexpr std::string_view kEndOfJob = "Event=EndOfJob;";
constexpr std::string_view kNet = "NET.";

// The end-of-job command that closes `job` at `end`, with its prefix.
std::string endCommand(std::string_view job, std::size_t end) {
    const std::size_t netLength = kNet.size() + kEndOfJob.size();
    if (end >= netLength && job.substr(end - netLength, kNet.size()) == kNet) return std::string(kNet) + std::string(kEndOfJob);
    return std::string(kEndOfJob);
}

}  // namespace

void JobGate::reset() {
    job_.clear();
    forwarded_ = 0;
    pagesChecked_ = 0;
    scanner_ = JobEndScanner{};
    stopped_ = false;
    cancelling_ = false;
    end_.reset();
    stopCode_ = 0;
    resume_.reset();
}

void JobGate::forwardTo(std::size_t end, JobStreamSink& sink) {
    if (end > forwarded_) sink.consume(std::string_view(job_).substr(forwarded_, end - forwarded_));
    forwarded_ = std::max(forwarded_, end);
}

std::optional<std::size_t> JobGate::advance(JobStreamSink& sink, std::deque<JobStop>& stops) {
    if (stopped_) return std::nullopt;
    // The scanner tells where the job ends only once.
    if (!end_) end_ = scanner_.scan(job_);
    const auto end = end_;
    const std::size_t limit = end ? *end : job_.size();
    const auto& pageEnds = scanner_.pageEnds();
    while (pagesChecked_ < pageEnds.size() && pageEnds[pagesChecked_] <= limit) {
        const std::size_t index = pagesChecked_++;
        if (cancelling_ || stops.empty() || stops.front().page != static_cast<int>(index) + 1) continue;
        heldFrom_ = index > 0 ? pageEnds[index - 1] : 0;
        heldTo_ = pageEnds[index];
        forwardTo(heldFrom_, sink);
        stopped_ = true;
        stopCode_ = stops.front().code;
        stops.pop_front();
        return std::nullopt;
    }
    if (cancelling_) {
        if (!end) return std::nullopt;
        // Only the end of the job reaches the printing side.
        sink.consume(endCommand(job_, *end));
        return end;
    }
    forwardTo(limit, sink);
    return end;
}

std::optional<std::size_t> JobGate::feed(std::string_view bytes, JobStreamSink& sink, std::deque<JobStop>& stops) {
    const std::size_t before = job_.size();
    if (stops.empty() && !stopped_ && !cancelling_ && forwarded_ == before) {
        // No stop to come and nothing held: the printing side takes the bytes as they come
        // and says itself where the job ends.
        auto taken = sink.consume(bytes);
        if (taken) {
            reset();
            return taken;
        }
        job_.append(bytes);
        forwarded_ = job_.size();
        if (!end_) end_ = scanner_.scan(job_);
        pagesChecked_ = scanner_.pageEnds().size();
        return std::nullopt;
    }
    job_.append(bytes);
    auto end = advance(sink, stops);
    if (!end) return std::nullopt;
    const std::size_t taken = *end - before;
    reset();
    return taken;
}

void JobGate::resume(Resume how) {
    if (stopped_) resume_ = how;
}

std::optional<std::string> JobGate::release(JobStreamSink& sink, std::deque<JobStop>& stops) {
    if (!resume_) return std::nullopt;
    const Resume how = *resume_;
    resume_.reset();
    stopped_ = false;
    if (how == Resume::DropPage) forwarded_ = heldTo_;
    if (how == Resume::CancelJob) cancelling_ = true;
    auto end = advance(sink, stops);
    if (!end) return std::nullopt;
    std::string rest = job_.substr(*end);
    reset();
    return rest;
}

void JobGate::abandon(JobStreamSink& sink) {
    if (!job_.empty()) sink.abandon();
    reset();
}

}  // namespace kvx::printer_sim
