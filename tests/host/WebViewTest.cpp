// The web view: the default backend's panel over the parent's presented frame, its button
// opening the address through the link opener (headless and in a real window under Xvfb), and
// the control ids a view takes a static control's place by.
#include <gtest/gtest.h>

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

constexpr std::uint32_t kBackground = 0xFF2040A0;
constexpr std::uint32_t kPanel = 0xFFF0F0F0;
constexpr std::uint32_t kButton = 0xFFD8D8E8;

// The parent: a top-level window whose presses go to its web view first.
class ParentWindow : public Window {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_LBUTTONDOWN && view) {
            POINT p;
            p.x = GET_X_LPARAM(lParam);
            p.y = GET_Y_LPARAM(lParam);
            ++presses;
            if (view->OnLeftButtonDown(p))
                return 0;
        }
        return Window::WindowProc(message, wParam, lParam);
    }
    WebView* view = nullptr;
    int presses = 0;
};

std::vector<std::string> g_opened;
bool RecordOpen(const std::string& url)
{
    g_opened.push_back(url);
    return true;
}

std::vector<std::string> g_log;
void RecordLog(const char* line)
{
    g_log.emplace_back(line);
}

std::uint32_t PixelAt(const PresentedFrame& f, int x, int y)
{
    return f.pixels[static_cast<std::size_t>(y) * f.width + x];
}

int CountIn(const PresentedFrame& f, const RECT& r, std::uint32_t colour, bool equal)
{
    int n = 0;
    for (LONG y = r.top; y < r.bottom; ++y)
        for (LONG x = r.left; x < r.right; ++x)
            n += (PixelAt(f, x, y) == colour) == equal;
    return n;
}

void PresentBackground(HWND w, int width, int height)
{
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height, kBackground);
    ASSERT_TRUE(PresentWindow(w, pixels.data(), width, height, width * 4));
}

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
    EXPECT_EQ(PixelAt(f, 19, 29), kBackground);
    EXPECT_EQ(PixelAt(f, 320, 130), kBackground);
    EXPECT_EQ(CountIn(f, RECT{0, 0, 400, 30}, kBackground, false), 0) << "only inside its rectangle";
    EXPECT_GT(CountIn(f, RECT{21, 31, 319, 129}, kPanel, true), 10000);
    const RECT button = panel->GetButtonRect();
    ASSERT_GT(button.right, button.left);
    EXPECT_GE(button.left, 20);
    EXPECT_LE(button.bottom, 130);
    EXPECT_GT(CountIn(f, button, kButton, true), 100);
    // The address and the label are drawn: dark pixels on the panel and the button.
    EXPECT_GT(CountIn(f, RECT{26, 36, 319, 48}, kPanel, false), 20);
    EXPECT_GT(CountIn(f, RECT{button.left + 2, button.top + 2, button.right - 2, button.bottom - 2}, kButton,
                      false),
              20);

    EXPECT_FALSE(view->OnLeftButtonDown(POINT{25, 35})) << "the panel, not the button";
    EXPECT_TRUE(g_opened.empty());
    EXPECT_TRUE(
        view->OnLeftButtonDown(POINT{(button.left + button.right) / 2, (button.top + button.bottom) / 2}));
    ASSERT_EQ(g_opened.size(), 1u);
    EXPECT_EQ(g_opened[0], "http://a.test/page?x=1");

    // POST data is not sent anywhere; other schemes never open.
    const std::string data = "a=1";
    EXPECT_TRUE(
        view->Navigate("http://a.test/form", std::vector<std::uint8_t>(data.begin(), data.end()), ""));
    ASSERT_FALSE(g_log.empty());
    EXPECT_NE(g_log.back().find("POST"), std::string::npos);
    for (const char* url : {"file:///etc/passwd", "-x", "javascript:alert(1)", "C:\\x.exe"}) {
        view->Navigate(url);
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
    std::unique_ptr<WebView> view = CreateWebView(0);
    std::vector<std::string> asked, completed;
    view->SetBeforeNavigateHook([&](const std::string& url) {
        asked.push_back(url);
        return url.find("bad") != std::string::npos;
    });
    view->SetDocumentCompleteHook([&](const std::string& url) { completed.push_back(url); });
    int errors = 0;
    view->SetNavigateErrorHook([&](const std::string&, int status) { return ++errors, status == 500; });
    EXPECT_FALSE(view->Reload()) << "no page yet";
    EXPECT_TRUE(view->Navigate("http://good.test/"));
    EXPECT_FALSE(view->Navigate("http://bad.test/"));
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
    EXPECT_EQ(SetDlgCtrlID(a, 12), 0);
    EXPECT_EQ(SetDlgCtrlID(b, 12), 0);
    SetDlgCtrlID(other, 13);
    EXPECT_EQ(GetDlgCtrlID(a), 12);
    EXPECT_EQ(GetDlgItem(parent, 12), a) << "the first made";
    EXPECT_EQ(GetDlgItem(parent, 13), 0u) << "another window's child";
    DestroyWindow(a);
    EXPECT_EQ(GetDlgItem(parent, 12), b);
    EXPECT_EQ(SetDlgCtrlID(a, 1), 0) << "a destroyed window";
    DestroyWindow(parent);
    EXPECT_FALSE(IsWindow(b));
    DestroyWindow(other);
}

TEST(WebViewX11, ClickOnTheButtonOpensThePanelsAddress)
{
    lmtest::XvfbServer x;
    if (!x.Start())
        GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
    const std::string xdotool = lmtest::FindTool("xdotool");
    if (xdotool.empty())
        GTEST_SKIP() << "xdotool is not installed (Debian package xdotool)";
    lmtest::FakeXdgOpen xdg;
    ASSERT_TRUE(InitDisplay(DisplayKind::kSdl));
    ParentWindow parent;
    ASSERT_TRUE(
        parent.CreateEx(0, AfxRegisterWndClass(0), "web", WS_POPUP | WS_VISIBLE, 40, 50, 400, 300, 0));
    PresentBackground(parent, 400, 300);
    std::unique_ptr<WebView> view = CreateWebView(parent);
    parent.view = view.get();
    view->SetRect(RECT{20, 30, 380, 150});
    view->Show();
    const std::string url = "http://a.test/advert/window/20/zv.htm?uid=1001";
    ASSERT_TRUE(view->Navigate(url));
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 300)
        PumpDisplay(10);
    EXPECT_TRUE(SavePresentedFrame(parent, "WebViewX11.png")) << "the screenshot artefact";

    const RECT b = static_cast<PanelWebView*>(view.get())->GetButtonRect();
    const int sx = 40 + (b.left + b.right) / 2, sy = 50 + (b.top + b.bottom) / 2;
    ASSERT_EQ(lmtest::RunTool({xdotool, "mousemove", std::to_string(sx), std::to_string(sy), "click", "1"}),
              0);
    const DWORD clicked = GetTickCount();
    while (parent.presses == 0 && GetTickCount() - clicked < 3000)
        PumpDisplay(20);
    ASSERT_EQ(parent.presses, 1);
    const auto calls = xdg.WaitForCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], std::vector<std::string>{url});
    parent.view = nullptr;
    view.reset();
    parent.DestroyWindow();
    ShutdownDisplay();
}
