// The table's side of the exchange activity: the activity the server announces (400001), the
// tickets won (400002) and the exchange button, which opens the prize panel on the activity's
// page, signed by the hall (the real hallsim), or says the activity has lapsed.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "engine/objects/LmAnimation.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmNumber.h"
#include "frame/core/WebPageCtrl.h"
#include "game/PrizeExchangeDlg.h"
#include "tests/game/ExchangeFixture.h"
#include "tests/support/HallSignDialog.h"
#include "tests/support/HallSim.h"

namespace {

using exchangetest::kActivity;
using exchangetest::PumpPosted;
using exchangetest::Record;

// Drives the view by delivering records and pressing the button, then reads back what is shown.
// TicketState packs the four ticket objects into one string, and WatchTickets samples that string
// tick by tick, so an order of animations can be compared as a plain list. No hall is started for
// these tests; the ones that check the signed address use ExchangeSignTest below.
class ExchangeTest : public exchangetest::ExchangeFixture {
public:
    // a1, a2, a3 and the number, shown or not, as "1010".
    std::string TicketState()
    {
        std::string s;
        // A missing animation reads as '0', the same as a hidden one, so a test that relies on the
        // objects has to check their pointers itself.
        for (CLmAnimation* a : view->ticketAnimations)
            s += a && a->IsShown() ? '1' : '0';
        s += view->ticketNumber && view->ticketNumber->IsShown() ? '1' : '0';
        return s;
    }
    // The states the award passes through, each once in order, over ms; the frames each
    // animation showed while it was shown.
    std::vector<std::string> WatchTickets(uint32_t ms, std::vector<int> framesSeen[3])
    {
        // The state before the first tick is the first entry and later ones are added only on a
        // change, so an award that starts and ends hidden has "0000" at both ends of the list.
        std::vector<std::string> states{TicketState()};
        // The count goes up by 11 for each Tick, so 6000 gives 546 ticks.
        for (uint32_t t = 0; t < ms; t += 11) {
            Tick();
            const std::string now = TicketState();
            if (now != states.back())
                states.push_back(now);
            for (int i = 0; i < 3; ++i) {
                CLmAnimation* a = view->ticketAnimations[i];
                // A frame is noted only when it differs from the last one noted. An animation that
                // ran twice would give 0, 1, ... 0, 1, ... and not match a single run. The pointer
                // is used unchecked, so all three animations must exist before this is called.
                if (a->IsShown() && (framesSeen[i].empty() || framesSeen[i].back() != a->GetCurrentFrame()))
                    framesSeen[i].push_back(a->GetCurrentFrame());
            }
        }
        return states;
    }
};

TEST_F(ExchangeTest, OnlyAnIdAboveZeroSetsTheActivityAndShowsTheButton)
{
    ASSERT_NE(view->exchangeButton, nullptr);
    EXPECT_EQ(view->exchangeActivity, -1);
    EXPECT_FALSE(view->exchangeButton->IsShown());
    // The rows share one view and build on each other. The -1 after 13 matters because -1 is also
    // the starting value: storing it blindly would look like a reset. The last row shows that a
    // new id above zero replaces the old one.
    const struct {
        int32_t id;
        int activity;
        bool shown;
    } steps[] = {
        {0, -1, false},       {-4, -1, false},       {kActivity, kActivity, true},
        {0, kActivity, true}, {-1, kActivity, true}, {21, 21, true},
    };
    for (const auto& s : steps) {
        StartActivity(s.id);
        EXPECT_EQ(view->exchangeActivity, s.activity) << "after 400001 with " << s.id;
        EXPECT_EQ(view->exchangeButton->IsShown() != 0, s.shown) << "after 400001 with " << s.id;
    }
}

TEST_F(ExchangeTest, TicketGroupShowsEachStepInOrder)
{
    ASSERT_NE(view->ticketNumber, nullptr);
    for (CLmAnimation* a : view->ticketAnimations)
        ASSERT_NE(a, nullptr);
    Deliver(400002, Record({{0, kOwnUserId}, {16, 7}}));
    // The number already holds 7 before any tick, while it is still hidden; it becomes visible
    // only together with the second animation.
    EXPECT_EQ(view->ticketNumber->GetValue(), 7);
    std::vector<int> frames[3];
    // a1 plays; the number and a2; a3 alone; then nothing.
    EXPECT_EQ(WatchTickets(6000, frames), (std::vector<std::string>{"0000", "1000", "0101", "0010", "0000"}));
    for (int i = 0; i < 3; ++i) {
        const int count = view->ticketAnimations[i]->GetFrameCount();
        // With a single frame the comparison below could not tell a played animation from a still
        // one.
        ASSERT_GT(count, 1);
        std::vector<int> all;
        for (int f = 0; f < count; ++f)
            all.push_back(f);
        EXPECT_EQ(frames[i], all) << "animation " << i + 1 << " plays its frames once";
    }
    ASSERT_FALSE(ChatLines().empty());
    EXPECT_NE(ChatLines().back().find("7"), std::string::npos);

    // A second award while one plays starts over from the first animation.
    Deliver(400002, Record({{0, kOwnUserId}, {16, 2}}));
    RunFor(400);
    Deliver(400002, Record({{0, kOwnUserId}, {16, 5}}));
    std::vector<int> again[3];
    // The first entries depend on how far the award of 2 had come after 400 ms, so only the middle
    // step, the final state and the value 5 are checked.
    const std::vector<std::string> states = WatchTickets(6000, again);
    EXPECT_EQ(view->ticketNumber->GetValue(), 5);
    EXPECT_EQ(states.back(), "0000");
    EXPECT_NE(std::find(states.begin(), states.end(), "0101"), states.end());
}

TEST_F(ExchangeTest, AwardsForOthersAndShortBodiesChangeNothing)
{
    // An activity is set first, so that a short 400001 that was wrongly accepted would show as a
    // change from 13.
    StartActivity();
    const size_t chat = ChatLines().size();
    struct Case {
        const char* name;
        int32_t id;
        std::vector<uint8_t> body;
    };
    // Both records are 20 bytes long, so 19 is the longest body that must be refused. The 4-byte
    // body holds a complete first word, E9 03 00 00, which is 1001 in little-endian order, but no
    // ticket count at offset 16.
    const Case cases[] = {
        {"400002 for another player", 400002, Record({{0, kOwnUserId + 1}, {16, 9}})},
        {"400002 for nobody", 400002, Record({{0, 0}, {16, 9}})},
        {"400002 of 19 bytes", 400002, std::vector<uint8_t>(19, 0xE9)},
        {"400002 of 4 bytes for me", 400002, std::vector<uint8_t>{0xE9, 0x03, 0, 0}},
        {"400001 of 19 bytes", 400001, std::vector<uint8_t>(19, 0x7F)},
        {"400001 empty", 400001, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.Handler().Deliver(c.id, c.body.empty() ? nullptr : c.body.data(),
                              static_cast<int>(c.body.size()));
        // Ticking on after the delivery catches an award that would start late, not just one that
        // shows at once.
        for (int t = 0; t < 200; ++t) {
            Tick();
            ASSERT_EQ(TicketState(), "0000");
        }
        EXPECT_EQ(view->ticketNumber->GetValue(), 0);
        EXPECT_EQ(view->exchangeActivity, kActivity);
        EXPECT_EQ(ChatLines().size(), chat);
    }
}

TEST_F(ExchangeTest, ButtonOpensClosesAndReplacesAClosedPanel)
{
    StartActivity();
    PressExchange();
    CPrizeExchangeDlg* first = view->exchangeDialog;
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->IsShown());
    ASSERT_NE(views.Last(), nullptr);
    EXPECT_EQ(views.Last()->loads.size(), 1u);
    // The id is kept because the pointer may not be used once the panel is deleted, and a new
    // panel could even get the same address.
    const int32_t firstId = first->GetId();

    // Shown: the second press closes it, and its page with it.
    PressExchange();
    EXPECT_EQ(view->exchangeDialog, nullptr);
    EXPECT_FALSE(Exists(firstId));
    EXPECT_EQ(views.Last(), nullptr);

    PressExchange();
    CPrizeExchangeDlg* second = view->exchangeDialog;
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->IsShown());
    // Its own close button hides it and drops the page; the next press makes a new one.
    const int32_t secondId = second->GetId();
    CLmButton* close = second->GetCloseButton();
    ASSERT_NE(close, nullptr);
    Click(int(close->GetX()), int(close->GetY()));
    Tick();
    // The closed panel is hidden but still exists here, so it can be asked for its page. It goes
    // away with the next press, which the check on secondId confirms.
    EXPECT_FALSE(second->IsShown());
    EXPECT_EQ(second->GetPage(), nullptr);
    EXPECT_EQ(views.Last(), nullptr);
    PressExchange();
    ASSERT_NE(view->exchangeDialog, nullptr);
    EXPECT_FALSE(Exists(secondId));
    EXPECT_TRUE(view->exchangeDialog->IsShown());
    ASSERT_NE(views.Last(), nullptr);
    EXPECT_EQ(views.Last()->loads.size(), 1u);
    EXPECT_TRUE(scene.messages.empty());
}

// ---- the page's address, signed by the hall ---------------------------------------------------
class ExchangeSignTest : public exchangetest::ExchangeSignFixture {};

TEST_F(ExchangeSignTest, NoActivityOrAHostNotAllowedSaysItLapsedAndSignsNothing)
{
    const struct {
        const char* name;
        bool activity;
        const char* host;
    } cases[] = {
        {"no activity", false, exchangetest::kAllowedHost},
        {"no host", true, ""},
        {"no scheme", true, "exchange.good.test"},
        {"not http", true, "ftp://exchange.good.test"},
        {"another domain", true, "http://exchange.evil.test"},
        {"the domain inside another", true, "http://good.test.evil.test"},
        {"a user before the host", true, "http://good.test@evil.test"},
        {"a query in the host", true, "http://exchange.good.test/?to=evil.test"},
        {"a blank", true, "http://exchange.good.test/a b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.activity)
            StartActivity();
        SetExchangeHost(c.host);
        scene.messages.clear();
        PressExchange();
        ASSERT_EQ(scene.messages.size(), 1u);
        EXPECT_EQ(scene.messages[0].text, "兑换活动已失效！");
        EXPECT_FALSE(scene.messages[0].hasOk);
        EXPECT_EQ(scene.messages[0].count, 10);
        EXPECT_EQ(scene.messages[0].style, 52);
        EXPECT_EQ(scene.messages[0].picture, "zvf抱歉");
        EXPECT_EQ(view->exchangeDialog, nullptr);
        EXPECT_EQ(views.Last(), nullptr);
        // SignRequests counts from the previous call, so calling it in each row keeps the rows
        // apart.
        EXPECT_EQ(SignRequests(), 0);
    }
}

TEST_F(ExchangeSignTest, AnAllowedHostOpensOneSignedPage)
{
    StartActivity();
    // The host ends in a slash here, yet the expected address has just one slash before
    // "Activity".
    SetExchangeHost(std::string(exchangetest::kAllowedHost) + "/");
    PressExchange();
    EXPECT_TRUE(scene.messages.empty());
    ASSERT_NE(view->exchangeDialog, nullptr);
    lmtest::RecordingWebView* page = views.Last();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->loads.size(), 1u);
    const std::string& url = page->loads[0].url;
    // The whole address must match, in this order of parameters. 13 is kActivity, 1001 is the uid
    // given to the hallsim, and _t is left open as any run of digits.
    EXPECT_TRUE(std::regex_match(url, std::regex("http://exchange\\.good\\.test:8080/Activity/Index\\?"
                                                 "activityId=13&_t=[0-9]+&uid=1001&sign=S1001T0")))
        << url;
    EXPECT_TRUE(page->loads[0].postData.empty());
    EXPECT_TRUE(page->IsShown());
    EXPECT_EQ(SignRequests(), 1);
}

}  // namespace
