#pragma once
// CLmClock: the engine's millisecond clock, one per GameCore. It reads the performance counter
// and never answers less than it did before; should the counter run backwards (as it could
// across processor cores), the system tick count takes over for that reading.
//
// Tests drive it through the host's replaceable steady clock (host/Clock.h).

#include <cstdint>

class CLmClock {
public:
    CLmClock() = default;
    virtual ~CLmClock() = default;

    // Starts the clock as if it had been started back milliseconds ago.
    void Start(uint32_t back = 0);
    // Milliseconds since the start. The core uses the low 32 bits.
    virtual int64_t NowMs();

private:
    int64_t startCounter_ = 0;
    int64_t counterFrequency_ = 1;
    int64_t currentCounter_ = 0;
    int64_t lastResult_ = 0;
    uint32_t startTick_ = 0;
    uint32_t lastTick_ = 0;
};
