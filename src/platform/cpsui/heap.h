// The heap a sheet hands to its plug-ins: blocks live until the heap goes away, as
// everything a plug-in puts into the sheet's items does. `HANDLE` values of heaps travel
// through the plug-in interfaces; the functions take them as the platform's heap calls do.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/com/types.h"

namespace kvx::platform {

inline constexpr DWORD HEAP_ZERO_MEMORY = 0x00000008;

class SheetHeap {
public:
    SheetHeap() = default;
    SheetHeap(const SheetHeap&) = delete;
    SheetHeap& operator=(const SheetHeap&) = delete;

    HANDLE handle() { return this; }
    // Makes the allocations after the next `count` ones fail (tests of allocation failures);
    // a negative count lets every allocation succeed.
    void failAfter(int count) { failAfter_ = count; }
    // Makes every allocation of exactly `size` bytes fail (0: none), to refuse one kind of record.
    void failSize(std::size_t size) { failSize_ = size; }

    void* allocate(std::size_t size, bool zero);
    void* reallocate(void* block, std::size_t size);
    bool release(void* block);
    std::size_t blockCount() const { return blocks_.size(); }

private:
    struct Block {
        std::unique_ptr<std::byte[]> bytes;
        std::size_t size;
    };
    bool mayAllocate(std::size_t size);
    std::vector<Block> blocks_;
    int failAfter_ = -1;
    std::size_t failSize_ = 0;
};

// The platform's heap calls on a sheet heap's handle; null for a null handle or a failed allocation.
void* HeapAlloc(HANDLE heap, DWORD flags, std::size_t size);
void* HeapReAlloc(HANDLE heap, DWORD flags, void* block, std::size_t size);
BOOL HeapFree(HANDLE heap, DWORD flags, void* block);

}  // namespace kvx::platform
