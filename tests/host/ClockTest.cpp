// Clocks: steady milliseconds, the performance counter and local time, both injectable.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "host/Clock.h"
#include "host/PumpingWait.h"
#include "host/Sync.h"
#include "host/Timer.h"
#include "host/Window.h"

namespace {

using namespace host;

std::atomic<std::uint64_t> g_now{0};
std::uint64_t Fake()
{
    return g_now.load();
}

// A second source, so that a switch of source while the clock is scaled can be tried with a
// reading far from the first one's.
std::atomic<std::uint64_t> g_other{0};
std::uint64_t Other()
{
    return g_other.load();
}

// The year lies well in the past, so a later reading of the real clock cannot be mistaken for this
// one.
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
    // Unsigned subtraction stays right even if the 32-bit count wraps between the two readings.
    EXPECT_GE(b - a, 19u);
    EXPECT_LT(b - a, 5000u);
    std::int64_t frequency = 0, c1 = 0, c2 = 0;
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    // One counter unit is one nanosecond, which the scale test relies on when it expects
    // 10'000'000 units for 10 ms.
    EXPECT_EQ(frequency, 1000000000);
    QueryPerformanceCounter(&c1);
    QueryPerformanceCounter(&c2);
    // Equality is allowed, since two calls in a row may read the same instant.
    EXPECT_GE(c2, c1);

    // This is 2^32 + 7 ms in nanoseconds: the 32-bit counts keep just the 7, the 64-bit count
    // keeps all of it.
    g_now = (std::uint64_t{1} << 32) * 1000000u + 7000000u;  // past the 32-bit wrap
    SetSteadyClockSource(Fake);
    EXPECT_EQ(GetTickCount(), 7u) << "wraps at 2^32 ms like Windows";
    EXPECT_EQ(timeGetTime(), 7u);
    EXPECT_EQ(GetTickCount64(), (std::uint64_t{1} << 32) + 7);
    // The fake source stands still from here on, so elapsed time can be seen only if
    // RealMilliseconds and Sleep do not follow it.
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

// The scale over a test's source: tick counts and the performance counter run N times as fast
// from the moment it is set; back at 1 the clock is the source again.
TEST(ClockScale, TicksAndCounterRunScaledOverTheSource)
{
    for (const int scale : {1, 8, 20}) {
        SCOPED_TRACE(scale);
        // Set before the source is installed, so the first reading through it is already 5000 ms.
        g_now = 5'000'000'000ull;  // 5000 ms
        SetSteadyClockSource(Fake);
        ASSERT_TRUE(SetTimeScale(scale));
        EXPECT_EQ(TimeScale(), scale);
        EXPECT_EQ(GetTickCount64(), 5000u) << "the clock goes on from where it stood";
        std::int64_t c1 = 0, c2 = 0;
        QueryPerformanceCounter(&c1);
        g_now += 10'000'000ull;  // 10 ms of the source
        QueryPerformanceCounter(&c2);
        // At scale 8 the 10 ms of the source become 80, so the clock reads 5080.
        EXPECT_EQ(GetTickCount64(), 5000u + 10u * static_cast<unsigned>(scale));
        EXPECT_EQ(GetTickCount(), static_cast<DWORD>(5000 + 10 * scale));
        EXPECT_EQ(timeGetTime(), GetTickCount());
        EXPECT_EQ(c2 - c1, 10'000'000ll * scale);
        // Another source while scaled: the clock goes on from its reading, still scaled; at
        // scale 1 the clock is simply the new source.
        const std::uint64_t before = GetTickCount64();
        // Far below the clock's reading of over 5000 ms, so a scaled clock that jumped to the new
        // source would be seen going back.
        g_other = 1'000'000'000ull;
        SetSteadyClockSource(Other);
        EXPECT_EQ(GetTickCount64(), scale == 1 ? 1000u : before);
        g_other += 1'000'000ull;
        // At scale 8, 1 ms of the new source moves the clock from 5080 to 5088.
        EXPECT_EQ(GetTickCount64(), scale == 1 ? 1001u : before + static_cast<unsigned>(scale));
        ASSERT_TRUE(SetTimeScale(1));
        // Back at scale 1 the accumulated lead is dropped: from 5088 the clock steps back to the
        // source's own 1001.
        EXPECT_EQ(GetTickCount64(), 1001u);
        SetSteadyClockSource(nullptr);
    }
    // Outside 1..20 nothing changes.
    for (const int bad : {0, -1, 21, 1000}) {
        EXPECT_FALSE(SetTimeScale(bad)) << bad;
        EXPECT_EQ(TimeScale(), 1);
    }
}

TEST(ClockScale, RealWaitsForClockTimeRoundUp)
{
    // Rounding down would end a wait before the clock gets there: 9 ms at scale 8 is 1.125 real ms
    // and gives 2, and 50 ms at 20 is 2.5 and gives 3. Exact quotients and zero stay as they are.
    const struct {
        int scale;
        std::uint64_t clockMs, realMs;
    } cases[] = {{1, 5, 5}, {1, 0, 0}, {8, 0, 0},        {8, 1, 1},
                 {8, 8, 1}, {8, 9, 2}, {8, 15000, 1875}, {20, 50, 3}};
    for (const auto& c : cases) {
        ASSERT_TRUE(SetTimeScale(c.scale));
        EXPECT_EQ(RealWaitFor(c.clockMs), c.realMs) << c.scale << " " << c.clockMs;
    }
    SetTimeScale(1);
}

TEST(ClockScale, ParsesTheSettingAndNamesWhatItRefuses)
{
    // Null and empty text count as no setting and give 1 without complaint. Refused text also
    // gives 1, but with a reason that quotes it.
    const struct {
        const char* text;
        int scale;
        bool refused;
    } cases[] = {{nullptr, 1, false}, {"", 1, false},    {"1", 1, false},  {"8", 8, false},
                 {"20", 20, false},   {"0", 1, true},    {"21", 1, true},  {"-3", 1, true},
                 {"8x", 1, true},     {"fast", 1, true}, {"2.5", 1, true}, {"99999999999999999999", 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        std::string why;
        EXPECT_EQ(ParseTimeScale(c.text, &why), c.scale);
        EXPECT_EQ(!why.empty(), c.refused) << why;
        if (c.refused) {
            EXPECT_NE(why.find(c.text), std::string::npos) << why;
        }
    }
    setenv("LM_TIME_SCALE", "12", 1);
    std::string why;
    EXPECT_EQ(SetTimeScaleFromEnvironment(&why), 12);
    EXPECT_EQ(TimeScale(), 12);
    // A refused setting puts the scale back to 1; it does not keep the 12 set before.
    setenv("LM_TIME_SCALE", "junk", 1);
    EXPECT_EQ(SetTimeScaleFromEnvironment(&why), 1);
    EXPECT_EQ(TimeScale(), 1);
    EXPECT_FALSE(why.empty());
    unsetenv("LM_TIME_SCALE");
}

// Another thread reads the clock while the scale goes up step by step: every reading is whole
// and none goes back.
TEST(ClockScaleTsan, ReadersOnOtherThreadsNeverSeeTheClockGoBack)
{
    std::atomic<bool> done{false};
    std::atomic<int> backwards{0};
    std::thread reader([&] {
        std::uint64_t last = GetTickCount64();
        std::int64_t lastCounter = 0;
        QueryPerformanceCounter(&lastCounter);
        while (!done.load()) {
            const std::uint64_t now = GetTickCount64();
            std::int64_t counter = 0;
            QueryPerformanceCounter(&counter);
            // Equal readings are fine; just a smaller one counts as going back. The count is
            // checked on the test's thread after the join.
            if (now < last || counter < lastCounter)
                backwards.fetch_add(1);
            last = now;
            lastCounter = counter;
        }
    });
    for (int scale = 2; scale <= kMaxTimeScale; ++scale) {
        ASSERT_TRUE(SetTimeScale(scale));
        // Leaves the reader time to take readings at this scale before the next step.
        Sleep(2);
    }
    done.store(true);
    reader.join();
    SetTimeScale(1);
    EXPECT_EQ(backwards.load(), 0);
}

// On the real clock at 10 times: a timer of 1000 ms of the clock comes in about 100 ms of real
// time, while the time-out of an event wait and a pumping sleep stay real.
TEST(ClockScaleSlow, TimersRunFastWhileWaitTimeOutsStayReal)
{
    ASSERT_TRUE(SetTimeScale(10));
    Window w;
    ASSERT_TRUE(w.CreateEx(0, AfxRegisterWndClass(0), "", 0, 0, 0, 10, 10, 0));
    const std::uint64_t t0 = RealMilliseconds();
    // Without a callback the timer arrives as a WM_TIMER message, which GetMessage below waits
    // for.
    SetTimer(w, 1, 1000, nullptr);
    MSG msg;
    ASSERT_EQ(GetMessage(&msg, 0, 0, 0), TRUE);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
    const std::uint64_t timer = RealMilliseconds() - t0;
    // 1000 ms at scale 10 is 100 real ms, less some slack. The upper bound stays below the 1000 ms
    // an unscaled wait would take.
    EXPECT_GE(timer, 90u);
    EXPECT_LT(timer, 700u) << "the queue waited in clock time, not in real time";
    KillTimer(w, 1);
    w.DestroyWindow();

    Event never(true);
    const std::uint64_t t1 = RealMilliseconds();
    EXPECT_EQ(never.Wait(150), static_cast<DWORD>(WAIT_TIMEOUT));
    // Had the time-out been taken as clock time, it would have ended after about 15 ms.
    EXPECT_GE(RealMilliseconds() - t1, 145u);
    const std::uint64_t t2 = RealMilliseconds();
    SleepPumping(150);
    EXPECT_GE(RealMilliseconds() - t2, 145u);
    SetTimeScale(1);
}

}  // namespace
