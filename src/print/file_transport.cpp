// A job written to a file named by `-o`.
//
// A regular file (or a name not yet taken) gets the job whole or not at all: the spool lies
// beside it and is renamed over it, with the mode and owner the file had. A symbolic link is
// followed to its final target, so the link stays and its target gets the job. A device or
// a FIFO cannot be replaced by a file: it is opened and written through.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "print/interrupt.h"
#include "print/transport.h"

namespace kvx::print {

namespace {

constexpr int kMaxLinks = 40;  // as the kernel's own limit on links in a path

mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

std::string reason(int error) { return std::strerror(error); }

class FileTransport final : public Transport {
public:
    explicit FileTransport(std::filesystem::path file) : file_(std::move(file)), target_(resolveFileTarget(file_)) {}

    std::filesystem::path spoolFolder() const override {
        if (target_.kind == FileTarget::Kind::WriteThrough) return temporaryFolder();
        return target_.path.has_parent_path() ? target_.path.parent_path() : std::filesystem::path(".");
    }

    std::string spoolName(const std::string& unique) const override {
        if (target_.kind == FileTarget::Kind::WriteThrough) return Transport::spoolName(unique);
        return "." + target_.path.filename().string() + "." + unique + ".part";
    }

    bool deliver(SpooledJob& job, const ProgressFn&, std::string* error) override {
        switch (target_.kind) {
            case FileTarget::Kind::Folder:
                *error = file_.string() + ": is a folder; -o takes a file name";
                return false;
            case FileTarget::Kind::Unusable:
                *error = file_.string() + ": " + target_.problem;
                return false;
            case FileTarget::Kind::WriteThrough:
                return writeThrough(job, error);
            case FileTarget::Kind::Missing:
            case FileTarget::Kind::Regular:
                return renameIntoPlace(job, error);
        }
        return false;
    }

private:
    bool renameIntoPlace(SpooledJob& job, std::string* error) {
        const char* spool = job.path().c_str();
        if (target_.kind == FileTarget::Kind::Regular) {
            // The owner first: a change of owner clears set-id bits that the mode then restores.
            // Only root may give a file away; anyone else's job belongs to them.
            if (target_.uid != ::geteuid() || target_.gid != ::getegid()) {
                [[maybe_unused]] const int ignored = ::chown(spool, target_.uid, target_.gid);
            }
            if (::chmod(spool, target_.mode) != 0) {
                *error = file_.string() + ": cannot be written (" + reason(errno) + ")";
                return false;
            }
        } else if (::chmod(spool, 0666 & ~currentUmask()) != 0) {
            *error = file_.string() + ": cannot be written (" + reason(errno) + ")";
            return false;
        }
        if (::rename(spool, target_.path.c_str()) != 0) {
            *error = file_.string() + ": cannot be written (" + reason(errno) + ")";
            return false;
        }
        return true;
    }

    bool writeThrough(SpooledJob& job, std::string* error) {
        // A FIFO's open waits for its reader, as any writer's does; a stop request ends the wait.
        int fd;
        do {
            fd = ::open(target_.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR && stopRequested() == StopReason::None);
        if (fd < 0) {
            *error = file_.string() + ": cannot be opened for writing (" +
                     (errno == EINTR ? std::string("the job was stopped") : reason(errno)) + ")";
            return false;
        }
        const auto writeSome = [&](std::string_view rest) -> std::optional<std::size_t> {
            for (;;) {
                const ssize_t n = ::write(fd, rest.data(), rest.size());
                if (n >= 0) return static_cast<std::size_t>(n);
                if (errno != EINTR || stopRequested() != StopReason::None) return std::nullopt;
            }
        };
        int failure = 0;
        const auto send = [&](std::span<const char> bytes) {
            if (writeAll({bytes.data(), bytes.size()}, [&](std::string_view rest) {
                    auto n = writeSome(rest);
                    if (!n) failure = errno;
                    return n;
                })) {
                return true;
            }
            *error = file_.string() + ": cannot be written (" +
                     (failure == EINTR ? std::string("the job was stopped") : reason(failure)) + ")";
            return false;
        };
        bool ok = job.forEachChunk(send, error);
        if (::close(fd) != 0 && ok) {
            *error = file_.string() + ": cannot be written (" + reason(errno) + ")";
            ok = false;
        }
        return ok;
    }

    std::filesystem::path file_;
    FileTarget target_;
};

}  // namespace

FileTarget resolveFileTarget(const std::filesystem::path& file) {
    FileTarget target;
    std::filesystem::path at = file;
    for (int hop = 0;; ++hop) {
        struct stat info {};
        if (::lstat(at.c_str(), &info) != 0) {
            target.path = at;
            if (errno == ENOENT) {
                target.kind = FileTarget::Kind::Missing;
            } else {
                target.kind = FileTarget::Kind::Unusable;
                target.problem = "cannot be looked at (" + reason(errno) + ")";
            }
            return target;
        }
        if (S_ISLNK(info.st_mode)) {
            if (hop == kMaxLinks) {
                target.path = at;
                target.kind = FileTarget::Kind::Unusable;
                target.problem = "too many symbolic links";
                return target;
            }
            std::error_code ec;
            const std::filesystem::path next = std::filesystem::read_symlink(at, ec);
            if (ec) {
                target.path = at;
                target.kind = FileTarget::Kind::Unusable;
                target.problem = "the symbolic link cannot be read (" + ec.message() + ")";
                return target;
            }
            at = next.is_absolute() ? next : at.parent_path() / next;
            continue;
        }
        target.path = at;
        target.mode = info.st_mode & 07777;
        target.uid = info.st_uid;
        target.gid = info.st_gid;
        if (S_ISREG(info.st_mode)) {
            target.kind = FileTarget::Kind::Regular;
        } else if (S_ISDIR(info.st_mode)) {
            target.kind = FileTarget::Kind::Folder;
        } else if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) || S_ISFIFO(info.st_mode)) {
            target.kind = FileTarget::Kind::WriteThrough;
        } else {
            target.kind = FileTarget::Kind::Unusable;
            target.problem = "is neither a file, a device nor a FIFO";
        }
        return target;
    }
}

std::unique_ptr<Transport> fileTransport(std::filesystem::path file) {
    return std::make_unique<FileTransport>(std::move(file));
}

}  // namespace kvx::print
