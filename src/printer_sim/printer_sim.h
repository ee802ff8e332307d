// The printer simulator: a test peer and demo printer that answers the printer's query
// protocol from a scriptable state, as a simulated USB printer in the machine root and on
// a loopback TCP port.
//
// Nothing here waits: pump() takes in what arrived and sends what is due at the time it is
// given. A SteppedClock (stepped_clock.h) pumps it as a test's time advances; SimThread
// (sim_thread.h) pumps it in real time for programs and real-time tests.
//
// Every channel (each TCP connection, the USB pipes) has its own input, replies and job.
// One pump prints at most one page of each job, after answering every query that came, so
// a long job never holds up the answers on other channels. What a TCP client can make the
// simulator hold is bounded: kInputLimit bytes of input not handled yet (the connection is
// not read further until they are), kJobBacklogLimit bytes of its job not printed yet, the
// data of one page held at a scripted stop (JobGate::kMaxHeld), and kReplyLimit bytes of
// replies the client has not taken; a client that lets its replies pile up beyond that is
// dropped.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvx::printer_sim {

using Millis = std::chrono::milliseconds;

struct Record {
    int code = 0;
    std::string name;
    std::string value;
};

// "code,name,value;" for each record.
std::string formatRecords(const std::vector<Record>& records);

// A job error the printer will run into: it stops after taking page `page` of a job and
// reports `code` (3019 feed jam, 3078 cassette empty, …) until a job command resumes it.
struct JobStop {
    int page = 2;
    int code = 3019;
};

struct SimState {
    // The answer to "Status?".
    std::vector<Record> status{{0, "Status", "Ready"}};
    // The answer to "Version?".
    Record version{0, "FW=1.00", "OPL=1.00"};
    // Answers to other queries, by word without the network prefix ("Features?").
    std::map<std::string, std::vector<Record>, std::less<>> queries;
    // Registered fingerprint names, answered to "FingerName?" as "1,Anna-2,Ben;".
    std::vector<std::string> fingerprintNames;
    // The last value of every "Word=value;" command, by word.
    std::map<std::string, std::string, std::less<>> settings;
    // The code of the record that accepts a setting or an action (20 or 21 are accepted).
    int acceptCode = 20;
    // Delay of every reply, unless a scripted action says otherwise.
    Millis replyDelay{0};
    // Job errors still to come, in order; each is used once. While a job is stopped,
    // "Status?" answers the stop's code; while a job is coming in or printing, code 2.
    // "RetryCurrentPage?", "ContinuePrint?", "GoNextPage?" and "MismatchPageAdd?" print
    // the held page and go on, "MismatchPageDelete?" drops it, "CancelJob?" ends the job
    // with the pages printed so far. Device commands are answered from `queries` first.
    std::deque<JobStop> jobStops;
};

// A printer with plausible settings and counters.
SimState defaultState();

// What the simulator does with one command; consumed in order, one per command, before it
// falls back to answering from the state.
struct Action {
    enum class Kind { Answer, Silence, Delay, Raw, Drop };
    Kind kind = Kind::Answer;
    Millis delay{0};
    std::string raw;
    // Sent as a message of its own right after the reply: a printer saying more than asked.
    std::string followUp;

    static Action answer() { return {}; }
    static Action answerThen(std::string followUp) { return {Kind::Answer, Millis{0}, {}, std::move(followUp)}; }
    static Action silence() { return {Kind::Silence, Millis{0}, {}, {}}; }
    static Action delayed(Millis delay) { return {Kind::Delay, delay, {}, {}}; }
    // Replies with exactly these bytes (after `delay`).
    static Action rawReply(std::string bytes, Millis delay = Millis{0}) {
        return {Kind::Raw, delay, std::move(bytes), {}};
    }
    // Drops the connection (TCP) or every pipe connection (USB) without a reply.
    static Action drop() { return {Kind::Drop, Millis{0}, {}, {}}; }
};

// One job on its way to the printing side: its bytes from the start command on, then its
// end or the loss of its channel. Each channel's job has a stream of its own.
class JobStream {
public:
    virtual ~JobStream() = default;
    virtual void write(std::string_view bytes) = 0;
    // The job's end command has been written.
    virtual void end() = 0;
    // The channel carrying the job closed (or was dropped) before the job's end.
    virtual void abandon() = 0;
    // Does the next piece of printing work (one page); false when there is none now.
    virtual bool printSome() { return false; }
    // Ended or abandoned, and all its work done.
    virtual bool done() const = 0;
    // Bytes written and not yet printed.
    virtual std::size_t backlog() const { return 0; }
};

// Where jobs go: a stream for every job that starts.
class JobStreamSink {
public:
    virtual ~JobStreamSink() = default;
    virtual std::unique_ptr<JobStream> openJob() = 0;
};

// Keeps every job's bytes, start to end command.
class RawJobCollector final : public JobStreamSink {
public:
    RawJobCollector();
    std::unique_ptr<JobStream> openJob() override;
    // Jobs that ended, in the order they ended.
    std::vector<std::string> finishedJobs() const;
    // The bytes of the job still coming in that started last ("" when none is).
    std::string currentJob() const;
    // Jobs whose channel closed before their end.
    std::vector<std::string> abandonedJobs() const;

    struct Jobs;

private:
    std::shared_ptr<Jobs> jobs_;
};

class PrinterSim {
public:
    static constexpr std::size_t kInputLimit = 64 * 1024;
    static constexpr std::size_t kJobBacklogLimit = 256 * 1024;
    static constexpr std::size_t kReplyLimit = 64 * 1024;

    explicit PrinterSim(SimState state = defaultState());
    ~PrinterSim();
    PrinterSim(const PrinterSim&) = delete;
    PrinterSim& operator=(const PrinterSim&) = delete;

    // Appears as USB printer `name` with these hardware ids in the current machine root.
    bool attachUsb(std::string_view name, std::vector<std::string> hardwareIds);
    void detachUsb();
    // The interface path of the USB device ("" when not attached).
    std::string usbDevicePath() const;
    // Listens on 127.0.0.1:`port` (0: any free port); the port, or std::nullopt.
    std::optional<std::uint16_t> listenTcp(std::uint16_t port = 0);

    // Takes in what arrived, answers, and sends the replies due at `now`.
    void pump(Millis now);

    // State and script; safe to call while another thread pumps.
    void update(const std::function<void(SimState&)>& change);
    SimState state() const;
    void script(Action action);
    // Puts bytes on the USB read pipe now, as if the printer had more to say.
    void queueUnsolicitedUsb(std::string bytes);
    void setJobSink(std::shared_ptr<JobStreamSink> sink);

    // The commands received, as sent (with any prefix), in order: the latest 10000.
    std::vector<std::string> receivedCommands() const;
    // Bytes held for the channels: input not handled yet, replies not taken by the host,
    // job bytes held at a stop and job bytes not printed yet.
    std::size_t bufferedBytes() const;
    // Jobs begun and not yet printed to their end.
    std::size_t jobsInProgress() const;
    // TCP connections open.
    std::size_t tcpConnections() const;
    // Replies still waiting for their time, and USB bytes the host has not read yet.
    std::size_t pendingReplies() const;
    std::size_t unreadUsbMessages() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kvx::printer_sim
