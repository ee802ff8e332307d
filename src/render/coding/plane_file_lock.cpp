// One lock over the temporary plane files for every job: threads of this process queue on
// an in-process gate (which any thread may open again, since a page's hooks need not all
// run on one thread), and the platform's named mutex keeps other processes out.
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/base/trace.h"
#include "platform/process/named_mutex.h"
#include "render/coding/plane_coding.h"

namespace kvx::render {
namespace {

struct Gate {
    std::mutex mutex;
    std::condition_variable freed;
    bool busy = false;
};

Gate& gate() {
    static Gate g;
    return g;
}

void openGate() {
    Gate& g = gate();
    {
        std::lock_guard lock(g.mutex);
        g.busy = false;
    }
    g.freed.notify_one();
}

}  // namespace

struct PlaneFileLock::Named {
    platform::NamedMutex mutex;
};

std::optional<PlaneFileLock> PlaneFileLock::acquire(const Waiting& waiting) {
    Gate& g = gate();
    {
        std::unique_lock lock(g.mutex);
        if (!g.freed.wait_for(lock, waiting.timeout, [&] { return !g.busy; })) return std::nullopt;
        g.busy = true;
    }
    // Another process may hold the files: wait for it in small steps. The time spent is
    // counted in steps so that an injected sleep stands for real time.
    std::chrono::milliseconds waited{0};
    for (;;) {
        auto named = platform::NamedMutex::create(kPlaneFileMutexName);
        if (named.failed()) {
            // No lock file can be made in this machine: threads of this process are still
            // kept apart, and printing goes on.
            PlaneFileLock held;
            held.held_ = true;
            return held;
        }
        if (named.owned()) {
            PlaneFileLock held;
            held.held_ = true;
            held.named_ = std::make_unique<Named>(Named{std::move(named)});
            return held;
        }
        if (waited >= waiting.timeout) break;
        if (waiting.sleep) {
            waiting.sleep(waiting.pollInterval);
        } else {
            std::this_thread::sleep_for(waiting.pollInterval);
        }
        waited += waiting.pollInterval;
    }
    openGate();
    return std::nullopt;
}

PlaneFileLock::PlaneFileLock(PlaneFileLock&& other) noexcept
    : held_(std::exchange(other.held_, false)), named_(std::move(other.named_)) {}

PlaneFileLock& PlaneFileLock::operator=(PlaneFileLock&& other) noexcept {
    if (this != &other) {
        release();
        held_ = std::exchange(other.held_, false);
        named_ = std::move(other.named_);
    }
    return *this;
}

PlaneFileLock::~PlaneFileLock() { release(); }

void PlaneFileLock::release() {
    if (!held_) return;
    held_ = false;
    if (named_) named_->mutex.release();
    named_.reset();
    openGate();
}

BandedPlanes startBandedPlanes(const BuildProfile& profile, const BandGeometry& firstBand) {
    BandedPlanes page;
    page.band = firstBand;
    page.lock = PlaneFileLock::acquire();
    if (!page.lock) {
        platform::Tracer("OEMUNI:  ").error("(StartBanding) temporary plane files still busy, page goes on\r\n");
    }
    page.created = createPlaneBitmaps(profile, firstBand);
    return page;
}

}  // namespace kvx::render
