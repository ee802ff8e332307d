#include "platform/db/journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <random>
#include <utility>

#include "platform/fs/paths.h"

namespace kvx::platform::db {

namespace fs = std::filesystem;

namespace {

// A process crashed or killed while holding the lock releases it; a live holder keeps it
// only for one database update. Every change replaces the file, which moves the path to a new
// inode, so a waiter that then wins the lock on the old one must open the path again; under
// many writers it can lose that race many times in a row. It goes on trying for this long.
constexpr std::chrono::seconds kReopenFor{60};

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~FileDescriptor() { reset(); }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_ = -1;
};

bool lockExclusive(int fd) {
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

// Whether `fd` is still the file at `path` (not replaced or removed while we waited).
bool stillAtPath(int fd, const fs::path& path) {
    struct stat opened {};
    struct stat named {};
    if (::fstat(fd, &opened) != 0 || ::stat(path.c_str(), &named) != 0) return false;
    return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

enum class OpenResult { Locked, Missing, Error };

// Opens and locks the journal at `path`; with `create`, a missing journal is made.
OpenResult openLocked(const fs::path& path, bool create, FileDescriptor& out) {
    const auto giveUp = std::chrono::steady_clock::now() + kReopenFor;
    while (std::chrono::steady_clock::now() < giveUp) {
        const int flags = O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0);
        FileDescriptor fd(::open(path.c_str(), flags, 0600));
        if (!fd.valid()) return errno == ENOENT && !create ? OpenResult::Missing : OpenResult::Error;
        if (!lockExclusive(fd.get())) return OpenResult::Error;
        if (stillAtPath(fd.get(), path)) {
            out = std::move(fd);
            return OpenResult::Locked;
        }
    }
    return OpenResult::Error;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool readAll(int fd, std::string& out) {
    if (::lseek(fd, 0, SEEK_SET) < 0) return false;
    char buffer[8192];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty()) lines.emplace_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::string temporaryName(const fs::path& path) {
    std::random_device random;
    return path.string() + ".tmp" + std::to_string(random()) + std::to_string(::getpid());
}

// Puts `text` in place of the journal at `path`: written whole under a private name beside it
// and renamed over it, so the journal is the old text or the new, never a part or an empty file.
bool replaceWith(const fs::path& path, std::string_view text) {
    const fs::path temp = temporaryName(path);
    FileDescriptor out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    bool done = out.valid() && writeAll(out.get(), text) && ::fsync(out.get()) == 0;
    const bool closed = out.valid() && ::close(out.release()) == 0;
    done = done && closed;
    std::error_code ec;
    if (done) {
        fs::rename(temp, path, ec);
        done = !ec;
    }
    if (!done) fs::remove(temp, ec);
    return done;
}

}  // namespace

struct JournalTake::Lock {
    fs::path path;
    FileDescriptor fd;
};

bool appendJournalRecord(std::string_view windowsPath, std::string_view record) {
    if (windowsPath.empty() || record.empty() || record.find_first_of("\r\n") != std::string_view::npos) return false;
    const fs::path path = hostPath(windowsPath);
    FileDescriptor fd;
    if (openLocked(path, true, fd) != OpenResult::Locked) return false;
    std::string text;
    if (!readAll(fd.get(), text)) return false;
    const bool wasEmpty = text.empty();
    if (!text.empty() && text.back() != '\n') text += '\n';  // a torn line stays a line of its own
    text += record;
    text += '\n';
    if (replaceWith(path, text)) return true;
    // The lock needed the file; an empty one made for it goes again (a full disk takes the
    // name but not the line), so a failed append leaves no empty journal behind.
    if (wasEmpty) {
        std::error_code ignored;
        fs::remove(path, ignored);
    }
    return false;
}

JournalTake::JournalTake(std::unique_ptr<Lock> lock, std::vector<std::string> records, bool ok)
    : lock_(std::move(lock)), records_(std::move(records)), ok_(ok) {}
JournalTake::JournalTake(JournalTake&&) noexcept = default;
JournalTake& JournalTake::operator=(JournalTake&&) noexcept = default;
JournalTake::~JournalTake() = default;

JournalTake JournalTake::open(std::string_view windowsPath) {
    if (windowsPath.empty()) return JournalTake(nullptr, {}, true);
    auto lock = std::make_unique<Lock>();
    lock->path = hostPath(windowsPath);
    switch (openLocked(lock->path, false, lock->fd)) {
        case OpenResult::Missing: return JournalTake(nullptr, {}, true);
        case OpenResult::Error: return JournalTake(nullptr, {}, false);
        case OpenResult::Locked: break;
    }
    std::string text;
    if (!readAll(lock->fd.get(), text)) return JournalTake(nullptr, {}, false);
    std::vector<std::string> records = splitLines(text);
    return JournalTake(std::move(lock), std::move(records), true);
}

bool JournalTake::finish(std::span<const std::string> keep) {
    if (!lock_) return keep.empty();
    std::error_code ec;
    bool done;
    if (keep.empty()) {
        done = fs::remove(lock_->path, ec) || !ec;
    } else {
        std::string text;
        for (const std::string& record : keep) text += record + "\n";
        done = replaceWith(lock_->path, text);
    }
    lock_.reset();
    return done;
}

}  // namespace kvx::platform::db
