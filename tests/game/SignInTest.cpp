// The sign-in panel on the real table view: the states the server pushes (19840344), the days
// they make claimed, claimable or waiting (by the claimed count, the two day values and the
// room), what a claim sends and what its answer (19840343) does, and hostile states.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/LmFrameInfo.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "game/base/CardGameChannel.h"
#include "host/Thread.h"
#include "server/ServerConfig.h"
#include "tests/frame/core/ConnectionTestSupport.h"
#include "tests/game/TableViewFixture.h"
#include "tests/support/ServerFixture.h"

namespace {

constexpr int32_t kNoteState = 19840344;
constexpr int32_t kNoteClaimed = 19840343;
constexpr int32_t kTag = CTableView::kSignInRoomTag;

using State = std::array<int32_t, 13>;

// An offer of the period 2026-12-01 .. 2026-12-31 with rewards 1 .. 5 and a total of 8.
State Offer(int32_t claimed, int32_t dayA, int32_t dayB)
{
    return {1, 20261201, 20261231, dayA, dayB, claimed, 8, 1, 2, 3, 4, 5, 0};
}

// Alike to the blend's rounding: a picture drawn over the scroll is off by one from itself drawn
// alone.
bool Near(uint32_t a, uint32_t b)
{
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        if (d > 2 || d < -2)
            return false;
    }
    return true;
}

class SignInTest : public tabletest::TableViewFixture {
public:
    SignInTest() { app.RoomRecord().noticeInterval = kTag; }

    void Deliver(int32_t id, const State& state, int length = 52)
    {
        std::vector<uint8_t> body(52);
        std::memcpy(body.data(), state.data(), body.size());
        app.Handler().Deliver(id, body.data(), length);
        RunFor(30, 10);
    }
    CLmCanvas* Panel() { return dynamic_cast<CLmCanvas*>(view->signInPanel); }
    void Open()
    {
        ASSERT_NE(Panel(), nullptr);
        if (!Panel()->IsShown())
            Send(80000166);
        ASSERT_TRUE(Panel()->IsShown());
    }
    static int DayX(int k) { return 86 + 105 * k; }

    // Whether the panel holds the picture's frame, drawn at (x, y), in the rectangle given (its
    // clear pixels show what lies beneath).
    bool Shows(const char* picture, int frame, int x, int y, int left, int top, int w, int h)
    {
        CLmCanvas* panel = Panel();
        const LmFrameInfo f = Frame(picture, frame);
        if (panel == nullptr || f.image == nullptr)
            return false;
        CLmCanvas* probe =
            objects->CreateCanvas(panel->GetPixelWidth(), panel->GetPixelHeight(), 0xFF00FF, root);
        probe->DrawFrame(&f, x, y, f.width, f.height, 0, 1.0);
        bool same = true;
        for (int py = top; py < top + h && same; ++py)
            for (int px = left; px < left + w && same; ++px)
                same = probe->GetPixelAlpha(px, py) < 255 ||
                       Near(probe->GetPixel(px, py), panel->GetPixel(px, py));
        objects->DeleteObject(probe->GetId());
        return same;
    }
    // Whether the digit's glyph of the picture sits anywhere with its top left in the window.
    bool HasDigit(const char* digits, int digit, int x0, int y0, int x1, int y1)
    {
        CLmCanvas* panel = Panel();
        const LmFrameInfo g = Frame(digits, digit);
        if (panel == nullptr || g.image == nullptr)
            return false;
        CLmCanvas* probe = objects->CreateCanvas(g.width, g.height, 0xFF00FF, root);
        probe->DrawFrame(&g, 0, 0, g.width, g.height, 0, 1.0);
        bool found = false;
        for (int y = y0; y <= y1 && !found; ++y)
            for (int x = x0; x <= x1 && !found; ++x) {
                bool same = true;
                for (int py = 0; py < g.height && same; ++py)
                    for (int px = 0; px < g.width && same; ++px)
                        same = probe->GetPixelAlpha(px, py) < 255 ||
                               Near(probe->GetPixel(px, py), panel->GetPixel(x + px, y + py));
                found = same;
            }
        objects->DeleteObject(probe->GetId());
        return found;
    }

    // One letter per day: 'C' claimed, 'O' claimable today, '.' waiting; '?' a mix of looks.
    std::string Days()
    {
        std::string out;
        for (int k = 0; k < CTableView::kSignInDays; ++k) {
            const int x = DayX(k);
            CLmButton* button = view->claimButtons[k];
            const bool open = Shows("Sign_底框", 1, x - 47, 125, x - 47, 125, 94, 10) &&
                              Shows("Sign_积分", 1, x, 172, x, 172, 50, 20) && button && button->IsShown() &&
                              button->IsEnabled() && HasDigit("Sign_数字_3", k + 1, x - 45, 170, x, 185) &&
                              !HasDigit("Sign_数字_2", k + 1, x - 45, 170, x, 185);
            const bool plain = Shows("Sign_底框", 0, x - 47, 125, x - 47, 125, 94, 10) &&
                               Shows("Sign_积分", 0, x, 172, x, 172, 50, 20) &&
                               HasDigit("Sign_数字_2", k + 1, x - 45, 170, x, 185) &&
                               !HasDigit("Sign_数字_3", k + 1, x - 45, 170, x, 185);
            const bool stamped = Shows("已领取", 0, x - 31, 192, x - 31, 192, 62, 24);
            const bool label = Shows("Sign_天", k, x - 29, 135, x - 29, 135, 58, 22);
            char c = '?';
            if (label && open && !stamped)
                c = 'O';
            else if (label && plain && stamped && button && !button->IsShown())
                c = 'C';
            else if (label && plain && !stamped && button && button->IsShown() && !button->IsEnabled())
                c = '.';
            out += c;
        }
        return out;
    }
};

TEST_F(SignInTest, AnOfferShowsTheButtonAndNoOfferHidesAnOpenPanel)
{
    ASSERT_EQ(loaded, 8);
    ASSERT_NE(view->signInButton, nullptr);
    EXPECT_FALSE(view->signInButton->IsShown());

    Deliver(kNoteState, Offer(2, 1, 2));
    ASSERT_NE(Panel(), nullptr);
    EXPECT_TRUE(view->signInButton->IsShown());
    EXPECT_FALSE(Panel()->IsShown()) << "a first state waits for the button";
    for (CLmButton* b : view->claimButtons) {
        ASSERT_NE(b, nullptr);
        EXPECT_FALSE(b->IsShown()) << "no claim button without its panel";
    }
    EXPECT_EQ(Panel()->GetDepth(), CTableView::kSignInDepth);

    Send(80000166);
    ASSERT_TRUE(Panel()->IsShown());
    // Centred on the table, the buttons at their places on it.
    EXPECT_EQ(Panel()->GetX(), (kTable.left + kTable.right) / 2);
    EXPECT_EQ(Panel()->GetY(), (kTable.top + kTable.bottom) / 2);
    for (int k = 0; k < CTableView::kSignInDays; ++k) {
        EXPECT_EQ(view->claimButtons[k]->GetX(), Panel()->GetLeft() + 96 + 105 * k);
        EXPECT_EQ(view->claimButtons[k]->GetY(), Panel()->GetTop() + 229);
        EXPECT_GT(view->claimButtons[k]->GetDepth(), Panel()->GetDepth());
    }
    ASSERT_NE(view->signInCloseButton, nullptr);
    EXPECT_TRUE(view->signInCloseButton->IsShown());
    EXPECT_EQ(view->signInCloseButton->GetX(), Panel()->GetRight() - 53);
    EXPECT_EQ(view->signInCloseButton->GetY(), Panel()->GetTop() + 65);
    EXPECT_EQ(Days(), "CCO..");

    // A new state keeps an open panel open and a closed one closed.
    Deliver(kNoteState, Offer(3, 1, 2));
    EXPECT_TRUE(Panel()->IsShown());
    EXPECT_EQ(Days(), "CCCO.");
    view->signInCloseButton->FireClick();
    RunFor(30, 10);
    EXPECT_FALSE(Panel()->IsShown());
    EXPECT_FALSE(view->signInCloseButton->IsShown());
    Deliver(kNoteState, Offer(1, 1, 2));
    EXPECT_FALSE(Panel()->IsShown());
    for (CLmButton* b : view->claimButtons)
        EXPECT_FALSE(b->IsShown());
    Open();
    EXPECT_EQ(Days(), "CO...");

    State none{};
    Deliver(kNoteState, none);
    EXPECT_FALSE(Panel()->IsShown());
    EXPECT_TRUE(view->signInButton->IsShown());
    for (CLmButton* b : view->claimButtons)
        EXPECT_FALSE(b->IsShown());
}

TEST_F(SignInTest, DaysFollowTheClaimedCountTheDayValuesAndTheRoom)
{
    struct Case {
        int32_t claimed, dayA, dayB, tag;
        const char* days;
    };
    const Case cases[] = {
        {5, 7, 7, kTag, "CCCCC"},     // all claimed, nothing today
        {2, 7, 8, kTag, "CCO.."},     // today's day after the claimed ones
        {0, 7, 8, kTag, "O...."},     // the first day
        {0, 7, 7, kTag, "....."},     // already signed in today
        {2, 7, 8, 1250707, "CC..."},  // another room never enables a claim
        {2, 7, 8, 0, "CC..."},
        {5, 7, 8, kTag, "CCCCO"},   // all claimed and a new day: the fifth again
        {99, 7, 8, kTag, "CCCCO"},  // past five: as five
        {99, 7, 7, kTag, "CCCCC"},
        {-3, 7, 8, kTag, "O...."},  // below none: none claimed
        {-3, 7, 7, kTag, "....."},
        {INT32_MIN, 1, 2, kTag, "O...."},
        {INT32_MAX, INT32_MIN, INT32_MAX, kTag, "CCCCO"},
    };
    ASSERT_EQ(loaded, 8);
    Deliver(kNoteState, Offer(0, 1, 1));
    Open();
    for (const Case& c : cases) {
        app.RoomRecord().noticeInterval = c.tag;
        Deliver(kNoteState, Offer(c.claimed, c.dayA, c.dayB));
        EXPECT_TRUE(Panel()->IsShown());
        EXPECT_EQ(Days(), c.days) << "claimed " << c.claimed << ", days " << c.dayA << "/" << c.dayB
                                  << ", tag " << c.tag;
    }
}

TEST_F(SignInTest, ThePeriodPrintsWhateverTheDatesHold)
{
    struct Case {
        int32_t start, end;
        const char* text;
    };
    const Case cases[] = {
        {20261201, 20261231, "2026年12月1日—2026年12月31日"},
        {20270101, 20270105, "2027年1月1日—2027年1月5日"},
        {0, 99999999, "0年0月0日—9999年99月99日"},
        {INT32_MIN, INT32_MAX, "-214748年-36月-48日—214748年36月47日"},
        {-20261201, 7, "-2026年-12月-1日—0年0月7日"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CTableView::SignInPeriod(c.start, c.end), c.text);
}

TEST_F(SignInTest, AHostileStateDrawsWithinThePanel)
{
    ASSERT_EQ(loaded, 8);
    State hostile = {INT32_MIN, INT32_MIN, INT32_MAX, 1, 2,          -1,       INT32_MIN,
                     INT32_MAX, INT32_MIN, -1,        0, 1999999999, INT32_MAX};
    Deliver(kNoteState, hostile);
    Open();
    // No day claimed, the first claimable.
    for (int k = 0; k < CTableView::kSignInDays; ++k) {
        EXPECT_TRUE(view->claimButtons[k]->IsShown());
        EXPECT_EQ(view->claimButtons[k]->IsEnabled(), k == 0);
    }
    // The period and the region are drawn: the strip under them differs from the bare scroll.
    EXPECT_FALSE(Shows("Sign_卷轴", 0, 0, 0, 115, 275, 330, 18));
    EXPECT_FALSE(Shows("Sign_卷轴", 0, 0, 0, 452, 292, 30, 15));

    // A short state is dropped whole: the panel keeps what it showed, nothing sounds.
    const std::string before = Days();
    Deliver(kNoteState, Offer(5, 7, 7), 51);
    Deliver(kNoteClaimed, Offer(5, 7, 7), 51);
    EXPECT_EQ(Days(), before);
    EXPECT_TRUE(Sounds().empty() || Sounds().back() != "snd_score.mp3");
}

TEST_F(SignInTest, TheClaimButtonSendsTheOwnChairAndTheAnswerRedrawsWithTheScoreSound)
{
    ASSERT_EQ(loaded, 8);
    SetOwnChair(3);
    Deliver(kNoteState, Offer(2, 1, 2));
    Open();
    ASSERT_EQ(Days(), "CCO..");
    EXPECT_EQ(std::count(Sounds().begin(), Sounds().end(), "snd_score.mp3"), 0) << "a pushed state is silent";

    view->claimButtons[2]->FireClick();
    RunFor(30, 10);
    ASSERT_EQ(Channel().GameMessages(), std::vector<int32_t>{CTableView::kMsgSignInClaim});
    ASSERT_EQ(Requests()[0].body.size(), 24u);
    EXPECT_EQ(Channel().Word(0, 20), 3);

    Deliver(kNoteClaimed, Offer(3, 2, 2));
    EXPECT_EQ(Days(), "CCC..");
    EXPECT_TRUE(Panel()->IsShown());
    EXPECT_EQ(std::count(Sounds().begin(), Sounds().end(), "snd_score.mp3"), 1);
}

// The same against the game server in this process, with its [SIGNIN] offer.
using SignInNet = SignInTest;

TEST_F(SignInNet, EnteringGivesTheStateAndAClaimComesBackRedrawnWithTheScoreSound)
{
    ASSERT_EQ(loaded, 8);
    constexpr int32_t kToday = 20261227;
    ServerConfig config = lmtest::TestServerConfig();
    config.robotWaitMs = 60000;  // the table stays as the client found it
    config.signInOn = true;
    config.signInStart = 20261201;
    config.signInEnd = 20261231;
    config.signInToday = kToday;
    config.signInLastDay = kToday - 1;
    config.signInClaimed = 2;
    const int32_t rewards[5] = {1, 2, 3, 4, 5};
    std::copy(rewards, rewards + 5, config.signInRewards);
    lmtest::InProcessServer server(config);
    frametest::WriteTestKeyTable();
    host::EnsureMessageQueue();
    app.RoomRecord().roomId = frametest::kRoomId;
    app.TableRecord().tableNo = frametest::kOwnTable;
    SetOwnChair(1);
    // The client's connection; the view's requests are recorded and relayed on it as they are.
    CCardGameChannel real;
    ASSERT_TRUE(frametest::ConnectTo(real, server, host::GetCurrentThreadId()));
    std::string text;
    ASSERT_TRUE(real.EnterGame(text)) << text;

    // The server's sign-in notices go to the game's handler as the main window hands them on.
    auto deliverUntil = [&](int32_t id) {
        int delivered = 0;
        for (const lmtest::ServerNotice& n : lmtest::CollectNotices(id, 10000)) {
            if (n.id != kNoteState && n.id != kNoteClaimed)
                continue;
            app.Handler().Deliver(n.id, n.body.data(), static_cast<int>(n.body.size()));
            delivered += n.id == id;
        }
        RunFor(30, 10);
        return delivered;
    };
    ASSERT_EQ(deliverUntil(kNoteState), 1);
    EXPECT_TRUE(view->signInButton->IsShown());
    Send(80000166);
    ASSERT_NE(Panel(), nullptr);
    ASSERT_TRUE(Panel()->IsShown());
    ASSERT_EQ(Days(), "CCO..");
    EXPECT_TRUE(HasDigit("Sign_数字_3", 3, 230, 95, 245, 110)) << "the total of the two claimed days";

    view->claimButtons[2]->FireClick();
    RunFor(30, 10);
    ASSERT_EQ(Channel().GameMessages(), std::vector<int32_t>{CTableView::kMsgSignInClaim});
    tabletest::SentRequest claim = Requests().back();
    int length = static_cast<int>(claim.body.size()), code = 0;
    uint8_t* reply = nullptr;
    real.SendRequest(text, claim.id, length, claim.body.data(), code, reply, claim.wantReply);
    delete[] reply;
    ASSERT_EQ(deliverUntil(kNoteClaimed), 1);
    EXPECT_TRUE(Panel()->IsShown());
    EXPECT_EQ(Days(), "CCC..") << "claimed today: nothing more to claim";
    EXPECT_TRUE(HasDigit("Sign_数字_3", 6, 230, 95, 245, 110));
    EXPECT_EQ(std::count(Sounds().begin(), Sounds().end(), "snd_score.mp3"), 1);

    // Nothing left to paint, or draining this thread's messages keeps meeting the window's paint.
    host::ValidateRect(window, nullptr);
    real.Disconnect();
    lmtest::CollectNotices(0, 0);
}

}  // namespace
