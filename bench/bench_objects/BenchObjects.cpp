// The object module's hot paths next to simple references measured in the same run:
// - BM_UpdateDrawList/10000: 300 Updates per iteration among 10000 objects on screen, each with
//   a new depth (re-sorted in the draw list) and a new place (two dirty rectangles).
//   Reference BM_SortWholeList/10000: sorting the whole list once, as a per-frame sort would.
// - BM_HitTest/5000: one hit test among 5000 enabled objects. Reference BM_LinearScanHitTest:
//   the same rule over a plain array of rectangles.
// - BM_RunActions/5000: one run of 5000 move tweens with 1000 tweened objects deleted and 1000
//   new ones created per run. Reference BM_PlainTweenLoop: stepping 5000 plain records and
//   swap-removing 1000.
// - BM_BuildPaintJob: 162 cards moved and updated, then one paint job built and consumed.
//   Reference BM_CopyAndSortStates: copying the 162 states and sorting them by depth.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <random>
#include <tuple>
#include <vector>

#include "engine/core/GameCore.h"
#include "engine/core/LmPaintJob.h"
#include "engine/objects/LmActionCreators.h"
#include "engine/objects/LmObject.h"
#include "engine/objects/LmObjectModule.h"
#include "host/Clock.h"

namespace {

// Replaces real time: each reading returns the next multiple of 31 ms, starting at 0, so tween
// time depends on the number of readings and not on the speed of the machine.
std::atomic<uint64_t> g_ns{0};
uint64_t StepClock()
{
    return g_ns.fetch_add(31'000'000ull);
}  // 31 ms per reading

// Takes the paint module's place by answering to its id. Message 1033 hands it a paint job, which
// it owns from then on: it walks the items and frees the job.
class PaintSink : public CLmModule {
public:
    int Init() override { return 1; }
    void Shutdown() override {}
    void Run() override { DrainMessages(); }
    int32_t GetID() const override { return kLmPaintModuleId; }
    const char* GetName() const override { return "PaintModule"; }
    int OnMessage(int32_t message, intptr_t p1, intptr_t) override
    {
        if (message == 1033) {
            LmPaintJob* job = reinterpret_cast<LmPaintJob*>(p1);
            for (LmDrawItem* i = job->items; i; i = i->next)
                ++items;
            FreePaintJob(job);
        }
        return 0;
    }
    int64_t items = 0;
};

class Card : public CLmObject {
public:
    CLmPictureFrames* GetSurface() override { return &frames; }
    CLmPictureFrames frames;
};

struct Engine {
    explicit Engine(bool withPaint)
    {
        // The clock is replaced before the core exists and given back only after the core is
        // deleted, so the core's whole life runs on StepClock.
        host::SetSteadyClockSource(&StepClock);
        core = new GameCore;
        module = new CLmObjectModule;
        core->LoadModule(module, true, false);
        if (withPaint)
            core->LoadModule(new PaintSink, true, false);
        // The view spans 0 to 800 by 0 to 600, the same range the benchmarks draw their random
        // positions from.
        module->SetViewCentre(400, 300);
        module->SetViewSize(800, 600);
    }
    ~Engine()
    {
        delete core;
        host::SetSteadyClockSource(nullptr);
    }
    CLmObject* Shown(double x, double y, double w, double h)
    {
        CLmObject* o = module->CreateObject(nullptr);
        o->SetSize(w, h);
        o->SetPos(x, y);
        o->Show();
        o->Enable(1);
        o->Update();
        return o;
    }
    GameCore* core;
    CLmObjectModule* module;
};

void BM_UpdateDrawList(benchmark::State& state)
{
    Engine e(false);
    std::mt19937 rng(1);
    std::vector<CLmObject*> objects;
    for (int i = 0; i < state.range(0); ++i)
        objects.push_back(e.Shown(rng() % 800, rng() % 600, 20, 30));
    for (auto _ : state) {
        for (int i = 0; i < 300; ++i) {
            CLmObject* o = objects[rng() % objects.size()];
            o->SetDepth(double(rng() % 100000));
            o->SetPos(rng() % 800, rng() % 600);
            o->Update();
        }
    }
    // An inverted rate gives the time per Update: 300 of them in 600 µs come out as 2 µs.
    state.counters["per_update_ns"] = benchmark::Counter(
        300.0 * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // The figure means something only if the list is still in order after all the updates, so a
    // wrong order turns the run into an error.
    if (!e.module->IsDrawListSorted())
        state.SkipWithError("unsorted");
}
BENCHMARK(BM_UpdateDrawList)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_SortWholeList(benchmark::State& state)
{
    std::mt19937 rng(1);
    std::vector<std::tuple<uint32_t, double, uint32_t>> list;
    for (int i = 0; i < state.range(0); ++i)
        list.emplace_back(0, double(rng() % 100000), i);
    for (auto _ : state) {
        // One depth changes per iteration, so after the first one the sort meets a nearly sorted
        // list. Tuples compare by the constant 0, then depth, then index, so no two are equal.
        std::get<1>(list[rng() % list.size()]) = double(rng() % 100000);
        std::sort(list.begin(), list.end());
        benchmark::DoNotOptimize(list.data());
    }
}
BENCHMARK(BM_SortWholeList)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_HitTest(benchmark::State& state)
{
    Engine e(false);
    std::mt19937 rng(2);
    for (int i = 0; i < state.range(0); ++i) {
        CLmObject* o = e.Shown(rng() % 800, rng() % 600, 40, 60);
        o->SetDepth(double(rng() % 1000));
        o->Update();
    }
    int64_t hits = 0;
    // Drawing the test point is inside the timing; the linear scan does the same, so both carry
    // that cost.
    for (auto _ : state)
        hits += e.module->HitTest(rng() % 800, rng() % 600) != nullptr;
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_HitTest)->Arg(5000);

void BM_LinearScanHitTest(benchmark::State& state)
{
    struct Box {
        int left, top, right, bottom;
        uint32_t layer;
        double depth;
    };
    std::mt19937 rng(2);
    std::vector<Box> boxes;
    for (int i = 0; i < state.range(0); ++i) {
        const int x = rng() % 800, y = rng() % 600;
        // The position is the centre: a 40 by 60 box at (100, 100) covers x 80 to 119 and y 70 to
        // 129, as the right and bottom edges are excluded.
        boxes.push_back({x - 20, y - 30, x + 20, y + 30, 0, double(rng() % 1000)});
    }
    int64_t hits = 0;
    for (auto _ : state) {
        const int x = rng() % 800, y = rng() % 600;
        const Box* best = nullptr;
        for (const Box& b : boxes) {
            // The higher layer wins, then the greater depth; on a full tie the earlier box stays.
            if (x >= b.left && x < b.right && y >= b.top && y < b.bottom &&
                (!best || b.layer > best->layer || (b.layer == best->layer && b.depth > best->depth)))
                best = &b;
        }
        hits += best != nullptr;
    }
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_LinearScanHitTest)->Arg(5000);

void BM_RunActions(benchmark::State& state)
{
    Engine e(false);
    std::vector<CLmObject*> objects;
    auto spawn = [&]() {
        CLmObject* o = e.Shown(10, 10, 4, 4);
        // The target lies far from the start at (10, 10) to keep the tweens running: the count
        // check at the end holds only if none of them finishes by itself.
        CreateMoveTo(e.core, o, 100000, 100000, 1, 0, 0, nullptr);
        objects.push_back(o);
    };
    for (int i = 0; i < state.range(0); ++i)
        spawn();
    // Runs the initial tweens once before the timing starts.
    e.core->Tick();
    size_t next = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            // 7919 shares no factor with 5000, so the 1000 steps of a run hit 1000 different slots
            // spread over the list: 2919, then 838, and so on. The modulus stays 5000 because each
            // removal is followed by a spawn.
            next = (next + 7919) % objects.size();
            // The id is read before the slot is overwritten by the last element; the deleted
            // object's pointer is then gone from the list.
            e.module->DeleteObject(objects[next]->GetId());
            objects[next] = objects.back();
            objects.pop_back();
            spawn();
        }
        e.core->Tick();
    }
    // With 1000 deleted and 1000 created per run the count must be back at the start value, which
    // shows that the tweens of deleted objects went with them.
    if (e.module->ActionCount() != state.range(0))
        state.SkipWithError("action count");
}
BENCHMARK(BM_RunActions)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_PlainTweenLoop(benchmark::State& state)
{
    struct Tween {
        double x, y, tx, ty;
    };
    std::vector<Tween> tweens(state.range(0), Tween{10, 10, 100000, 100000});
    size_t next = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            next = (next + 7919) % tweens.size();
            tweens[next] = tweens.back();
            tweens.pop_back();
            tweens.push_back(Tween{10, 10, 100000, 100000});
        }
        for (Tween& t : tweens) {
            t.x += (t.tx > t.x) ? 1 : -1;
            t.y += (t.ty > t.y) ? 1 : -1;
        }
        benchmark::DoNotOptimize(tweens.data());
    }
}
BENCHMARK(BM_PlainTweenLoop)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_BuildPaintJob(benchmark::State& state)
{
    Engine e(true);
    std::vector<Card*> cards;
    for (int i = 0; i < 162; ++i) {
        Card* c = new Card;
        e.module->AddObject(c, nullptr);
        c->SetSize(71, 96);
        // Six rows of 27 overlapping cards. The last one, i = 161, lands at 60 + 26 * 25 = 710 and
        // 80 + 5 * 90 = 530, so the whole layout fits into the view.
        c->SetPos(60 + (i % 27) * 25, 80 + (i / 27) * 90);
        c->Show();
        c->Update();
        cards.push_back(c);
    }
    // The first job, with all cards newly shown, is built before the timing.
    e.module->BuildPaintJob();
    int step = 1;
    for (auto _ : state) {
        for (Card* c : cards) {
            c->MoveBy(step, 0);
            c->Update();
        }
        // The direction flips each time, so the cards swing by one pixel and never drift out of
        // the view.
        step = -step;
        e.module->BuildPaintJob();
    }
}
BENCHMARK(BM_BuildPaintJob)->Unit(benchmark::kMicrosecond);

void BM_CopyAndSortStates(benchmark::State& state)
{
    std::vector<LmRenderState> states(162);
    for (int i = 0; i < 162; ++i) {
        states[i] = LmRenderState{};
        states[i].x = 60 + (i % 27) * 25;
        // Depths rise with i, so the sort gets input that is already in order; the copy in each
        // iteration leaves this source unchanged.
        states[i].depth = -10000 + i;
    }
    for (auto _ : state) {
        std::vector<LmRenderState> copy = states;
        std::sort(copy.begin(), copy.end(),
                  [](const LmRenderState& a, const LmRenderState& b) { return a.depth < b.depth; });
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_CopyAndSortStates)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
