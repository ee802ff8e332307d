// Memory for page-sized blocks: surfaces, page rasters, plane bitmaps.
//
// A page block is touched once from end to end, and touching fresh memory one small page at a
// time costs a fault each: for an A4 page at 600 dpi that is a thousand faults, which on a
// virtual machine outweighs a pass over the pixels. Blocks of a megabyte and more therefore come
// straight from the system in regions aligned to 2 MB, which the kernel may back with huge pages,
// and a few blocks given back are kept for the next page, which wants the same sizes. Builds with
// AddressSanitizer take every block from the heap, so that overruns are still caught.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace kvx::platform {

// Blocks from this size on are page blocks.
inline constexpr std::size_t kPageBlockMinimum = std::size_t{1} << 20;

// A block of at least `bytes` bytes aligned to 2 MB, or nullptr when the system has none. Its
// bytes are zero when `*zeroed` comes back true (a fresh block), unset otherwise (a block given
// back earlier and reused). Release it with freePageBlock and the same size.
void* allocatePageBlock(std::size_t bytes, bool* zeroed = nullptr) noexcept;
void freePageBlock(void* block, std::size_t bytes) noexcept;

// Whether blocks of `bytes` bytes are page blocks in this build.
bool usesPageBlock(std::size_t bytes) noexcept;

// A standard allocator that hands out page blocks for large requests and heap memory otherwise.
template <class T>
struct PageAllocator {
    using value_type = T;

    PageAllocator() = default;
    template <class U>
    PageAllocator(const PageAllocator<U>&) noexcept {}  // NOLINT: converting, as allocators are

    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        const std::size_t bytes = n * sizeof(T);
        if (!usesPageBlock(bytes)) return std::allocator<T>().allocate(n);
        void* block = allocatePageBlock(bytes);
        if (block == nullptr) throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* p, std::size_t n) noexcept {
        const std::size_t bytes = n * sizeof(T);
        if (usesPageBlock(bytes)) {
            freePageBlock(p, bytes);
        } else {
            std::allocator<T>().deallocate(p, n);
        }
    }

    template <class U>
    friend bool operator==(const PageAllocator&, const PageAllocator<U>&) noexcept {
        return true;
    }
};

// The same, except that growing a container leaves the new elements unset: for blocks that are
// written whole before anything reads them.
template <class T>
struct UnsetPageAllocator : PageAllocator<T> {
    template <class U>
    struct rebind {
        using other = UnsetPageAllocator<U>;
    };
    UnsetPageAllocator() = default;
    template <class U>
    UnsetPageAllocator(const UnsetPageAllocator<U>&) noexcept {}  // NOLINT

    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// Owner of a block from zeroedPageBlock.
struct PageBlockFree {
    std::size_t bytes = 0;
    void operator()(std::uint8_t* block) const noexcept { PageAllocator<std::uint8_t>().deallocate(block, bytes); }
};
using PageBlock = std::unique_ptr<std::uint8_t[], PageBlockFree>;

// A zero-filled block of `bytes` bytes, or null when memory is short.
inline PageBlock zeroedPageBlock(std::size_t bytes) noexcept {
    try {
        bool zeroed = false;
        std::uint8_t* block = nullptr;
        if (usesPageBlock(bytes)) {
            block = static_cast<std::uint8_t*>(allocatePageBlock(bytes, &zeroed));
            if (block == nullptr) return nullptr;
        } else {
            block = std::allocator<std::uint8_t>().allocate(bytes);
        }
        if (!zeroed) std::fill_n(block, bytes, std::uint8_t{0});
        return PageBlock(block, PageBlockFree{bytes});
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Bytes of a page-sized block.
using PageBytes = std::vector<std::uint8_t, PageAllocator<std::uint8_t>>;
// Bytes of a page-sized block that is written whole before it is read.
using UnsetPageBytes = std::vector<std::uint8_t, UnsetPageAllocator<std::uint8_t>>;

// `count` bytes of `fill`. Use this rather than the (count, fill) constructor or assign: with an
// allocator of its own a vector fills byte by byte, this fills as memset does.
template <class Bytes = PageBytes>
Bytes filledPageBytes(std::size_t count, std::uint8_t fill) {
    Bytes bytes;
    bytes.resize(count);  // PageBytes grows zero-filled, UnsetPageBytes unset
    if (fill != 0 || !std::is_same_v<Bytes, PageBytes>) std::fill(bytes.begin(), bytes.end(), fill);
    return bytes;
}

}  // namespace kvx::platform
