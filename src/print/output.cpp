#include "print/output.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <random>

#include "common/settings.h"
#include "platform/devices/usb_print.h"
#include "platform/net/tcp.h"

namespace kvx::print {

namespace {

constexpr std::size_t kSendChunk = 64 * 1024;
constexpr int kConnectTimeoutMs = 10'000;
constexpr int kSendTimeoutMs = 60'000;

std::string uniqueSuffix() {
    std::random_device random;
    std::uniform_int_distribution<unsigned> digits(0, 0xFFFFFF);
    char text[16];
    std::snprintf(text, sizeof text, "%06x", digits(random));
    return text;
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The first USB printer whose first hardware id is the one of our printer (a device
// reporting a shorter id still matches), as the status monitor finds it.
std::optional<std::string> findUsbPrinter(std::string* error) {
    const Settings settings = loadSettings();
    const std::string expected = lower("usb\\vid_" + settings.usbVendorId + "&pid_" + settings.usbProductId);
    auto devices = platform::devices::enumerateUsbPrintDevices();
    if (!devices) {
        *error = "the USB printer list cannot be read";
        return std::nullopt;
    }
    for (const auto& device : *devices) {
        if (device.hardwareIds.empty() || device.interfacePaths.empty()) continue;
        const std::string id = lower(device.hardwareIds.front());
        if (id.compare(0, expected.size(), expected) == 0 || expected.compare(0, id.size(), id) == 0) {
            return device.interfacePaths.front();
        }
    }
    *error = "no USB printer with vendor " + settings.usbVendorId + " and product " + settings.usbProductId +
             " is connected";
    return std::nullopt;
}

}  // namespace

JobOutput::JobOutput(OutputTarget target, std::filesystem::path spool)
    : target_(std::move(target)), spoolPath_(std::move(spool)) {
    spool_.open(spoolPath_, std::ios::binary | std::ios::trunc);
}

JobOutput::~JobOutput() {
    spool_.close();
    if (!delivered_) {
        std::error_code ignored;
        std::filesystem::remove(spoolPath_, ignored);
    }
}

std::unique_ptr<JobOutput> JobOutput::open(const OutputTarget& target, std::string* error) {
    std::filesystem::path spool;
    if (target.kind == OutputTarget::Kind::File) {
        // Next to the output, so that delivery is a rename: the output appears whole or not at all.
        const auto folder = target.file.has_parent_path() ? target.file.parent_path() : std::filesystem::path(".");
        spool = folder / ("." + target.file.filename().string() + "." + uniqueSuffix() + ".part");
    } else {
        std::error_code ec;
        auto folder = std::filesystem::temp_directory_path(ec);
        if (ec) folder = "/tmp";
        spool = folder / ("kvx520-job-" + uniqueSuffix() + ".spool");
    }
    std::unique_ptr<JobOutput> output(new JobOutput(target, spool));
    if (!output->spool_) {
        *error = (target.kind == OutputTarget::Kind::File ? target.file.string() : spool.string()) +
                 ": cannot be written";
        return nullptr;
    }
    return output;
}

std::size_t JobOutput::write(std::span<const std::uint8_t> bytes) {
    if (failed_) return 0;
    spool_.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!spool_) {
        failed_ = true;
        return 0;
    }
    size_ += bytes.size();
    return bytes.size();
}

bool JobOutput::sendChunks(const std::function<bool(std::span<const char>)>& send, const ProgressFn& progress,
                           std::string* error) {
    std::ifstream in(spoolPath_, std::ios::binary);
    if (!in) {
        *error = spoolPath_.string() + ": the spooled job cannot be read back";
        return false;
    }
    std::vector<char> chunk(kSendChunk);
    std::uint64_t sent = 0;
    const int pages = static_cast<int>(pageEnds_.size());
    while (sent < size_) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), size_ - sent));
        if (!in.read(chunk.data(), static_cast<std::streamsize>(n))) {
            *error = spoolPath_.string() + ": the spooled job cannot be read back";
            return false;
        }
        if (!send({chunk.data(), n})) return false;
        sent += n;
        if (progress) {
            const auto page = std::upper_bound(pageEnds_.begin(), pageEnds_.end(), sent) - pageEnds_.begin();
            progress({Progress::Stage::Sending, std::min(static_cast<int>(page) + 1, std::max(pages, 1)), pages, sent});
        }
    }
    return true;
}

bool JobOutput::deliver(const ProgressFn& progress, std::string* error) {
    spool_.flush();
    spool_.close();
    if (failed_ || !spool_) {
        *error = spoolPath_.string() + ": the job could not be spooled (disk full?)";
        return false;
    }
    switch (target_.kind) {
        case OutputTarget::Kind::File: {
            std::error_code ec;
            std::filesystem::rename(spoolPath_, target_.file, ec);
            if (ec) {
                *error = target_.file.string() + ": cannot be written (" + ec.message() + ")";
                return false;
            }
            delivered_ = true;
            if (progress) {
                const int pages = static_cast<int>(pageEnds_.size());
                progress({Progress::Stage::Sending, pages, pages, size_});
            }
            return true;
        }
        case OutputTarget::Kind::Tcp: {
            const std::string where = target_.host + ":" + std::to_string(target_.port);
            auto stream = platform::net::TcpStream::connect(target_.host, target_.port, kConnectTimeoutMs);
            if (!stream) {
                *error = "printer " + where + " refused the connection or did not answer";
                return false;
            }
            stream->setTimeouts(kSendTimeoutMs, kSendTimeoutMs);
            auto send = [&](std::span<const char> bytes) {
                std::string_view rest(bytes.data(), bytes.size());
                while (!rest.empty()) {
                    auto n = stream->send(rest);
                    if (!n || *n == 0) {
                        *error = "printer " + where + " dropped the connection during the job";
                        return false;
                    }
                    rest.remove_prefix(*n);
                }
                return true;
            };
            if (!sendChunks(send, progress, error)) return false;
            // The job is printed once the printer has read all of it: it then closes its side.
            // A printer that dropped the link resets it instead.
            if (!stream->shutdownSend()) {
                *error = "printer " + where + " dropped the connection during the job";
                return false;
            }
            std::array<char, 4096> reply{};
            for (;;) {
                auto n = stream->receive(reply);
                if (!n) {
                    *error = "printer " + where + " dropped the connection during the job";
                    return false;
                }
                if (*n == 0) break;
            }
            delivered_ = true;
            return true;
        }
        case OutputTarget::Kind::Usb: {
            auto device = findUsbPrinter(error);
            if (!device) return false;
            const std::string pipePath = *device + "\\" + std::string(platform::devices::kWritePipeName);
            auto pipe = platform::devices::openPipe(pipePath, platform::devices::PipeAccess::Write,
                                                    platform::devices::kShareWrite);
            if (!pipe) {
                *error = "the USB printer " + *device + " cannot be opened";
                return false;
            }
            auto send = [&](std::span<const char> bytes) {
                std::string_view rest(bytes.data(), bytes.size());
                while (!rest.empty()) {
                    auto n = pipe->write(rest);
                    if (!n || *n == 0) {
                        *error = "the USB printer stopped taking data during the job";
                        return false;
                    }
                    rest.remove_prefix(*n);
                }
                return true;
            };
            if (!sendChunks(send, progress, error)) return false;
            delivered_ = true;
            return true;
        }
    }
    return false;
}

}  // namespace kvx::print
