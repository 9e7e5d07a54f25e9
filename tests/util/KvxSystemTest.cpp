#include "util/KvxSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "util/KvxLockGuard.h"
#include "util/KvxRandom.h"

namespace {

TEST(KvxSystem, FloorLog2AndPowerOfTwo)
{
    const std::pair<int, int> logs[] = {{-5, 0}, {0, 0},    {1, 0},     {2, 1},
                                        {3, 1},  {1023, 9}, {1024, 10}, {0x7FFFFFFF, 30}};
    for (const auto& c : logs)
        EXPECT_EQ(KvxFloorLog2(c.first), c.second) << c.first;
    const std::pair<int, int> powers[] = {{-3, 1},    {0, 1},        {1, 2},
                                          {10, 1024}, {30, 1 << 30}, {31, static_cast<int>(0x80000000u)},
                                          {32, 0},    {100, 0}};
    for (const auto& c : powers)
        EXPECT_EQ(KvxPowerOfTwo(c.first), c.second) << c.first;
}

TEST(KvxSystem, OsVersionIsAWindows10Workstation)
{
    uint32_t flags = 0;
    EXPECT_NE(KvxGetOsVersion(&flags), 0);
    EXPECT_EQ(flags, 0x230000u);
    EXPECT_TRUE(flags & kKvxOsWorkstation);
    EXPECT_GE(flags, 16u);  // the NT branch of the socket probe runs
    uint32_t again = 0;
    KvxGetOsVersion(&again);
    EXPECT_EQ(again, flags);
}

TEST(KvxSystem, NowIsTheUnixTime)
{
    const long before = static_cast<long>(std::time(nullptr));
    const long now = KvxNow();
    EXPECT_GE(now, before);
    EXPECT_LE(now, before + 2);
}

TEST(KvxRandom, UniqueIdOnlyFillsAnEmptyText)
{
    char id[64] = {};
    ASSERT_EQ(KvxMakeUniqueId(id), 1);
    const std::string first = id;
    EXPECT_EQ(first.size(), 30u);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(KvxMakeUniqueId(id), 0);
    EXPECT_EQ(std::string(id), first);
    char other[31] = {};
    ASSERT_EQ(KvxMakeUniqueId(other), 1);
    EXPECT_NE(std::string(other), first);
    EXPECT_EQ(KvxMakeUniqueId(nullptr), 0);
}

TEST(KvxRandom, RandomBytesFillEverything)
{
    // 1000 blocks of 16 bytes from the generator never repeat, and every byte gets written.
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        unsigned char block[16];
        ASSERT_EQ(KvxRandomBytes(block, 16), 1);
        seen.insert(std::string(reinterpret_cast<char*>(block), 16));
    }
    EXPECT_EQ(seen.size(), 1000u);
    unsigned char big[100000];
    std::fill(std::begin(big), std::end(big), 0);
    ASSERT_EQ(KvxRandomBytes(big, sizeof big), 1);
    int zeros = 0;
    for (unsigned char b : big)
        zeros += b == 0;
    EXPECT_LT(zeros, 1000);  // about 390 expected
    EXPECT_EQ(KvxRandomBytes(big, -1), 0);
    EXPECT_EQ(KvxRandomBytes(big, 0), 1);
}

TEST(KvxLockGuard, GuardsRunOnEveryExit)
{
    host::CriticalSection section;
    std::atomic<int32_t> busy{0};
    auto work = [&](bool fail) {
        section.Enter();
        KvxLeaveLock leave(&section);
        busy.fetch_add(1);
        KvxDecrementGuard decrement(&busy);
        if (fail)
            throw std::runtime_error("early exit");
    };
    work(false);
    EXPECT_THROW(work(true), std::runtime_error);
    EXPECT_EQ(busy.load(), 0);
    // The section was left each time: another thread can take it.
    std::thread other([&] {
        EXPECT_TRUE(section.TryEnter());
        section.Leave();
    });
    other.join();

    auto* heap = new host::CriticalSection;
    {
        KvxDeleteLock remove(&heap);
    }
    EXPECT_EQ(heap, nullptr);
}

}  // namespace
