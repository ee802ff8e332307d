/*
 * Opens, writes and closes an owner-only working file with plain POSIX calls. The constructor
 * either removes whatever lies at the name and creates the file exclusively, or opens an existing
 * file for appending; O_NOFOLLOW stops either from following a final symlink. write loops until
 * every byte is taken. The errno of the first failure is kept in error_, and failed_ keeps ok()
 * false from then on. close, which the destructor also runs, returns false when any write or the
 * close itself failed.
 */
#include "platform/fs/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kvx::platform {

PrivateFile::PrivateFile(const std::filesystem::path& file, Mode mode) {
    if (mode == Mode::Create) {
        // The name is cleared first so that O_EXCL does not reject a leftover from an earlier job.
        // Anything that appears between the removal and the open makes the open fail instead of
        // being reused.
        removeWorkingFile(file);
        fd_ = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
        // The mode is the one asked for whatever the process's umask says.
        if (fd_ >= 0) ::fchmod(fd_, S_IRUSR | S_IWUSR);
    } else {
        fd_ = ::open(file.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd_ < 0) error_ = errno;
}

PrivateFile::~PrivateFile() { close(); }

bool PrivateFile::write(std::span<const std::uint8_t> bytes) {
    if (!ok()) return false;
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        // A write interrupted by a signal is simply retried.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that takes zero bytes is recorded as ENOSPC. error_ keeps only the first
            // failure.
            if (error_ == 0) error_ = n < 0 ? errno : ENOSPC;
            failed_ = true;
            return false;
        }
        // After a partial write, the loop goes on with the bytes not yet taken.
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return true;
}

bool PrivateFile::close() {
    // A second close, or a close after a failed open, returns false without touching any
    // descriptor.
    if (fd_ < 0) return false;
    const bool closed = ::close(fd_) == 0;
    if (!closed && error_ == 0) error_ = errno;
    fd_ = -1;
    const bool ok = closed && !failed_;
    failed_ = true;  // a closed file takes nothing more
    return ok;
}

void removeWorkingFile(const std::filesystem::path& file) {
    std::error_code ignored;
    // A directory at the name is left in place. symlink_status makes a link at the name be removed
    // rather than its target.
    if (std::filesystem::is_directory(std::filesystem::symlink_status(file, ignored))) return;
    std::filesystem::remove(file, ignored);
}

}  // namespace kvx::platform
