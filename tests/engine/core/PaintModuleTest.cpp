#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "engine/core/LmBlockPool.h"
#include "engine/core/LmGdiPaintConvert.h"
#include "engine/core/LmLog.h"
#include "engine/core/LmPaintJob.h"
#include "engine/core/LmPictureFrames.h"
#include "host/Display.h"
#include "tests/support/PaintTestSupport.h"

namespace {

using namespace painttest;

using PaintModule = PaintFixture;

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(PaintModule, InitLogsAndSetsTheProperty)
{
    EXPECT_NE(ReadText(GetRunLogPath()).find("GDI PaintModule Load!"), std::string::npos);
    EXPECT_EQ(core.GetIntProperty(kLmPropPaintLoaded), 1);
    EXPECT_EQ(paint->GetColourDepth(), 32);
    EXPECT_STREQ(paint->GetName(), "PaintModule");
    EXPECT_EQ(paint->GetQueueLimit(), 999999);
}

TEST(PaintModuleAlone, InitFailsWithoutTheResourceModuleButSetsTheProperty)
{
    GameCore core;
    EXPECT_EQ(core.LoadModule(new CLmGdiPaintModule, true, true), LUMETRA_RETURN_MODULE_INITIAL_FAILD);
    EXPECT_EQ(core.GetModule(kLmPaintModuleId), nullptr);
    EXPECT_EQ(core.GetIntProperty(kLmPropPaintLoaded), 1);
}

TEST_F(PaintModule, FillBackgroundAndResize)
{
    paint->Resize(4, 3);
    EXPECT_EQ(paint->GetViewWidth(), 4);
    EXPECT_EQ(paint->GetViewHeight(), 3);
    paint->FillBackground(0x000000FF);
    EXPECT_EQ(paint->GetBackgroundBuffer(), std::vector<uint32_t>(12, 0xFFFF0000u));  // opaque red
    paint->FillBackground(0x00123456);
    EXPECT_EQ(paint->GetBackgroundBuffer()[0], 0xFF563412u);
    paint->Resize(4, 3);  // same size: buffers and contents stay
    EXPECT_EQ(paint->GetBackgroundBuffer()[11], 0xFF563412u);
    paint->Resize(2, 2);
    EXPECT_EQ(paint->GetBackgroundBuffer(), std::vector<uint32_t>(4, 0u));
    LmBlitTarget t{};
    paint->GetBlitTarget(&t);
    EXPECT_EQ(t.pixels, paint->GetBackgroundBuffer().data());
    EXPECT_EQ(t.width, 2);
    EXPECT_EQ(t.bytesPerPixel, 32);
    EXPECT_EQ(t.colourKey, 0xFF00FFu);
}

TEST(PaintConvert, SixteenAndTwentyFourBitScreens)
{
    EXPECT_EQ(Pixel565(0xFFFFFFFF), 0xFFFF);
    EXPECT_EQ(Pixel565(0xFF00FF00), 0x07E0);
    EXPECT_EQ(Pixel565(0xFFFF0000), 0xF800);
    EXPECT_EQ(Pixel565(0xFF0000FF), 0x001F);
    const uint32_t px[] = {0xFF102030, 0x00FFFFFF};
    uint8_t out24[6], out16[4];
    ConvertPixelsTo24(px, 2, out24);
    EXPECT_EQ(std::vector<uint8_t>(out24, out24 + 6),
              (std::vector<uint8_t>{0x30, 0x20, 0x10, 0xFF, 0xFF, 0xFF}));
    ConvertPixelsTo16(px, 2, out16);
    const uint16_t v = Pixel565(px[0]);
    EXPECT_EQ(out16[0], uint8_t(v));
    EXPECT_EQ(out16[1], uint8_t(v >> 8));
}

TEST_F(PaintModule, ScreenBufferFollowsTheDepth)
{
    paint->SetColourDepthForTest(24);
    paint->Resize(2, 1);
    ASSERT_EQ(paint->GetScreenBuffer().size(), 6u);
    paint->FillBackground(0x00112233);  // B 0x11, G 0x22, R 0x33
    LmPaintJob* job = NewPaintJob(1, 0, nullptr, 1);
    job->rects[0] = host::RECT{0, 0, 2, 1};
    paint->RenderPaintJob(job);
    EXPECT_EQ(paint->GetScreenBuffer(), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x11, 0x22, 0x33}));
    EXPECT_EQ(paint->GetBitmap().GetBits(), paint->GetScreenBuffer());
    // Presented, the 24-bit bitmap is expanded back to 32 bits.
    paint->Present(window);
    host::PresentedFrame frame;
    ASSERT_TRUE(host::GetPresentedFrame(window, &frame));
    EXPECT_EQ(frame.pixels, (std::vector<uint32_t>{0xFF332211u, 0xFF332211u}));
}

// A job over the whole view takes the composition as the output without copying it; the jobs
// after it still restore, draw and copy out their own rectangles over that output.
TEST_F(PaintModule, WholeViewJobThenPartialJobsComposeAsCopiesWould)
{
    AddMemory("Red.bmp", Bmp24(2, 2, {0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000}));
    paint->Resize(8, 6);
    paint->FillBackground(0x00FF0000);  // blue
    LmFrameInfo info;
    paint->GetResFrame(&info, "Red", 0);
    ASSERT_NE(info.image, nullptr);
    CLmPictureFrames surface;
    surface.SetFrameInfo(info);
    CLmBlockPool pool(sizeof(LmDrawItem), 64);
    auto render = [&](const host::RECT& dirty, int x, int y) {
        LmPaintJob* job = NewPaintJob(4, 3, &pool, 1);
        job->rects[0] = dirty;
        LmDrawItem* item = NewDrawItem(&pool);
        item->state.x = x;
        item->state.y = y;
        item->state.width = 2;
        item->state.height = 2;
        item->state.alpha = 1.0;
        item->state.shown = 1;
        item->surface = &surface;
        job->items = item;
        paint->RenderPaintJob(job);
    };
    const uint32_t blue = 0xFF0000FF, red = 0xFFFF0000;
    auto expect = [&](std::initializer_list<std::pair<int, int>> reds) {
        std::vector<uint32_t> want(48, blue);
        for (const auto& p : reds)
            want[size_t(p.second * 8 + p.first)] = red;
        EXPECT_EQ(paint->GetOutputBuffer(), want);
    };
    render(host::RECT{0, 0, 8, 6}, 3, 3);  // picture at (2, 2)..(3, 3)
    expect({{2, 2}, {3, 2}, {2, 3}, {3, 3}});
    render(host::RECT{0, 0, 4, 6}, 6, 2);  // the picture moves right: its old place is redrawn
    expect({});
    render(host::RECT{4, 0, 8, 6}, 6, 2);
    expect({{5, 1}, {6, 1}, {5, 2}, {6, 2}});
    paint->Present(window);
    host::PresentedFrame frame;
    ASSERT_TRUE(host::GetPresentedFrame(window, &frame));
    EXPECT_EQ(frame.pixels, paint->GetOutputBuffer());
}

// After the first present, a present sends only the rectangles of the paint jobs since the
// last one, and the window's frame still equals the output buffer; a present to another
// window, or at another depth, sends the whole view.
TEST_F(PaintModule, PresentSendsOnlyTheDirtyRectangles)
{
    for (int depth : {32, 16}) {
        paint->SetColourDepthForTest(depth);
        paint->Resize(1, 1);  // new buffers and bitmap at this depth
        paint->Resize(8, 6);
        paint->FillBackground(0x00112233);
        auto render = [&](std::initializer_list<host::RECT> rects) {
            LmPaintJob* job = NewPaintJob(4, 3, nullptr, int32_t(rects.size()));
            int i = 0;
            for (const host::RECT& r : rects)
                job->rects[i++] = r;
            paint->RenderPaintJob(job);
        };
        render({host::RECT{0, 0, 8, 6}});
        paint->Present(window);
        host::PresentedFrame frame;
        ASSERT_TRUE(host::GetPresentedFrame(window, &frame));
        ASSERT_EQ(frame.updated.size(), 1u);
        EXPECT_EQ(frame.updated[0].right, 8);

        paint->FillBackground(0x00445566);
        render({host::RECT{1, 1, 3, 2}});
        render({host::RECT{5, 4, 20, 9}, host::RECT{2, 2, 2, 2}});
        paint->Present(window);
        ASSERT_TRUE(host::GetPresentedFrame(window, &frame));
        ASSERT_EQ(frame.updated.size(), 2u) << depth;
        EXPECT_EQ(frame.updated[0].left, 1);
        EXPECT_EQ(frame.updated[1].right, 8) << "cut to the view";
        EXPECT_EQ(frame.updated[1].bottom, 6);
        if (depth == 32) {
            EXPECT_EQ(frame.pixels, paint->GetOutputBuffer());
        }
        EXPECT_EQ(frame.pixels[1 * 8 + 1], frame.pixels[5 * 8 + 7]);
        EXPECT_NE(frame.pixels[0], frame.pixels[1 * 8 + 1]) << "outside the rectangles the old frame stays";

        paint->Present(window);  // nothing marked: the whole view
        ASSERT_TRUE(host::GetPresentedFrame(window, &frame));
        EXPECT_EQ(frame.updated.size(), 1u);
    }
}

TEST_F(PaintModule, UnsupportedDepthLeavesTheBitmapAlone)
{
    paint->SetColourDepthForTest(8);
    paint->Resize(2, 1);
    EXPECT_FALSE(paint->GetBitmap().IsCreated());
    LmPaintJob* job = NewPaintJob(1, 0, nullptr, 1);
    job->rects[0] = host::RECT{0, 0, 2, 1};
    paint->RenderPaintJob(job);  // notice 1006 goes unanswered; nothing reaches the bitmap
    EXPECT_TRUE(paint->GetBitmap().GetBits().empty());
}

// A job over an 8 x 6 view: background blue, a 2 x 2 picture centred at (3, 3), one dirty
// rectangle reaching beyond the view; after presenting, the window's frame is the output.
TEST_F(PaintModule, ComposesAHandBuiltJobAndPresentsIt)
{
    AddMemory("Red.bmp", Bmp24(2, 2, {0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000}));
    paint->Resize(8, 6);
    paint->FillBackground(0x00FF0000);  // blue, 0x00BBGGRR
    LmFrameInfo info;
    paint->GetResFrame(&info, "Red", 0);
    ASSERT_NE(info.image, nullptr);
    CLmPictureFrames surface;
    surface.SetFrameInfo(info);

    CLmBlockPool pool(sizeof(LmDrawItem), 64);
    LmPaintJob* job = NewPaintJob(4, 3, &pool, 2);  // centre (4, 3): window = engine coordinates
    job->rects[0] = host::RECT{-5, -2, 4, 20};
    job->rects[1] = host::RECT{9, 1, 12, 3};  // wholly right of the view
    LmDrawItem* item = NewDrawItem(&pool);
    item->state.x = 3;
    item->state.y = 3;
    item->state.width = 2;
    item->state.height = 2;
    item->state.alpha = 1.0;
    item->state.shown = 1;
    item->surface = &surface;
    job->items = item;
    const host::RECT first = {0, 0, 4, 6};  // rects[0] clamped
    paint->RenderPaintJob(job);             // consumes the job

    const auto& out = paint->GetOutputBuffer();
    const uint32_t blue = 0xFF0000FF, red = 0xFFFF0000;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            uint32_t want = 0;  // outside the dirty rectangle the output keeps its zeros
            if (x < 4)
                want = (x >= 2 && x < 4 && y >= 2 && y < 4) ? red : blue;  // picture at (2, 2)..(3, 3)
            EXPECT_EQ(out[size_t(y * 8 + x)], want) << x << "," << y;
        }
    // The picture was blitted over the composition beyond the rectangle too (the blitter clips
    // only to the item and the view), but only the rectangle reached the output.
    EXPECT_EQ(paint->GetCompositionBuffer()[size_t(2 * 8 + 4)], 0u);

    // Invalidated: the clamped rectangle (the one beyond the view is empty after clamping).
    host::RECT update{};
    ASSERT_TRUE(host::GetUpdateRect(window, &update));
    EXPECT_EQ(update.left, first.left);
    EXPECT_EQ(update.top, first.top);
    EXPECT_EQ(update.right, first.right);
    EXPECT_EQ(update.bottom, first.bottom);

    // Presenting (message 1034 with no window: the engine window) shows the output.
    EXPECT_EQ(core.SendModuleMessage(kLmPaintModuleId, kLmPaintPresent, 0, 0), 0);
    host::PresentedFrame frame;
    ASSERT_TRUE(host::GetPresentedFrame(window, &frame));
    EXPECT_EQ(frame.width, 8);
    EXPECT_EQ(frame.height, 6);
    EXPECT_EQ(frame.pixels, out);
}

TEST_F(PaintModule, JobsThroughTheMessageClampAndFreeEverything)
{
    paint->Resize(3, 3);
    paint->FillBackground(0x0000FF00);
    CLmBlockPool pool(sizeof(LmDrawItem), 64);
    LmPaintJob* job = NewPaintJob(1, 1, &pool, 1);
    job->rects[0] = host::RECT{2, -7, -4, 2};  // left beyond right after clamping: empty
    LmDrawItem* a = NewDrawItem(&pool);
    LmDrawItem* b = NewDrawItem(&pool);
    a->next = b;  // items without a surface are skipped
    job->items = a;
    EXPECT_EQ(core.SendModuleMessage(kLmPaintModuleId, kLmPaintRenderJob, reinterpret_cast<intptr_t>(job), 0),
              0);
    EXPECT_EQ(paint->GetOutputBuffer(), std::vector<uint32_t>(9, 0u));
    // Both items went back to the pool: the next two allocations reuse them.
    LmDrawItem* c = NewDrawItem(&pool);
    EXPECT_TRUE(c == a || c == b);
    pool.Free(c);
}

TEST_F(PaintModule, DrawImageWritesTheBackgroundAndStaleInfosDrawNothing)
{
    AddMemory("Dot.bmp", Bmp24(1, 1, {0x00FF00}));
    paint->Resize(4, 4);
    LmFrameInfo info;
    paint->GetResFrame(&info, "Dot", 0);
    paint->DrawImage(info, 1, 1, 2, 2, 0);  // scaled to 2 x 2 with its top-left at (1, 1)
    const auto& bg = paint->GetBackgroundBuffer();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(bg[size_t(y * 4 + x)], (x >= 1 && x < 3 && y >= 1 && y < 3) ? 0xFF00FF00u : 0u)
                << x << y;
    paint->ReleaseImage("Dot");
    paint->FillBackground(0);
    paint->DrawImage(info, 0, 0, 4, 4, 0);
    EXPECT_EQ(bg, std::vector<uint32_t>(16, 0xFF000000u));
}

TEST_F(PaintModule, DrawItemRefreshesAReleasedPicture)
{
    AddMemory("Dot.bmp", Bmp24(1, 1, {0x0000FF}));
    paint->Resize(3, 3);
    LmFrameInfo info;
    paint->GetResFrame(&info, "Dot", 0);
    CLmPictureFrames surface;
    surface.SetFrameInfo(info);
    paint->ReleaseImage("Dot");
    RunAt(3000);
    CLmBlockPool pool(sizeof(LmDrawItem), 64);
    auto render = [&] {
        LmPaintJob* job = NewPaintJob(1, 1, &pool, 1);
        job->rects[0] = host::RECT{0, 0, 3, 3};
        LmDrawItem* item = NewDrawItem(&pool);
        item->state.x = 2, item->state.y = 2, item->state.width = 1, item->state.height = 1,
        item->state.alpha = 1;
        item->surface = &surface;
        job->items = item;
        paint->RenderPaintJob(job);
    };
    render();  // reloaded in this pass and drawn
    EXPECT_EQ(paint->GetOutputBuffer()[4], 0xFF0000FFu);
    paint->FillBackground(0);
    render();  // current from now on: drawn again without another load
    EXPECT_EQ(paint->GetOutputBuffer()[4], 0xFF0000FFu);
    EXPECT_EQ(paint->GetOutputBuffer()[0], 0xFF000000u);
}

TEST_F(PaintModule, FrameRateMeansFirstThenDecays)
{
    EXPECT_EQ(paint->GetFrameRate(), 0.0);
    for (uint32_t i = 1; i <= 99; ++i)
        RunAt(i * 20);  // 20 ms apart: samples of 50
    EXPECT_EQ(paint->GetRunCount(), 99u);
    EXPECT_DOUBLE_EQ(paint->GetFrameRate(), 50.0);
    RunAt(100 * 20);
    EXPECT_DOUBLE_EQ(paint->GetFrameRate(), (4950.0 - 4950.0 * 0.01 + 50.0) * 0.01);
}

// The whole pipeline on random jobs: each rectangle of the output holds exactly the background
// with the items blitted over it in order (the plain blits of BlitImage onto a copy), and
// nothing outside the rectangles changes.
TEST_F(PaintModule, RandomJobsMatchPlainBlitsInsideTheRectangles)
{
    std::mt19937 rng(99);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::vector<uint32_t> px(16);
    for (auto& p : px)
        p = uint32_t(rng()) | 0x01000000u;
    AddMemory("Tile.pps", Pps32(4, 4, px, LM_IMG_ALPHA));
    paint->Resize(16, 12);
    paint->FillBackground(0x00203040);
    LmFrameInfo info;
    paint->GetResFrame(&info, "Tile", 0);
    CLmPictureFrames surface;
    surface.SetFrameInfo(info);
    CLmBlockPool pool(sizeof(LmDrawItem), 64);
    for (int n = 0; n < 50; ++n) {
        std::vector<uint32_t> before = paint->GetOutputBuffer();
        std::vector<uint32_t> expect = paint->GetBackgroundBuffer();
        LmPaintJob* job = NewPaintJob(8, 6, &pool, pick(0, 3));
        std::vector<host::RECT> rects;
        for (int r = 0; r < job->rectCount; ++r) {
            job->rects[r] = host::RECT{pick(-4, 18), pick(-4, 14), pick(-4, 20), pick(-4, 16)};
            host::RECT c = job->rects[r];
            c.left = std::min(std::max(c.left, 0), 16), c.right = std::min(std::max(c.right, 0), 16);
            c.top = std::min(std::max(c.top, 0), 12), c.bottom = std::min(std::max(c.bottom, 0), 12);
            c.left = std::min(c.left, c.right), c.top = std::min(c.top, c.bottom);
            rects.push_back(c);
        }
        LmDrawItem** tail = &job->items;
        const int items = pick(0, 4);
        for (int i = 0; i < items; ++i) {
            LmDrawItem* item = NewDrawItem(&pool);
            item->state.x = pick(-2, 18), item->state.y = pick(-2, 14);
            item->state.width = pick(1, 8), item->state.height = pick(1, 8);
            item->state.angle = pick(0, 3) == 0 ? 30.0 : 0.0;
            item->state.alpha = pick(0, 1) ? 1.0 : 0.5;
            item->surface = &surface;
            *tail = item;
            tail = &item->next;
            LmBlitTarget t{expect.data(), 16, 12, 4, 0xFF00FF};
            LmBlitParams p{};
            p.angle = item->state.angle;
            p.centreX = int32_t(item->state.x - 8 + 8), p.centreY = int32_t(item->state.y - 6 + 6);
            p.posX = int32_t(item->state.x), p.posY = int32_t(item->state.y);
            p.width = int32_t(item->state.width), p.height = int32_t(item->state.height);
            p.radius = int32_t(std::sqrt(item->state.width * item->state.width / 4 +
                                         item->state.height * item->state.height / 4));
            BlitImage(t, p, *info.image, 0, 0, 4, 4, item->state.alpha, 0xFF00FF);
        }
        paint->RenderPaintJob(job);
        const auto& out = paint->GetOutputBuffer();
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x) {
                bool inside = false;
                for (const host::RECT& r : rects)
                    inside = inside || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
                const size_t at = size_t(y * 16 + x);
                // Pixels inside a rectangle: background plus all items, as blitted plainly.
                // (The composition keeps earlier jobs' blits outside the rectangles, which the
                // next restore replaces, so only rectangle pixels are compared.)
                if (inside) {
                    ASSERT_EQ(out[at], expect[at]) << n << " " << x << "," << y;
                } else {
                    ASSERT_EQ(out[at], before[at]) << n << " " << x << "," << y;
                }
            }
    }
}

}  // namespace
