// Clocks: steady milliseconds, the performance counter and local time, both injectable.
#include <gtest/gtest.h>

#include <atomic>

#include "host/Clock.h"
#include "host/Sync.h"

namespace {

using namespace host;

std::atomic<std::uint64_t> g_now{0};
std::uint64_t Fake()
{
    return g_now.load();
}

void FixedTime(SYSTEMTIME* t)
{
    t->wYear = 2016;
    t->wMonth = 7;
    t->wDay = 11;
    t->wDayOfWeek = 1;
    t->wHour = 12;
    t->wMinute = 58;
    t->wSecond = 52;
    t->wMilliseconds = 5;
}

TEST(Clock, SteadyClockAdvancesAndCanBeReplaced)
{
    const DWORD a = GetTickCount();
    Sleep(20);
    const DWORD b = GetTickCount();
    EXPECT_GE(b - a, 19u);
    EXPECT_LT(b - a, 5000u);
    std::int64_t frequency = 0, c1 = 0, c2 = 0;
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    EXPECT_EQ(frequency, 1000000000);
    QueryPerformanceCounter(&c1);
    QueryPerformanceCounter(&c2);
    EXPECT_GE(c2, c1);

    g_now = (std::uint64_t{1} << 32) * 1000000u + 7000000u;  // past the 32-bit wrap
    SetSteadyClockSource(Fake);
    EXPECT_EQ(GetTickCount(), 7u) << "wraps at 2^32 ms like Windows";
    EXPECT_EQ(timeGetTime(), 7u);
    EXPECT_EQ(GetTickCount64(), (std::uint64_t{1} << 32) + 7);
    const std::uint64_t realBefore = RealMilliseconds();
    Sleep(5);
    EXPECT_GE(RealMilliseconds(), realBefore + 4) << "time-outs keep the real clock";
    SetSteadyClockSource(nullptr);
    EXPECT_LT(GetTickCount64(), std::uint64_t{1} << 32);
}

TEST(Clock, LocalTimeIsPlausibleAndReplaceable)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    EXPECT_GE(now.wYear, 2024);
    EXPECT_GE(now.wMonth, 1);
    EXPECT_LE(now.wMonth, 12);
    EXPECT_LE(now.wDayOfWeek, 6);
    EXPECT_LE(now.wHour, 23);
    EXPECT_LE(now.wMilliseconds, 999);
    SetLocalTimeSource(FixedTime);
    GetLocalTime(&now);
    EXPECT_EQ(now.wYear, 2016);
    EXPECT_EQ(now.wSecond, 52);
    SetLocalTimeSource(nullptr);
    GetLocalTime(&now);
    EXPECT_NE(now.wYear, 2016);
}

}  // namespace
