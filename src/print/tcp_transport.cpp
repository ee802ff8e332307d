// A job sent to a network printer's raw port.
#include <array>
#include <cerrno>
#include <chrono>

#include "platform/net/tcp.h"
#include "print/interrupt.h"
#include "print/transport.h"

namespace kvx::print {
namespace {

constexpr int kConnectTimeoutMs = 10'000;
// How often the wait for the printer's end of the job looks at what it has taken.
constexpr int kEndPollMs = 1000;

bool timedOut() { return errno == EAGAIN || errno == EWOULDBLOCK; }

class TcpTransport final : public Transport {
public:
    TcpTransport(std::string host, std::uint16_t port) : host_(std::move(host)), port_(port) {}

    std::filesystem::path spoolFolder() const override { return temporaryFolder(); }

    bool deliver(SpooledJob& job, const ProgressFn&, std::string* error) override {
        const std::string where = host_ + ":" + std::to_string(port_);
        const std::string dropped = "printer " + where + " dropped the connection during the job";
        const std::string stalled = "printer " + where + " stopped reading the job (nothing taken for " +
                                    std::to_string(kPrinterStallSeconds) + " s)";
        auto stream = platform::net::TcpStream::connect(host_, port_, kConnectTimeoutMs);
        if (!stream) {
            *error = "printer " + where + " refused the connection or did not answer";
            return false;
        }
        // Short waits, so that a stop request is seen; the printer is given up on only after
        // kPrinterStallSeconds without taking a byte.
        stream->setTimeouts(kEndPollMs, kEndPollMs);
        using Clock = std::chrono::steady_clock;
        const auto stallLimit = std::chrono::seconds(kPrinterStallSeconds);
        auto lastProgress = Clock::now();
        const auto send = [&](std::span<const char> bytes) {
            bool stall = false;
            const auto sendSome = [&](std::string_view rest) -> std::optional<std::size_t> {
                for (;;) {
                    auto n = stream->send(rest);
                    if (n && *n > 0) {
                        lastProgress = Clock::now();
                        return n;
                    }
                    if (!n && !timedOut()) return std::nullopt;
                    if (stopRequested() != StopReason::None) return std::nullopt;
                    if (Clock::now() - lastProgress >= stallLimit) {
                        stall = true;
                        return std::nullopt;
                    }
                }
            };
            if (writeAll({bytes.data(), bytes.size()}, sendSome)) return true;
            *error = stopRequested() != StopReason::None ? "the job was stopped" : stall ? stalled : dropped;
            return false;
        };
        if (!job.forEachChunk(send, error)) return false;
        // The job is printed once the printer has read all of it: it then closes its side.
        // A printer that dropped the link resets it instead; one that keeps taking data is
        // waited for as long as it makes progress.
        if (!stream->shutdownSend()) {
            *error = dropped;
            return false;
        }
        lastProgress = Clock::now();
        auto unsent = stream->unsentBytes();
        std::array<char, 4096> reply{};
        for (;;) {
            auto n = stream->receive(reply);
            if (n && *n == 0) return true;
            if (n) continue;  // a reply the job does not need
            if (!timedOut()) {
                *error = dropped;
                return false;
            }
            if (stopRequested() != StopReason::None) {
                *error = "the job was stopped";
                return false;
            }
            const auto now = Clock::now();
            const auto left = stream->unsentBytes();
            if (left && unsent && *left < *unsent) lastProgress = now;
            unsent = left;
            if (now - lastProgress >= stallLimit) {
                *error = stalled;
                return false;
            }
        }
    }

private:
    std::string host_;
    std::uint16_t port_;
};

}  // namespace

std::unique_ptr<Transport> tcpTransport(std::string host, std::uint16_t port) {
    return std::make_unique<TcpTransport>(std::move(host), port);
}

}  // namespace kvx::print
