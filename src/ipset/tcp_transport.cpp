/*
 * Implements the TCP side of Transport. openTcp takes the printer address from the driver's
 * win.ini port entry or the configured default, then probes it with one connection that sends
 * "NET.CloseSocket?" and closes. Each send makes fresh connections, prefixing "NET.", and keeps
 * the connection that worked for one receive, which then closes it. Every connection attempt
 * records in win.ini whether it succeeded.
 */
#include "common/build_profile.h"
#include "common/shared_state.h"
#include "ipset/counted_tries.h"
#include "ipset/transports.h"
#include "platform/net/tcp.h"
#include "platform/profile/profile.h"

namespace kvx::ipset {

namespace {

namespace net = platform::net;

constexpr int kSocketTimeoutMs = 5000;
// This is the read capacity for the dotted address.
constexpr std::size_t kAddressCapacity = 16;  // dotted IPv4, 15 characters
constexpr std::string_view kNetPrefix = "NET.";
constexpr std::string_view kCloseSocket = "NET.CloseSocket?";

std::string_view section() { return networkProfile().monitorSection; }

class TcpTransport final : public Transport {
public:
    TcpTransport(std::string address, const TransportConfig& config)
        : address_(std::move(address)), port_(config.port), connectTimeoutMs_(config.connectTimeoutMs) {}

    // A new connection; every attempt records in win.ini whether the printer answered.
    std::unique_ptr<net::TcpStream> connectOnce() const {
        // The connect timeout comes from the config. Once connected, both send and receive get a
        // fixed 5-second timeout.
        auto stream = net::TcpStream::connect(address_, port_, connectTimeoutMs_);
        if (stream) stream->setTimeouts(kSocketTimeoutMs, kSocketTimeoutMs);
        // The flag is rewritten on every attempt, probe and retries alike, so it always holds the
        // outcome of the latest attempt.
        platform::profile::writeWinIniText(section(), state::winini::kConnect, stream ? "1" : "0");
        return stream;
    }

    // Opening: one connection to see whether the printer is there, closed politely at once.
    void probe() {
        // connected_ is set only here; later failed sends never clear it.
        auto stream = connectOnce();
        if (!stream) return;
        stream->send(kCloseSocket);
        stream->close();
        connected_ = true;
    }

    bool connected() const override { return connected_; }
    bool viaUsb() const override { return false; }

    SendResult send(std::string_view command) override {
        // An unprobed printer answers NoChannel, which the dialog shows as a communication error.
        if (!connected_) return SendResult::NoChannel;
        // For example, "CheckIP?" goes out as "NET.CheckIP?".
        std::string bytes = std::string(kNetPrefix) + std::string(command);
        // This drops any connection left by an earlier send that was never received.
        current_.reset();
        bool sent = countedTries([&] {
            auto stream = connectOnce();
            // A failed connect or short write leads to another fresh connection. Success on the
            // third attempt still counts as NotSent.
            if (!stream) return TryOutcome::Again;
            auto count = stream->send(bytes);
            if (!count || *count != bytes.size()) return TryOutcome::Again;
            current_ = std::move(stream);
            return TryOutcome::Done;
        });
        // The stream from a third-attempt success is closed here, not kept.
        if (!sent) current_.reset();
        return sent ? SendResult::Sent : SendResult::NotSent;
    }

    std::optional<Reply> receive() override {
        if (!current_) return std::nullopt;
        // There is one read of up to 20 bytes. The stream is closed afterwards whatever happened,
        // so a second receive returns std::nullopt.
        std::array<char, Reply{}.size()> buffer{};
        auto count = current_->receive(buffer);
        current_.reset();
        if (!count || *count == 0) return std::nullopt;
        Reply reply{};
        // All 20 bytes are copied; those past the received count stay zero.
        for (std::size_t i = 0; i < buffer.size(); ++i) reply[i] = static_cast<std::uint8_t>(buffer[i]);
        return reply;
    }

private:
    std::string address_;
    std::uint16_t port_;
    int connectTimeoutMs_;
    bool connected_ = false;
    std::unique_ptr<net::TcpStream> current_;
};

}  // namespace

std::unique_ptr<Transport> openTcp(const TransportConfig& config) {
    std::string address =
        platform::profile::readWinIniText(section(), state::winini::kPrintPortInUse, "", kAddressCapacity);
    // An empty port entry falls back to config.defaultAddress.
    if (address.empty()) address = config.defaultAddress;
    auto transport = std::make_unique<TcpTransport>(std::move(address), config);
    transport->probe();
    return transport;
}

}  // namespace kvx::ipset
