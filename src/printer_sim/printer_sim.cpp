#include "printer_sim/printer_sim.h"

#include <algorithm>

#include "platform/devices/simulated_usb.h"
#include "platform/net/tcp.h"
#include "printer_sim/job_gate.h"
#include "printer_sim/responder.h"

namespace kvx::printer_sim {

namespace {

constexpr std::string_view kJobStart = "Event=StartOfJob;";
constexpr std::string_view kJobEnd = "Event=EndOfJob;";
constexpr std::size_t kTcpChunk = 64 * 1024;

enum class Channel { Usb, Tcp };

struct Pending {
    Millis due;
    Channel channel;
    std::uint64_t connection;  // TCP connection id
    std::string bytes;
};

struct TcpConnection {
    std::uint64_t id;
    std::unique_ptr<platform::net::TcpStream> stream;
    bool inJob = false;
    std::unique_ptr<JobGate> gate = std::make_unique<JobGate>();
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

std::optional<std::size_t> RawJobCollector::consume(std::string_view bytes) {
    // The end command may straddle two pieces, so look from a little before the new bytes.
    std::size_t before = current_.size();
    current_.append(bytes);
    std::size_t from = before >= kJobEnd.size() ? before - kJobEnd.size() + 1 : 0;
    auto end = current_.find(kJobEnd, from);
    if (end == std::string::npos) return std::nullopt;
    std::size_t jobLength = end + kJobEnd.size();
    std::size_t taken = jobLength - before;
    current_.resize(jobLength);
    finished_.push_back(std::move(current_));
    current_.clear();
    return taken;
}

struct PrinterSim::Impl {
    mutable std::mutex mutex;
    SimState state;
    std::deque<Action> script;
    std::unique_ptr<platform::devices::SimulatedUsbDevice> usb;
    bool usbInJob = false;
    JobGate usbGate;
    std::unique_ptr<platform::net::TcpListener> listener;
    std::vector<TcpConnection> connections;
    std::uint64_t nextConnection = 1;
    std::vector<Pending> pending;
    std::vector<std::string> received;
    std::shared_ptr<JobStreamSink> sink = std::make_shared<RawJobCollector>();

    void dropTcp(std::uint64_t id) {
        connections.erase(std::remove_if(connections.begin(), connections.end(),
                                         [id](const TcpConnection& c) { return c.id == id; }),
                          connections.end());
    }

    void handleCommand(Channel channel, std::uint64_t id, std::string command, Millis now) {
        received.push_back(command);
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
                if (channel == Channel::Usb && usb) usb->dropConnections();
                if (channel == Channel::Tcp) dropTcp(id);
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
        if (reply && !reply->empty()) pending.push_back(Pending{now + action.delay, channel, id, std::move(*reply)});
        if (!action.followUp.empty()) pending.push_back(Pending{now + action.delay, channel, id, action.followUp});
    }

    JobGate* stoppedGate() {
        if (usbGate.stopped()) return &usbGate;
        for (auto& c : connections) {
            if (c.gate->stopped()) return c.gate.get();
        }
        return nullptr;
    }

    bool anyJobComingIn() const {
        return usbInJob || std::any_of(connections.begin(), connections.end(), [](const TcpConnection& c) { return c.inJob; });
    }

    JobGate& gateOf(Channel channel, std::uint64_t id) {
        if (channel == Channel::Tcp) {
            for (auto& c : connections) {
                if (c.id == id) return *c.gate;
            }
        }
        return usbGate;
    }

    // A job command resumed a stopped job: what was held goes on, and once the job has
    // ended, the text that followed it is command text again.
    void releaseResumed(Millis now) {
        if (usbGate.resumePending()) {
            if (auto rest = usbGate.release(*sink, state.jobStops)) {
                usbInJob = false;
                handleText(Channel::Usb, 0, *rest, usbInJob, now);
            }
        }
        for (std::size_t i = 0; i < connections.size(); ++i) {
            if (!connections[i].gate->resumePending()) continue;
            if (auto rest = connections[i].gate->release(*sink, state.jobStops)) {
                const std::uint64_t id = connections[i].id;
                bool inJob = false;
                connections[i].inJob = false;
                handleText(Channel::Tcp, id, *rest, inJob, now);
                auto it = std::find_if(connections.begin(), connections.end(),
                                       [id](const TcpConnection& c) { return c.id == id; });
                if (it != connections.end()) it->inJob = inJob;
            }
        }
    }

    // Text that arrived in one piece: commands, or a job stream from its start command on.
    void handleText(Channel channel, std::uint64_t id, std::string_view text, bool& inJob, Millis now) {
        while (!text.empty()) {
            if (inJob) {
                auto taken = gateOf(channel, id).feed(text, *sink, state.jobStops);
                if (!taken) return;
                inJob = false;
                text.remove_prefix(std::min(*taken, text.size()));
                continue;
            }
            auto commands = splitCommands(text);
            std::size_t offset = 0;
            bool jobStarted = false;
            for (auto& command : commands) {
                if (withoutNetPrefix(command).starts_with(kJobStart)) {
                    jobStarted = true;
                    break;
                }
                offset += command.size();
                handleCommand(channel, id, std::move(command), now);
            }
            if (!jobStarted) return;
            inJob = true;
            text.remove_prefix(offset);
        }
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
            auto it = std::find_if(connections.begin(), connections.end(),
                                   [&](const TcpConnection& c) { return c.id == reply.connection; });
            if (it != connections.end()) it->stream->send(reply.bytes);
        }
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(sent));
    }

    void pump(Millis now) {
        if (usb) {
            for (const auto& message : usb->service()) {
                if (usbInJob && isLoneQuery(message)) {
                    handleCommand(Channel::Usb, 0, message, now);
                } else {
                    handleText(Channel::Usb, 0, message, usbInJob, now);
                }
            }
        }
        if (listener) {
            while (auto stream = listener->accept()) {
                connections.push_back(TcpConnection{nextConnection++, std::move(stream)});
            }
        }
        for (std::size_t i = 0; i < connections.size();) {
            bool closed = false;
            std::uint64_t id = connections[i].id;
            while (!closed) {
                auto text = connections[i].stream->receiveAvailable(kTcpChunk, closed);
                if (!text || closed) break;
                bool inJob = connections[i].inJob;
                handleText(Channel::Tcp, id, *text, inJob, now);
                // Handling may have dropped this connection.
                auto it = std::find_if(connections.begin(), connections.end(),
                                       [id](const TcpConnection& c) { return c.id == id; });
                if (it == connections.end()) break;
                it->inJob = inJob;
            }
            bool stillThere = i < connections.size() && connections[i].id == id;
            if (stillThere && closed) {
                if (connections[i].inJob) connections[i].gate->abandon(*sink);
                connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(i));
            } else if (stillThere) {
                ++i;
            }
        }
        releaseResumed(now);
        deliverDue(now);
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
    return impl_->received;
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
