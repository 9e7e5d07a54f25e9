#include "host/Clock.h"

#include <atomic>
#include <chrono>
#include <ctime>

namespace host {
namespace {

std::atomic<SteadyClockSource> g_steadySource{nullptr};
std::atomic<LocalTimeSource> g_localSource{nullptr};

// The process start, taken at static initialisation so that the first reading is near 0.
const std::chrono::steady_clock::time_point g_start = std::chrono::steady_clock::now();

std::uint64_t NowNanoseconds()
{
    if (SteadyClockSource source = g_steadySource.load(std::memory_order_acquire)) {
        return source();
    }
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - g_start)
            .count());
}

}  // namespace

std::uint64_t RealMilliseconds()
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - g_start)
            .count());
}

std::uint64_t GetTickCount64()
{
    return NowNanoseconds() / 1000000u;
}

DWORD GetTickCount()
{
    return static_cast<DWORD>(GetTickCount64());
}

DWORD timeGetTime()
{
    return GetTickCount();
}

BOOL QueryPerformanceCounter(std::int64_t* count)
{
    if (!count) {
        return FALSE;
    }
    *count = static_cast<std::int64_t>(NowNanoseconds());
    return TRUE;
}

BOOL QueryPerformanceFrequency(std::int64_t* frequency)
{
    if (!frequency) {
        return FALSE;
    }
    *frequency = 1000000000;
    return TRUE;
}

void GetLocalTime(SYSTEMTIME* out)
{
    if (!out) {
        return;
    }
    if (LocalTimeSource source = g_localSource.load(std::memory_order_acquire)) {
        source(out);
        return;
    }
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    localtime_r(&ts.tv_sec, &tm);
    out->wYear = static_cast<WORD>(tm.tm_year + 1900);
    out->wMonth = static_cast<WORD>(tm.tm_mon + 1);
    out->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    out->wDay = static_cast<WORD>(tm.tm_mday);
    out->wHour = static_cast<WORD>(tm.tm_hour);
    out->wMinute = static_cast<WORD>(tm.tm_min);
    // A leap second shows as :59, as Windows never reports :60.
    out->wSecond = static_cast<WORD>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
    out->wMilliseconds = static_cast<WORD>(ts.tv_nsec / 1000000);
}

void SetSteadyClockSource(SteadyClockSource source)
{
    g_steadySource.store(source, std::memory_order_release);
}

bool IsSteadyClockReplaced()
{
    return g_steadySource.load(std::memory_order_acquire) != nullptr;
}

void SetLocalTimeSource(LocalTimeSource source)
{
    g_localSource.store(source, std::memory_order_release);
}

}  // namespace host
