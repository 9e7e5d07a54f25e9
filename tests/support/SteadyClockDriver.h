// Replaced steady clocks for tests: one the test moves by hand, and one a driver thread moves
// in steps (calling a hook after each step, e.g. to wake a thread that waits on its queue), so
// that seconds of the program's time pass in a fraction of a second.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

#include "host/Clock.h"

namespace testsupport {

class ManualSteadyClock {
public:
    ManualSteadyClock()
    {
        Nanoseconds() = std::uint64_t(5000) * 1000000u;
        host::SetSteadyClockSource(&Read);
    }
    ~ManualSteadyClock() { host::SetSteadyClockSource(nullptr); }
    ManualSteadyClock(const ManualSteadyClock&) = delete;
    ManualSteadyClock& operator=(const ManualSteadyClock&) = delete;

    static void Advance(std::uint64_t ms) { Nanoseconds() += ms * 1000000u; }

private:
    static std::atomic<std::uint64_t>& Nanoseconds()
    {
        static std::atomic<std::uint64_t> ns{0};
        return ns;
    }
    static std::uint64_t Read() { return Nanoseconds().load(); }
};

// Moves the clock stepMs every real 200 microseconds until destroyed.
class DrivenSteadyClock : public ManualSteadyClock {
public:
    explicit DrivenSteadyClock(std::uint64_t stepMs, std::function<void()> afterStep = {})
        : driver_([this, stepMs, afterStep] {
              while (!stop_) {
                  Advance(stepMs);
                  if (afterStep)
                      afterStep();
                  std::this_thread::sleep_for(std::chrono::microseconds(200));
              }
          })
    {
    }
    ~DrivenSteadyClock()
    {
        stop_ = true;
        driver_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread driver_;
};

}  // namespace testsupport
