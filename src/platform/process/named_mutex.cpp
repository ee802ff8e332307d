/*
 * Implements named mutexes as flock locks on per-name files under the machine root, plus the name
 * encoding that events share. create opens the lock file and makes one non-blocking exclusive try,
 * recording Owned, HeldElsewhere or Failed in a heap State that moves with the object. wait
 * repeats create in fixed steps, and release closes the descriptor, which drops the lock. The last
 * error is set on every create path except the unnamed one.
 */
#include "platform/process/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <thread>

#include "platform/base/last_error.h"
#include "platform/fs/machine_root.h"
#include "platform/process/named_object.h"

namespace kvx::platform {

namespace fs = std::filesystem;

namespace {

// Released is reached only from Owned, so after a release none of owned, alreadyExisted and failed
// holds.
enum class Outcome { Owned, HeldElsewhere, Failed, Released };

}  // namespace

// A file name that stands for exactly one object name: safe bytes stay, every other byte
// becomes %XX, and an over-long result keeps its head and a digest of the whole name.
std::string detail::namedObjectFileName(std::string_view name) {
    std::string encoded;
    for (unsigned char c : name) {
        bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '-' || c == '.';
        // A leading dot is escaped, so the encoded name is never a hidden file, "." or "..".
        if (safe && !(c == '.' && encoded.empty())) {
            encoded += static_cast<char>(c);
        } else {
            char hex[4];
            // '%' is not a safe byte, so it is escaped as well; distinct names therefore give
            // distinct encodings before any truncation.
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            encoded += hex;
        }
    }
    constexpr std::size_t kMaxName = 200;
    // Past 200 bytes the name is cut to 200 and '~' plus 16 hex digits is added, 217 bytes in all,
    // under the usual 255-byte file-name limit even with the extension.
    if (encoded.size() > kMaxName) {
        std::uint64_t digest = 14695981039346656037ull;  // FNV-1a: stable across builds and runs
        for (unsigned char c : name) digest = (digest ^ c) * 1099511628211ull;
        char tail[24];
        std::snprintf(tail, sizeof tail, "~%016llx", static_cast<unsigned long long>(digest));
        encoded.resize(kMaxName);
        encoded += tail;
    }
    return encoded;
}

namespace {

std::string lockFileName(std::string_view name) { return detail::namedObjectFileName(name) + ".lock"; }

}  // namespace

struct NamedMutex::State {
    int fd = -1;
    Outcome outcome = Outcome::Failed;
};

NamedMutex::NamedMutex(std::unique_ptr<State> state) : state_(std::move(state)) {}
// The moved-from object is left with a null state, so its destructor's release does nothing.
NamedMutex::NamedMutex(NamedMutex&&) noexcept = default;

NamedMutex& NamedMutex::operator=(NamedMutex&& other) noexcept {
    if (this != &other) {
        // This object's own lock is dropped before it takes over the other's state.
        release();
        state_ = std::move(other.state_);
    }
    return *this;
}

NamedMutex::~NamedMutex() { release(); }

NamedMutex NamedMutex::create(std::string_view name) {
    auto state = std::make_unique<State>();
    if (name.empty()) {
        // An unnamed mutex is private to its creator and never exists already.
        state->outcome = Outcome::Owned;
        return NamedMutex(std::move(state));
    }
    fs::path folder = machineRoot() / ".kvx" / "mutex";
    std::error_code ec;
    fs::create_directories(folder, ec);
    fs::path file = folder / lockFileName(name);
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        setLastError(ERROR_ACCESS_DENIED);
        return NamedMutex(std::move(state));
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        state->fd = fd;
        state->outcome = Outcome::Owned;
        setLastError(ERROR_SUCCESS_CODE);
    } else {
        // EWOULDBLOCK means another open file description holds the lock, which includes another
        // NamedMutex in this process, since each one opens its own descriptor.
        bool held = errno == EWOULDBLOCK;
        ::close(fd);
        state->outcome = held ? Outcome::HeldElsewhere : Outcome::Failed;
        setLastError(held ? ERROR_ALREADY_EXISTS : ERROR_ACCESS_DENIED);
    }
    return NamedMutex(std::move(state));
}

NamedMutex NamedMutex::wait(std::string_view name, std::chrono::milliseconds timeout,
                            const std::function<void(std::chrono::milliseconds)>& sleep) {
    constexpr std::chrono::milliseconds kStep{10};
    std::chrono::milliseconds waited{0};
    for (;;) {
        NamedMutex mutex = create(name);
        // A failed create also returns at once; only a lock held elsewhere is retried. Example:
        // with a timeout of 25 ms it sleeps 10, 10 and 5, and the fourth try returns whatever it
        // finds.
        if (!mutex.alreadyExisted() || waited >= timeout) return mutex;
        const auto step = std::min(kStep, timeout - waited);
        if (sleep) {
            sleep(step);
        } else {
            std::this_thread::sleep_for(step);
        }
        waited += step;
    }
}

bool NamedMutex::owned() const { return state_ && state_->outcome == Outcome::Owned; }

bool NamedMutex::alreadyExisted() const { return state_ && state_->outcome == Outcome::HeldElsewhere; }

bool NamedMutex::failed() const { return state_ && state_->outcome == Outcome::Failed; }

void NamedMutex::release() {
    if (!state_) return;
    if (state_->fd >= 0) {
        // The lock file stays: removing it would let a late opener lock a file nobody else sees.
        ::close(state_->fd);
        state_->fd = -1;
    }
    if (state_->outcome == Outcome::Owned) state_->outcome = Outcome::Released;
}

}  // namespace kvx::platform
