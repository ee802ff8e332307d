/*
 * Serves one simulated USB printer through two listening sequenced-packet sockets and a record
 * folder that the host's lookup reads. create binds both pipes under a random endpoint, writes the
 * record and runs a Plug and Play rescan; the destructor removes the record and rescans again.
 * service must be called again and again: it accepts connections, collects host writes and turns
 * read-pipe messages into per-connection request queues. deliver then answers those requests from
 * toHost_, and queueToHost also calls it.
 */
#include "platform/devices/simulated_usb.h"

#include "platform/devices/plug_and_play.h"

#include <algorithm>
#include <fstream>
#include <cctype>
#include <random>

#include "platform/devices/device_path.h"
#include "platform/devices/sim_record.h"
#include "platform/devices/unix_socket.h"
#include "platform/devices/usb_print.h"

namespace kvx::platform::devices {

namespace {

using detail::Fd;

// One host connection on the read pipe; each read the host starts adds one buffer size, and each
// size is answered by at most one piece.
struct Reader {
    Fd connection;
    std::deque<std::size_t> requests;  // buffer sizes of the reads the host has started
};

// Sixteen lowercase hex digits, which name both sockets of this run.
std::string randomEndpoint() {
    std::random_device entropy;
    std::string text;
    const char* digits = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) text += digits[entropy() % 16];
    return text;
}

// Takes the four characters after vid_ and pid_ from a lowercased copy; e.g. USB\VID_1A2B&PID_3C4D
// gives 1a2b and 3c4d, while a missing tag or a non-hex value gives 0000.
std::pair<std::string, std::string> vendorAndProduct(std::string_view hardwareId) {
    std::string id(hardwareId);
    std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    auto take = [&](std::string_view tag) {
        auto at = id.find(tag);
        std::string value = at == std::string::npos ? "" : id.substr(at + tag.size(), 4);
        bool hex = value.size() == 4 &&
                   std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
        return hex ? value : std::string("0000");
    };
    return {take("vid_"), take("pid_")};
}

}  // namespace

struct SimulatedUsbDevice::Endpoints {
    Fd writeListener;  // PIPE00: host to printer
    Fd readListener;   // PIPE01: printer to host
    std::vector<Fd> writers;
    std::vector<Reader> readers;
};

SimulatedUsbDevice::SimulatedUsbDevice(std::string name, std::unique_ptr<Endpoints> endpoints, std::string devicePath)
    : name_(std::move(name)), endpoints_(std::move(endpoints)), devicePath_(std::move(devicePath)) {}

std::unique_ptr<SimulatedUsbDevice> SimulatedUsbDevice::create(std::string_view name, std::vector<std::string> hardwareIds) {
    if (!detail::isSafeRecordName(name) || hardwareIds.empty()) return nullptr;
    auto folder = detail::simulatedRecordsFolder() / std::string(name);
    std::error_code error;
    // An existing endpoint file stops creation only when its write pipe still accepts a
    // connection; a record left by a server that is gone is written over.
    if (std::filesystem::exists(folder / "endpoint", error)) {
        // Served already, unless its server is gone.
        auto existing = detail::readSimulatedRecord(name);
        if (existing && detail::connectPacket(detail::pipeSocketName(existing->endpoint, kWritePipeName)).valid()) {
            return nullptr;
        }
    }
    auto endpoints = std::make_unique<Endpoints>();
    std::string endpoint = randomEndpoint();
    endpoints->writeListener = detail::listenPacket(detail::pipeSocketName(endpoint, kWritePipeName));
    endpoints->readListener = detail::listenPacket(detail::pipeSocketName(endpoint, kReadPipeName));
    if (!endpoints->writeListener.valid() || !endpoints->readListener.valid()) return nullptr;

    std::filesystem::create_directories(folder, error);
    bool written = false;
    {
        std::ofstream ids(folder / "hardware_id", std::ios::trunc);
        for (const auto& id : hardwareIds) ids << id << '\n';
        // The endpoint goes last: a reader that sees it sees a complete record.
        std::ofstream out(folder / "endpoint.tmp", std::ios::trunc);
        out << endpoint << '\n';
        written = ids.good() && out.good();
    }
    // The rename puts the endpoint file in place in one step, and only after both streams were
    // found good.
    if (written) std::filesystem::rename(folder / "endpoint.tmp", folder / "endpoint", error);
    // On any failure the whole folder is removed, so no partial record is left for the lookup.
    if (!written || error) {
        std::filesystem::remove_all(folder, error);
        return nullptr;
    }

    // Plug and Play sees the device arrive (its registry traces, best effort).
    plugAndPlayRescan();
    auto [vendor, product] = vendorAndProduct(hardwareIds.front());
    std::string path = detail::formDevicePath(
        vendor, product, detail::DeviceLocation{detail::DeviceKind::Simulated, std::string(name)});
    return std::unique_ptr<SimulatedUsbDevice>(new SimulatedUsbDevice(std::string(name), std::move(endpoints), path));
}

SimulatedUsbDevice::~SimulatedUsbDevice() {
    std::error_code error;
    std::filesystem::remove_all(detail::simulatedRecordsFolder() / name_, error);
    // ... and leave: its interface is no longer linked.
    plugAndPlayRescan();
}

std::vector<std::string> SimulatedUsbDevice::service() {
    auto& e = *endpoints_;
    // The listeners are non-blocking, so each loop accepts every pending connection and stops when
    // accept reports none.
    for (Fd accepted; (accepted = detail::acceptPacket(e.writeListener)).valid();) e.writers.push_back(std::move(accepted));
    for (Fd accepted; (accepted = detail::acceptPacket(e.readListener)).valid();) e.readers.push_back(Reader{std::move(accepted), {}});

    std::vector<std::string> received;
    for (auto it = e.writers.begin(); it != e.writers.end();) {
        bool closed = false;
        // Takes every message waiting on each writer; a peer that has closed is erased once the
        // messages sent before the close have been kept.
        while (auto message = detail::receiveMessage(*it, detail::kMaxMessage, closed)) {
            if (closed) break;
            received.push_back(std::move(*message));
        }
        it = closed ? e.writers.erase(it) : it + 1;
    }
    for (auto it = e.readers.begin(); it != e.readers.end();) {
        bool closed = false;
        // Read-pipe messages are short control messages, so a capacity of 64 bytes is enough.
        while (auto message = detail::receiveMessage(it->connection, 64, closed)) {
            if (closed) break;
            // A cancel drops every read this connection has started, so no piece is sent into a
            // read the host gave up.
            if (message->front() == detail::kReadCancel) {
                it->requests.clear();
            } else if (message->front() == detail::kReadRequest) {
                std::size_t size = 0;
                for (char c : message->substr(1)) {
                    // Digits stop at the first non-digit or once the value passes kMaxMessage,
                    // which keeps the number bounded; e.g. R4096 queues 4096, R0 or a bare R
                    // queues nothing, and R999999 stops at 99999 and is clamped to kMaxMessage.
                    if (c < '0' || c > '9' || size > detail::kMaxMessage) break;
                    size = size * 10 + static_cast<std::size_t>(c - '0');
                }
                if (size > 0) it->requests.push_back(std::min(size, detail::kMaxMessage));
            }
        }
        it = closed ? e.readers.erase(it) : it + 1;
    }
    deliver();
    return received;
}

void SimulatedUsbDevice::queueToHost(std::string message) {
    if (message.empty()) return;
    toHost_.push_back(std::move(message));
    deliver();
}

void SimulatedUsbDevice::deliver() {
    for (auto& reader : endpoints_->readers) {
        // Each pending request takes one piece of the oldest message, up to the request's size;
        // e.g. a 10-byte message and a 4-byte request send 4 bytes and leave 6 queued for the next
        // request.
        while (!toHost_.empty() && !reader.requests.empty()) {
            std::size_t size = reader.requests.front();
            reader.requests.pop_front();
            std::string& front = toHost_.front();
            std::string_view piece = std::string_view(front).substr(0, size);
            // A failed send stops work for this reader, and the message stays at the front of the
            // queue for other readers.
            if (!detail::sendMessage(reader.connection, piece)) break;
            if (piece.size() == front.size()) {
                toHost_.pop_front();
            } else {
                front.erase(0, piece.size());
            }
        }
    }
}

void SimulatedUsbDevice::dropConnections() {
    // Clearing the vectors closes each connection through Fd; the listeners stay open, so new
    // connections are accepted on the next service.
    endpoints_->writers.clear();
    endpoints_->readers.clear();
}

bool SimulatedUsbDevice::hostIsReading() const {
    return std::any_of(endpoints_->readers.begin(), endpoints_->readers.end(),
                       [](const Reader& reader) { return !reader.requests.empty(); });
}

}  // namespace kvx::platform::devices
