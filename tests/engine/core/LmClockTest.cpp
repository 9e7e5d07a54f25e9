/*
 * Tests the millisecond clock against a fake nanosecond counter that moves only when a test calls
 * Advance, so every expected value is exact. The fixture installs the fake before each test and
 * removes it afterwards.
 */
#include "engine/core/LmClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

#include "host/Clock.h"

namespace {

std::atomic<uint64_t> g_nanoseconds{0};
uint64_t FakeSteadyClock()
{
    return g_nanoseconds.load();
}

class LmClockTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Starts away from zero, so the clock passes only if it subtracts its reading at Start.
        g_nanoseconds = 5'000'000'000ull;
        host::SetSteadyClockSource(&FakeSteadyClock);
    }
    void TearDown() override { host::SetSteadyClockSource(nullptr); }
    static void Advance(uint64_t ns) { g_nanoseconds += ns; }
};

TEST_F(LmClockTest, CountsMillisecondsFromTheStartTruncated)
{
    CLmClock clock;
    clock.Start();
    EXPECT_EQ(clock.NowMs(), 0);
    Advance(999'999);
    EXPECT_EQ(clock.NowMs(), 0);
    Advance(1);
    EXPECT_EQ(clock.NowMs(), 1);
    // The total is now 1,235,567,000 ns, or 1235.567 ms, which truncates to 1235.
    Advance(1'234'567'000);
    EXPECT_EQ(clock.NowMs(), 1235);
}

TEST_F(LmClockTest, StartWithBackCountsFromEarlier)
{
    CLmClock clock;
    clock.Start(250);
    EXPECT_EQ(clock.NowMs(), 250);
    Advance(10'000'000);
    EXPECT_EQ(clock.NowMs(), 260);
}

TEST_F(LmClockTest, NeverAnswersLessWhileTheCounterRunsForward)
{
    CLmClock clock;
    clock.Start();
    int64_t last = 0;
    for (int i = 0; i < 5000; ++i) {
        // Steps run from 0 to just under 2 ms, so some readings repeat and most fall between whole
        // milliseconds.
        Advance(static_cast<uint64_t>(i % 7) * 333'333);
        const int64_t now = clock.NowMs();
        ASSERT_GE(now, last);
        last = now;
    }
}

TEST_F(LmClockTest, LongRunsDoNotOverflow)
{
    // 200 days of nanoseconds: the product with 1000 would leave int64 if computed naively.
    CLmClock clock;
    clock.Start();
    // This is 1.728e16 ns; times 1000 it is 1.728e19, above the int64 limit of about 9.22e18.
    Advance(200ull * 86400 * 1'000'000'000ull);
    EXPECT_EQ(clock.NowMs(), 200ll * 86400 * 1000);
}

}  // namespace
