// The rich-text view on a headless engine (the control test fixture, solid glyphs, clock
// driven by hand): appending chat lines into a view of 1000 lines, where the appends after the
// line limit is reached (each dropping a first line) are compared with the first 1000; and
// redrawing a 240 x 400 view of 1200 glyphs, compared with one DrawStyledText of the same text
// on a canvas of that size, and a one-line scroll that reuses the pixel cache.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmRichText.h"
#include "engine/objects/LmTextRenderer.h"
#include "tests/support/ControlTestSupport.h"

namespace {

class Engine : public lmtest::ControlFixture {
public:
    void TestBody() override {}
};

const char kLine[] = "<c=255>玩家张三<>：打出了一手好牌 5-10-K 哈哈 ok!\r\n";

CLmRichText* MakeView(Engine& e, int w, int h)
{
    auto* view = e.Add(new CLmRichText);
    view->SetPos(400, 300);
    view->Create(w, h, 0, 0);
    view->Show();
    view->SetFontSize(12);
    return view;
}

// range(0) = 0: lines 1 to 1000 into an empty view; 1: lines 1001 to 2000 into a full one.
void BM_AppendChatLine(benchmark::State& state)
{
    Engine e;
    for (auto _ : state) {
        state.PauseTiming();
        CLmRichText* view = MakeView(e, 400, 300);
        if (state.range(0) == 1)
            for (int i = 0; i < 1000; ++i)
                view->AppendText(kLine);
        state.ResumeTiming();
        for (int i = 0; i < 1000; ++i)
            view->AppendText(kLine);
        benchmark::DoNotOptimize(view->GetNodeCount());
        state.PauseTiming();
        e.root->DeleteObject(view, 0);
        state.ResumeTiming();
    }
    state.counters["lines/s"] =
        benchmark::Counter(1000.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AppendChatLine)->Arg(0)->Arg(1)->ArgName("second_thousand")->Unit(benchmark::kMillisecond);

// 1200 glyphs: 40 lines of 15 double-byte characters and 15 letters, wrapping in 240 pixels.
std::string ViewText()
{
    std::string text;
    for (int line = 0; line < 40; ++line) {
        for (int i = 0; i < 15; ++i)
            text += "牌";
        text += "abcdefghijklmn\n";
    }
    return text;
}

void BM_RedrawView(benchmark::State& state)
{
    Engine e;
    CLmRichText* view = MakeView(e, 240, 400);
    view->SetFontSize(10);
    view->SetMaxLines(100000);
    view->AppendText(ViewText().c_str());
    view->Redraw(0);
    const bool scroll = state.range(0) == 1;
    int step = 0;
    for (auto _ : state) {
        if (scroll) {
            // One line down and back, each redrawn with the cache.
            view->ScrollTo(view->GetDocumentTop() + ((step++ & 1) ? 0 : 12));
            view->Redraw(1);
        } else {
            view->Redraw(0);
        }
    }
    state.counters["nodes"] = view->GetNodeCount();
}
BENCHMARK(BM_RedrawView)->Arg(0)->Arg(1)->ArgName("scroll_with_cache");

// Reference: the renderer drawing the same text in one call onto a canvas of the view's size.
void BM_RedrawView_DrawStyledText(benchmark::State& state)
{
    Engine e;
    CLmCanvas* canvas = e.root->CreateCanvas(240, 400, 0xFF00FF);
    const std::string text = ViewText();
    canvas->SetFont(10, 400, "宋体");
    for (auto _ : state) {
        canvas->Clear();
        canvas->DrawText(0, 0, text.c_str());
        benchmark::DoNotOptimize(canvas->GetPixels());
    }
}
BENCHMARK(BM_RedrawView_DrawStyledText);

}  // namespace
