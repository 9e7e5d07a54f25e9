/*
 * Exercises the block pool through the addresses it hands out and the counters it reports: chunk
 * growth, byte accounting, reuse order, refused input and a long random run. Each test builds its
 * own pool, on which GetFreeBytes, GetTotalBytes and GetChunkCount are read. GetUsedBytes and
 * GetAllocatedBytes are static and exist apart from a single pool, so tests that use them take a
 * reading before building the pool and compare differences, never absolute values.
 */
#include "engine/core/LmBlockPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <vector>

namespace {

constexpr uint32_t kHeader = CLmBlockPool::kHeaderSize;

TEST(LmBlockPool, FirstChunkHoldsExactlyItemsPerChunkThenGrowsByDoubling)
{
    const int64_t allocatedBefore = CLmBlockPool::GetAllocatedBytes();
    CLmBlockPool pool(56, 64);
    // A block costs its rounded size plus one header, so a chunk for 64 blocks is 64 times that
    // sum.
    const uint32_t chunk = 64 * (CLmBlockPool::RoundSize(56) + kHeader);
    EXPECT_EQ(pool.GetChunkCount(), 1u);
    EXPECT_EQ(pool.GetTotalBytes(), chunk);
    EXPECT_EQ(pool.GetFreeBytes(), chunk);
    EXPECT_EQ(CLmBlockPool::GetAllocatedBytes() - allocatedBefore, chunk);

    std::vector<void*> blocks;
    for (int i = 0; i < 64; ++i)
        blocks.push_back(pool.Alloc(56));
    EXPECT_EQ(pool.GetChunkCount(), 1u) << "64 blocks fit in the first chunk";
    blocks.push_back(pool.Alloc(56));
    EXPECT_EQ(pool.GetChunkCount(), 2u);
    EXPECT_EQ(pool.GetTotalBytes(), 2 * chunk) << "the second chunk has the first one's size";
    EXPECT_EQ(pool.GetNextChunkSize(), 2 * chunk) << "the one after it would be twice as big";
    EXPECT_EQ(CLmBlockPool::GetAllocatedBytes() - allocatedBefore, 2 * chunk);

    std::set<void*> distinct(blocks.begin(), blocks.end());
    EXPECT_EQ(distinct.size(), blocks.size());
    for (void* block : blocks) {
        ASSERT_NE(block, nullptr);
        // Blocks must suit every fundamental type, so the header in front may not shift the
        // address off the strictest standard alignment.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(std::max_align_t), 0u);
    }
}

TEST(LmBlockPool, CountsUsedAndFreeBytesThroughAllocFreeResetAndDestruction)
{
    const int64_t usedBefore = CLmBlockPool::GetUsedBytes();
    const int64_t allocatedBefore = CLmBlockPool::GetAllocatedBytes();
    {
        CLmBlockPool pool(32, 16);
        const uint32_t total = pool.GetTotalBytes();
        void* a = pool.Alloc(32);
        void* b = pool.Alloc(20);  // rounded up
        const uint32_t sizeB = CLmBlockPool::RoundSize(20);
        EXPECT_EQ(CLmBlockPool::GetUsedBytes() - usedBefore, 32 + sizeB);
        // Free bytes drop by the rounded block sizes alone; the headers are not deducted, although
        // they are part of the chunk's size.
        EXPECT_EQ(pool.GetFreeBytes(), total - 32 - sizeB);

        pool.Free(a);
        EXPECT_EQ(CLmBlockPool::GetUsedBytes() - usedBefore, sizeB);
        EXPECT_EQ(pool.GetFreeBytes(), total - sizeB);

        // The results are dropped on purpose: with b, three blocks are still out when Reset runs,
        // and it has to bring both counters back without a single Free.
        pool.Alloc(32);
        pool.Alloc(32);
        pool.Reset();
        EXPECT_EQ(CLmBlockPool::GetUsedBytes(), usedBefore);
        EXPECT_EQ(pool.GetFreeBytes(), total);
        (void)b;

        pool.Alloc(32);  // left handed out when the pool goes
    }
    // Read after the scope closes, so the destructor has run and must have taken the outstanding
    // block out of the process-wide counts.
    EXPECT_EQ(CLmBlockPool::GetUsedBytes(), usedBefore);
    EXPECT_EQ(CLmBlockPool::GetAllocatedBytes(), allocatedBefore);
}

TEST(LmBlockPool, ReusesFreedAddressesLastFreedFirst)
{
    CLmBlockPool pool(16, 64);
    void* a = pool.Alloc(16);
    void* b = pool.Alloc(16);
    void* c = pool.Alloc(16);
    pool.Free(a);
    pool.Free(c);
    // c was freed after a, so it comes back first, then a. b was never freed, so the third request
    // must land elsewhere.
    EXPECT_EQ(pool.Alloc(16), c);
    EXPECT_EQ(pool.Alloc(16), a);
    EXPECT_NE(pool.Alloc(16), b);
}

TEST(LmBlockPool, IgnoresForeignPointersAndSecondFrees)
{
    CLmBlockPool pool(16, 4);
    int local = 0;
    const uint32_t freeBefore = pool.GetFreeBytes();
    pool.Free(&local);
    pool.Free(nullptr);
    // Neither a stack address nor null may change the count.
    EXPECT_EQ(pool.GetFreeBytes(), freeBefore);

    void* a = pool.Alloc(16);
    pool.Free(a);
    pool.Free(a);  // a second free must not put the block on the list twice
    void* x = pool.Alloc(16);
    void* y = pool.Alloc(16);
    EXPECT_EQ(x, a);
    EXPECT_NE(y, a);
    // x and y take 16 bytes each, hence 32. Had the second Free listed the block again, y would
    // have come back equal to a while x was still using it.
    EXPECT_EQ(pool.GetFreeBytes(), freeBefore - 32);
}

TEST(LmBlockPool, LargeRequestGetsAChunkOfItsOwnAndAbsurdOnesAreRefused)
{
    CLmBlockPool pool(16, 4);
    const uint32_t first = pool.GetTotalBytes();
    void* big = pool.Alloc(100000);
    ASSERT_NE(big, nullptr);
    // Writes the full length asked for, so a block that was too short would damage its neighbours
    // or show up under a memory checker.
    std::memset(big, 0xAB, 100000);
    EXPECT_EQ(pool.GetChunkCount(), 2u);
    EXPECT_EQ(pool.GetTotalBytes(), first + CLmBlockPool::RoundSize(100000) + kHeader);
    // The addition is done in size_t, so the request really is one above the limit.
    EXPECT_EQ(pool.Alloc(size_t{CLmBlockPool::kMaxBlock} + 1), nullptr);
    pool.Free(big);
}

TEST(LmBlockPool, BlockSlightlyBiggerThanTheRequestIsTakenWhole)
{
    // A 48-byte hole asked for 32: the 16 spare bytes cannot carry a header, so the block is
    // taken whole; the pool records 32 and the spare bytes wait for Reset.
    CLmBlockPool pool(48, 1);
    void* a = pool.Alloc(48);
    ASSERT_EQ(pool.GetChunkCount(), 1u);
    pool.Free(a);
    void* b = pool.Alloc(32);
    EXPECT_EQ(b, a);
    EXPECT_EQ(pool.GetChunkCount(), 1u);
    // Only the 32 bytes asked for are deducted, although the whole 48-byte block is gone from the
    // free list.
    EXPECT_EQ(pool.GetFreeBytes(), pool.GetTotalBytes() - 32);
    pool.Free(b);
    // Free gives back the same 32 that were recorded, so the count reaches the total again; adding
    // 48 would overshoot it.
    EXPECT_EQ(pool.GetFreeBytes(), pool.GetTotalBytes());
}

// Random traffic of mixed sizes: blocks never overlap, their bytes survive, and the counters
// return to where they started once everything is freed.
TEST(LmBlockPool, RandomTrafficKeepsBlocksApartAndCountersBalanced)
{
    const int64_t usedBefore = CLmBlockPool::GetUsedBytes();
    CLmBlockPool pool(24, 8);
    // A fixed seed repeats the same sequence on every run, so a failing step number can be
    // reproduced.
    std::mt19937 random(1234);
    struct Live {
        uint8_t* p;
        // The size as requested, not rounded, because only these bytes are filled and checked.
        size_t n;
        uint8_t tag;
    };
    std::vector<Live> live;
    for (int step = 0; step < 20000; ++step) {
        // Two draws in three allocate, so the live set keeps growing, by about one block every
        // three steps, and frees hit blocks of very different ages.
        if (live.empty() || random() % 3 != 0) {
            size_t n = 1 + random() % 200;
            auto* p = static_cast<uint8_t*>(pool.Alloc(n));
            ASSERT_NE(p, nullptr);
            uint8_t tag = static_cast<uint8_t>(random());
            std::memset(p, tag, n);
            live.push_back({p, n, tag});
        } else {
            size_t i = random() % live.size();
            // The fill is checked just before the block goes back, which catches a write by
            // another block at some time during its life.
            for (size_t k = 0; k < live[i].n; ++k)
                ASSERT_EQ(live[i].p[k], live[i].tag) << "block overwritten at step " << step;
            pool.Free(live[i].p);
            // The last entry fills the gap, which keeps removal cheap; the order of the list does
            // not matter.
            live[i] = live.back();
            live.pop_back();
        }
    }
    for (const Live& block : live)
        pool.Free(block.p);
    EXPECT_EQ(CLmBlockPool::GetUsedBytes(), usedBefore);
    EXPECT_EQ(pool.GetFreeBytes(), pool.GetTotalBytes());
}

}  // namespace
