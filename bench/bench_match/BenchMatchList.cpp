// The match list bar refreshing a rank list of 100 entries into its match list (one row object
// per entry), next to AppendText of the same 100 names as lines into a rich text of the same
// size, on a headless engine.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bench/BenchGoals.h"
#include "engine/objects/LmRichText.h"
#include "frame/core/FrameRecords.h"
#include "frame/core/GameFrameApp.h"
#include "frame/panels/MatchList.h"
#include "frame/panels/MatchListBar.h"
#include "tests/support/ControlTestSupport.h"

namespace {

class Engine : public lmtest::ControlFixture {
public:
    Engine()
    {
        AddSolidPicture("SystemMatchListBar.pps", 240, 380, {0xFF204060});
        AddSolidPicture("MatchListBlock.pps", 200, 20, std::vector<uint32_t>(5, 0xFF405060));
    }
    void TestBody() override {}
};

// The application the bar reads its ranks from, in match mode.
class BenchApp : public CGameFrameApp {
public:
    BenchApp() : CGameFrameApp("pxjt", 21561, 3, 2) {}
    int IsMatch() override { return 1; }
    int GetChairCount() override { return 4; }
};

std::string Name(int i)
{
    return "选手" + std::to_string(1000 + i);
}

void FillRanks(RankList& ranks, int n)
{
    std::memset(&ranks, 0, sizeof(ranks));
    ranks.head.count = n;
    ranks.head.carried12 = n;
    for (int i = 0; i < n; ++i) {
        RankEntry& e = ranks.entries[i];
        e.userId = 1000 + i;
        e.score = 500 - i;
        e.rank = i + 1;
        const std::string name = Name(i);
        std::memcpy(reinterpret_cast<char*>(&e) + 36, name.data(), std::min<size_t>(name.size(), 27));
    }
}

void BM_RefreshRankList(benchmark::State& state)
{
    Engine e;
    BenchApp app;
    const int n = int(state.range(0));
    FillRanks(app.Ranks(), n);
    auto* bar = new CMatchListBar;
    bar->SetPos(400, 300);
    bar->SetSize(240, 380);
    e.objects->AddObject(bar, e.root);
    for (auto _ : state) {
        bar->RefreshRankList();
        benchmark::DoNotOptimize(bar->GetMatchList()->GetRowCount());
        state.PauseTiming();
        e.Tick();  // the rows the refresh dropped are deleted here
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RefreshRankList)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_AppendNames(benchmark::State& state)
{
    Engine e;
    const int n = int(state.range(0));
    std::vector<std::string> lines;
    for (int i = 0; i < n; ++i)
        lines.push_back(std::to_string(i + 1) + "  " + Name(i) + "  " + std::to_string(500 - i) + "\r\n");
    auto* view = new CLmRichText;
    e.objects->AddObject(view, e.root);
    view->SetPos(400, 300);
    view->Create(228, 168, 1033, 512);
    view->SetFontSize(12);
    for (auto _ : state) {
        view->Clear();
        for (const std::string& line : lines)
            view->AppendText(line.c_str());
        benchmark::DoNotOptimize(view->GetNodeCount());
    }
}
BENCHMARK(BM_AppendNames)->Arg(100)->Unit(benchmark::kMicrosecond);

class Goals : public BenchGoalReporter {
    void PrintGoals() override
    {
        PrintCost("BM_RefreshRankList/100", "BM_AppendNames/100", 1, "append of the names", 5.0);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    std::printf(
        "bench_match: BM_RefreshRankList/100 (rows into the match list) next to BM_AppendNames/100\n");
    Goals reporter;
    return RunBenchmarks(argc, argv, reporter);
}
