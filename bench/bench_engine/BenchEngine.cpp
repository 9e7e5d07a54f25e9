// The engine tick: an empty tick with the system's five modules, and ticks that deliver posted
// messages, next to references measured in the same run (a clock reading, and copying and
// dispatching the same messages straight from a vector).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/core/GameCore.h"
#include "engine/core/LmModule.h"
#include "host/Clock.h"

namespace {

class BenchModule : public CLmModule {
public:
    BenchModule(int32_t id, uint32_t interval) : id_(id) { SetInterval(interval); }
    int Init() override { return 1; }
    void Shutdown() override {}
    void Run() override { DrainMessages(); }
    int32_t GetID() const override { return id_; }
    const char* GetName() const override { return "BenchModule"; }
    int OnMessage(int32_t message, intptr_t p1, intptr_t) override
    {
        sum_ += message + p1;
        return LUMETRA_RETURN_OK;
    }
    int GetQueueLimit() const override { return 1 << 24; }
    int64_t sum_ = 0;

private:
    int32_t id_;
};

// The five modules as the engine window loads them: ids, intervals, enable and protect flags.
void LoadFive(GameCore& core)
{
    core.LoadModule(new BenchModule(1001, 10), true, true);
    core.LoadModule(new BenchModule(1002, 10), true, false);
    core.LoadModule(new BenchModule(1003, 10), true, true);
    core.LoadModule(new BenchModule(1004, 100), true, false);
    core.LoadModule(new BenchModule(1005, 100), true, true);
}

// A steady clock that moves 101 ms per reading of the core, so every module runs every tick.
std::atomic<uint64_t> g_fakeNs{0};
uint64_t FakeClock()
{
    return g_fakeNs.fetch_add(101'000'000ull);
}

void BM_EmptyTick(benchmark::State& state)
{
    GameCore core;
    LoadFive(core);
    for (auto _ : state)
        core.Tick();
}
BENCHMARK(BM_EmptyTick);

void BM_EmptyTickEveryModuleRuns(benchmark::State& state)
{
    host::SetSteadyClockSource(&FakeClock);
    {
        GameCore core;
        LoadFive(core);
        for (auto _ : state)
            core.Tick();
    }
    host::SetSteadyClockSource(nullptr);
}
BENCHMARK(BM_EmptyTickEveryModuleRuns);

void BM_TickPosted(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    host::SetSteadyClockSource(&FakeClock);
    {
        GameCore core;
        LoadFive(core);
        for (auto _ : state) {
            for (int i = 0; i < n; ++i)
                core.PostModuleMessage(1001 + i % 5, i, i, 0);
            core.Tick();
        }
    }
    host::SetSteadyClockSource(nullptr);
    state.SetComplexityN(n);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_TickPosted)->RangeMultiplier(10)->Range(10, 10000)->Complexity(benchmark::oN);

// Reference: one reading of the clock the tick reads.
void BM_RefClockRead(benchmark::State& state)
{
    for (auto _ : state) {
        int64_t counter = 0;
        host::QueryPerformanceCounter(&counter);
        benchmark::DoNotOptimize(counter);
    }
}
BENCHMARK(BM_RefClockRead);

// Reference: the same messages pushed into a vector and handed to OnMessage straight away,
// without posted list, rings or modules' turns.
void BM_RefDirectDispatch(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    BenchModule modules[5] = {{1001, 10}, {1002, 10}, {1003, 10}, {1004, 100}, {1005, 100}};
    CLmModule* const targets[5] = {&modules[0], &modules[1], &modules[2], &modules[3], &modules[4]};
    std::vector<LmModuleMessage> list;
    list.reserve(static_cast<size_t>(n));
    for (auto _ : state) {
        list.clear();
        for (int i = 0; i < n; ++i)
            list.push_back({1001 + i % 5, i, i, 0});
        for (const LmModuleMessage& m : list)
            targets[m.targetId - 1001]->OnMessage(m.messageId, m.p1, m.p2);
        benchmark::ClobberMemory();
    }
    state.SetComplexityN(n);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_RefDirectDispatch)->RangeMultiplier(10)->Range(10, 10000)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
