/*
 * Keeps every block a plug-in asks for in a vector owned by the heap, so anything not freed goes
 * away with the heap. The free functions turn the HANDLE back into a SheetHeap and forward to it.
 * allocate, reallocate and release find blocks by a linear search on their address. Every new
 * allocation, including the larger block of a growing reallocate, first passes mayAllocate, which
 * applies the two failure settings.
 */
#include "platform/cpsui/heap.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kvx::platform {

bool SheetHeap::mayAllocate(std::size_t size) {
    // The size rule is checked first, and a refused size does not spend the counter. With
    // failAfter(2), the counter goes 2, 1, 0: two allocations succeed and each later one fails.
    if (failSize_ != 0 && size == failSize_) return false;
    if (failAfter_ < 0) return true;
    if (failAfter_ == 0) return false;
    --failAfter_;
    return true;
}

void* SheetHeap::allocate(std::size_t size, bool zero) {
    if (!mayAllocate(size)) return nullptr;
    // A zero-byte request still gets one byte, so each block has its own non-null address to find
    // later; the recorded size stays 0.
    Block block{std::unique_ptr<std::byte[]>(new (std::nothrow) std::byte[size == 0 ? 1 : size]), size};
    if (!block.bytes) return nullptr;
    if (zero) std::memset(block.bytes.get(), 0, size == 0 ? 1 : size);
    void* pointer = block.bytes.get();
    blocks_.push_back(std::move(block));
    return pointer;
}

void* SheetHeap::reallocate(void* pointer, std::size_t size) {
    auto it = std::find_if(blocks_.begin(), blocks_.end(), [&](const Block& b) { return b.bytes.get() == pointer; });
    if (it == blocks_.end()) return nullptr;
    // Shrinking keeps the block where it is, as callers that shrink a buffer expect.
    if (size <= it->size) {
        // Only the recorded size changes; it bounds how much a later grow copies.
        it->size = size;
        return pointer;
    }
    // The new block is zeroed, so bytes past the old size read as zero. It also counts against
    // failAfter, and if refused the old block stays valid.
    void* grown = allocate(size, true);
    if (!grown) return nullptr;
    // push_back in allocate may have moved the vector's elements and left `it` stale, so the old
    // block is searched for again.
    it = std::find_if(blocks_.begin(), blocks_.end(), [&](const Block& b) { return b.bytes.get() == pointer; });
    std::memcpy(grown, pointer, it->size);
    blocks_.erase(it);
    return grown;
}

bool SheetHeap::release(void* pointer) {
    auto it = std::find_if(blocks_.begin(), blocks_.end(), [&](const Block& b) { return b.bytes.get() == pointer; });
    // An unknown pointer, including one already freed, returns false and changes nothing.
    if (it == blocks_.end()) return false;
    blocks_.erase(it);
    return true;
}

void* HeapAlloc(HANDLE heap, DWORD flags, std::size_t size) {
    if (heap == nullptr) return nullptr;
    return static_cast<SheetHeap*>(heap)->allocate(size, (flags & HEAP_ZERO_MEMORY) != 0);
}

// The flags are not used; growth zeroes new bytes in any case.
void* HeapReAlloc(HANDLE heap, DWORD, void* block, std::size_t size) {
    if (heap == nullptr || block == nullptr) return nullptr;
    return static_cast<SheetHeap*>(heap)->reallocate(block, size);
}

BOOL HeapFree(HANDLE heap, DWORD, void* block) {
    if (heap == nullptr || block == nullptr) return FALSE;
    return static_cast<SheetHeap*>(heap)->release(block) ? TRUE : FALSE;
}

}  // namespace kvx::platform
