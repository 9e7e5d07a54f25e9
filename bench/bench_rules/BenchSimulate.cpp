// Whole rounds of the rules engine with four automatic seats (the simulation test's host).
//
//   BM_SimulateRound  one round to 750 carried points: deals, throws chosen from the search
//                     (every finder over the hand, each reading checked as the table view
//                     does), the engine's padding, checks and application of every throw and
//                     pass, and the settlement of every deal. Reports deals and throws per
//                     second. A new seed per iteration.
//   BM_DealOnly       reference in the same run: one start check with its shuffle and deal of
//                     the 162 cards, and the reset after it.
#include <benchmark/benchmark.h>

#include "tests/support/SimulationDriver.h"

namespace {

void BM_SimulateRound(benchmark::State& state)
{
    uint32_t seed = 1;
    int64_t deals = 0;
    int64_t throws = 0;
    for (auto _ : state) {
        rulessim::Simulator sim(seed++);
        sim.SetChecking(false);
        if (!sim.PlayRound()) {
            state.SkipWithError(sim.Error().c_str());
            break;
        }
        deals += sim.GetStats().deals;
        throws += sim.GetStats().throws;
    }
    state.counters["deals/s"] = benchmark::Counter(static_cast<double>(deals), benchmark::Counter::kIsRate);
    state.counters["throws/s"] = benchmark::Counter(static_cast<double>(throws), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SimulateRound)->Unit(benchmark::kMillisecond);

void BM_DealOnly(benchmark::State& state)
{
    CGameLogic logic;
    for (int seat = 0; seat < rulessim::kSeats; ++seat)
        logic.AddSeatedUser(new TableUser(100 + seat, seat));
    logic.SeedTableGenerator(1);
    int outSeat = -1;
    for (auto _ : state) {
        const int code = logic.CheckStartConditions(&outSeat, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, INT32_MIN,
                                                    INT32_MAX, INT32_MAX, INT32_MAX, 0, 0, 0);
        benchmark::DoNotOptimize(code);
        logic.ResetRound(0);
    }
    state.counters["deals/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DealOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
