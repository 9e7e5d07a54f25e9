#pragma once
// Clocks: milliseconds since the process started (steady), the performance counter and local
// time for logs. Both sources can be replaced for tests.

#include <cstdint>

#include "host/Win32Types.h"

namespace host {

// Milliseconds since the process started on the steady clock, wrapping at 2^32 as Windows'
// does (after 49.7 days); differences of DWORDs stay right across the wrap.
DWORD GetTickCount();
// The multimedia clock: the same clock as GetTickCount here.
DWORD timeGetTime();
// The same clock with 64 bits (never wraps); timers use it.
std::uint64_t GetTickCount64();

// The real steady clock in milliseconds, never replaced by SetSteadyClockSource: wait time-outs
// use it, so that a test's frozen clock cannot make a wait last for ever.
std::uint64_t RealMilliseconds();

// The performance counter counts nanoseconds of the same clock; frequency 1e9. Always TRUE.
BOOL QueryPerformanceCounter(std::int64_t* count);
BOOL QueryPerformanceFrequency(std::int64_t* frequency);

struct SYSTEMTIME {
    WORD wYear = 0;
    WORD wMonth = 0;      // 1..12
    WORD wDayOfWeek = 0;  // 0 = Sunday
    WORD wDay = 0;        // 1..31
    WORD wHour = 0;
    WORD wMinute = 0;
    WORD wSecond = 0;
    WORD wMilliseconds = 0;
};

// The local wall-clock time (the process's time zone).
void GetLocalTime(SYSTEMTIME* out);

// ---- test hooks ----------------------------------------------------------------------------
// Replaces the steady clock: the source answers nanoseconds since an arbitrary start and must
// never go back. nullptr restores the real clock. Any thread may read the source at any time,
// so it must be thread-safe (an atomic counter is typical).
using SteadyClockSource = std::uint64_t (*)();
void SetSteadyClockSource(SteadyClockSource source);
// Whether a test replaced the steady clock.
bool IsSteadyClockReplaced();
// Replaces the local-time source; nullptr restores the real one.
using LocalTimeSource = void (*)(SYSTEMTIME* out);
void SetLocalTimeSource(LocalTimeSource source);

}  // namespace host
