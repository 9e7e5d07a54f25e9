// The side bar's chat on a headless engine (the control test fixture, solid glyphs, clock driven
// by hand): another player's line shown with ShowPlayerChat into a chat box at its 1000-line
// limit, per line after 1,000 and after 20,000 lines, next to the rich-text view appending the
// same line's markup into a full view of its own (AppendText, as BM_AppendChatLine does).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/BenchGoals.h"
#include "engine/objects/LmRichText.h"
#include "frame/core/FrameRecords.h"
#include "frame/core/FrameSceneBase.h"
#include "frame/core/GameFrameApp.h"
#include "frame/panels/ChatPanel.h"
#include "frame/panels/SubSystem.h"
#include "tests/support/ControlTestSupport.h"

namespace {

constexpr int kOther = 2002;
const char kWords[] = "打出了一手好牌 5-10-K 哈哈 ok!";
// The markup ShowPlayerChat makes of the line, for the reference.
const char kLineMarkup[] = " <c=15098910>小红说: <c=4210752>打出了一手好牌 5-10-K 哈哈 ok!\n";

class App : public CGameFrameApp {
public:
    App() : CGameFrameApp("pxjt", 21561, 3, 2) {}
    int GetChairCount() override { return 4; }
    CFrameSceneBase* GetFrameScene() override { return frameScene; }
    CFrameSceneBase* frameScene = nullptr;
};

class Engine : public lmtest::ControlFixture {
public:
    Engine()
    {
        GamePlayerRecord* p = app.GetSeatRecord(1);
        std::memset(p, 0, sizeof *p);
        p->userId = kOther;
        p->chair = 1;
        std::strcpy(p->nickname, "小红");
        root->SetIntProperty(50014, 15098910);
        root->SetIntProperty(50015, 4210752);
        AddSolidPicture("SystemInputBar.pps", 8, 40, {0xFF808080});
        scene = Add(new CFrameSceneBase);
        app.frameScene = scene;
        side = new CSubSystem;
        side->SetName("SubSystem");
        scene->AddObject(side);
        host::RECT r{500, 0, 800, 600};
        side->SetRect(&r);
        record.assign(kChatRecordSize, 0);
        std::memcpy(record.data(), &kOther, sizeof kOther);
        std::memcpy(record.data() + 48, kWords, sizeof kWords);
    }
    void TestBody() override {}
    void ShowLine()
    {
        LmEvent e;
        side->OnEvent(&MakeEvent(e, side->GetId(), 80000058, reinterpret_cast<intptr_t>(record.data()), 0));
    }
    App app;
    CFrameSceneBase* scene = nullptr;
    CSubSystem* side = nullptr;
    std::vector<uint8_t> record;
};

// range(0): lines shown before the measured ones (the box keeps its last 1000).
void BM_ChatPanelPlayerLine(benchmark::State& state)
{
    Engine e;
    for (int64_t i = 0; i < state.range(0); ++i)
        e.ShowLine();
    for (auto _ : state)
        e.ShowLine();
    state.counters["lines/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ChatPanelPlayerLine)->Arg(1000)->Arg(20000)->ArgName("lines");

// Reference: the view appending the same line's markup into a full view of 1000 lines.
void BM_AppendChatLine(benchmark::State& state)
{
    Engine e;
    auto* view = e.Add(new CLmRichText);
    view->SetPos(400, 300);
    view->Create(288, 247, 1039, 512);
    view->Show();
    view->SetFontSize(12);
    for (int i = 0; i < 1000; ++i)
        view->AppendText(kLineMarkup);
    for (auto _ : state)
        view->AppendText(kLineMarkup);
    state.counters["lines/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AppendChatLine);

class Goals : public BenchGoalReporter {
protected:
    void PrintGoals() override
    {
        const double early = Seconds("BM_ChatPanelPlayerLine/lines:1000");
        const double late = Seconds("BM_ChatPanelPlayerLine/lines:20000");
        const double reference = Seconds("BM_AppendChatLine");
        if (early > 0 && late > 0)
            std::printf("ratio after 20,000 / after 1,000 lines = %6.2f (goal <= 1.20) %s\n", late / early,
                        late / early <= 1.2 ? "ok" : "ABOVE GOAL");
        if (early > 0 && reference > 0)
            std::printf("ratio ShowPlayerChat / AppendChatLine = %6.2f (goal <= 3.00) %s\n",
                        early / reference, early / reference <= 3.0 ? "ok" : "ABOVE GOAL");
    }
};

}  // namespace

int main(int argc, char** argv)
{
    std::printf(
        "bench_panels: BM_ChatPanelPlayerLine (after 1,000 and 20,000 lines) next to the reference "
        "BM_AppendChatLine (the same line's markup into a full rich-text view)\n");
    Goals goals;
    return RunBenchmarks(argc, argv, goals);
}
