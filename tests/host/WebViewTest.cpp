// The web view: the default backend's panel over the parent's presented frames (drawn again over
// every present, given back when hidden or destroyed), its button opening the address when the
// user presses it (the press never reaching the parent; headless and in a real window under
// Xvfb), and the control ids a view takes a static control's place by.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/Clock.h"
#include "host/Display.h"
#include "host/Process.h"
#include "host/WebView.h"
#include "host/Window.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FakeXdgOpen.h"
#include "tests/support/XvfbServer.h"

namespace {

using namespace host;

// The parent's whole picture is this one flat colour, so any other pixel found in a presented
// frame was drawn there by a view.
constexpr std::uint32_t kBackground = 0xFF2040A0;
// This and kButton have to equal what the panel view paints bit for bit: the counts compare whole
// 32-bit pixels, so a change of shade in the view shows up here as a failed count.
constexpr std::uint32_t kPanel = 0xFFF0F0F0;
constexpr std::uint32_t kButton = 0xFFD8D8E8;

// A second parent colour, to tell a later picture, or another window's, from the first one.
constexpr std::uint32_t kOther = 0xFF10A010;

// The parent: a top-level window that counts the left presses and releases it hears.
class ParentWindow : public Window {
public:
    // Counts first and then hands the message on, so the window's default handling still runs for
    // the presses counted here.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_LBUTTONDOWN) {
            ++presses;
            lastPress.x = GET_X_LPARAM(lParam);
            lastPress.y = GET_Y_LPARAM(lParam);
        }
        if (message == WM_LBUTTONUP)
            ++releases;
        return Window::WindowProc(message, wParam, lParam);
    }
    int presses = 0;
    int releases = 0;
    // Set by a press, in client coordinates; read it only after presses has gone up.
    POINT lastPress;
};

// The opener is installed as a plain function, which has no place for a test's state, so the
// addresses it gets go to a global. A test that reads it clears it first.
std::vector<std::string> g_opened;
bool RecordOpen(const std::string& url)
{
    g_opened.push_back(url);
    // Answers like an opener that succeeded, though no browser is started.
    return true;
}

std::vector<std::string> g_log;
void RecordLog(const char* line)
{
    g_log.emplace_back(line);
}

// Pixels lie row after row, so in a frame 400 wide the point (320, 130) is at 130 * 400 + 320 =
// 52320. There is no range check: the caller keeps x and y inside the frame.
std::uint32_t PixelAt(const PresentedFrame& f, int x, int y)
{
    return f.pixels[static_cast<std::size_t>(y) * f.width + x];
}

// Right and bottom are excluded, so RECT{21, 31, 319, 129} covers 298 * 98 = 29204 pixels. With
// equal true the matching pixels are counted, with equal false the ones that differ.
int CountIn(const PresentedFrame& f, const RECT& r, std::uint32_t colour, bool equal)
{
    int n = 0;
    for (LONG y = r.top; y < r.bottom; ++y)
        for (LONG x = r.left; x < r.right; ++x)
            n += (PixelAt(f, x, y) == colour) == equal;
    return n;
}

void PresentBackground(HWND w, int width, int height, std::uint32_t colour = kBackground)
{
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height, colour);
    // The stride is in bytes, four for a pixel. A failed ASSERT leaves only this helper, and the
    // calling test goes on.
    ASSERT_TRUE(PresentWindow(w, pixels.data(), width, height, width * 4));
}

PresentedFrame Presented(HWND w)
{
    PresentedFrame f;
    // EXPECT and not ASSERT, because a fatal assertion cannot return from a function that has a
    // result.
    EXPECT_TRUE(GetPresentedFrame(w, &f));
    return f;
}

int Area(const RECT& r)
{
    return (r.right - r.left) * (r.bottom - r.top);
}

// Parents on the headless screen, each a visible top-level window with a frame of its own.
class WebViewOverParent : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(InitDisplay(DisplayKind::kHeadless)); }
    void TearDown() override
    {
        // The views go first, while the windows they draw on still exist; then the windows, and
        // last the display they were made on.
        views.clear();
        for (auto& p : parents)
            p->DestroyWindow();
        ShutdownDisplay();
    }
    // Gives each parent a picture at once, so that a view has something to be drawn over and to
    // give back. The returned reference stays good when more parents are added, since the vector
    // moves only the owning pointers.
    ParentWindow& AddParent(int x, int y, std::uint32_t colour)
    {
        parents.push_back(std::make_unique<ParentWindow>());
        ParentWindow& p = *parents.back();
        EXPECT_TRUE(p.CreateEx(0, AfxRegisterWndClass(0), "p", WS_POPUP | WS_VISIBLE, x, y, 400, 300, 0));
        PresentBackground(p, 400, 300, colour);
        return p;
    }
    // Sets the place and the address before showing, so the first drawing is already complete. The
    // reference is good until the view leaves the views vector, which some tests clear themselves.
    PanelWebView& AddView(HWND parent, const RECT& rect, const std::string& url)
    {
        views.push_back(CreateWebView(parent));
        // The tests need GetButtonRect, which the general interface does not offer here, so the
        // view has to be the panel kind.
        auto* panel = dynamic_cast<PanelWebView*>(views.back().get());
        EXPECT_NE(panel, nullptr) << "the default backend";
        panel->SetRect(rect);
        panel->Navigate(url);
        panel->Show();
        return *panel;
    }
    // Several rounds without waiting, so that injected input whose handling queues further work is
    // through before a test reads its counters.
    static void Drain()
    {
        for (int i = 0; i < 4; ++i)
            PumpDisplay(0);
    }

    // Declared before views, so destruction in reverse order also ends the views before their
    // parents.
    std::vector<std::unique_ptr<ParentWindow>> parents;
    std::vector<std::unique_ptr<WebView>> views;
};

}  // namespace

TEST(WebViewHeadless, PanelOverTheParentsFrameAndItsButton)
{
    ASSERT_TRUE(InitDisplay(DisplayKind::kHeadless));
    ParentWindow parent;
    ASSERT_TRUE(
        parent.CreateEx(0, AfxRegisterWndClass(0), "p", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 400, 300, 0));
    PresentBackground(parent, 400, 300);
    g_opened.clear();
    g_log.clear();
    // Both sinks are shared by the whole process, so they are taken out again at the end, once the
    // view that calls them is gone.
    SetWebLinkOpener(&RecordOpen);
    SetWebViewLogSink(&RecordLog);

    std::unique_ptr<WebView> view = CreateWebView(parent);
    auto* panel = dynamic_cast<PanelWebView*>(view.get());
    ASSERT_NE(panel, nullptr) << "the default backend";
    view->SetRect(RECT{20, 30, 320, 130});
    EXPECT_TRUE(view->Navigate("http://a.test/page?x=1"));
    PresentedFrame f;
    ASSERT_TRUE(GetPresentedFrame(parent, &f));
    EXPECT_EQ(CountIn(f, RECT{20, 30, 320, 130}, kBackground, false), 0) << "hidden: nothing drawn";

    view->Show();
    ASSERT_TRUE(GetPresentedFrame(parent, &f));
    // These two points fix the corners: (19, 29) is one step outside the top left corner at (20,
    // 30), and (320, 130) is already outside because right and bottom are excluded.
    EXPECT_EQ(PixelAt(f, 19, 29), kBackground);
    EXPECT_EQ(PixelAt(f, 320, 130), kBackground);
    EXPECT_EQ(CountIn(f, RECT{0, 0, 400, 30}, kBackground, false), 0) << "only inside its rectangle";
    // One pixel is left off on every side to keep an edge line out. Of the 29204 pixels that
    // remain, 10000 is a low bar that leaves room for the address and the button.
    EXPECT_GT(CountIn(f, RECT{21, 31, 319, 129}, kPanel, true), 10000);
    const RECT button = panel->GetButtonRect();
    // A fatal check, as the press point further down is worked out from this rectangle and would
    // mean nothing for an empty one.
    ASSERT_GT(button.right, button.left);
    EXPECT_GE(button.left, 20);
    EXPECT_LE(button.bottom, 130);
    EXPECT_GT(CountIn(f, button, kButton, true), 100);
    // The address and the label are drawn: dark pixels on the panel and the button.
    EXPECT_GT(CountIn(f, RECT{26, 36, 319, 48}, kPanel, false), 20);
    // Two pixels are left off on each side, so a border round the button is not counted as label.
    EXPECT_GT(CountIn(f, RECT{button.left + 2, button.top + 2, button.right - 2, button.bottom - 2}, kButton,
                      false),
              20);

    // Points are in the parent's client coordinates, like the view's rectangle. True means the
    // view took the press; false leaves it to the parent.
    EXPECT_FALSE(view->OnLeftButtonDown(POINT{25, 35})) << "the panel, not the button";
    EXPECT_TRUE(g_opened.empty());
    EXPECT_TRUE(
        view->OnLeftButtonDown(POINT{(button.left + button.right) / 2, (button.top + button.bottom) / 2}));
    ASSERT_EQ(g_opened.size(), 1u);
    EXPECT_EQ(g_opened[0], "http://a.test/page?x=1");

    // POST data is not sent anywhere; other schemes never open.
    const std::string data = "a=1";
    // The navigation is still accepted; that the body was left out shows only in the log line.
    EXPECT_TRUE(
        view->Navigate("http://a.test/form", std::vector<std::uint8_t>(data.begin(), data.end()), ""));
    ASSERT_FALSE(g_log.empty());
    EXPECT_NE(g_log.back().find("POST"), std::string::npos);
    // Besides the foreign schemes there is an address starting with a dash, which a command that
    // opens links could read as an option, and a drive path whose letter looks like a scheme.
    for (const char* url : {"file:///etc/passwd", "-x", "javascript:alert(1)", "C:\\x.exe"}) {
        view->Navigate(url);
        // The button still takes the press although nothing opens. The count below stays at 1,
        // from the first press, which shows that none of these reached the opener.
        EXPECT_TRUE(view->OnLeftButtonDown(POINT{button.left + 1, button.top + 1}));
    }
    EXPECT_EQ(g_opened.size(), 1u);

    // A rectangle too small for the button has none.
    view->SetRect(RECT{0, 0, 50, 20});
    EXPECT_EQ(panel->GetButtonRect().right, 0);
    view.reset();
    SetWebLinkOpener(nullptr);
    SetWebViewLogSink(nullptr);
    parent.DestroyWindow();
    ShutdownDisplay();
}

TEST(WebViewHeadless, HookCancelsAndEventsReachTheUser)
{
    // No parent and no display: the hooks and the kept address work without anything to draw on.
    std::unique_ptr<WebView> view = CreateWebView(0);
    std::vector<std::string> asked, completed;
    view->SetBeforeNavigateHook([&](const std::string& url) {
        asked.push_back(url);
        // True from this hook cancels the navigation, here for any address containing "bad".
        return url.find("bad") != std::string::npos;
    });
    view->SetDocumentCompleteHook([&](const std::string& url) { completed.push_back(url); });
    int errors = 0;
    // The comma counts every call first and then answers true for status 500 alone;
    // ReportNavigateError passes that answer back, while both calls count.
    view->SetNavigateErrorHook([&](const std::string&, int status) { return ++errors, status == 500; });
    EXPECT_FALSE(view->Reload()) << "no page yet";
    EXPECT_TRUE(view->Navigate("http://good.test/"));
    EXPECT_FALSE(view->Navigate("http://bad.test/"));
    // The cancelled navigation left the earlier address in place, so the Reload goes to good.test.
    // That gives three questions (good, bad, good) but only two completions. The Reload before any
    // page asked nothing.
    EXPECT_EQ(view->GetUrl(), "http://good.test/");
    EXPECT_TRUE(view->Reload());
    EXPECT_EQ(asked,
              (std::vector<std::string>{"http://good.test/", "http://bad.test/", "http://good.test/"}));
    EXPECT_EQ(completed, (std::vector<std::string>{"http://good.test/", "http://good.test/"}));
    EXPECT_TRUE(view->ReportNavigateError("x", 500));
    EXPECT_FALSE(view->ReportNavigateError("x", 404));
    EXPECT_EQ(errors, 2);
}

TEST(WebViewControlIds, ChildrenFoundByTheirId)
{
    const HWND parent = CreateWindowEx(0, AfxRegisterWndClass(0), "p", 0, 0, 0, 100, 100, 0);
    const HWND a = CreateWindowEx(0, AfxRegisterWndClass(0), "a", WS_CHILD, 0, 0, 10, 10, parent);
    const HWND b = CreateWindowEx(0, AfxRegisterWndClass(0), "b", WS_CHILD, 0, 0, 10, 10, parent);
    const HWND other = CreateWindowEx(0, AfxRegisterWndClass(0), "o", 0, 0, 0, 10, 10, 0);
    EXPECT_EQ(GetDlgCtrlID(a), 0);
    // The result is the id held before, 0 for a window that never had one.
    EXPECT_EQ(SetDlgCtrlID(a, 12), 0);
    // Siblings may share an id; the search below then goes by the order in which they were made.
    EXPECT_EQ(SetDlgCtrlID(b, 12), 0);
    SetDlgCtrlID(other, 13);
    EXPECT_EQ(GetDlgCtrlID(a), 12);
    EXPECT_EQ(GetDlgItem(parent, 12), a) << "the first made";
    EXPECT_EQ(GetDlgItem(parent, 13), 0u) << "another window's child";
    DestroyWindow(a);
    // With the first holder of id 12 destroyed, the same search reaches the second.
    EXPECT_EQ(GetDlgItem(parent, 12), b);
    // A living window would have answered 12, its earlier id.
    EXPECT_EQ(SetDlgCtrlID(a, 1), 0) << "a destroyed window";
    // Takes the remaining child down too, so only the unrelated window is left to destroy by hand.
    DestroyWindow(parent);
    EXPECT_FALSE(IsWindow(b));
    DestroyWindow(other);
}

TEST(WebViewX11, ClickOnTheButtonOpensThePanelsAddress)
{
    // Declared first so that the server outlives the display, which is shut down at the end of the
    // test while the server still runs.
    lmtest::XvfbServer x;
    if (!x.Start())
        GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
    const std::string xdotool = lmtest::FindTool("xdotool");
    if (xdotool.empty())
        GTEST_SKIP() << "xdotool is not installed (Debian package xdotool)";
    // Takes the place of xdg-open and records its arguments, so the real click below starts no
    // browser.
    lmtest::FakeXdgOpen xdg;
    ASSERT_TRUE(InitDisplay(DisplayKind::kSdl));
    ParentWindow parent;
    ASSERT_TRUE(
        parent.CreateEx(0, AfxRegisterWndClass(0), "web", WS_POPUP | WS_VISIBLE, 40, 50, 400, 300, 0));
    PresentBackground(parent, 400, 300);
    std::unique_ptr<WebView> view = CreateWebView(parent);
    view->SetRect(RECT{20, 30, 380, 150});
    // Here the view is shown before it has an address, the other way round from the headless
    // tests.
    view->Show();
    const std::string url = "http://a.test/advert/window/20/zv.htm?uid=1001";
    ASSERT_TRUE(view->Navigate(url));
    // Gives the window time to appear on the server before it is clicked. The unsigned difference
    // stays right even if the tick counter wraps.
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 300)
        PumpDisplay(10);
    EXPECT_TRUE(SavePresentedFrame(parent, "WebViewX11.png")) << "the screenshot artefact";

    const RECT b = static_cast<PanelWebView*>(view.get())->GetButtonRect();
    // The popup was made at screen position (40, 50), so the screen point is that origin plus the
    // middle of the button in client coordinates.
    const int sx = 40 + (b.left + b.right) / 2, sy = 50 + (b.top + b.bottom) / 2;
    ASSERT_EQ(lmtest::RunTool({xdotool, "mousemove", std::to_string(sx), std::to_string(sy), "click", "1"}),
              0);
    // The click comes through the X server like a user's, at no fixed moment, so the display is
    // pumped until the call is recorded or 3 s are over.
    const DWORD clicked = GetTickCount();
    while (xdg.Calls().empty() && GetTickCount() - clicked < 3000)
        PumpDisplay(20);
    const auto calls = xdg.WaitForCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    // A single argument: the query part has not been split off or changed.
    EXPECT_EQ(calls[0], std::vector<std::string>{url});
    EXPECT_EQ(parent.presses, 0) << "the view took the press";
    // What the screen shows has the stand-in, after the window presented over it.
    PresentBackground(parent, 400, 300);
    PumpDisplay(10);
    PresentedFrame shown;
    ASSERT_TRUE(ReadShownWindow(parent, &shown));
    EXPECT_GT(CountIn(shown, RECT{21, 31, 379, 149}, kPanel, true), 10000);
    // A press beside the view is the window's.
    ASSERT_EQ(lmtest::RunTool({xdotool, "mousemove", "60", "300", "click", "1"}), 0);
    const DWORD beside = GetTickCount();
    while (parent.presses == 0 && GetTickCount() - beside < 3000)
        PumpDisplay(20);
    EXPECT_EQ(parent.presses, 1);
    EXPECT_EQ(xdg.Calls().size(), 1u);
    view.reset();
    parent.DestroyWindow();
    ShutdownDisplay();
}

TEST_F(WebViewOverParent, PresentsOverTheStandInLeaveItDrawn)
{
    ParentWindow& parent = AddParent(0, 0, kBackground);
    const RECT r{20, 30, 320, 130};
    PanelWebView& view = AddView(parent, r, "http://a.test/page");
    const int panelPixels = CountIn(Presented(parent), r, kPanel, true);
    ASSERT_GT(panelPixels, 10000);
    // A full frame in the second colour; the rectangles of a case decide which parts of it are
    // taken.
    const std::vector<std::uint32_t> other(400 * 300, kOther);
    // What the parent presents: all of it, a part over the view, a part beside it.
    const struct {
        const char* name;
        std::vector<RECT> rects;
    } cases[] = {
        {"whole frame", {}},
        {"a part over the view", {RECT{0, 0, 100, 100}}},
        {"parts beside and over it", {RECT{330, 0, 400, 300}, RECT{300, 120, 400, 300}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PresentBackground(parent, 400, 300);  // the whole window in its first colour again
        // If the view presented by itself after the parent, the serial would rise by two.
        const std::uint32_t serial = GetPresentedSerial(parent);
        // An empty list, whose data() may be null, with a count of 0 stands for the whole frame.
        ASSERT_TRUE(PresentWindowRects(parent, other.data(), 400, 300, 400 * 4, c.rects.data(),
                                       static_cast<int>(c.rects.size())));
        EXPECT_EQ(GetPresentedSerial(parent), serial + 1) << "one present, the view's drawing in it";
        const PresentedFrame f = Presented(parent);
        EXPECT_EQ(CountIn(f, r, kPanel, true), panelPixels) << "the stand-in is whole on top";
        EXPECT_GT(CountIn(f, view.GetButtonRect(), kButton, true), 100);
        // The top left corner of what was presented: (0, 0), (0, 0) and (330, 0) for the three
        // cases, each outside the view.
        const RECT changed = c.rects.empty() ? RECT{0, 0, 400, 300} : c.rects[0];
        EXPECT_EQ(PixelAt(f, changed.left, changed.top), kOther) << "the parent's own picture beside it";
    }
    // Another address is written over the next presents, not the first one's picture.
    const RECT addressLine{26, 36, 319, 48};
    // Ink is whatever is not panel colour in the strip of the address. The next address has 51
    // characters against 18, so a picture kept from the first one would leave this count too low.
    const int ink = CountIn(Presented(parent), addressLine, kPanel, false);
    view.Navigate("http://a.test/a/much/longer/address/of/the/page.htm");
    PresentBackground(parent, 400, 300);
    EXPECT_GT(CountIn(Presented(parent), addressLine, kPanel, false), ink + 50);
    // A view reaching past the window's edges is drawn up to them.
    view.SetRect(RECT{-50, 250, 450, 400});
    PresentBackground(parent, 400, 300);
    const PresentedFrame f = Presented(parent);
    EXPECT_GT(CountIn(f, RECT{0, 252, 400, 300}, kPanel, true), 390 * 40);
    EXPECT_EQ(CountIn(f, RECT{0, 0, 400, 250}, kBackground, false), 0);
}

TEST_F(WebViewOverParent, HiddenMovedOrDestroyedViewGivesThePictureBack)
{
    ParentWindow& parent = AddParent(0, 0, kBackground);
    const RECT r{20, 30, 320, 130};
    const struct {
        const char* name;
        // Takes the owning pointer by reference, so that the "destroyed" case can reset it and
        // leave an empty entry in views.
        void (*act)(std::unique_ptr<WebView>& view);
    } cases[] = {
        {"hidden", [](std::unique_ptr<WebView>& v) { v->Hide(); }},
        {"destroyed", [](std::unique_ptr<WebView>& v) { v.reset(); }},
        {"moved away",
         [](std::unique_ptr<WebView>& v) {
             v->SetRect(RECT{0, 200, 300, 300});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        views.clear();
        PresentBackground(parent, 400, 300);
        AddView(parent, r, "http://a.test/");
        ASSERT_GT(CountIn(Presented(parent), r, kPanel, true), 10000);
        c.act(views.back());
        const RECT gone{20, 30, 320, 130 - 30};  // left alone by the moved view
        // Read before the parent presents again, so the 300 * 70 = 21000 pixels have to come back
        // through the view's own action.
        EXPECT_EQ(CountIn(Presented(parent), gone, kBackground, true), Area(gone)) << "at once";
        // A different colour this time: a kept copy of the older picture would be seen.
        PresentBackground(parent, 400, 300, kOther);
        EXPECT_EQ(CountIn(Presented(parent), gone, kOther, true), Area(gone)) << "after the next present";
        // A view shown again is drawn again.
        if (views.back()) {
            // The hidden view needs the Show, the moved one the SetRect; the destroyed one has
            // left an empty pointer and is passed over.
            views.back()->SetRect(r);
            views.back()->Show();
            EXPECT_GT(CountIn(Presented(parent), r, kPanel, true), 10000);
        }
    }
}

TEST_F(WebViewOverParent, EachWindowKeepsItsOwnViews)
{
    ParentWindow& a = AddParent(0, 0, kBackground);
    ParentWindow& b = AddParent(500, 0, kOther);
    // The two rectangles do not overlap, so a view drawn on the wrong window would land where that
    // window must show only its own colour.
    const RECT ra{10, 10, 300, 110}, rb{50, 150, 390, 290};
    AddView(a, ra, "http://a.test/");
    AddView(b, rb, "http://b.test/");
    PresentBackground(a, 400, 300);
    PresentBackground(b, 400, 300, kOther);
    PresentedFrame fa = Presented(a), fb = Presented(b);
    EXPECT_GT(CountIn(fa, ra, kPanel, true), 10000);
    EXPECT_EQ(CountIn(fa, rb, kBackground, false), 0) << "b's view is not drawn on a";
    EXPECT_GT(CountIn(fb, rb, kPanel, true), 10000);
    EXPECT_EQ(CountIn(fb, ra, kOther, false), 0);
    views[0]->Hide();
    PresentBackground(b, 400, 300, kOther);
    EXPECT_GT(CountIn(Presented(b), rb, kPanel, true), 10000) << "hiding a's view leaves b's";
    // Window a has not presented since the Hide, so its picture came back from that call alone.
    EXPECT_EQ(CountIn(Presented(a), ra, kBackground, true), Area(ra));
}

TEST_F(WebViewOverParent, ThePressOnTheButtonOpensThePageAndNeverReachesTheWindow)
{
    lmtest::FakeXdgOpen xdg;
    // Placed away from the screen's origin, so that mixing up screen and client coordinates would
    // miss the targets.
    ParentWindow& parent = AddParent(100, 50, kBackground);
    const std::string url = "http://a.test/advert/zv.htm?uid=1001";
    PanelWebView& view = AddView(parent, RECT{20, 30, 320, 130}, url);
    const RECT b = view.GetButtonRect();
    ASSERT_LT(b.left, b.right);
    const struct {
        const char* name;
        POINT at;  // client coordinates
        bool opens;
    } cases[] = {
        {"the button", POINT{(b.left + b.right) / 2, (b.top + b.bottom) / 2}, true},
        {"the panel beside the button", POINT{300, 40}, false},
        {"outside the view", POINT{350, 200}, false},
        {"the button again, at once (no double click for the window)", POINT{b.left + 1, b.top + 1}, true},
    };
    // How many calls there should be so far; the four cases bring it to 1, 1, 1 and 2.
    std::size_t opened = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int presses = parent.presses, releases = parent.releases;
        // Injected positions are on the screen: client (300, 40) becomes (400, 90).
        InjectMouseMove(100 + c.at.x, 50 + c.at.y);
        InjectMouseButton(MouseButton::kLeft, true);
        InjectMouseButton(MouseButton::kLeft, false);
        Drain();
        opened += c.opens;
        const auto calls = xdg.WaitForCalls(opened, c.opens ? 5000 : 200);
        ASSERT_EQ(calls.size(), opened);
        if (c.opens) {
            EXPECT_EQ(calls.back(), std::vector<std::string>{url});
            EXPECT_EQ(parent.presses, presses) << "the view took it";
            // Whoever takes the press takes its release too; otherwise the window would hear a
            // release with no press before it.
            EXPECT_EQ(parent.releases, releases) << "and its release";
        } else {
            EXPECT_EQ(parent.presses, presses + 1);
            EXPECT_EQ(parent.releases, releases + 1);
            EXPECT_EQ(parent.lastPress.x, c.at.x);
            EXPECT_EQ(parent.lastPress.y, c.at.y);
        }
    }
    // Hidden, the view's area is the window's again.
    view.Hide();
    const int presses = parent.presses;
    // The same spot that opened the page in the last case.
    InjectMouseMove(100 + b.left + 1, 50 + b.top + 1);
    InjectMouseButton(MouseButton::kLeft, true);
    InjectMouseButton(MouseButton::kLeft, false);
    Drain();
    EXPECT_EQ(parent.presses, presses + 1);
    EXPECT_EQ(xdg.Calls().size(), opened);
}
