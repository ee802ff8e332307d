#include "print/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <atomic>
#include <cstring>

namespace kvx::print {

namespace {

constexpr std::size_t kSlots = 8;
constexpr std::size_t kPathBytes = 4096;

// Lock-free atomics only: the handler reads these while the job changes them.
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<unsigned>::is_always_lock_free);

std::atomic<int> gReason{static_cast<int>(StopReason::None)};
std::atomic<int> gSignal{0};
std::atomic<bool> gTimerArmed{false};
std::atomic<unsigned> gGraceSeconds{kStopGraceSeconds};

struct PathSlot {
    std::atomic<bool> used{false};
    char path[kPathBytes] = {};
};
std::array<PathSlot, kSlots> gPaths;
std::array<std::atomic<int>, kSlots> gGroups{};  // 0: free

void killGroups() {
    for (auto& group : gGroups) {
        const int pgid = group.load();
        if (pgid > 0) ::kill(-pgid, SIGKILL);
    }
}

void removePaths() {
    for (auto& slot : gPaths) {
        if (slot.used.load()) ::unlink(slot.path);
    }
}

void raiseAsDefault(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
}

void onStopSignal(int signal) {
    const int saved = errno;
    killGroups();
    removePaths();
    if (gSignal.exchange(signal) != 0) raiseAsDefault(signal);  // a second request: now
    gReason.store(static_cast<int>(StopReason::Signal));
    ::alarm(gGraceSeconds.load());
    errno = saved;
}

void onAlarm(int) {
    const int saved = errno;
    const int signal = gSignal.load();
    if (signal != 0) raiseAsDefault(signal);  // the job did not come back in time
    if (gTimerArmed.load()) {
        killGroups();
        gReason.store(static_cast<int>(StopReason::Timeout));
    }
    errno = saved;
}

void handle(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a read or write waiting on a pipe, a device or a socket returns EINTR,
    // so the job gets to look at the request.
    action.sa_flags = 0;
    ::sigaction(signal, &action, nullptr);
}

}  // namespace

void installStopHandlers() {
    handle(SIGINT, onStopSignal);
    handle(SIGTERM, onStopSignal);
    handle(SIGHUP, onStopSignal);  // the terminal went away
    handle(SIGALRM, onAlarm);
}

void setStopGrace(unsigned seconds) { gGraceSeconds.store(seconds == 0 ? kStopGraceSeconds : seconds); }

StopReason stopRequested() { return static_cast<StopReason>(gReason.load()); }

int stopSignal() { return gSignal.load(); }

void armRenderTimeout(unsigned seconds) {
    if (seconds == 0) return;
    gTimerArmed.store(true);
    ::alarm(seconds);
}

void disarmRenderTimeout() {
    if (!gTimerArmed.exchange(false)) return;
    if (gSignal.load() == 0) ::alarm(0);  // a pending grace alarm stays
}

void reraiseStopSignal() {
    const int signal = gSignal.load();
    if (signal != 0) raiseAsDefault(signal);
}

RemoveOnStop::RemoveOnStop(const std::filesystem::path& path) {
    const std::string text = path.string();
    if (text.size() >= kPathBytes) return;
    // Jobs run on one thread; the handler only reads. The name is copied before the slot
    // counts as used, so the handler never reads a half-copied name.
    for (std::size_t i = 0; i < kSlots; ++i) {
        if (gPaths[i].used.load()) continue;
        std::memcpy(gPaths[i].path, text.c_str(), text.size() + 1);
        gPaths[i].used.store(true);
        slot_ = static_cast<int>(i);
        return;
    }
}

RemoveOnStop::~RemoveOnStop() {
    if (slot_ < 0) return;
    gPaths[static_cast<std::size_t>(slot_)].used.store(false);
}

KillOnStop::KillOnStop(int processGroup) {
    if (processGroup <= 0) return;
    for (std::size_t i = 0; i < kSlots; ++i) {
        int expected = 0;
        if (gGroups[i].compare_exchange_strong(expected, processGroup)) {
            slot_ = static_cast<int>(i);
            // A request that came before the renderer existed still stops it.
            if (stopRequested() != StopReason::None) ::kill(-processGroup, SIGKILL);
            return;
        }
    }
}

KillOnStop::~KillOnStop() {
    if (slot_ >= 0) gGroups[static_cast<std::size_t>(slot_)].store(0);
}

}  // namespace kvx::print
