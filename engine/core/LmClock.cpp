/*
 * Counts elapsed since Start become milliseconds; a result below the previous one is replaced by
 * the tick count's elapsed time. Start must run first, as it gives both sources the same origin.
 */
#include "engine/core/LmClock.h"

#include "host/Clock.h"

void CLmClock::Start(uint32_t back)
{
    int64_t frequency = 0;
    host::QueryPerformanceFrequency(&frequency);
    counterFrequency_ = frequency > 0 ? frequency : 1;
    int64_t now = 0;
    host::QueryPerformanceCounter(&now);
    // Split so that frequency × back cannot overflow for any frequency.
    const int64_t backCounts = counterFrequency_ / 1000 * back + counterFrequency_ % 1000 * back / 1000;
    startCounter_ = now - backCounts;
    currentCounter_ = now;
    startTick_ = host::GetTickCount() - back;
    lastTick_ = startTick_ + back;
    lastResult_ = 0;
}

int64_t CLmClock::NowMs()
{
    host::QueryPerformanceCounter(&currentCounter_);
    // At 10,000,000 counts a second, 25,000,000 counts give 2 x 1000 + 500 = 2500 ms.
    const int64_t elapsed = currentCounter_ - startCounter_;
    // elapsed × 1000 / frequency, without the product overflowing after a few months.
    const int64_t d =
        elapsed / counterFrequency_ * 1000 + elapsed % counterFrequency_ * 1000 / counterFrequency_;
    if (d >= lastResult_) {
        lastResult_ = d;
        return d;
    }
    lastTick_ = host::GetTickCount();
    // Unsigned subtraction holds across a tick wrap: 0x100 - 0xFFFFFF00 is 512.
    const uint32_t v = lastTick_ - startTick_;
    lastResult_ = v;
    return v;
}
