// A job sent to a network printer's raw port.
#include <array>

#include "platform/net/tcp.h"
#include "print/transport.h"

namespace kvx::print {
namespace {

constexpr int kConnectTimeoutMs = 10'000;
constexpr int kSendTimeoutMs = 60'000;

class TcpTransport final : public Transport {
public:
    TcpTransport(std::string host, std::uint16_t port) : host_(std::move(host)), port_(port) {}

    std::filesystem::path spoolFolder() const override {
        std::error_code ec;
        auto folder = std::filesystem::temp_directory_path(ec);
        return ec ? std::filesystem::path("/tmp") : folder;
    }

    bool deliver(SpooledJob& job, const ProgressFn&, std::string* error) override {
        const std::string where = host_ + ":" + std::to_string(port_);
        const std::string dropped = "printer " + where + " dropped the connection during the job";
        auto stream = platform::net::TcpStream::connect(host_, port_, kConnectTimeoutMs);
        if (!stream) {
            *error = "printer " + where + " refused the connection or did not answer";
            return false;
        }
        stream->setTimeouts(kSendTimeoutMs, kSendTimeoutMs);
        const auto send = [&](std::span<const char> bytes) {
            if (writeAll({bytes.data(), bytes.size()}, [&](std::string_view rest) { return stream->send(rest); })) {
                return true;
            }
            *error = dropped;
            return false;
        };
        if (!job.forEachChunk(send, error)) return false;
        // The job is printed once the printer has read all of it: it then closes its side.
        // A printer that dropped the link resets it instead.
        if (!stream->shutdownSend()) {
            *error = dropped;
            return false;
        }
        std::array<char, 4096> reply{};
        for (;;) {
            auto n = stream->receive(reply);
            if (!n) {
                *error = dropped;
                return false;
            }
            if (*n == 0) return true;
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
