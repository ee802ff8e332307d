/*
 * Small host file helpers for the layer's own stores. Fd owns a descriptor and closes it on every
 * early return. readWholeFile reads a regular file to its end. replaceFile writes to a uniquely
 * named temporary file and renames it over the target. ShortLock holds an flock on a folder or
 * lock file for the length of a read-modify-write.
 */
#include "platform/fs/host_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

namespace kvx::platform::detail {

namespace fs = std::filesystem;

namespace {

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Gives up ownership, so the destructor no longer closes the descriptor; used when the
    // descriptor is closed explicitly or handed to ShortLock.
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // write may take only part of the bytes, so the loop continues from the remainder; EINTR
        // is retried.
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string temporaryName(const fs::path& file) {
    // Seeded once per thread. The pid plus 64 random bits keeps concurrent writers in different
    // threads or processes from choosing the same temporary name.
    thread_local std::mt19937_64 generator(std::random_device{}());
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%d.%016llx", static_cast<int>(::getpid()),
                  static_cast<unsigned long long>(generator()));
    // Appended piece by piece: GCC 12 at -O3 warns falsely about "literal" + std::string&&.
    std::string name(1, '.');
    name += file.filename().string();
    name += ".kvxtmp";
    name += suffix;
    // For "attributes" this gives ".attributes.kvxtmp.<pid>.<16 hex digits>", a hidden name in the
    // same folder so the rename stays on one filesystem.
    return name;
}

}  // namespace

std::optional<std::string> readWholeFile(const fs::path& file) {
    Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return std::nullopt;
    struct stat info {};
    // Directories, devices and pipes are rejected here, so they are never read.
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    // Reading continues until read returns 0, so a file that grows after fstat is still read
    // whole; st_size only sizes the first allocation.
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

bool replaceFile(const fs::path& file, std::string_view bytes, std::optional<mode_t> keepMode) {
    fs::path temporary = file.parent_path() / temporaryName(file);
    // O_EXCL makes creation fail rather than reuse an existing temporary file.
    Fd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.get() < 0) return false;
    bool ok = !keepMode || ::fchmod(fd.get(), *keepMode) == 0;
    ok = ok && writeAll(fd.get(), bytes);
    // close's result is checked because it can report a write error; the descriptor is released
    // first so Fd does not close it again.
    ok = (::close(fd.release()) == 0) && ok;
    if (ok) ok = ::rename(temporary.c_str(), file.c_str()) == 0;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

ShortLock::ShortLock(const fs::path& target) {
    std::error_code ec;
    // A folder is locked through a read-only directory descriptor; any other path is opened as a
    // lock file, created when missing.
    int flags = fs::is_directory(target, ec) ? (O_RDONLY | O_DIRECTORY) : (O_RDWR | O_CREAT);
    Fd fd(::open(target.c_str(), flags | O_CLOEXEC, 0666));
    if (fd.get() < 0) return;
    while (::flock(fd.get(), LOCK_EX) != 0) {
        // Any error other than EINTR returns with fd_ still -1, so held() is false and Fd closes
        // the descriptor.
        if (errno != EINTR) return;
    }
    fd_ = fd.release();
}

ShortLock::~ShortLock() {
    if (fd_ >= 0) ::close(fd_);  // closing the last descriptor drops the lock
}

}  // namespace kvx::platform::detail
