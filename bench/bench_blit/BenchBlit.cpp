// The blitters next to pixman (the same composites with PIXMAN_OP_OVER, one core), and paint
// jobs presented next to memcpys of the 1920 x 1080 view: a full job without objects (the paint
// module copies background, composition and output), one dirty card rectangle, and the whole
// view with 200 cards. The program ends with each pair's ratio next to its goal.
//
// Cards: 200 pictures of 71 x 96 with per-pixel alpha (opaque inside, transparent corners, a
// soft edge), drawn onto an opaque 1920 x 1080 target at fixed spread-out positions:
// unrotated, scaled by 1.3 (nearest), rotated by 30 degrees (nearest). items_per_second counts
// the card pixels composed (71 x 96 per card, whatever the scale).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/BenchGoals.h"
#include "engine/core/GameCore.h"
#include "engine/core/LmBlit.h"
#include "engine/core/LmBlockPool.h"
#include "engine/core/LmGdiPaintModule.h"
#include "engine/core/LmPaintJob.h"
#include "engine/core/LmPictureFrames.h"
#include "engine/core/LmResourceModule.h"
#include "host/Window.h"

namespace {

constexpr int kW = 1920, kH = 1080, kCardW = 71, kCardH = 96, kCards = 200;

std::vector<uint32_t> MakeCard()
{
    std::vector<uint32_t> px(size_t(kCardW * kCardH));
    for (int y = 0; y < kCardH; ++y)
        for (int x = 0; x < kCardW; ++x) {
            const int edge = std::min(std::min(x, kCardW - 1 - x), std::min(y, kCardH - 1 - y));
            const bool corner = (x < 3 || x >= kCardW - 3) && (y < 3 || y >= kCardH - 3);
            const uint32_t a = corner ? 0 : edge == 0 ? 128 : 255;
            px[size_t(y * kCardW + x)] =
                a << 24 | uint32_t((x * 3) & 255) << 16 | uint32_t((y * 2) & 255) << 8 | 200;
        }
    return px;
}

struct Scene {
    std::vector<uint32_t> card = MakeCard();
    std::vector<uint32_t> target = std::vector<uint32_t>(size_t(kW) * kH, 0xFF204030);
    LmImage image{};
    std::vector<int> xs, ys;
    Scene()
    {
        image.width = kCardW;
        image.height = kCardH;
        image.frameCount = 1;
        image.flags = LM_IMG_ALPHA;
        image.pixels = reinterpret_cast<uint8_t*>(card.data());
        image.pixelBytes = uint32_t(card.size() * 4);
        for (int i = 0; i < kCards; ++i) {
            xs.push_back(80 + (i * 97) % (kW - 160));
            ys.push_back(80 + (i * 61) % (kH - 160));
        }
    }
};

void BlitCards(benchmark::State& state, double scale, double angle)
{
    Scene s;
    LmBlitTarget t{s.target.data(), kW, kH, 4, 0xFF00FF};
    for (auto _ : state) {
        for (int i = 0; i < kCards; ++i) {
            LmBlitParams p{};
            p.angle = angle;
            p.centreX = s.xs[size_t(i)];
            p.centreY = s.ys[size_t(i)];
            p.width = int32_t(kCardW * scale);
            p.height = int32_t(kCardH * scale);
            BlitImage(t, p, s.image, 0, 0, kCardW, kCardH, 1.0, 0xFF00FF);
        }
        benchmark::DoNotOptimize(s.target.data());
    }
    state.SetItemsProcessed(state.iterations() * kCards * kCardW * kCardH);
}

void PixmanCards(benchmark::State& state, double scale, double angle)
{
    Scene s;
    pixman_image_t* src =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, kCardW, kCardH, s.card.data(), kCardW * 4);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, s.target.data(), kW * 4);
    const int dw = int(kCardW * scale), dh = int(kCardH * scale);
    int boxW = dw, boxH = dh;
    if (scale != 1.0 || angle != 0.0) {
        // Destination -> source: translate to the centre, rotate back, scale back.
        const double th = -angle * 3.14159 / 180.0;
        pixman_transform_t tr;
        pixman_transform_init_identity(&tr);
        const double r = std::sqrt(dw * dw / 4.0 + dh * dh / 4.0);
        if (angle != 0.0)
            boxW = boxH = int(2 * r);
        pixman_transform_translate(&tr, nullptr, pixman_double_to_fixed(-boxW / 2.0),
                                   pixman_double_to_fixed(-boxH / 2.0));
        pixman_transform_rotate(&tr, nullptr, pixman_double_to_fixed(std::cos(th)),
                                pixman_double_to_fixed(std::sin(th)));
        pixman_transform_scale(&tr, nullptr, pixman_double_to_fixed(1 / scale),
                               pixman_double_to_fixed(1 / scale));
        pixman_transform_translate(&tr, nullptr, pixman_double_to_fixed(kCardW / 2.0),
                                   pixman_double_to_fixed(kCardH / 2.0));
        pixman_image_set_transform(src, &tr);
        pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
        pixman_image_set_repeat(src, PIXMAN_REPEAT_NONE);
    }
    for (auto _ : state) {
        for (int i = 0; i < kCards; ++i)
            pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0,
                                     s.xs[size_t(i)] - boxW / 2, s.ys[size_t(i)] - boxH / 2, boxW, boxH);
        benchmark::DoNotOptimize(s.target.data());
    }
    state.SetItemsProcessed(state.iterations() * kCards * kCardW * kCardH);
    pixman_image_unref(src);
    pixman_image_unref(dst);
}

void BM_BlitAlpha32_Cards(benchmark::State& state)
{
    BlitCards(state, 1.0, 0.0);
}
void BM_PixmanOver_Cards(benchmark::State& state)
{
    PixmanCards(state, 1.0, 0.0);
}
void BM_BlitAlpha32_CardsScaled(benchmark::State& state)
{
    BlitCards(state, 1.3, 0.0);
}
void BM_PixmanOver_CardsScaled(benchmark::State& state)
{
    PixmanCards(state, 1.3, 0.0);
}
void BM_BlitRotatedAlpha32_Cards(benchmark::State& state)
{
    BlitCards(state, 1.0, 30.0);
}
void BM_PixmanOver_CardsRotated(benchmark::State& state)
{
    PixmanCards(state, 1.0, 30.0);
}

// A paint module over a 1920 x 1080 headless window, its view filled and presented once.
class PaintView {
public:
    PaintView()
    {
        host::WNDCLASS wc;
        wc.lpszClassName = "LmBenchBlitWindow";
        host::RegisterClass(wc);
        window = host::CreateWindowEx(0, "LmBenchBlitWindow", "", host::WS_POPUP, 0, 0, kW, kH, 0);
        core.SetWindow(window);
        core.LoadModule(new CLmResourceModule, true, true);
        paint = new CLmGdiPaintModule;
        core.LoadModule(paint, true, true);
        paint->Resize(kW, kH);
        paint->FillBackground(0x00336699);
        Paint(host::RECT{0, 0, kW, kH}, 0, 0);
    }
    ~PaintView()
    {
        core.UnloadAllModules();
        host::DestroyWindow(window);
    }

    // One job with one dirty rectangle and the given cards of the scene, rendered and presented.
    void Paint(const host::RECT& dirty, int firstCard, int cards)
    {
        LmPaintJob* job = NewPaintJob(kW / 2, kH / 2, &pool, 1);
        job->rects[0] = dirty;
        LmDrawItem** tail = &job->items;
        for (int i = firstCard; i < firstCard + cards; ++i) {
            LmDrawItem* item = NewDrawItem(&pool);
            item->state.x = scene.xs[size_t(i)];
            item->state.y = scene.ys[size_t(i)];
            item->state.width = kCardW;
            item->state.height = kCardH;
            item->state.alpha = 1.0;
            item->state.shown = 1;
            item->surface = &surface;
            *tail = item;
            tail = &item->next;
        }
        paint->RenderPaintJob(job);
        paint->Present(window);
        host::ValidateRect(window, nullptr);
    }

    Scene scene;
    CLmPictureFrames surface;
    CLmBlockPool pool{sizeof(LmDrawItem), 256};
    host::HWND window = 0;
    GameCore core;
    CLmGdiPaintModule* paint = nullptr;

private:
    struct SurfaceSetup {
        SurfaceSetup(Scene& s, CLmPictureFrames& f)
        {
            LmFrameInfo info{};
            info.image = &s.image;
            info.imageSerial = s.image.serial;
            info.width = kCardW;
            info.height = kCardH;
            info.colourKey = kLmNoColourKey;
            f.SetFrameInfo(info);
        }
    } setup_{scene, surface};
};

// A full-view paint job: one dirty rectangle over the whole 1920 x 1080 view, no objects
// (restore, copy out, convert to the bitmap), then presented to the window.
void BM_PaintJob1080p(benchmark::State& state)
{
    PaintView view;
    for (auto _ : state)
        view.Paint(host::RECT{0, 0, kW, kH}, 0, 0);
    state.SetBytesProcessed(state.iterations() * int64_t(kW) * kH * 4);
}

// One card's rectangle made dirty and the card drawn in it, then presented.
void BM_PaintOneCardPresent(benchmark::State& state)
{
    PaintView view;
    const int x = view.scene.xs[7], y = view.scene.ys[7];
    const host::RECT dirty{x - (kCardW + 1) / 2, y - (kCardH + 1) / 2, x + kCardW / 2 + 1,
                           y + kCardH / 2 + 1};
    for (auto _ : state)
        view.Paint(dirty, 7, 1);
}

// The whole view dirty with the 200 cards drawn over it, then presented.
void BM_PaintJob1080pCards(benchmark::State& state)
{
    PaintView view;
    for (auto _ : state)
        view.Paint(host::RECT{0, 0, kW, kH}, 0, kCards);
    state.SetItemsProcessed(state.iterations() * kCards * kCardW * kCardH);
}

void BM_Memcpy1080p(benchmark::State& state)
{
    const size_t n = size_t(kW) * kH;
    std::vector<uint32_t> a(n, 1), b(n, 2), c(n, 3), d(n, 4);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), n * 4);
        std::memcpy(c.data(), b.data(), n * 4);
        std::memcpy(d.data(), c.data(), n * 4);
        benchmark::DoNotOptimize(d.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(n) * 4);
}

}  // namespace

BENCHMARK(BM_BlitAlpha32_Cards)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PixmanOver_Cards)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlitAlpha32_CardsScaled)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PixmanOver_CardsScaled)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlitRotatedAlpha32_Cards)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PixmanOver_CardsRotated)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintJob1080p)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintOneCardPresent)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintJob1080pCards)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy1080p)->Unit(benchmark::kMicrosecond);

namespace {

class BlitGoals : public BenchGoalReporter {
    void PrintGoals() override
    {
        PrintSpeed("BM_BlitAlpha32_Cards", "BM_PixmanOver_Cards", 1.0);
        PrintSpeed("BM_BlitAlpha32_CardsScaled", "BM_PixmanOver_CardsScaled", 1.0);
        // BM_Memcpy1080p makes three copies; the goals count one.
        PrintCost("BM_PaintOneCardPresent", "BM_Memcpy1080p", 3, "one 1080p memcpy", 0.05);
        PrintCost("BM_PaintJob1080pCards", "BM_Memcpy1080p", 3, "one 1080p memcpy", 4.0);
        PrintCost("BM_PaintJob1080p", "BM_Memcpy1080p", 3, "one 1080p memcpy", 6.0);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    BlitGoals reporter;
    return RunBenchmarks(argc, argv, reporter);
}
