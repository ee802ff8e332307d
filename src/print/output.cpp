/*
 * Spools a job stream to a file and delivers it through a transport. open picks the transport for
 * the target, creates a new owner-only spool file in the transport's folder and registers it for
 * removal when a stop signal arrives; write appends to it and endPage marks the page ends; deliver
 * hands the file to the transport, which can read it back through forEachChunk. Once delivery
 * succeeds the file is no longer removed, neither on a stop nor in the destructor; otherwise the
 * destructor unlinks it.
 */
#include "print/output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

namespace kvx::print {

namespace {

// Bytes read back from the spool and passed to the transport per call.
constexpr std::size_t kSendChunk = 64 * 1024;
// How many new names open tries while the names it picks are already taken.
constexpr int kSpoolAttempts = 16;

// Six lower-case hex digits, zero-padded, from random_device.
std::string uniqueSuffix() {
    std::random_device random;
    std::uniform_int_distribution<unsigned> digits(0, 0xFFFFFF);
    char text[16];
    std::snprintf(text, sizeof text, "%06x", digits(random));
    return text;
}

}  // namespace

std::filesystem::path temporaryFolder() {
    std::error_code ec;
    auto folder = std::filesystem::temp_directory_path(ec);
    // Falls back to /tmp when the system cannot name a temporary folder.
    return ec ? std::filesystem::path("/tmp") : folder;
}

// Calls writeSome until every byte is taken; a call that fails or takes zero bytes ends it with
// false, so a stalled writer cannot loop for ever.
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
    // Reached only for a kind outside the enumeration; open reports the nullptr as no way to send.
    return nullptr;
}

std::optional<std::string> refuseFileOutput(const std::filesystem::path& output,
                                            const std::vector<std::filesystem::path>& inputs) {
    const FileTarget target = resolveFileTarget(output);
    if (target.kind == FileTarget::Kind::Folder) return output.string() + ": is a folder; -o takes a file name";
    if (target.kind == FileTarget::Kind::Unusable) return output.string() + ": " + target.problem;
    // A file not there yet is accepted when its parent folder exists; a bare name is checked
    // against the current folder.
    if (target.kind == FileTarget::Kind::Missing) {
        const std::filesystem::path folder =
            target.path.has_parent_path() ? target.path.parent_path() : std::filesystem::path(".");
        struct stat info {};
        if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            return output.string() + ": the folder " + folder.string() + " does not exist";
        }
        return std::nullopt;
    }
    struct stat out {};
    // An output that cannot be looked at is not refused here.
    if (::stat(target.path.c_str(), &out) != 0) return std::nullopt;
    for (const auto& input : inputs) {
        struct stat in {};
        // An input that cannot be looked at is skipped rather than refused.
        if (::stat(input.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
            return output.string() + ": is also an input of the job (" + input.string() +
                   "); the job would overwrite it";
        }
    }
    return std::nullopt;
}

JobOutput::JobOutput(std::unique_ptr<Transport> transport, std::filesystem::path spool, int fd)
    : transport_(std::move(transport)), spoolPath_(std::move(spool)), spool_(fd),
      removedOnStop_(std::make_unique<RemoveOnStop>(spoolPath_)) {}

JobOutput::~JobOutput() {
    if (spool_ >= 0) ::close(spool_);
    // An undelivered spool is unlinked after closing; a delivered one is left to the target.
    if (!delivered_) ::unlink(spoolPath_.c_str());
}

std::unique_ptr<JobOutput> JobOutput::open(const OutputTarget& target, std::string* error) {
    auto transport = transportFor(target);
    if (!transport) {
        *error = "no way to send to this output";
        return nullptr;
    }
    const std::filesystem::path folder = transport->spoolFolder();
    // Readable by the owner only until it is delivered: a file output gets its final mode
    // just before it is renamed into place.
    std::filesystem::path spool;
    int fd = -1;
    // Only a name clash (EEXIST) tries again with a new suffix; any other error stops at once, and
    // errno still holds it for the message below.
    for (int attempt = 0; attempt < kSpoolAttempts && fd < 0; ++attempt) {
        spool = folder / transport->spoolName(uniqueSuffix());
        // O_EXCL makes the call fail unless it creates the file, and O_NOFOLLOW refuses a final
        // symbolic link.
        fd = ::open(spool.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        // For a file target the message names the file asked for rather than its spool name.
        const std::string why = std::strerror(errno);
        *error = (target.kind == OutputTarget::Kind::File ? target.file.string() : spool.string()) +
                 ": cannot be written (" + why + ")";
        return nullptr;
    }
    return std::unique_ptr<JobOutput>(new JobOutput(std::move(transport), spool, fd));
}

std::size_t JobOutput::write(std::span<const std::uint8_t> bytes) {
    // After one failed write every later write is refused, so the spool never grows past a hole.
    if (failed_) return 0;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(spool_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write that takes zero bytes counts as a failure, like an error; otherwise the loop
        // would never end.
        if (n <= 0) {
            failed_ = true;
            return 0;
        }
        done += static_cast<std::size_t>(n);
    }
    // size_ grows only by whole successful writes, and it is the length forEachChunk later reads
    // back.
    size_ += bytes.size();
    return bytes.size();
}

bool JobOutput::forEachChunk(const std::function<bool(std::span<const char>)>& send, std::string* error) {
    std::vector<char> chunk(kSendChunk);
    std::uint64_t sent = 0;
    const int pages = static_cast<int>(pageEnds_.size());
    while (sent < size_) {
        // A stop is checked before each chunk, so a stopped job ends within one chunk of sending.
        if (stopRequested() != StopReason::None) {
            *error = "the job was stopped";
            return false;
        }
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), size_ - sent));
        // pread at the byte offset does not depend on the descriptor's position, so reading back
        // after the writes needs no seek.
        const ssize_t got = ::pread(spool_, chunk.data(), n, static_cast<off_t>(sent));
        if (got < 0 && errno == EINTR) continue;
        // A short read fails the send rather than passing on part of a chunk.
        if (got != static_cast<ssize_t>(n)) {
            *error = spoolPath_.string() + ": the spooled job cannot be read back";
            return false;
        }
        if (!send({chunk.data(), n})) return false;
        sent += n;
        if (progress_) {
            reported_ = true;
            // Worked: with pageEnds_ {100, 250}, sent 50 gives page 1 and sent 100 gives page 2;
            // sent 250 gives 3, held to the job's 2 pages by the min. With no page ends the page
            // is held at 1.
            const auto page = std::upper_bound(pageEnds_.begin(), pageEnds_.end(), sent) - pageEnds_.begin();
            progress_({Progress::Stage::Sending, std::min(static_cast<int>(page) + 1, std::max(pages, 1)), pages, sent});
        }
    }
    return true;
}

bool JobOutput::deliver(const ProgressFn& progress, std::string* error) {
    // Rendering is over; sending has time-outs of its own.
    disarmRenderTimeout();
    if (failed_) {
        *error = spoolPath_.string() + ": the job could not be spooled (disk full?)";
        return false;
    }
    if (stopRequested() != StopReason::None) {
        *error = "the job was stopped";
        return false;
    }
    // forEachChunk reports progress only while this is set, during the transport's delivery.
    progress_ = progress;
    const bool ok = transport_->deliver(*this, progress, error);
    progress_ = nullptr;
    if (!ok) return false;
    delivered_ = true;
    // Dropping the registration here, before the destructor, keeps a later stop signal from
    // unlinking the delivered file.
    removedOnStop_.reset();  // delivered: the name is no longer ours to remove
    if (progress && !reported_) {
        // A delivery without a send (a rename) reports the whole job at once.
        const int pages = static_cast<int>(pageEnds_.size());
        progress({Progress::Stage::Sending, pages, pages, size_});
    }
    return true;
}

}  // namespace kvx::print
