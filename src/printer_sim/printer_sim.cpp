#include "printer_sim/printer_sim.h"

#include <algorithm>

#include "platform/devices/simulated_usb.h"
#include "platform/net/tcp.h"
#include "printer_sim/job_gate.h"
#include "printer_sim/responder.h"

namespace kvx::printer_sim {

namespace {

constexpr std::string_view kJobStart = "Event=StartOfJob;";

enum class Channel { Usb, Tcp };

struct Pending {
    Millis due;
    Channel channel;
    std::uint64_t connection;  // TCP connection id
    std::string bytes;
};

// A write of the host that is one query on its own ("Status?", "CancelJob?"): on the USB
// pipe it is a command even while a job comes in, as the printer's command channel is.
bool isLoneQuery(std::string_view message) {
    if (message.empty() || message.size() > 64 || message.back() != '?') return false;
    for (char c : message.substr(0, message.size() - 1)) {
        if (c == '?' || c == ';' || c == '=' || static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) return false;
    }
    return true;
}

}  // namespace

struct RawJobCollector::Jobs {
    mutable std::mutex mutex;
    std::vector<std::string> finished;
    std::vector<std::string> abandoned;
    std::deque<std::shared_ptr<std::string>> open;  // in the order the jobs started
};

namespace {

class RawJob final : public JobStream {
public:
    explicit RawJob(std::shared_ptr<RawJobCollector::Jobs> jobs) : jobs_(std::move(jobs)) {
        std::lock_guard lock(jobs_->mutex);
        jobs_->open.push_back(bytes_);
    }
    ~RawJob() override { close(nullptr); }
    void write(std::string_view bytes) override {
        std::lock_guard lock(jobs_->mutex);
        bytes_->append(bytes);
    }
    void end() override { close(&RawJobCollector::Jobs::finished); }
    void abandon() override { close(&RawJobCollector::Jobs::abandoned); }
    bool done() const override { return closed_; }

private:
    void close(std::vector<std::string> RawJobCollector::Jobs::*into) {
        if (closed_) return;
        closed_ = true;
        std::lock_guard lock(jobs_->mutex);
        std::erase(jobs_->open, bytes_);
        if (into) ((*jobs_).*into).push_back(*bytes_);
    }

    std::shared_ptr<RawJobCollector::Jobs> jobs_;
    std::shared_ptr<std::string> bytes_ = std::make_shared<std::string>();
    bool closed_ = false;
};

}  // namespace

RawJobCollector::RawJobCollector() : jobs_(std::make_shared<Jobs>()) {}

std::unique_ptr<JobStream> RawJobCollector::openJob() { return std::make_unique<RawJob>(jobs_); }

std::vector<std::string> RawJobCollector::finishedJobs() const {
    std::lock_guard lock(jobs_->mutex);
    return jobs_->finished;
}

std::vector<std::string> RawJobCollector::abandonedJobs() const {
    std::lock_guard lock(jobs_->mutex);
    return jobs_->abandoned;
}

std::string RawJobCollector::currentJob() const {
    std::lock_guard lock(jobs_->mutex);
    return jobs_->open.empty() ? std::string() : *jobs_->open.back();
}

namespace {

// A channel to the host: a TCP connection, or the USB pipes.
struct ChannelState {
    Channel kind = Channel::Tcp;
    std::uint64_t id = 0;
    std::unique_ptr<platform::net::TcpStream> stream;  // TCP only
    std::string input;    // arrived and not handled yet
    std::string replies;  // due and not taken by the host yet (TCP)
    JobGate gate;
    std::unique_ptr<JobStream> job;  // while a job comes in
    bool peerDone = false;           // the host has sent all it will send (TCP)
    bool closed = false;             // the host went away, or the channel is to be dropped
    // Unterminated text ended the input in the last round: if nothing follows it by the next
    // round, it is a command of its own ("RegisterFinger"); TCP may cut a command anywhere.
    std::optional<std::uint64_t> tailSince;  // the round it was first seen in

    std::size_t buffered() const {
        return input.size() + replies.size() + gate.held() + (job ? job->backlog() : 0);
    }
};

ChannelState usbChannelState() {
    ChannelState usb;
    usb.kind = Channel::Usb;
    return usb;
}

}  // namespace

struct PrinterSim::Impl {
    mutable std::mutex mutex;
    SimState state;
    std::deque<Action> script;
    std::unique_ptr<platform::devices::SimulatedUsbDevice> usb;
    ChannelState usbChannel = usbChannelState();
    std::unique_ptr<platform::net::TcpListener> listener;
    std::vector<std::unique_ptr<ChannelState>> connections;
    std::uint64_t nextConnection = 1;
    std::uint64_t round = 0;  // pumps so far
    std::vector<Pending> pending;
    std::deque<std::string> received;
    std::shared_ptr<JobStreamSink> sink = std::make_shared<RawJobCollector>();
    // Jobs whose bytes have all come (or whose channel went), still printing, with the
    // channel that sent them.
    std::vector<std::pair<std::uint64_t, std::unique_ptr<JobStream>>> printing;

    static constexpr std::size_t kKeptCommands = 10000;
    // Job bytes are passed on in pieces no larger than this, so a job's backlog stays near
    // its limit.
    static constexpr std::size_t kJobPiece = 16 * 1024;

    ChannelState* channel(Channel kind, std::uint64_t id) {
        if (kind == Channel::Usb) return &usbChannel;
        for (auto& c : connections) {
            if (c->id == id) return c.get();
        }
        return nullptr;
    }

    void handleCommand(ChannelState& ch, std::string command, Millis now) {
        received.push_back(command);
        if (received.size() > kKeptCommands) received.pop_front();
        Action action = Action::delayed(state.replyDelay);
        if (!script.empty()) {
            action = script.front();
            script.pop_front();
            if (action.kind == Action::Kind::Answer) action.delay = state.replyDelay;
        }
        std::optional<std::string> reply;
        const std::string_view word = withoutNetPrefix(command);
        if (JobGate* gate = stoppedGate()) {
            if (word == "RetryCurrentPage?" || word == "ContinuePrint?" || word == "GoNextPage?" ||
                word == "MismatchPageAdd?") {
                gate->resume(JobGate::Resume::PrintOn);
            } else if (word == "MismatchPageDelete?") {
                gate->resume(JobGate::Resume::DropPage);
            } else if (word == "CancelJob?") {
                gate->resume(JobGate::Resume::CancelJob);
            }
        }
        switch (action.kind) {
            case Action::Kind::Silence: return;
            case Action::Kind::Drop:
                if (ch.kind == Channel::Usb && usb) usb->dropConnections();
                if (ch.kind == Channel::Tcp) ch.closed = true;
                return;
            case Action::Kind::Raw: reply = action.raw; break;
            case Action::Kind::Answer:
            case Action::Kind::Delay: reply = answerCommand(state, command); break;
        }
        if (word == "Status?" && (action.kind == Action::Kind::Answer || action.kind == Action::Kind::Delay)) {
            if (JobGate* gate = stoppedGate()) {
                reply = formatRecords({{gate->stopCode(), "Status", "Stopped"}});
            } else if (anyJobComingIn()) {
                reply = formatRecords({{2, "Status", "Printing"}});
            }
        }
        if (reply && !reply->empty()) pending.push_back(Pending{now + action.delay, ch.kind, ch.id, std::move(*reply)});
        if (!action.followUp.empty()) pending.push_back(Pending{now + action.delay, ch.kind, ch.id, action.followUp});
    }

    JobGate* stoppedGate() {
        if (usbChannel.gate.stopped()) return &usbChannel.gate;
        for (auto& c : connections) {
            if (c->gate.stopped()) return &c->gate;
        }
        return nullptr;
    }

    // A job coming in, or one that came and is still printing.
    bool anyJobComingIn() const {
        return usbChannel.job ||
               std::any_of(printing.begin(), printing.end(), [](const auto& p) { return !p.second->done(); }) ||
               std::any_of(connections.begin(), connections.end(), [](const auto& c) { return c->job != nullptr; });
    }

    bool stillPrintingFor(std::uint64_t id) const {
        return std::any_of(printing.begin(), printing.end(), [id](const auto& p) { return p.first == id; });
    }

    // The job of `ch` is over: it prints on by itself.
    void jobEnded(ChannelState& ch) {
        printing.emplace_back(ch.id, std::move(ch.job));
    }

    // Handles what came in on `ch` as far as it can go now: commands are answered; job bytes
    // go on while the job's printing keeps up and no stop holds it.
    void handleInput(ChannelState& ch, Millis now) {
        std::size_t at = 0;
        while (at < ch.input.size() && !ch.closed) {
            if (ch.job) {
                if (ch.job->backlog() >= kJobBacklogLimit) break;
                bool ended = false;
                const std::string_view piece = std::string_view(ch.input).substr(at, kJobPiece);
                const std::size_t taken = ch.gate.feed(piece, *ch.job, state.jobStops, ended);
                at += taken;
                if (ended) {
                    jobEnded(ch);
                    continue;
                }
                if (taken == 0) break;  // stopped
                continue;
            }
            // Command text: each command ends after "?" or ";", and text left at the end is a
            // command of its own ("RegisterFinger").
            const std::string_view rest = std::string_view(ch.input).substr(at);
            const std::size_t stop = rest.find_first_of("?;");
            const std::size_t length = stop == std::string_view::npos ? rest.size() : stop + 1;
            if (stop == std::string_view::npos && ch.kind == Channel::Tcp && !ch.peerDone) {
                // The beginning of a job's start command is never a command of its own.
                if (kJobStart.starts_with(withoutNetPrefix(rest)) || std::string_view("NET.").starts_with(rest)) break;
                if (!ch.tailSince) ch.tailSince = round;
                if (*ch.tailSince == round) break;
            }
            ch.tailSince.reset();
            if (withoutNetPrefix(rest).starts_with(kJobStart)) {
                // One job at a time from a channel: the next waits until the last has printed.
                if (stillPrintingFor(ch.id)) break;
                ch.job = sink->openJob();
                continue;
            }
            handleCommand(ch, std::string(rest.substr(0, length)), now);
            at += length;
        }
        ch.input.erase(0, at);
    }

    // A job command resumed a stopped job: what was held goes on, and once the job has
    // ended, the text that followed it is command text again.
    void releaseResumed(Millis now) {
        auto release = [&](ChannelState& ch) {
            if (!ch.gate.resumePending() || !ch.job) return;
            if (ch.gate.release(*ch.job, state.jobStops)) jobEnded(ch);
            handleInput(ch, now);
        };
        release(usbChannel);
        for (auto& c : connections) release(*c);
    }

    // One page of every job in progress.
    void printSome() {
        if (usbChannel.job) usbChannel.job->printSome();
        for (auto& c : connections) {
            if (c->job) c->job->printSome();
        }
        for (auto& p : printing) p.second->printSome();
        std::erase_if(printing, [](const auto& p) { return p.second->done(); });
    }

    void deliverDue(Millis now) {
        std::stable_sort(pending.begin(), pending.end(), [](const Pending& a, const Pending& b) { return a.due < b.due; });
        std::size_t sent = 0;
        for (; sent < pending.size() && pending[sent].due <= now; ++sent) {
            Pending& reply = pending[sent];
            if (reply.channel == Channel::Usb) {
                if (usb) usb->queueToHost(std::move(reply.bytes));
                continue;
            }
            if (ChannelState* ch = channel(Channel::Tcp, reply.connection)) ch->replies += reply.bytes;
        }
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(sent));
        for (auto& c : connections) {
            if (c->replies.empty() || c->closed) continue;
            // Never wait for a host to read: what it does not take now waits here, up to a limit.
            auto taken = c->stream->sendAvailable(c->replies);
            if (!taken) {
                c->closed = true;
                continue;
            }
            c->replies.erase(0, *taken);
            if (c->replies.size() > kReplyLimit) c->closed = true;
        }
    }

    void readTcp(ChannelState& ch) {
        while (!ch.closed && !ch.peerDone && ch.input.size() < kInputLimit &&
               !(ch.job && ch.job->backlog() >= kJobBacklogLimit)) {
            bool closed = false;
            auto text = ch.stream->receiveAvailable(kInputLimit - ch.input.size(), closed);
            // What came before the host's end is still handled; the connection closes after it.
            if (closed) ch.peerDone = true;
            if (!text || text->empty()) break;
            ch.input += *text;
            ch.tailSince.reset();
        }
    }

    // Drops connections that closed or were dropped; a job they were sending is abandoned.
    // A host that has sent all it will send is let go once everything it sent is handled and
    // no stop holds its job (it may wait for that: closing is how a printer says it has read
    // the job).
    void dropClosed() {
        for (auto& c : connections) {
            if (c->peerDone && c->input.empty() && c->replies.empty() && !c->gate.stopped()) c->closed = true;
        }
        for (auto& c : connections) {
            if (!c->closed) continue;
            if (c->job) {
                c->gate.abandon(*c->job);
                jobEnded(*c);
            }
        }
        std::erase_if(connections, [](const auto& c) { return c->closed; });
    }

    void pump(Millis now) {
        ++round;
        if (usb) {
            // Each write is handled as it came, so commands keep their order.
            for (auto& message : usb->service()) {
                if (usbChannel.job && isLoneQuery(message)) {
                    handleCommand(usbChannel, std::move(message), now);
                } else {
                    usbChannel.input += message;
                    handleInput(usbChannel, now);
                }
            }
        }
        handleInput(usbChannel, now);
        if (listener) {
            while (auto stream = listener->accept()) {
                auto c = std::make_unique<ChannelState>();
                c->id = nextConnection++;
                c->stream = std::move(stream);
                connections.push_back(std::move(c));
            }
        }
        for (std::size_t i = 0; i < connections.size(); ++i) {
            ChannelState& ch = *connections[i];
            readTcp(ch);
            handleInput(ch, now);
        }
        releaseResumed(now);
        deliverDue(now);
        // The printing comes after every answer of this round has gone out.
        printSome();
        for (auto& c : connections) {
            if (!c->closed) handleInput(*c, now);
        }
        dropClosed();
    }

    std::size_t bufferedBytes() const {
        std::size_t total = usbChannel.buffered();
        for (const auto& c : connections) total += c->buffered();
        for (const auto& p : printing) total += p.second->backlog();
        return total;
    }
};

PrinterSim::PrinterSim(SimState state) : impl_(std::make_unique<Impl>()) { impl_->state = std::move(state); }

PrinterSim::~PrinterSim() = default;

bool PrinterSim::attachUsb(std::string_view name, std::vector<std::string> hardwareIds) {
    std::lock_guard lock(impl_->mutex);
    impl_->usb = platform::devices::SimulatedUsbDevice::create(name, std::move(hardwareIds));
    return impl_->usb != nullptr;
}

void PrinterSim::detachUsb() {
    std::lock_guard lock(impl_->mutex);
    impl_->usb.reset();
}

std::string PrinterSim::usbDevicePath() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->usb ? impl_->usb->devicePath() : std::string();
}

std::optional<std::uint16_t> PrinterSim::listenTcp(std::uint16_t port) {
    std::lock_guard lock(impl_->mutex);
    impl_->listener = platform::net::TcpListener::listenLoopback(port);
    if (!impl_->listener) return std::nullopt;
    return impl_->listener->port();
}

void PrinterSim::pump(Millis now) {
    std::lock_guard lock(impl_->mutex);
    impl_->pump(now);
}

void PrinterSim::update(const std::function<void(SimState&)>& change) {
    std::lock_guard lock(impl_->mutex);
    change(impl_->state);
}

SimState PrinterSim::state() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->state;
}

void PrinterSim::script(Action action) {
    std::lock_guard lock(impl_->mutex);
    impl_->script.push_back(std::move(action));
}

void PrinterSim::queueUnsolicitedUsb(std::string bytes) {
    std::lock_guard lock(impl_->mutex);
    if (impl_->usb) impl_->usb->queueToHost(std::move(bytes));
}

void PrinterSim::setJobSink(std::shared_ptr<JobStreamSink> sink) {
    std::lock_guard lock(impl_->mutex);
    impl_->sink = std::move(sink);
}

std::vector<std::string> PrinterSim::receivedCommands() const {
    std::lock_guard lock(impl_->mutex);
    return {impl_->received.begin(), impl_->received.end()};
}

std::size_t PrinterSim::bufferedBytes() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->bufferedBytes();
}

std::size_t PrinterSim::jobsInProgress() const {
    std::lock_guard lock(impl_->mutex);
    std::size_t count = impl_->printing.size() + (impl_->usbChannel.job ? 1 : 0);
    for (const auto& c : impl_->connections) count += c->job ? 1 : 0;
    return count;
}

std::size_t PrinterSim::tcpConnections() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->connections.size();
}

std::size_t PrinterSim::pendingReplies() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->pending.size();
}

std::size_t PrinterSim::unreadUsbMessages() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->usb ? impl_->usb->queuedToHost() : 0;
}

}  // namespace kvx::printer_sim
