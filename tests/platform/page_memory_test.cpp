// Page blocks: aligned, zero when fresh, reused when given back, and zero again for callers
// that ask for zeroed memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "platform/base/page_memory.h"

namespace kvx::platform {
namespace {

// 2 MiB, that is 2 << 20 = 2,097,152 bytes, the alignment that blocks are checked against.
constexpr std::size_t kTwoMegabytes = std::size_t{2} << 20;

bool allZero(const std::uint8_t* bytes, std::size_t n) {
    return std::all_of(bytes, bytes + n, [](std::uint8_t b) { return b == 0; });
}

TEST(PageMemory, FreshBlockIsAlignedZeroAndWritableToItsEnd) {
    // 4960 / 8 * 7016 + 17 = 620 * 7016 + 17 = 4,349,937 bytes. This is not a multiple of 2 MiB,
    // so writing the last byte checks that the block covers its whole length.
    const std::size_t bytes = 4960 / 8 * 7016 + 17;
    bool zeroed = false;
    auto* block = static_cast<std::uint8_t*>(allocatePageBlock(bytes, &zeroed));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % kTwoMegabytes, 0u);
    ASSERT_TRUE(zeroed);
    EXPECT_TRUE(allZero(block, bytes));
    std::fill_n(block, bytes, std::uint8_t{0xA5});
    EXPECT_EQ(block[bytes - 1], 0xA5);
    freePageBlock(block, bytes);
}

TEST(PageMemory, GivenBackBlockIsReusedForTheSameSizeOnly) {
    const std::size_t bytes = 3 * kTwoMegabytes + 5;
    // zeroed starts true, so the later false must be set by the call.
    bool zeroed = true;
    auto* first = static_cast<std::uint8_t*>(allocatePageBlock(bytes, &zeroed));
    ASSERT_NE(first, nullptr);
    first[0] = 7;
    freePageBlock(first, bytes);

    auto* other = static_cast<std::uint8_t*>(allocatePageBlock(kTwoMegabytes, &zeroed));
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, first) << "a block of another size";
    EXPECT_TRUE(zeroed);

    // The request is 3 bytes smaller than the freed block, and the test expects that same block
    // back.
    auto* again = static_cast<std::uint8_t*>(allocatePageBlock(bytes - 3, &zeroed));
    EXPECT_EQ(again, first);
    EXPECT_FALSE(zeroed) << "a reused block keeps what it held";
    EXPECT_EQ(again[0], 7);
    freePageBlock(again, bytes - 3);
    freePageBlock(other, kTwoMegabytes);
}

TEST(PageMemory, ZeroedBlocksAndPageBytesAreZeroOrFilledEvenWhenReused) {
    // Later rounds can be served from blocks that earlier rounds gave back after filling them with
    // 0xFF and 0. zeroedPageBlock and the PageBytes fill must overwrite those bytes.
    for (int round = 0; round < 3; ++round) {
        PageBlock block = zeroedPageBlock(5 * kTwoMegabytes / 2);
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(allZero(block.get(), 5 * kTwoMegabytes / 2)) << "round " << round;
        std::fill_n(block.get(), 5 * kTwoMegabytes / 2, std::uint8_t{0xFF});

        PageBytes bytes(3 * kTwoMegabytes / 2, 0x5A);
        EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0x5A; }));
        std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
    }
}

}  // namespace
}  // namespace kvx::platform
