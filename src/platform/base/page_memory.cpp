#include "platform/base/page_memory.h"

#include <sys/mman.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <system_error>

namespace kvx::platform {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

std::size_t roundUp(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

// Blocks given back are kept for the next page, which wants blocks of the same sizes: mapping
// fresh memory costs the kernel a clearing pass per block, reusing it costs nothing.
class BlockCache {
public:
    void* take(std::size_t length) {
        std::lock_guard<std::mutex> hold(mutex_);
        for (Entry& e : entries_) {
            if (e.block != nullptr && e.length == length) {
                void* block = e.block;
                e = {};
                return block;
            }
        }
        return nullptr;
    }
    // False when the cache is full: the caller unmaps the block.
    bool keep(void* block, std::size_t length) {
        std::lock_guard<std::mutex> hold(mutex_);
        for (Entry& e : entries_) {
            if (e.block == nullptr) {
                e = {block, length};
                return true;
            }
        }
        return false;
    }

private:
    struct Entry {
        void* block = nullptr;
        std::size_t length = 0;
    };
    std::mutex mutex_;
    std::array<Entry, 4> entries_{};
};

BlockCache& cache() {
    static BlockCache* blocks = new BlockCache;  // never destroyed: blocks may be freed at exit
    return *blocks;
}

void* mapBlock(std::size_t length) {
    // Map one huge page more than needed and give back what lies outside the aligned region.
    void* mapped = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~(std::uintptr_t{kHugePage} - 1);
    const std::size_t head = aligned - start;
    if (head != 0) munmap(mapped, head);
    const std::size_t tail = kHugePage - head;
    if (tail != 0) munmap(reinterpret_cast<void*>(aligned + length), tail);
    // Only advice: without huge pages the block is ordinary memory.
    madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

}  // namespace

bool usesPageBlock(std::size_t bytes) noexcept { return !kSanitized && bytes >= kPageBlockMinimum; }

void* allocatePageBlock(std::size_t bytes, bool* zeroed) noexcept {
    if (bytes == 0 || bytes > static_cast<std::size_t>(-1) / 2 - kHugePage) return nullptr;
    const std::size_t length = roundUp(bytes);
    try {
        if (void* reused = cache().take(length)) {
            if (zeroed != nullptr) *zeroed = false;
            return reused;
        }
    } catch (const std::system_error&) {
        // No lock, no reuse: map a fresh block.
    }
    if (zeroed != nullptr) *zeroed = true;
    return mapBlock(length);
}

void freePageBlock(void* block, std::size_t bytes) noexcept {
    if (block == nullptr) return;
    const std::size_t length = roundUp(bytes);
    try {
        if (cache().keep(block, length)) return;
    } catch (const std::system_error&) {
    }
    munmap(block, length);
}

}  // namespace kvx::platform
