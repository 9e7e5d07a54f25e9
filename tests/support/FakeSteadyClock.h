#pragma once
// The host's steady clock driven by a test, so that timers and time-outs fall due when the test
// says, not after a real wait.

#include <atomic>
#include <cstdint>

#include "host/Clock.h"

namespace lmtest {

// The host's steady clock, driven by the test (milliseconds).
class FakeSteadyClock {
public:
    FakeSteadyClock()
    {
        Now() = 1'000'000'000ull;
        host::SetSteadyClockSource(&Read);
    }
    ~FakeSteadyClock() { host::SetSteadyClockSource(nullptr); }
    void AdvanceMs(uint64_t ms) { Now() += ms * 1'000'000ull; }

private:
    static std::atomic<uint64_t>& Now()
    {
        static std::atomic<uint64_t> ns{0};
        return ns;
    }
    static uint64_t Read() { return Now().load(); }
};

}  // namespace lmtest
