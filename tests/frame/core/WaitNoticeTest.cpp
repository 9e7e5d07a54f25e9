// The wait notice on a replaced clock: its bar colours, the auto-hide timer (scripts of shows,
// hides and clock moves), rotation only while shown, the skin and the sign-reply hook.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "frame/core/WaitBar.h"
#include "frame/core/WaitNoticeDlg.h"
#include "host/Paths.h"
#include "host/Window.h"
#include "tests/support/SteadyClockDriver.h"

namespace {

using host::RGB;

// The steps are signed, in the order red, green, blue: a third of foreground minus background,
// truncated towards zero. The segments are the colours from left to right before any rotation.
struct BarCase {
    const char* name;
    host::COLORREF fg;
    host::COLORREF bg;
    int steps[3];
    host::COLORREF segments[6];
};

// Segment 3 holds the pure foreground, and each place away from it subtracts one step. In the
// first row blue goes from 26 towards 66: -40 / 3 gives -13, so the segments read 26, 39, 52, 65
// and end one short of the background. In the last row red differs by only 2, its step is 0, and
// the faded segments take the background's 2 directly.
const BarCase kBarCases[] = {
    {"default green",
     0x1A462E,
     0x429473,
     {-23, -26, -13},
     {RGB(115, 148, 65), RGB(92, 122, 52), RGB(69, 96, 39), RGB(46, 70, 26), RGB(69, 96, 39),
      RGB(92, 122, 52)}},
    {"light on dark",
     RGB(200, 100, 10),
     RGB(100, 100, 0),
     {33, 0, 3},
     {RGB(101, 100, 1), RGB(134, 100, 4), RGB(167, 100, 7), RGB(200, 100, 10), RGB(167, 100, 7),
      RGB(134, 100, 4)}},
    {"a zero step below the background snaps to it",
     RGB(0, 0, 0),
     RGB(2, 5, 255),
     {0, -1, -85},
     {RGB(2, 3, 255), RGB(2, 2, 170), RGB(2, 1, 85), RGB(0, 0, 0), RGB(2, 1, 85), RGB(2, 2, 170)}},
};

TEST(WaitBar, SegmentsFadeFromTheForegroundOnBothSides)
{
    for (const BarCase& c : kBarCases) {
        CWaitBar bar;
        bar.SetColors(c.fg, c.bg);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_EQ(bar.GetStep(ch), c.steps[ch]) << c.name << " channel " << ch;
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(bar.Colours()[i], c.segments[i]) << c.name << " segment " << i;
        bar.OnTimer();  // forward: one place to the right, the last becomes the first
        EXPECT_EQ(bar.Colours()[0], c.segments[5]) << c.name;
        for (int i = 1; i < 6; ++i)
            EXPECT_EQ(bar.Colours()[i], c.segments[i - 1]) << c.name;
    }
}

TEST(WaitBar, FadingStopsAtTheBackground)
{
    // Three fades of a third reach the background exactly; they never pass it.
    CWaitBar bar;
    // 255 / 3 = 85, so red runs 255, 170, 85, 0 and segment 0 is exactly the background.
    bar.SetColors(RGB(255, 0, 0), RGB(0, 0, 0));
    EXPECT_EQ(bar.Colours()[0], RGB(0, 0, 0));
    bar.SetColors(RGB(10, 0, 0), RGB(0, 0, 0));  // 10 / 3 = 3: 7, 4, 1
    EXPECT_EQ(bar.Colours()[0], RGB(1, 0, 0));
}

// Moving the manual clock runs no handler by itself; due timers act when their messages are
// dispatched here. PeekMessage does not block, so the loop ends when the queue is empty.
void Pump()
{
    host::MSG msg;
    while (host::PeekMessage(&msg, 0, 0, 0, host::PM_REMOVE))
        host::DispatchMessage(&msg);
}

class WaitNoticeClock : public ::testing::Test {
protected:
    // No test here writes none.ini, so the dialog runs with its default colours and no bitmap.
    void SetUp() override { ASSERT_TRUE(dlg_.Create(0, host::GetDataFolder() + "/none.ini")); }
    void TearDown() override { dlg_.DestroyWindow(); }
    void Advance(std::uint64_t ms)
    {
        // Step no more than the bar's period so every due timer gets its turn.
        while (ms > 0) {
            // Advance(199) becomes steps of 100 and 99 ms. A single jump over several periods
            // could merge repeated ticks into one message, and the rotation counts would come out
            // short.
            const std::uint64_t step = std::min<std::uint64_t>(ms, 100);
            testsupport::ManualSteadyClock::Advance(step);
            ms -= step;
            Pump();
        }
    }
    // Besides returning the published flag, this checks at every call that it agrees with the
    // window's own visibility.
    bool Visible() const
    {
        host::NoticeModel m;
        EXPECT_TRUE(host::GetPublishedNotice(dlg_.Notice().Id(), &m));
        EXPECT_EQ(m.visible, dlg_.IsWindowVisible() != 0);
        return m.visible;
    }

    // The clock is declared before the dialog, so it is already replaced when the dialog is built
    // and stays so until the dialog is gone.
    testsupport::ManualSteadyClock clock_;
    CWaitNoticeDlg dlg_;
};

// One action and the state expected right after it. value is not used by kHide. timerAfter is kept
// apart from visibleAfter because a hidden dialog can still have its timer running.
struct Step {
    enum Kind { kShow, kHide, kWait } kind;
    int value;  // seconds to show, or ms to wait
    bool visibleAfter;
    bool timerAfter;
};

struct Script {
    const char* name;
    std::vector<Step> steps;
};

TEST_F(WaitNoticeClock, AutoHideScripts)
{
    // A positive time restarts the timer, while 0 neither starts nor cancels one. So 15 s, a wait
    // of 10 s and another 15 s hide the dialog at 25 s, but with 0 s as the second text it goes at
    // 15 s, when the first timer ends.
    const Script scripts[] = {
        {"15 s hides itself after 15 s",
         {{Step::kShow, 15, true, true}, {Step::kWait, 14900, true, true}, {Step::kWait, 100, false, false}}},
        {"0 s stays until hidden",
         {{Step::kShow, 0, true, false}, {Step::kWait, 60000, true, false}, {Step::kHide, 0, false, false}}},
        {"a second text restarts the timer",
         {{Step::kShow, 15, true, true},
          {Step::kWait, 10000, true, true},
          {Step::kShow, 15, true, true},
          {Step::kWait, 10000, true, true},
          {Step::kWait, 5000, false, false}}},
        {"a second text of 0 s leaves the first timer running",
         {{Step::kShow, 15, true, true},
          {Step::kWait, 10000, true, true},
          {Step::kShow, 0, true, true},
          {Step::kWait, 5000, false, false}}},
        {"a hide keeps the timer, which ends on the hidden dialog",
         {{Step::kShow, 15, true, true},
          {Step::kHide, 0, false, true},
          {Step::kWait, 15000, false, false},
          {Step::kShow, 0, true, false},
          {Step::kWait, 30000, true, false}}},
    };
    for (const Script& s : scripts) {
        // The scripts share one dialog, and Hide alone leaves the timer running. The wait that
        // follows outlasts the longest timer used, 15 s, so no script inherits one.
        dlg_.Hide();
        Advance(20000);  // any earlier timer ends
        int n = 0;
        for (const Step& st : s.steps) {
            if (st.kind == Step::kShow)
                dlg_.ShowText(("text " + std::to_string(n)).c_str(), st.value);
            else if (st.kind == Step::kHide)
                dlg_.Hide();
            else
                Advance(static_cast<std::uint64_t>(st.value));
            EXPECT_EQ(Visible(), st.visibleAfter) << s.name << " step " << n;
            EXPECT_EQ(dlg_.HasAutoHideTimer(), st.timerAfter) << s.name << " step " << n;
            ++n;
        }
    }
}

TEST_F(WaitNoticeClock, TextOfTheLastShowIsPublished)
{
    dlg_.ShowText("first", 0);
    dlg_.ShowText("\xC7\xEB\xC9\xD4\xBA\xF2", 0);
    host::NoticeModel m;
    ASSERT_TRUE(host::GetPublishedNotice(dlg_.Notice().Id(), &m));
    // The text must be published byte for byte as it was passed in, and the second show must have
    // replaced the first.
    EXPECT_EQ(m.text, "\xC7\xEB\xC9\xD4\xBA\xF2");
    EXPECT_GT(m.width, 0);
    EXPECT_FALSE(host::IsRectEmpty(m.barRect));
    EXPECT_FALSE(host::IsRectEmpty(m.textRect));
    EXPECT_EQ(m.faceColour, RGB(0xF0, 0xF0, 0xF0));
}

TEST_F(WaitNoticeClock, ColoursRotateEvery200MsOnlyWhileShown)
{
    // A copy is taken because the array behind Colours() changes with each rotation.
    std::vector<host::COLORREF> start(dlg_.Bar().Colours(), dlg_.Bar().Colours() + 6);
    auto now = [&] { return std::vector<host::COLORREF>(dlg_.Bar().Colours(), dlg_.Bar().Colours() + 6); };
    Advance(2000);
    EXPECT_EQ(now(), start) << "hidden";
    dlg_.ShowText("x", 0);
    // The 200 ms count from the show, not from the hidden time before it: nothing moves at 199 ms,
    // and one more millisecond gives the first rotation.
    Advance(199);
    EXPECT_EQ(now(), start);
    Advance(1);
    // The default row holds the colour of segment 0 only once, so finding it at place 1, then at
    // place 2, proves how far the row has moved.
    EXPECT_EQ(now()[1], start[0]);
    Advance(200);
    EXPECT_EQ(now()[2], start[0]);
    host::NoticeModel m;
    ASSERT_TRUE(host::GetPublishedNotice(dlg_.Notice().Id(), &m));
    EXPECT_EQ(m.barColours[2], start[0]);  // the published model follows
    dlg_.Hide();
    const auto hiddenAt = now();
    Advance(2000);
    EXPECT_EQ(now(), hiddenAt);
}

// A 24-bit bottom-up BMP of w x 1 pixels (B, G, R each).
void WriteBmp(const std::string& path, const std::vector<host::COLORREF>& row)
{
    const int w = static_cast<int>(row.size());
    // BMP rows are padded to a multiple of four bytes: two pixels take 6 bytes and become 8, one
    // pixel takes 3 and becomes 4.
    const int stride = (w * 3 + 3) & ~3;
    std::vector<unsigned char> b(54 + stride, 0);
    // Writes the value low byte first, as BMP requires, whatever the machine's own byte order.
    auto put32 = [&](int at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, static_cast<std::uint32_t>(b.size()));
    // The pixels start after the 14-byte file header and the 40-byte info header.
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(w));
    put32(22, 1);
    // One plane and 24 bits per pixel. Both are 16-bit fields, and their high bytes are already
    // zero.
    b[26] = 1;
    b[28] = 24;
    for (int x = 0; x < w; ++x) {
        b[54 + x * 3] = host::GetBValue(row[x]);
        b[54 + x * 3 + 1] = host::GetGValue(row[x]);
        b[54 + x * 3 + 2] = host::GetRValue(row[x]);
    }
    // A failed ASSERT leaves only this helper; the calling test is marked as failed but runs on.
    ASSERT_TRUE(host::WriteWholeFile(path, b.data(), b.size()));
}

void WriteText(const std::string& path, const std::string& text)
{
    ASSERT_TRUE(host::WriteWholeFile(path, text.data(), text.size()));
}

TEST(WaitNoticeSkin, BitmapAndBarColoursFromTheSkinIni)
{
    const std::string dir = host::GetDataFolder() + "/skin";
    ASSERT_TRUE(host::CreateFolders(dir));
    WriteBmp(dir + "/bk.bmp", {RGB(255, 0, 0), RGB(0, 0, 255)});
    // This file really exists one level above the skin folder, so the row that names it shows the
    // path being refused, not a file failing to load.
    WriteBmp(host::GetDataFolder() + "/outside.bmp", {RGB(1, 2, 3)});
    struct Case {
        const char* name;
        const char* ini;
        bool bitmap;
        host::COLORREF fg;
    };
    const Case cases[] = {
        {"bitmap and colours",
         "[BitmapResource]\nCommDlgBK=bk.bmp\n[CommColors]\nWaitBarfg=10 20 30\nWaitBarbg=40 50 60\n", true,
         RGB(10, 20, 30)},
        {"missing bitmap, default colours", "[BitmapResource]\nCommDlgBK=none.bmp\n", false, 0x1A462E},
        {"a name climbing out of the skin", "[BitmapResource]\nCommDlgBK=../outside.bmp\n", false, 0x1A462E},
        {"no ini at all", nullptr, false, 0x1A462E},
    };
    for (const Case& c : cases) {
        const std::string ini = dir + "/skin.ini";
        // The rows share one ini path. Without the removal, the row with no ini would read the
        // text of the row before it.
        std::remove(ini.c_str());
        if (c.ini)
            WriteText(ini, c.ini);
        CWaitNoticeDlg dlg;
        ASSERT_TRUE(dlg.Create(0, ini));
        // The path is kept as given even when no such file exists.
        EXPECT_EQ(dlg.GetSkinIniPath(), ini) << c.name;
        EXPECT_EQ(dlg.HasBitmap(), c.bitmap) << c.name;
        EXPECT_EQ(dlg.Bar().GetForeground(), c.fg) << c.name;
        dlg.ShowText("x", 0);
        host::NoticeModel m;
        ASSERT_TRUE(host::GetPublishedNotice(dlg.Notice().Id(), &m));
        if (c.bitmap) {
            ASSERT_EQ(m.backgroundWidth, 2);
            // A COLORREF keeps red in its low byte, but the published pixels keep it in bits 16 to
            // 23, so RGB(255, 0, 0) is expected as 0xFF0000. The mask leaves the top byte out of
            // the comparison.
            EXPECT_EQ(m.background[0] & 0xFFFFFF, 0xFF0000u) << c.name;  // red, 0xRRGGBB
            EXPECT_EQ(m.background[1] & 0xFFFFFF, 0x0000FFu) << c.name;
            EXPECT_EQ(m.barBackground, RGB(40, 50, 60));
        } else {
            EXPECT_TRUE(m.background.empty()) << c.name;
        }
        // Erasing is done by the picture when there is one.
        EXPECT_EQ(dlg.SendMessage(host::WM_ERASEBKGND), c.bitmap ? host::TRUE : host::FALSE) << c.name;
        dlg.DestroyWindow();
        // The notice can still be looked up by its id after the window is destroyed, and must then
        // read as hidden.
        ASSERT_TRUE(host::GetPublishedNotice(dlg.Notice().Id(), &m));
        EXPECT_FALSE(m.visible) << c.name;
    }
}

// Returns 1234 only if the dialog handle, the sender and the data all came through as sent, so
// that one result checks the three arguments.
host::LRESULT RecordingHook(host::HWND dialog, host::HWND sender, const host::COPYDATASTRUCT* data)
{
    return data != nullptr && data->dwData == 14 && dialog != 0 && sender == 77 ? 1234 : 0;
}

TEST(WaitNoticeSign, CopyDataGoesThroughTheHook)
{
    CWaitNoticeDlg dlg;
    ASSERT_TRUE(dlg.Create(0, ""));
    host::COPYDATASTRUCT cds;
    cds.dwData = 14;
    // With no hook set the message is answered with FALSE. This runs first, so the 1234 below can
    // only come from the hook.
    EXPECT_EQ(dlg.SendMessage(host::WM_COPYDATA, 77, reinterpret_cast<host::LPARAM>(&cds)), host::FALSE);
    CWaitNoticeDlg::SetCopyDataHook(&RecordingHook);
    EXPECT_EQ(dlg.SendMessage(host::WM_COPYDATA, 77, reinterpret_cast<host::LPARAM>(&cds)), 1234);
    // The hook is set on the class and not on one dialog, so it is cleared to keep it from later
    // tests.
    CWaitNoticeDlg::SetCopyDataHook(nullptr);
    dlg.DestroyWindow();
}

}  // namespace
