// The prize-exchange panel: its frame bitmaps, title and close button in place, the page over its
// middle, dragging from anywhere, the page's command links, and the owned page address.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/core/LmIds.h"
#include "engine/objects/LmButton.h"
#include "frame/core/WebPageCtrl.h"
#include "game/PrizeExchangeDlg.h"
#include "host/Display.h"
#include "host/WebView.h"
#include "tests/game/ExchangeFixture.h"
#include "tests/support/PaintTestSupport.h"
#include "tests/support/WebLinkRecorder.h"

namespace {

using exchangetest::PumpPosted;

// The frame bitmaps in solid colours (0x00RRGGBB), so each piece is found where it is drawn.
constexpr uint32_t kTop = 0xC00000, kLeft = 0x00C000, kRight = 0x0000C0, kBottom = 0xC0C000;

// A canvas pixel (0x00BBGGRR) as 0x00RRGGBB.
uint32_t Rgb(uint32_t bgr)
{
    return ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
}

class PrizePanelTest : public exchangetest::ExchangeFixture {
public:
    PrizePanelTest()
    {
        const struct {
            const char* side;
            int w, h;
            uint32_t colour;
        } pieces[] = {{"Top", 580, 30, kTop},
                      {"Bottom", 580, 8, kBottom},
                      {"Left", 8, 460, kLeft},
                      {"Right", 8, 460, kRight}};
        for (const auto& p : pieces) {
            const painttest::Bytes bmp =
                painttest::Bmp24(p.w, p.h, std::vector<uint32_t>(size_t(p.w) * size_t(p.h), p.colour));
            std::ofstream(lmtest::TestDataFolder() + "skins/skin1/ExchAct_" + p.side + ".bmp",
                          std::ios::binary)
                .write(reinterpret_cast<const char*>(bmp.data()), std::streamsize(bmp.size()));
        }
        StartActivity();
    }
    // A new panel, shown, with its page open.
    CPrizeExchangeDlg* OpenPanel()
    {
        if (view->exchangeDialog && view->exchangeDialog->IsShown())
            PressExchange();  // closes it
        PressExchange();
        return view->exchangeDialog;
    }
    // The user presses at a window point, drags dx to the right and lets go, through the window
    // system (the headless display); what reaches the window goes to the engine's input as the
    // engine window hands it on. Answers the presses the window heard.
    int UserDrag(int x, int y, int dx)
    {
        host::InjectMouseMove(x, y);
        host::InjectMouseButton(host::MouseButton::kLeft, true);
        host::InjectMouseMove(x + dx, y);
        host::InjectMouseButton(host::MouseButton::kLeft, false);
        int heard = 0;
        host::MSG m;
        while (host::PeekMessage(&m, 0, 0, 0, host::PM_REMOVE)) {
            if (m.hwnd != window || !host::IsMouseMessage(m.message)) {
                host::DispatchMessage(&m);
                continue;
            }
            const int mx = host::GET_X_LPARAM(m.lParam), my = host::GET_Y_LPARAM(m.lParam);
            const auto flags = static_cast<uint32_t>(m.wParam);
            if (m.message == host::WM_MOUSEMOVE)
                input->OnMouseMove(mx, my, flags);
            else if (m.message == host::WM_LBUTTONDOWN)
                ++heard, input->OnLButtonDown(mx, my, flags);
            else if (m.message == host::WM_LBUTTONUP)
                input->OnLButtonUp(mx, my, flags);
            Tick(11);  // the input module delivers it
        }
        return heard;
    }
    static host::RECT PageRectAt(double left, double top)
    {
        const host::RECT& r = CPrizeExchangeDlg::kPageRect;
        return host::RECT{int(left) + r.left, int(top) + r.top, int(left) + r.right, int(top) + r.bottom};
    }
};

void ExpectRect(const host::RECT& got, const host::RECT& want)
{
    EXPECT_EQ(got.left, want.left);
    EXPECT_EQ(got.top, want.top);
    EXPECT_EQ(got.right, want.right);
    EXPECT_EQ(got.bottom, want.bottom);
}

TEST_F(PrizePanelTest, FramePicturesTitleCloseButtonAndPageInPlace)
{
    CPrizeExchangeDlg* panel = OpenPanel();
    ASSERT_NE(panel, nullptr);
    // 580 x 460 about the main window's centre (800 x 600 here).
    EXPECT_EQ(panel->GetLeft(), 800 / 2 - 290);
    EXPECT_EQ(panel->GetTop(), 600 / 2 - 301);
    EXPECT_EQ(panel->GetWidth(), 580);
    EXPECT_EQ(panel->GetHeight(), 460);

    const struct {
        const char* where;
        int x, y;
        uint32_t rgb;
    } pixels[] = {
        {"top", 300, 25, kTop},
        {"top right", 530, 5, kTop},
        {"left", 2, 200, kLeft},
        {"right", 577, 200, kRight},
        {"bottom", 300, 458, kBottom},
        {"left below the top", 2, 40, kLeft},
        {"face under the page", 300, 200, 0xF0F0F0},
    };
    for (const auto& p : pixels)
        EXPECT_EQ(Rgb(panel->GetPixel(p.x, p.y)), p.rgb) << p.where;
    // The title in black from (8, 7), nowhere else in the top band.
    int titleInk = 0, strayInk = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 5; x < 575; ++x) {
            if (panel->GetPixel(x, y) != 0)
                continue;
            const bool inTitle = x >= 8 && x < 8 + 4 * 13 + 4 && y >= 7 && y < 7 + 13 + 3;
            (inTitle ? titleInk : strayInk) += 1;
        }
    EXPECT_GT(titleInk, 20);
    EXPECT_EQ(strayInk, 0);

    CLmButton* close = panel->GetCloseButton();
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->GetLeft() - panel->GetLeft(), 540);
    EXPECT_EQ(close->GetTop() - panel->GetTop(), 0);
    EXPECT_EQ(close->GetWidth(), 34);
    EXPECT_EQ(close->GetHeight(), 23);
    EXPECT_GT(close->GetDepth(), panel->GetDepth());

    lmtest::RecordingWebView* page = views.Last();
    ASSERT_NE(page, nullptr);
    ExpectRect(page->GetRect(), PageRectAt(panel->GetLeft(), panel->GetTop()));
    EXPECT_TRUE(page->IsShown());
    // Hidden with the panel, shown with it.
    panel->Hide();
    EXPECT_FALSE(page->IsShown());
    panel->Show();
    EXPECT_TRUE(page->IsShown());
}

TEST_F(PrizePanelTest, DraggingFromAnywhereInsideMovesPanelButtonAndPage)
{
    CPrizeExchangeDlg* panel = OpenPanel();
    ASSERT_NE(panel, nullptr);
    const double left = panel->GetLeft(), top = panel->GetTop();
    const double closeX = panel->GetCloseButton()->GetX();
    // A press over the page's middle and one on the title bar both take the panel along.
    const struct {
        int x, y, dx, dy;
    } drags[] = {{400, 250, 30, 20}, {200, 20, -50, 40}};
    double movedX = 0, movedY = 0;
    for (const auto& d : drags) {
        const int x = d.x + int(movedX), y = d.y + int(movedY);
        Press(x, y);
        DragTo(x + d.dx / 2, y + d.dy / 2);
        DragTo(x + d.dx, y + d.dy);
        Release(x + d.dx, y + d.dy);
        movedX += d.dx;
        movedY += d.dy;
        EXPECT_EQ(panel->GetLeft(), left + movedX);
        EXPECT_EQ(panel->GetTop(), top + movedY);
    }
    EXPECT_EQ(panel->GetCloseButton()->GetX(), closeX + movedX);
    ASSERT_NE(views.Last(), nullptr);
    ExpectRect(views.Last()->GetRect(), PageRectAt(panel->GetLeft(), panel->GetTop()));
    EXPECT_TRUE(panel->IsShown());
}

TEST_F(PrizePanelTest, TheStandInStaysOnTopOfTheEnginesPresentsAndTakesItsButtonsPress)
{
    host::SetWebViewFactory(nullptr);         // the default backend, which draws into the window's frame
    host::ShowWindow(window, host::SW_SHOW);  // shown, it hears the user
    CPrizeExchangeDlg* panel = OpenPanel();
    ASSERT_NE(panel, nullptr);
    // The page's left border: the stand-in frames its rectangle, the panel's face lies beneath.
    const int x = int(panel->GetLeft()) + CPrizeExchangeDlg::kPageRect.left, y = int(panel->GetY());
    auto presented = [&] {
        host::PresentedFrame f;
        EXPECT_TRUE(host::GetPresentedFrame(window, &f));
        return f.width > x && f.height > y ? f.pixels[size_t(y) * size_t(f.width) + size_t(x)] & 0xFFFFFF : 0;
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        panel->Update();
        Tick();
        core.SendModuleMessage(kLmPaintModuleId, kLmPaintPresent, 0, 0);
        EXPECT_EQ(Rgb(panel->GetPixel(x - int(panel->GetLeft()), y - int(panel->GetTop()))), 0xF0F0F0u)
            << "the engine drew the panel's face there";
        EXPECT_NE(presented(), 0xF0F0F0u) << "the page's stand-in is on top of it";
    }
    // What the user presses goes through the window system: a press on the stand-in's button
    // opens the page in the browser and never reaches the engine (the panel stays put); one
    // beside the button is the engine's and drags the panel.
    auto* standIn = dynamic_cast<host::PanelWebView*>(panel->GetPage()->GetWebView());
    ASSERT_NE(standIn, nullptr);
    const host::RECT b = standIn->GetButtonRect();
    ASSERT_LT(b.left, b.right);
    const struct {
        const char* name;
        int x, y;
        bool opens;
    } presses[] = {
        {"the button", (b.left + b.right) / 2, (b.top + b.bottom) / 2, true},
        {"the page beside the button", b.right + 40, b.top + 60, false},
    };
    for (const auto& press : presses) {
        SCOPED_TRACE(press.name);
        lmtest::WebLinkRecorder browser;
        const double left = panel->GetLeft();
        const int heard = UserDrag(press.x, press.y, 25);
        ASSERT_EQ(browser.Opened().size(), press.opens ? 1u : 0u);
        if (press.opens) {
            EXPECT_EQ(
                browser.Opened()[0].find("http://exchange.good.test:8080/Activity/Index?activityId=13&_t="),
                0u)
                << browser.Opened()[0];
        }
        EXPECT_EQ(heard, press.opens ? 0 : 1) << "presses the engine's window heard";
        EXPECT_EQ(panel->GetLeft(), press.opens ? left : left + 25);
        EXPECT_TRUE(panel->IsShown());
    }
    // A closed panel leaves the engine's picture alone.
    panel->OnCloseButton();
    Tick();
    core.SendModuleMessage(kLmPaintModuleId, kLmPaintPresent, 0, 0);
    const uint32_t table = presented();
    RunFor(200);
    core.SendModuleMessage(kLmPaintModuleId, kLmPaintPresent, 0, 0);
    EXPECT_EQ(presented(), table);
}

TEST_F(PrizePanelTest, OnlyTheMemberCloseLinkInAnyCaseClosesIt)
{
    const struct {
        const char* link;
        bool closes;
    } cases[] = {
        {"qzwapp://memberclose/", true},
        {"QZWAPP://MEMBERCLOSE/", true},
        {"QzwApp://MemberClose/", true},
        {"qzwapp://memberclose/more", false},
        {"qzwapp://becomemember/", false},
        {"qzwapp://other/", false},
        {"qzwold://exchange.good.test/next.htm", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        CPrizeExchangeDlg* panel = OpenPanel();
        ASSERT_NE(panel, nullptr);
        lmtest::RecordingWebView* page = views.Last();
        ASSERT_NE(page, nullptr);
        EXPECT_FALSE(page->Navigate(c.link)) << "a command link is never loaded as it is";
        PumpPosted();
        Tick();
        EXPECT_EQ(panel->IsShown() == 0, c.closes);
        EXPECT_EQ(panel->GetPage() == nullptr, c.closes);
        EXPECT_EQ(views.Last() == nullptr, c.closes);
    }
}

TEST_F(PrizePanelTest, TheAddressOpensOnceAndIsFreedWithAPanelThatWent)
{
    auto* panel = Add(new CPrizeExchangeDlg);
    ASSERT_TRUE(panel->Build());
    EXPECT_FALSE(panel->IsShown());
    panel->ShowAndRedraw();
    ASSERT_TRUE(panel->PostPage("http://exchange.good.test/Activity/Index?activityId=1"));
    EXPECT_EQ(views.Last(), nullptr) << "the page opens when the post arrives";
    PumpPosted();
    ASSERT_NE(views.Last(), nullptr);
    ASSERT_EQ(views.Last()->loads.size(), 1u);
    EXPECT_EQ(views.Last()->loads[0].url, "http://exchange.good.test/Activity/Index?activityId=1");
    ASSERT_NE(panel->GetPage(), nullptr);
    EXPECT_EQ(panel->GetPage()->GetWhitelistFile(), GetAdvertDomainFile());
    EXPECT_EQ(panel->GetPage()->IsFilterEnabled(), 1);
    EXPECT_EQ(panel->GetPage()->GetPostCommandLinks(), 1);

    // A second panel goes before its address arrives: the address is freed with its window
    // (the leak check sees it otherwise), and the page of the first is not touched.
    auto* gone = Add(new CPrizeExchangeDlg);
    ASSERT_TRUE(gone->Build());
    ASSERT_TRUE(gone->PostPage("http://exchange.good.test/never"));
    objects->DeleteObject(gone->GetId());
    PumpPosted();
    ASSERT_NE(views.Last(), nullptr);
    EXPECT_EQ(views.Last()->loads.size(), 1u);
    EXPECT_EQ(lmtest::RecordingWebView::Created().size(), 1u);
}

}  // namespace
