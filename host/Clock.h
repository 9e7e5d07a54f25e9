#pragma once
// Clocks: milliseconds since the process started (steady), the performance counter and local
// time for logs. Both sources can be replaced for tests.

#include <cstdint>
#include <string>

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

// ---- time scale ----------------------------------------------------------------------------
// The steady clock can run N times as fast as real time (a whole round in minutes): tick counts,
// the performance counter, timers and the engine's times follow it; RealMilliseconds and the
// time-outs of waits (sockets, events, condition waits) stay real.
constexpr int kMaxTimeScale = 20;
// 1 to kMaxTimeScale; false (nothing changes) outside. A faster scale goes on from the clock's
// present reading; at 1 the clock is its source again (programs set the scale once, at start).
bool SetTimeScale(int scale);
int TimeScale();
// The real milliseconds in which ms of the steady clock pass, rounded up.
std::uint64_t RealWaitFor(std::uint64_t clockMs);
// A time scale's text (LM_TIME_SCALE, --time-scale): 1 to kMaxTimeScale. Null or empty text is 1;
// junk or a value out of range is 1 with *why set (the caller logs it).
int ParseTimeScale(const char* text, std::string* why);
// Sets the scale from LM_TIME_SCALE; the scale set. *why as for ParseTimeScale.
int SetTimeScaleFromEnvironment(std::string* why);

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
