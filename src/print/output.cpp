#include "print/output.h"

#include <algorithm>
#include <random>

namespace kvx::print {

namespace {

constexpr std::size_t kSendChunk = 64 * 1024;

std::string uniqueSuffix() {
    std::random_device random;
    std::uniform_int_distribution<unsigned> digits(0, 0xFFFFFF);
    char text[16];
    std::snprintf(text, sizeof text, "%06x", digits(random));
    return text;
}

}  // namespace

bool writeAll(std::string_view bytes, const std::function<std::optional<std::size_t>(std::string_view)>& writeSome) {
    while (!bytes.empty()) {
        auto n = writeSome(bytes);
        if (!n || *n == 0) return false;
        bytes.remove_prefix(*n);
    }
    return true;
}

std::unique_ptr<Transport> transportFor(const OutputTarget& target) {
    switch (target.kind) {
        case OutputTarget::Kind::File: return fileTransport(target.file);
        case OutputTarget::Kind::Tcp: return tcpTransport(target.host, target.port);
        case OutputTarget::Kind::Usb: return usbTransport();
    }
    return nullptr;
}

JobOutput::JobOutput(std::unique_ptr<Transport> transport, std::filesystem::path spool)
    : transport_(std::move(transport)), spoolPath_(std::move(spool)) {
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
    auto transport = transportFor(target);
    if (!transport) {
        *error = "no way to send to this output";
        return nullptr;
    }
    const std::filesystem::path folder = transport->spoolFolder();
    const std::filesystem::path spool =
        target.kind == OutputTarget::Kind::File
            ? folder / ("." + target.file.filename().string() + "." + uniqueSuffix() + ".part")
            : folder / ("kvx520-job-" + uniqueSuffix() + ".spool");
    std::unique_ptr<JobOutput> output(new JobOutput(std::move(transport), spool));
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

bool JobOutput::forEachChunk(const std::function<bool(std::span<const char>)>& send, std::string* error) {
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
        if (progress_) {
            reported_ = true;
            const auto page = std::upper_bound(pageEnds_.begin(), pageEnds_.end(), sent) - pageEnds_.begin();
            progress_({Progress::Stage::Sending, std::min(static_cast<int>(page) + 1, std::max(pages, 1)), pages, sent});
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
    progress_ = progress;
    const bool ok = transport_->deliver(*this, progress, error);
    progress_ = nullptr;
    if (!ok) return false;
    delivered_ = true;
    if (progress && !reported_) {
        // A delivery without a send (a rename) reports the whole job at once.
        const int pages = static_cast<int>(pageEnds_.size());
        progress({Progress::Stage::Sending, pages, pages, size_});
    }
    return true;
}

}  // namespace kvx::print
