// The advert bar on the side bar: the score canvas's width for 0 and 35 rounds, the start on
// the score page and its returns to the web page on the fake clock (pointer over and away, the
// limited count, a canvas click), the random-seat table a player sits at, and the web page on the
// recording view: the room notice's address through the domain filter, the offline shop page; the
// page's stand-in over the engine's picture, its button under the user's press.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "frame/core/FixHtmlView.h"
#include "frame/core/FrameIds.h"
#include "frame/core/WebPageCtrl.h"
#include "frame/panels/AdvertBar.h"
#include "frame/panels/ListScrollBar.h"
#include "host/Display.h"
#include "host/Profile.h"
#include "host/WebView.h"
#include "tests/frame/panels/SidePanelTestSupport.h"
#include "tests/support/AllowedDomainFile.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/RecordingWebView.h"
#include "tests/support/WebLinkRecorder.h"

namespace {

constexpr int kColumn = 70;
constexpr uint32_t kDelayMs = CAdvertAutoReturn::kDefaultDelay * 1000;

class AdvertBarTest : public sidetest::SideFixture {
public:
    AdvertBarTest() { root->SetIntProperty(50010, kColumn); }
    CAdvertBar* MakeBar()
    {
        MakeSideBar();
        RunFor(22);
        return dynamic_cast<CAdvertBar*>(root->FindObjectByName("AdvertBar"));
    }
    int ToBar(CAdvertBar* bar, int32_t id)
    {
        LmEvent e;
        return bar->OnEvent(&MakeEvent(e, bar->GetId(), id, 0, 0));
    }
    void Wait(uint32_t ms) { RunFor(ms, 100); }
};

TEST_F(AdvertBarTest, ScoreCanvasHasTheTotalAndTheNewestRounds)
{
    CAdvertBar* bar = MakeBar();
    ASSERT_NE(bar, nullptr);
    CLmCanvas* canvas = bar->GetScoreCanvas();
    ASSERT_NE(canvas, nullptr);
    const int barWidth = int(bar->GetWidth());
    EXPECT_EQ(canvas->GetPixelWidth(), std::max(2 * kColumn + kHistoryNameWidth, barWidth)) << "no round yet";
    EXPECT_EQ(canvas->GetPixelHeight(), 22 + 26 * 4);

    const int32_t scores[8] = {5, -5, 0, 0};
    for (int r = 0; r < 35; ++r)
        app.AddRoundScores(scores);
    ToBar(bar, kFrEvRefreshAdvertBar);
    EXPECT_EQ(canvas->GetPixelWidth(), 31 * kColumn + kHistoryNameWidth);
    CListScrollBar* scroll = bar->GetScrollBar();
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->GetRange(), 31 * kColumn + kHistoryNameWidth - barWidth);

    // The arrows step a column, the first step snapping to 100, and the canvas follows.
    ToBar(bar, kLmEvScrollRight);
    EXPECT_EQ(scroll->GetPosition(), 100);
    EXPECT_DOUBLE_EQ(canvas->GetLeft(), bar->GetLeft() - 100);
    ToBar(bar, kLmEvScrollLeft);
    EXPECT_EQ(scroll->GetPosition(), 0);
    EXPECT_DOUBLE_EQ(canvas->GetLeft(), bar->GetLeft());
}

TEST_F(AdvertBarTest, ScorePageReturnsToTheAdvertAFewTimes)
{
    CAdvertBar* bar = MakeBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(bar->GetSecondTab(), nullptr);
    // It starts on the score page (the first of three returns).
    EXPECT_TRUE(bar->IsScorePageShowing());
    EXPECT_TRUE(bar->GetScoreCanvas()->IsShown());
    EXPECT_EQ(bar->GetSecondTab()->IsHeld(), 1);

    // The pointer resting on the bar keeps the page through the delay.
    MoveTo(int(bar->GetX()), int(bar->GetTop()) + 40);
    Wait(kDelayMs + 200);
    EXPECT_TRUE(bar->IsScorePageShowing());
    MoveTo(5, 5);
    Wait(kDelayMs + 200);
    EXPECT_FALSE(bar->IsScorePageShowing());
    EXPECT_EQ(bar->IsAdvertShowing(), 1);
    EXPECT_FALSE(bar->GetScoreCanvas()->IsShown());
    EXPECT_EQ(bar->GetAdvertTab()->IsHeld(), 1);

    for (int opening = 2; opening <= 4; ++opening) {
        SCOPED_TRACE(opening);
        ToBar(bar, CAdvertBar::kEvShowScore);
        Wait(kDelayMs + 200);
        EXPECT_EQ(bar->IsScorePageShowing(), opening > 3) << "three returns, then it stays";
        ToBar(bar, CAdvertBar::kEvShowAdvert);
    }
}

TEST_F(AdvertBarTest, CanvasClickStopsTheReturns)
{
    CAdvertBar* bar = MakeBar();
    ASSERT_NE(bar, nullptr);
    ToBar(bar, CAdvertBar::kEvStopReturns);
    EXPECT_EQ(bar->AutoReturn().CountLeft(), 0);
    ToBar(bar, CAdvertBar::kEvShowScore);
    Wait(kDelayMs + 200);
    EXPECT_TRUE(bar->IsScorePageShowing());
}

TEST_F(AdvertBarTest, SeatedAtARandomSeatTableOnlyTheAdvertExists)
{
    app.RoomRecord().roomOptions = kRoomOptionRandomSeats;
    CAdvertBar* bar = MakeBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_NE(bar->GetAdvertTab(), nullptr);
    EXPECT_EQ(bar->GetSecondTab(), nullptr);
    EXPECT_EQ(bar->GetScoreCanvas(), nullptr);
    EXPECT_EQ(bar->IsAdvertShowing(), 1);
    ToBar(bar, CAdvertBar::kEvShowScore);  // no score page to show
    ToBar(bar, CAdvertBar::kEvShowAdvert);
    EXPECT_EQ(bar->IsAdvertShowing(), 1);
}

class AdvertBarPageTest : public AdvertBarTest {
public:
    // The bar's page on a recording view, allowing good.test only.
    CAdvertBar* MakeBarWithPage()
    {
        CAdvertBar* bar = MakeBar();
        if (!bar || !bar->GetWebPage() || !views.Last())
            return nullptr;
        const std::string domains = lmtest::TestDataFolder() + lmtest::RandomHex(4) + "-domain.dat";
        if (!lmtest::WriteAllowedDomainFile(domains, GetAllowedDomainKey(), {"good.test"}))
            return nullptr;
        bar->GetWebPage()->SetWhitelistFile(domains);
        return bar;
    }
    lmtest::RecordingWebViews views;
};

TEST_F(AdvertBarPageTest, TheRoomNoticeAddressGoesOnlyThroughTheDomainFilter)
{
    CAdvertBar* bar = MakeBarWithPage();
    ASSERT_NE(bar, nullptr);
    lmtest::RecordingWebView* view = views.Last();
    const struct {
        const char* url;
        bool loaded;
    } cases[] = {
        {"http://www.good.test/notice.htm", true},
        {"http://evil.test/notice.htm", false},
        {"http://good.test.evil.test/", false},
        {"javascript:alert(1)", false},
        {"", false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.url);
        const size_t before = view->loads.size();
        const std::string url = k.url;
        LmEvent e;
        bar->OnEvent(
            &MakeEvent(e, bar->GetId(), kFrEvRoomNoticeUrl, reinterpret_cast<intptr_t>(url.c_str()), 0));
        ASSERT_EQ(view->loads.size(), before + (k.loaded ? 1 : 0));
        if (k.loaded) {
            EXPECT_EQ(view->loads.back().url, k.url);
        }
    }
}

TEST_F(AdvertBarPageTest, OfflineTheShopPageComesFromTheGameIni)
{
    CAdvertBar* bar = MakeBarWithPage();
    ASSERT_NE(bar, nullptr);
    app.SetOfflineMode(1);
    const std::string ini = app.GetGameIniPath();
    const struct {
        const char* setting;  // null: unset
        const char* url;
    } cases[] = {{nullptr, CAdvertBar::kDefaultShopHost},
                 {"http://shop.good.test/", "http://shop.good.test/"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.url);
        host::WritePrivateProfileString("GAMESET", "AdvertShopHost", k.setting, ini.c_str());
        bar->LoadAdvertPage();
        EXPECT_EQ(bar->GetWebPage()->GetLastNavigation().url, k.url);
    }
    EXPECT_EQ(views.Last()->loads.back().url, "http://shop.good.test/") << "an allowed shop page loads";
}

// What the frame scene's layout does around the side bar: the page window hides, then shows
// again only while the advert (not the score page) is up.
TEST_F(AdvertBarPageTest, ThePageHidesForALayoutAndShowsOnlyOverTheAdvert)
{
    CAdvertBar* bar = MakeBarWithPage();
    ASSERT_NE(bar, nullptr);
    lmtest::RecordingWebView* view = views.Last();
    ToBar(bar, CAdvertBar::kEvShowAdvert);
    RunFor(22);
    EXPECT_TRUE(view->IsShown());
    const struct {
        int32_t page;  // the tab shown before the layout
        bool shownAfter;
    } cases[] = {{CAdvertBar::kEvShowAdvert, true}, {CAdvertBar::kEvShowScore, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.page);
        ToBar(bar, k.page);
        const int hides = view->hides;
        bar->HideWebPage();
        EXPECT_FALSE(view->IsShown());
        EXPECT_GE(view->hides, hides + (k.shownAfter ? 1 : 0));
        bar->ShowWebPage();
        EXPECT_EQ(view->IsShown(), k.shownAfter);
    }
}

// The default view: the advert page's stand-in stays on top of what the engine presents, and a
// press on its button (through the window system) opens the page without reaching the engine.
TEST_F(AdvertBarTest, TheAdvertPagesStandInShowsOverTheEngineAndTakesItsPress)
{
    host::ShowWindow(window, host::SW_SHOW);
    CAdvertBar* bar = MakeBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(bar->GetWebPage(), nullptr);
    auto* standIn = dynamic_cast<host::PanelWebView*>(bar->GetWebPage()->GetWebView());
    ASSERT_NE(standIn, nullptr) << "the default backend";
    const std::string domains = lmtest::TestDataFolder() + lmtest::RandomHex(4) + "-domain.dat";
    ASSERT_TRUE(lmtest::WriteAllowedDomainFile(domains, GetAllowedDomainKey(), {"good.test"}));
    bar->GetWebPage()->SetWhitelistFile(domains);
    const std::string url = "http://www.good.test/advert.htm";
    LmEvent e;
    bar->OnEvent(&MakeEvent(e, bar->GetId(), kFrEvRoomNoticeUrl, reinterpret_cast<intptr_t>(url.c_str()), 0));
    ToBar(bar, CAdvertBar::kEvShowAdvert);
    RunFor(22);
    ASSERT_TRUE(standIn->IsShown());
    const host::RECT r = standIn->GetRect();
    ASSERT_GT(r.right - r.left, 100);
    ASSERT_GT(r.bottom - r.top, 60);
    auto standInPixels = [&] {
        host::PresentedFrame f;
        EXPECT_TRUE(host::GetPresentedFrame(window, &f));
        int n = 0;
        for (int y = std::max(int(r.top), 0); y < std::min(int(r.bottom), f.height); ++y)
            for (int x = std::max(int(r.left), 0); x < std::min(int(r.right), f.width); ++x)
                n += (f.pixels[size_t(y) * size_t(f.width) + size_t(x)] & 0xFFFFFF) == 0xF0F0F0;
        return n;
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        bar->Update();
        Tick();
        core.SendModuleMessage(kLmPaintModuleId, kLmPaintPresent, 0, 0);
        EXPECT_GT(standInPixels(), (r.right - r.left) * (r.bottom - r.top) / 2);
    }
    lmtest::WebLinkRecorder browser;
    const host::RECT b = standIn->GetButtonRect();
    ASSERT_LT(b.left, b.right);
    host::InjectMouseMove((b.left + b.right) / 2, (b.top + b.bottom) / 2);
    host::InjectMouseButton(host::MouseButton::kLeft, true);
    host::InjectMouseButton(host::MouseButton::kLeft, false);
    int heard = 0;
    host::MSG m;
    while (host::PeekMessage(&m, 0, 0, 0, host::PM_REMOVE)) {
        heard += m.hwnd == window && (m.message == host::WM_LBUTTONDOWN || m.message == host::WM_LBUTTONUP);
        host::DispatchMessage(&m);
    }
    EXPECT_EQ(heard, 0) << "the press and its release were the page's";
    ASSERT_EQ(browser.Opened().size(), 1u);
    EXPECT_EQ(browser.Opened()[0], url);
}

}  // namespace
