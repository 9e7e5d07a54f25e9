// Notice windows of another thread drawn by the headless display, the display thread's pumping
// waits on a replaced clock, and window placement (z-order, foreground, icons, maximised
// popups, the main window's end).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "host/Display.h"
#include "host/Flash.h"
#include "host/Notice.h"
#include "host/Paths.h"
#include "host/PumpingWait.h"
#include "host/Sync.h"
#include "host/Thread.h"
#include "host/Window.h"
#include "host/WindowPlacement.h"
#include "tests/support/SteadyClockDriver.h"

namespace {

using namespace host;

// Checks what the headless display draws and how windows react, by comparing pixels, frames and
// window state. A NoticeWindow publishes a model from any thread; the display thread picks it up
// when it pumps or sleeps and presents it in a popup of its own, whose frame is then read back.
// The waiting tests replace the steady clock, so seconds pass without real time. The placement
// tests work on ordinary windows and need a display only to make an icon file. Px turns a
// COLORREF, red lowest, into the opaque ARGB value found in frames.
std::uint32_t Px(COLORREF c)
{
    return 0xFF000000u | (std::uint32_t(GetRValue(c)) << 16) | (std::uint32_t(GetGValue(c)) << 8) |
           GetBValue(c);
}

// A 120 x 40 notice with a six-segment bar along its bottom 10 rows. The segments get reds of 0,
// 40, up to 200, then the first takes the caller's colour, which is how tests tell one published
// model from another.
NoticeModel SampleModel(COLORREF firstSegment)
{
    NoticeModel m;
    m.visible = true;
    m.width = 120;
    m.height = 40;
    m.faceColour = RGB(10, 20, 30);
    m.barRect = RECT{0, 30, 120, 40};
    m.barBackground = RGB(255, 255, 255);
    for (int i = 0; i < 6; ++i)
        m.barColours[i] = RGB(40 * i, 0, 0);
    m.barColours[0] = firstSegment;
    return m;
}

// Counts the messages a window of the UI thread is handed.
class CountingWindow : public Window {
public:
    int seen = 0;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Other messages also reach the window, so only the one a test posts is counted.
        if (message == WM_USER + 7)
            ++seen;
        return Window::WindowProc(message, wParam, lParam);
    }
};

// Starts the headless display on the test's thread, which makes it the thread that has to pump.
class NoticeHeadlessTsan : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(InitDisplay(DisplayKind::kHeadless)); }
    void TearDown() override
    {
        // Notices local to a test body are already destroyed here, so this pass runs without them
        // and before the display shuts down.
        RepaintNotices();
        ShutdownDisplay();
    }
    // Several passes, so that messages posted during one are handled by a later one.
    static void Drain()
    {
        for (int i = 0; i < 3; ++i)
            PumpDisplay(0);
    }
};

TEST_F(NoticeHeadlessTsan, ModelOfAnotherThreadIsDrawnCentredOnTheWorkAreaAndTakenOff)
{
    auto notice = std::make_unique<NoticeWindow>();
    // The thread is joined before pumping, so the model is complete and its publisher gone by the
    // time it is drawn.
    std::thread owner([&] { notice->Publish(SampleModel(RGB(1, 2, 3))); });
    owner.join();
    Drain();
    PresentedFrame f;
    ASSERT_TRUE(GetNoticeFrame(notice->Id(), &f));
    ASSERT_EQ(f.width, 120);
    ASSERT_EQ(f.height, 40);
    // Pixels are stored row by row, so the index is y * 120 + x; here row 5, column 5, above the
    // bar.
    EXPECT_EQ(f.pixels[5 * 120 + 5], Px(RGB(10, 20, 30)));           // face colour
    EXPECT_EQ(f.pixels[35 * 120 + 0], Px(RGB(1, 2, 3)));             // first segment
    // Six segments share 120 columns, 20 each, so column 101 is inside the last one, whose red is
    // 5 * 40 = 200.
    EXPECT_EQ(f.pixels[35 * 120 + 20 * 5 + 1], Px(RGB(200, 0, 0)));  // last segment
    HWND popup = GetNoticeDisplayWindow(notice->Id());
    RECT r;
    ASSERT_TRUE(GetWindowRect(popup, &r));
    RECT work;
    SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_EQ(r.left, (RectWidth(work) - 120) / 2);
    EXPECT_EQ(r.top, (RectHeight(work) - 40) / 2);
    EXPECT_NE(GetWindowExStyle(popup) & WS_EX_TOPMOST, 0u);
    EXPECT_EQ(GetWindowStyle(popup) & WS_CAPTION, 0u);

    NoticeModel hidden = SampleModel(0);
    // Hiding takes the frame away and makes the popup invisible; publishing a visible model again
    // below brings the picture back.
    hidden.visible = false;
    notice->Publish(hidden);
    Drain();
    EXPECT_FALSE(GetNoticeFrame(notice->Id(), &f));
    EXPECT_FALSE(IsWindowVisible(popup));

    notice->Publish(SampleModel(RGB(9, 9, 9)));
    Drain();
    ASSERT_TRUE(GetNoticeFrame(notice->Id(), &f));
    EXPECT_EQ(f.pixels[35 * 120], Px(RGB(9, 9, 9)));
    // Kept because the object is gone when the display is asked about it afterwards.
    const int id = notice->Id();
    notice.reset();
    Drain();
    EXPECT_EQ(GetNoticeDisplayWindow(id), 0u);
    EXPECT_FALSE(IsWindow(popup));
}

TEST(NoticeRender, PictureIsStretchedAndBadSizesDrawNothing)
{
    NoticeModel m = SampleModel(0);
    // Without a bar the background fills the whole notice.
    m.barRect = RECT{};
    m.background = {0xFF0000FFu, 0xFF00FF00u};  // blue | green, 2 x 1
    m.backgroundWidth = 2;
    m.backgroundHeight = 1;
    std::vector<std::uint32_t> px = RenderNotice(m);
    ASSERT_EQ(px.size(), 120u * 40u);
    // Two source pixels over 120 columns give 60 each. Columns 59 and 60 hold the pure colours, so
    // the stretch does not blend at the edge.
    EXPECT_EQ(px[10 * 120 + 59], 0xFF0000FFu);
    EXPECT_EQ(px[10 * 120 + 60], 0xFF00FF00u);
    m.background.pop_back();  // fewer pixels than the size says: the face colour instead
    EXPECT_EQ(RenderNotice(m)[0], Px(m.faceColour));
    // Zero, negative and too large sizes must give an empty picture instead of an allocation of
    // that size.
    for (auto size : {std::pair<int, int>{0, 10}, {10, -1}, {5000, 10}}) {
        m.width = size.first;
        m.height = size.second;
        EXPECT_TRUE(RenderNotice(m).empty());
    }
}

TEST(NoticeRender, TextIsInkedInsideItsBox)
{
    NoticeModel m = SampleModel(0);
    m.barRect = RECT{};
    m.text = "\xC7\xEB\xC9\xD4\xBA\xF2 wait";  // GBK characters and ASCII
    m.textRect = RECT{10, 5, 110, 25};
    m.textColour = RGB(255, 255, 255);
    std::vector<std::uint32_t> px = RenderNotice(m);
    int inked = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 120; ++x) {
            // Pixels that differ from the face colour at all count as ink, so softened glyph edges
            // must stay inside the box too.
            if (px[y * 120 + x] != Px(m.faceColour)) {
                ++inked;
                EXPECT_TRUE(x >= 10 && x < 110 && y >= 5 && y < 25) << x << "," << y;
            }
        }
    }
    // Without this, text that was not drawn at all would pass the box check.
    EXPECT_GT(inked, 20);
}

TEST_F(NoticeHeadlessTsan, SleepRepaintsNoticesButDispatchesNothing)
{
    // Time stands still until the owner thread advances it, so the sleep below ends only because
    // that thread keeps running.
    testsupport::ManualSteadyClock clock;
    CountingWindow w;
    ASSERT_TRUE(w.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP, 0, 0, 10, 10, 0));
    NoticeWindow notice;
    notice.Publish(SampleModel(RGB(1, 1, 1)));
    Drain();
    PresentedFrame before;
    ASSERT_TRUE(GetNoticeFrame(notice.Id(), &before));
    // Posted before the sleep, so the message is waiting in the queue the whole time.
    ASSERT_TRUE(w.PostMessage(WM_USER + 7));
    std::atomic<bool> stop{false};
    std::thread owner([&] {
        // A model changing meanwhile, and the clock moving.
        for (int i = 0; !stop; ++i) {
            // Red is 2 in each of these models while blue changes, so the check below holds
            // whichever one was drawn last.
            notice.Publish(SampleModel(RGB(2, 2, i & 0xFF)));
            testsupport::ManualSteadyClock::Advance(5);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    SleepPumping(1500);
    stop = true;
    owner.join();
    PresentedFrame after;
    ASSERT_TRUE(GetNoticeFrame(notice.Id(), &after));
    // At least one present per 50 ms of the clock.
    EXPECT_GE(after.serial - before.serial, 1500u / kNoticeRepaintMs);
    // The red byte is 2 only in models published during the sleep; the one drawn before it has 1.
    EXPECT_EQ((after.pixels[35 * 120] >> 16) & 0xFF, 2u);
    // The posted message is neither handled nor lost during the sleep; the next pump delivers it.
    EXPECT_EQ(w.seen, 0);
    Drain();
    EXPECT_EQ(w.seen, 1);
    w.DestroyWindow();
}

TEST_F(NoticeHeadlessTsan, EventWaitEndsOnTheEventOrTheReplacedClock)
{
    testsupport::DrivenSteadyClock clock(10);
    Event ev(false);
    EXPECT_EQ(WaitForEventPumping(&ev, 2000), WAIT_TIMEOUT);  // 2 s of the clock, not real
    // The order does not matter: if the event is set before the wait begins, it stays set until
    // the wait takes it.
    std::thread setter([&] { ev.Set(); });
    EXPECT_EQ(WaitForEventPumping(&ev, INFINITE), WAIT_OBJECT_0);
    setter.join();
    EXPECT_FALSE(ev.IsSet());  // consumed
    EXPECT_EQ(WaitForEventPumping(nullptr, 10), WAIT_FAILED);
}

TEST(PumpingWaitTsan, OffTheDisplayThreadSleepsOnTheReplacedClock)
{
    testsupport::DrivenSteadyClock clock(20);
    // Elapsed time is read from GetTickCount64, so this also needs that function to follow the
    // replaced clock.
    const std::uint64_t start = GetTickCount64();
    SleepPumping(3000);
    EXPECT_GE(GetTickCount64() - start, 3000u);
}

// ---- window placement ----------------------------------------------------------------------
class MaxInfoWindow : public Window {
public:
    int asked = 0;
    // The size at the moment of asking, which shows that the question comes before the window is
    // resized.
    RECT sizeWhenAsked;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_GETMINMAXINFO) {
            ++asked;
            GetWindowRect(&sizeWhenAsked);
            auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
            EXPECT_EQ(info->ptMaxSize.x, 1920);  // the work area before the window changes it
            // This answer replaces the proposed size and position, and the window must end up
            // exactly there.
            info->ptMaxSize = POINT{800, 600};
            info->ptMaxPosition = POINT{10, 20};
            return 0;
        }
        return Window::WindowProc(message, wParam, lParam);
    }
};

TEST(WindowPlacement, MaximisedPopupAsksForItsSizeFirst)
{
    MaxInfoWindow w;
    ASSERT_TRUE(w.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP, 0, 0, 50, 50, 0));
    w.ShowWindow(SW_SHOWMAXIMIZED);
    EXPECT_EQ(w.asked, 1);
    // Still the 50 it was created with.
    EXPECT_EQ(RectWidth(w.sizeWhenAsked), 50);
    RECT r;
    w.GetWindowRect(&r);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(RectWidth(r), 800);
    EXPECT_EQ(RectHeight(r), 600);
    w.DestroyWindow();

    MaxInfoWindow framed;  // not a popup: no question
    ASSERT_TRUE(framed.CreateEx(0, AfxRegisterWndClass(0), "", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, 0));
    framed.ShowWindow(SW_SHOWMAXIMIZED);
    EXPECT_EQ(framed.asked, 0);
    framed.DestroyWindow();
}

TEST(WindowPlacement, TopmostAndBackMoveAndForeground)
{
    Window w;
    ASSERT_TRUE(w.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP, 0, 0, 50, 50, 0));
    // The zero position and size are ignored because of the two flags.
    ASSERT_TRUE(SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
    EXPECT_NE(GetWindowExStyle(w) & WS_EX_TOPMOST, 0u);
    RECT r;
    w.GetWindowRect(&r);
    EXPECT_EQ(RectWidth(r), 50);
    // The position is applied this time, but SWP_NOSIZE still protects the width of 50 from the
    // zeros passed.
    ASSERT_TRUE(SetWindowPos(w, HWND_NOTOPMOST, 7, 8, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW));
    EXPECT_EQ(GetWindowExStyle(w) & WS_EX_TOPMOST, 0u);
    w.GetWindowRect(&r);
    EXPECT_EQ(r.left, 7);
    EXPECT_EQ(r.top, 8);
    EXPECT_EQ(RectWidth(r), 50);
    EXPECT_TRUE(w.IsWindowVisible());
    ASSERT_TRUE(
        SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE | SWP_HIDEWINDOW));
    EXPECT_EQ(GetWindowExStyle(w) & WS_EX_TOPMOST, 0u);  // SWP_NOZORDER keeps it
    EXPECT_FALSE(w.IsWindowVisible());
    EXPECT_TRUE(SetForegroundWindow(w));
    EXPECT_EQ(GetRequestedForegroundWindow(), w.GetSafeHwnd());
    // The handle is saved to show that calls on a destroyed window fail and that it is forgotten
    // as foreground window.
    const HWND gone = w.GetSafeHwnd();
    w.DestroyWindow();
    EXPECT_EQ(GetRequestedForegroundWindow(), 0u);
    EXPECT_FALSE(SetWindowPos(gone, HWND_TOPMOST, 0, 0, 0, 0, 0));
    EXPECT_FALSE(SetForegroundWindow(gone));
}

TEST(WindowPlacement, IconFromPngFileGoesWithSetIcon)
{
    ASSERT_TRUE(InitDisplay(DisplayKind::kHeadless));
    Window w;
    ASSERT_TRUE(w.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP, 0, 0, 4, 2, 0));
    // Includes alpha values of 0x80 and 0, so the comparison also shows that transparency survives
    // the file.
    const std::uint32_t pixels[8] = {0xFF112233u, 0xFF445566u, 0x80FFFFFFu, 0xFF000000u,
                                     0xFFABCDEFu, 0xFF010203u, 0xFF0000FFu, 0x00000000u};
    // The stride is in bytes: 4 pixels of 4 bytes make 16.
    ASSERT_TRUE(PresentWindow(w, pixels, 4, 2, 16));
    const std::string png = JoinPath(::testing::TempDir(), "lm_icon_test.png");
    ASSERT_TRUE(SavePresentedFrame(w, png));
    // The display is shut down first, so loading an icon must work without one.
    ShutdownDisplay();
    HICON icon = LoadIconFromFile(png.c_str());
    ASSERT_NE(icon, 0u);
    std::vector<std::uint32_t> got;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(GetIconPixels(icon, &got, &width, &height));
    EXPECT_EQ(width, 4);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(got, std::vector<std::uint32_t>(pixels, pixels + 8));
    // WM_SETICON returns the icon it replaces: none the first time, and this icon when it is
    // cleared below.
    EXPECT_EQ(w.SendMessage(WM_SETICON, ICON_BIG, icon), 0);
    EXPECT_EQ(GetWindowIcon(w, ICON_BIG), icon);
    EXPECT_EQ(GetWindowIcon(w, ICON_SMALL), 0u);
    EXPECT_EQ(static_cast<HICON>(w.SendMessage(WM_SETICON, ICON_BIG, 0)), icon);
    EXPECT_EQ(LoadIconFromFile(JoinPath(::testing::TempDir(), "lm_no_such_icon.png").c_str()), 0u);
    EXPECT_TRUE(DestroyIcon(icon));
    // The first call released the handle, so a second one has nothing to destroy and reports
    // failure.
    EXPECT_FALSE(DestroyIcon(icon));
    w.DestroyWindow();
}

TEST(WindowPlacement, DestroyingTheMainWindowPostsQuit)
{
    Window other;
    Window main;
    ASSERT_TRUE(other.CreateEx(0, AfxRegisterWndClass(0), "", 0, 0, 0, 5, 5, 0));
    ASSERT_TRUE(main.CreateEx(0, AfxRegisterWndClass(0), "", 0, 0, 0, 5, 5, 0));
    SetThreadMainWindow(main);
    // Destroying a window that is not the main one must not end the thread, so the queue stays
    // empty.
    other.DestroyWindow();
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    main.DestroyWindow();
    EXPECT_EQ(GetThreadMainWindow(), 0u);
    // Exactly one WM_QUIT is posted; once removed here, the next peek finds nothing.
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
}

}  // namespace
