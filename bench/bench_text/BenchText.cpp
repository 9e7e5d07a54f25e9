// The text renderer drawing one chat line: 30 mixed GBK characters at size 12 onto a 32-bit
// canvas, with the glyph cache warm (the steady state of a chat panel being redrawn) and cold
// (every glyph rendered by FreeType). References measured in the same run: the same line over
// the solid-cell rasteriser (layout and blend without any font work) and the measuring pass
// alone. Columns: time per line, lines/s, the cache hit rate.
#include "engine/objects/LmTextRenderer.h"
#include "host/GlyphRasteriserSolid.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// 18 double-byte and 12 single-byte characters, a colour tag and its close.
const char kChatLine[] = "系统通知：<c=255>玩家张三</color>打出了一手好牌 5-10-K 哈哈 ok!";
constexpr int kCanvasWidth = 400;
constexpr int kCanvasHeight = 20;

LmTextStyle ChatStyle()
{
    LmTextStyle s;
    std::memset(&s, 0, sizeof s);
    SetTextStyleFace(&s, "宋体");
    s.colour = 0x00FFFFFF;
    s.size = 12;
    s.weight = 400;
    s.wrap = 1;
    s.alpha = 255;
    return s;
}

struct Bench {
    CLmTextRenderer renderer;
    std::vector<uint32_t> canvas = std::vector<uint32_t>(kCanvasWidth * kCanvasHeight, 0xFF202020);
    LmTextStyle style = ChatStyle();

    explicit Bench(host::GlyphRasteriser* rasteriser)
    {
        renderer.SetGlyphRasteriser(rasteriser);
        renderer.Init();
    }

    void DrawLine()
    {
        renderer.SetStyle(&style);
        renderer.DrawStyledText(canvas.data(), kCanvasWidth, kCanvasHeight, 4, 4, kChatLine);
        benchmark::DoNotOptimize(canvas.data());
    }
};

void Report(benchmark::State& state, Bench& b)
{
    const host::GlyphCache::Stats s = b.renderer.GetGlyphCache().GetStats();
    const double lookups = double(s.hits + s.misses);
    state.counters["lines/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["hit_rate"] = lookups > 0 ? double(s.hits) / lookups : 0.0;
}

void BM_DrawChatLine_Warm(benchmark::State& state)
{
    Bench b(nullptr);  // the FreeType rasteriser
    b.DrawLine();
    b.renderer.GetGlyphCache().ResetCounters();
    for (auto _ : state)
        b.DrawLine();
    Report(state, b);
}
BENCHMARK(BM_DrawChatLine_Warm);

void BM_DrawChatLine_Cold(benchmark::State& state)
{
    Bench b(nullptr);
    for (auto _ : state) {
        b.renderer.GetGlyphCache().Clear();
        b.DrawLine();
    }
    Report(state, b);
}
BENCHMARK(BM_DrawChatLine_Cold);

// Reference: the same layout and blend with glyphs that cost nothing to make.
void BM_DrawChatLine_SolidCells(benchmark::State& state)
{
    host::GlyphRasteriserSolid solid(200);
    Bench b(&solid);
    b.DrawLine();
    b.renderer.GetGlyphCache().ResetCounters();
    for (auto _ : state)
        b.DrawLine();
    Report(state, b);
}
BENCHMARK(BM_DrawChatLine_SolidCells);

// Reference: the measuring pass alone (no glyph is looked up).
void BM_MeasureChatLine(benchmark::State& state)
{
    Bench b(nullptr);
    for (auto _ : state) {
        int32_t w = 0, h = 0;
        b.renderer.SetStyle(&b.style);
        b.renderer.MeasureText(0, 0, kChatLine, &w, &h);
        benchmark::DoNotOptimize(w);
    }
    state.counters["lines/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MeasureChatLine);

}  // namespace

int main(int argc, char** argv)
{
    std::printf(
        "bench_text: BM_DrawChatLine (warm / cold glyph cache, FreeType) next to the "
        "references BM_DrawChatLine_SolidCells (no font work) and BM_MeasureChatLine\n");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
