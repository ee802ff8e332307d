/*
 * Builds the link for one spooler port from its kind and carries the job bytes and command
 * exchanges over it. PortLink::open picks TcpLink, UsbLink or FileLink; a TCP link connects its
 * job stream and a file link truncates its file only when opened for a job, while a USB link opens
 * both pipes either way. Commands go through exchange: TCP opens a fresh connection per command,
 * USB shares the job's write pipe so the printer reads commands in order with the job. Only the
 * TCP link tracks the end-of-job query itself, by reading its reply on the job stream; every reply
 * is complete at its first ';'.
 */
#include "spooler_path/port_link.h"

#include <algorithm>
#include <fstream>

#include "platform/devices/clock.h"
#include "platform/devices/usb_print.h"
#include "platform/fs/paths.h"
#include "platform/net/tcp.h"

namespace kvx::spooler_path {

namespace {

namespace net = platform::net;
namespace devices = platform::devices;
using platform::spooler::PortInfo;
using platform::spooler::PortKind;

// The printer's pipe takes writes as messages; a job goes in pieces of this size.
constexpr std::size_t kPipePiece = 16 * 1024;

// The job and the end-of-job query share data_, so that query's reply arrives behind the job;
// every other command gets its own short connection, leaving the job stream undisturbed.
class TcpLink final : public PortLink {
public:
    TcpLink(PortInfo port, Timings timings) : port_(std::move(port)), timings_(timings) {}

    // write, markJobEnd and jobEndAnswered all use data_, so they need a connect that succeeded
    // first; open calls this only when forJob is true.
    bool connect(std::string* error) {
        data_ = net::TcpStream::connect(port_.address, port_.tcpPort, static_cast<int>(timings_.connect.count()));
        if (!data_) {
            *error = "port " + port_.name + ": the printer at " + port_.address + ":" + std::to_string(port_.tcpPort) +
                     " does not accept a connection";
            return false;
        }
        // The send timeout (30 s by default) bounds one piece taken by the printer; the receive
        // timeout is the reply time.
        data_->setTimeouts(static_cast<int>(timings_.send.count()), static_cast<int>(timings_.reply.count()));
        return true;
    }

    // send may take only part of the bytes, so the loop repeats on the rest: 100 000 bytes taken
    // as 65 536 then 34 464 makes two passes. A failed or zero-byte send ends the job with a
    // reason.
    bool write(std::string_view bytes, std::string* error) override {
        while (!bytes.empty()) {
            auto sent = data_->send(bytes);
            if (!sent || *sent == 0) {
                *error = "port " + port_.name + ": the printer stopped taking the job";
                return false;
            }
            bytes.remove_prefix(*sent);
        }
        return true;
    }

    std::optional<std::string> exchange(std::string_view command) override {
        auto stream = net::TcpStream::connect(port_.address, port_.tcpPort, static_cast<int>(timings_.connect.count()));
        // Set on every exchange, so it reflects only the last one: a failed connect makes it true,
        // while a connect that succeeds but gets no reply leaves it false, which is how a late
        // reply is told apart.
        unreachable_ = stream == nullptr;
        if (!stream) return std::nullopt;
        stream->setTimeouts(static_cast<int>(timings_.reply.count()), static_cast<int>(timings_.reply.count()));
        if (!stream->send(command)) return std::nullopt;
        return readReply(*stream);
    }

    bool hasCommandChannel() const override { return true; }

    // The query goes on the job connection behind the last byte; a failed send is not reported, it
    // only leaves marked_ false.
    void markJobEnd(std::string_view query) override {
        std::string ignored;
        marked_ = write(query, &ignored);
    }

    // A poll that does not wait: each call appends what has arrived (up to 512 bytes) to reply_,
    // so a reply split across calls is still found. A query that never went out answers false, not
    // nullopt. A closed connection with no ';' yet marks the link lost.
    std::optional<bool> jobEndAnswered() override {
        if (!marked_) return false;
        bool closed = false;
        auto text = data_->receiveAvailable(512, closed);
        if (text && !text->empty()) reply_ += *text;
        const bool answered = reply_.find(';') != std::string::npos;
        if (closed && !answered) lost_ = true;
        return answered;
    }

    bool lost() const override { return lost_; }

private:
    // Reads until a reply record is complete (";") or the time runs out.
    std::optional<std::string> readReply(net::TcpStream& stream) {
        std::string reply;
        char buffer[512];
        while (reply.find(';') == std::string::npos) {
            auto got = stream.receive(buffer);
            if (!got || *got == 0) break;
            reply.append(buffer, *got);
        }
        if (reply.empty()) return std::nullopt;
        return reply;
    }

    PortInfo port_;
    Timings timings_;
    std::unique_ptr<net::TcpStream> data_;
    bool marked_ = false;
    bool lost_ = false;
    std::string reply_;
};

// Both pipes are opened even for a command-only link, because commands also go out on the write
// pipe.
class UsbLink final : public PortLink {
public:
    UsbLink(PortInfo port, Timings timings) : port_(std::move(port)), timings_(timings) {}

    bool openPipes(std::string* error) {
        const std::string base = port_.device + "\\";
        write_ = devices::openPipe(base + std::string(devices::kWritePipeName), devices::PipeAccess::Write,
                                   devices::kShareWrite);
        read_ = devices::openPipe(base + std::string(devices::kReadPipeName), devices::PipeAccess::Read,
                                  devices::kShareRead);
        if (!write_ || !read_) {
            *error = "port " + port_.name + ": the USB printer " + port_.device + " is not there";
            return false;
        }
        return true;
    }

    bool write(std::string_view bytes, std::string* error) override {
        while (!bytes.empty()) {
            // Each write is capped at kPipePiece: 40 000 bytes fully taken each time go as 16 384,
            // 16 384 and 7 232.
            auto written = write_->write(bytes.substr(0, kPipePiece));
            if (!written || *written == 0) {
                *error = "port " + port_.name + ": the USB printer stopped taking the job";
                return false;
            }
            bytes.remove_prefix(*written);
        }
        return true;
    }

    // The command goes on the same write pipe as the job, so the printer reads it after any job
    // bytes already sent; a failed write counts as unreachable.
    std::optional<std::string> exchange(std::string_view command) override {
        std::string ignored;
        unreachable_ = !write(command, &ignored);
        if (unreachable_) return std::nullopt;
        std::string reply;
        // The deadline is fixed once, so the whole exchange waits at most timings.reply however
        // slowly bytes trickle in; each read waits 100 ms or the time left, e.g. 50 ms when 2 950
        // ms of 3 000 have passed.
        const auto deadline = platform::systemClock().now() + timings_.reply;
        char buffer[512];
        while (reply.find(';') == std::string::npos) {
            const auto now = platform::systemClock().now();
            if (now >= deadline) break;
            auto got = read_->read(buffer, platform::systemClock(), std::min<Millis>(deadline - now, Millis{100}));
            if (got) reply.append(buffer, *got);
        }
        if (reply.empty()) return std::nullopt;
        return reply;
    }

    bool hasCommandChannel() const override { return true; }
    void markJobEnd(std::string_view) override {}
    // The pipe cannot show when the printer has taken the job, so nullopt leaves it to the
    // printer's status.
    std::optional<bool> jobEndAnswered() override { return std::nullopt; }
    // A write failure is dropped; there is no one to report it to for a dead process's job.
    void endAbandonedJob(std::string_view jobEnd) override {
        std::string ignored;
        write(jobEnd, &ignored);
    }

private:
    PortInfo port_;
    Timings timings_;
    std::unique_ptr<devices::UsbPipe> write_;
    std::unique_ptr<devices::UsbPipe> read_;
};

// Every write is flushed at once, so the file holds each piece as soon as it is sent; with no
// command channel, exchange never answers and the job end counts as answered immediately.
class FileLink final : public PortLink {
public:
    explicit FileLink(PortInfo port) : port_(std::move(port)) {}

    bool create(std::string* error) {
        // trunc empties an existing file first; only a link opened for a job gets here.
        out_.open(platform::hostPath(port_.file), std::ios::binary | std::ios::trunc);
        if (!out_) *error = "port " + port_.name + ": cannot write " + port_.file;
        return static_cast<bool>(out_);
    }

    bool write(std::string_view bytes, std::string* error) override {
        out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out_.flush();
        if (!out_) *error = "port " + port_.name + ": cannot write " + port_.file;
        return static_cast<bool>(out_);
    }
    std::optional<std::string> exchange(std::string_view) override { return std::nullopt; }
    bool hasCommandChannel() const override { return false; }
    void markJobEnd(std::string_view) override {}
    std::optional<bool> jobEndAnswered() override { return true; }

private:
    PortInfo port_;
    std::ofstream out_;
};

}  // namespace

// With forJob false a TCP link has no job stream and a file link has no open file, so they serve
// only exchange.
std::unique_ptr<PortLink> PortLink::open(const PortInfo& port, const Timings& timings, std::string* error,
                                         bool forJob) {
    switch (port.kind) {
        case PortKind::Tcp: {
            auto link = std::make_unique<TcpLink>(port, timings);
            if (forJob && !link->connect(error)) return nullptr;
            return link;
        }
        case PortKind::Usb: {
            auto link = std::make_unique<UsbLink>(port, timings);
            if (!link->openPipes(error)) return nullptr;
            return link;
        }
        case PortKind::File: {
            auto link = std::make_unique<FileLink>(port);
            if (forJob && !link->create(error)) return nullptr;
            return link;
        }
    }
    *error = "port " + port.name + ": unknown kind";
    return nullptr;
}

}  // namespace kvx::spooler_path
