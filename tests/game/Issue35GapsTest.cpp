// The exchange page on an https host, signed by the real hallsim; the prize panel's title drawn
// as its text in its font at its place.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmObjectModule.h"
#include "frame/core/FrameIds.h"
#include "game/PrizeExchangeDlg.h"
#include "tests/game/ExchangeFixture.h"
#include "tests/support/HallSignDialog.h"
#include "tests/support/HallSim.h"
#include "tests/support/PaintTestSupport.h"

namespace {

class ExchangeGapsTest : public exchangetest::ExchangeSignFixture {};

TEST_F(ExchangeGapsTest, AnHttpsHostOnTheAllowedDomainsOpensOneSignedPage)
{
    const struct {
        const char* host;
        const char* page;  // the address before the tick count
    } cases[] = {
        {"https://exchange.good.test", "https://exchange\\.good\\.test/Activity/Index\\?activityId=13&_t="},
        {"HTTPS://exchange.good.test:8443//",
         "HTTPS://exchange\\.good\\.test:8443/Activity/Index\\?activityId=13&_t="},
    };
    StartActivity();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        if (view->exchangeDialog && view->exchangeDialog->IsShown())
            PressExchange();  // closes the last case's
        SetExchangeHost(c.host);
        PressExchange();
        EXPECT_TRUE(scene.messages.empty());
        ASSERT_NE(view->exchangeDialog, nullptr);
        lmtest::RecordingWebView* page = views.Last();
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(page->loads.size(), 1u);
        EXPECT_TRUE(std::regex_match(page->loads[0].url,
                                     std::regex(std::string(c.page) + "[0-9]+&uid=1001&sign=S1001T[0-9]+")))
            << page->loads[0].url;
        EXPECT_EQ(SignRequests(), 1);
    }
}

// ---- the panel's title ----------------------------------------------------------------------------

class PrizePanelGapsTest : public exchangetest::ExchangeFixture {
public:
    PrizePanelGapsTest()
    {
        // Frame bitmaps in one light colour: only the title's ink is black.
        for (const auto& p : {std::pair<const char*, std::pair<int, int>>{"Top", {580, 30}},
                              {"Bottom", {580, 8}},
                              {"Left", {8, 460}},
                              {"Right", {8, 460}}}) {
            const int w = p.second.first, h = p.second.second;
            const painttest::Bytes bmp =
                painttest::Bmp24(w, h, std::vector<uint32_t>(size_t(w) * size_t(h), 0xC0C0C0));
            std::ofstream(lmtest::TestDataFolder() + "skins/skin1/ExchAct_" + p.first + ".bmp",
                          std::ios::binary)
                .write(reinterpret_cast<const char*>(bmp.data()), std::streamsize(bmp.size()));
        }
        StartActivity();
    }
    // The black pixels of the top band of a canvas.
    static std::set<std::pair<int, int>> Ink(CLmCanvas* canvas)
    {
        std::set<std::pair<int, int>> ink;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 580; ++x)
                if ((canvas->GetPixel(x, y) & 0xFFFFFF) == 0)
                    ink.insert({x, y});
        return ink;
    }
    // The text drawn alone in the font given on a light band.
    std::set<std::pair<int, int>> Written(const char* text, int size, int x, int y)
    {
        CLmCanvas* probe = objects->CreateCanvas(580, 30, 0xFF00FF, root);
        probe->SetTextColor(0xC0C0C0, 1.0);
        probe->DrawRect(0, 0, 579, 29, 1, 0);
        probe->SetFont(size, 400, "宋体");
        probe->SetTextColor(0, 1.0);
        probe->DrawText(x, y, text);
        std::set<std::pair<int, int>> ink = Ink(probe);
        objects->DeleteObject(probe->GetId());
        return ink;
    }
};

TEST_F(PrizePanelGapsTest, TheTitleIsItsTextInThirteenPixelSongTiAtEightSeven)
{
    PressExchange();
    CPrizeExchangeDlg* panel = view->exchangeDialog;
    ASSERT_NE(panel, nullptr);
    const std::set<std::pair<int, int>> title = Ink(panel);
    ASSERT_FALSE(title.empty());
    EXPECT_EQ(title, Written("奖品兑换", 13, 8, 7));
    // The comparison tells another length, size or place apart (the headless renderer may draw
    // every Chinese character alike).
    EXPECT_NE(title, Written("奖品兑", 13, 8, 7));
    EXPECT_NE(title, Written("奖品兑换", 12, 8, 7));
    EXPECT_NE(title, Written("奖品兑换", 13, 9, 7));
}

}  // namespace
