// The table view in a real engine window on a private X server: a 41-card own hand at each card
// size class (table widths 1000, 1200 and 1500), five cards dragged across with xdotool, a
// screenshot per width (TableViewDragX11-<w>.png) with the five raised, then a right click that
// throws them: the recording connection gets their 221080.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/LmResourceModule.h"
#include "engine/objects/LmArea.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LumetraWnd.h"
#include "game/CardSprite.h"
#include "game/TableView.h"
#include "host/Display.h"
#include "rules/ThrowRequest.h"
#include "tests/game/base/CardTestSupport.h"
#include "tests/game/base/GameBaseTestSupport.h"
#include "tests/game/base/RecordingChannel.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/IgnoreLibraryAllocations.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/XvfbServer.h"

namespace {

using namespace host;
using Card = cardtest::TableCard<CCardSprite>;

// Builds the table by hand instead of through the game's scene: a bare area as root, a view with a
// throw button, and card sprites entered into the view's slots. Input then goes through the X
// server, so a pointer move or click reaches the cards as a player's would. Each width is one pass
// of the same loop: reset the cards, drag, wait for the marks, throw, then decode the recorded
// body with ThrownIds. The passes share the window, the cards and the recorder, so each must first
// clear what the last one left behind.
constexpr int kWindowW = 1600, kWindowH = 760;
constexpr int kHand = 41;
constexpr int kFirst = 10, kLast = 14;  // the dragged positions

// The application the view talks to. Both overrides answer members the test can reach, so requests
// land in the recorder and the main game is whatever view the test has put in table, or null
// before and after.
class DragApp : public gametest::TestGameApp {
public:
    CGameConnection* GetConnection() override { return &recorder; }
    CMainGameBase* GetMainGame() override { return table; }
    cardtest::RecordingChannel recorder;
    CMainGameBase* table = nullptr;
};

// The id of position i: values 7 down to 3 in the dragged five (a straight), the other
// cards from the second pack.
int IdAt(int i)
{
    // Position 10 gets id 6 and position 14 gets id 2, so the drag covers ids 6, 5, 4, 3, 2. The
    // other positions get 54 to 63 and 69 to 94, which keeps all 41 ids distinct.
    if (i >= kFirst && i <= kLast)
        return 6 - (i - kFirst);
    return 54 + i;
}

// The card ids of a 221080 body (the throw record up to its last card), in ascending order.
std::vector<int> ThrownIds(const std::vector<uint8_t>& body)
{
    // The offsets come from the record's own layout, so they follow a change to ThrowRequest or
    // CardCombination.
    constexpr size_t kCountAt = offsetof(ThrowRequest, combination) + offsetof(CardCombination, count);
    constexpr size_t kIdsAt = offsetof(ThrowRequest, combination) + offsetof(CardCombination, ids);
    std::vector<int> ids;
    int32_t count = 0;
    // A body that ends before the first id gives an empty list, which fails the caller's
    // comparison instead of reading past the end.
    if (body.size() < kIdsAt)
        return ids;
    // Copied with memcpy because a byte vector's data is not typed as an int32 and need not be
    // aligned for one at this offset.
    std::memcpy(&count, body.data() + kCountAt, 4);
    // Bounded by both the count and the bytes present: a count larger than the body stops at the
    // last whole id, and a negative one reads nothing.
    for (int32_t i = 0; i < count && kIdsAt + 4 * size_t(i) + 4 <= body.size(); ++i) {
        int32_t id = 0;
        std::memcpy(&id, body.data() + kIdsAt + 4 * size_t(i), 4);
        ids.push_back(id);
    }
    // Sorted so that the comparison does not depend on the order in which the request lists its
    // cards.
    std::sort(ids.begin(), ids.end());
    return ids;
}

TEST(TableViewDragX11, FiveCardsDraggedAtEachSizeClassAndThrownByARightClick)
{
    // Started before InitDisplay, because the display needs a running server to open its window
    // on. Both skips come before InitDisplay too, so they leave no display open.
    lmtest::XvfbServer x;
    if (!x.Start(1920, 900))
        GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
    const std::string xdotool = lmtest::FindTool("xdotool");
    if (xdotool.empty())
        GTEST_SKIP() << "xdotool is not installed (Debian package xdotool)";
    ASSERT_TRUE(InitDisplay(DisplayKind::kSdl));
    lmtest::IgnoreLibraryAllocations ignore;
    {
        // The inner block ends before ShutdownDisplay, so the window, scene and application are
        // destroyed while the display still exists.
        DragApp app;
        frametest::RecordingScene scene;
        app.scene = &scene;
        app.StartFields().userId = 1001;
        app.StartFields().chair = 0;
        for (int c = 0; c < 4; ++c)
            *app.GetSeatRecord(c) = frametest::Player(1001 + c, c, "p");
        app.SetTablePlayerCount(4);

        CLumetraWnd wnd;
        // The window's place on the screen. xdotool takes screen coordinates, so strip adds these
        // to positions inside the window.
        const int left = 20, top = 20;
        ASSERT_TRUE(wnd.Create("牌桌", WS_POPUP | WS_VISIBLE, 0,
                               RECT{left, top, left + kWindowW, top + kWindowH}, 0));
        auto* root = new CLmArea;
        ASSERT_NE(wnd.InitEngine(root, nullptr), 0u);
        auto* resources = static_cast<CLmResourceModule*>(wnd.GetCore().GetModule(kLmResourceModuleId));
        ASSERT_NE(resources, nullptr);
        for (const char* package : {"common.zvr", "frame.zvr"})
            EXPECT_GT(resources->LoadPackageFile(std::string(LM_SKIN_DATA_DIR) + "/skins/" + package), 0)
                << package;
        auto* view = new CTableView;
        root->AddObject(view);
        view->SetName("MainGame");
        app.table = view;
        LmEvent throwClick{};
        // The button posts 80000126 to the view's id, the same command the full table gives its
        // throw button.
        view->throwButton = view->CreateButton(
            "btnThrow", &MakeEvent(throwClick, view->GetId(), 80000126, 0, 0), nullptr, 0, 0, 0);
        ASSERT_NE(view->throwButton, nullptr);
        // At x 1550 it lies beyond the widest table of 1500.
        view->throwButton->SetPos(1550, 100);
        view->throwButton->Show();
        app.Store().GetSnapshot()->tableSeat = -1;  // an open trick: any combination leads

        // Index and position are the same number in this list; strip and marked rely on that.
        std::vector<Card*> hand;
        for (int i = 0; i < kHand; ++i) {
            auto* c = new Card;
            root->AddObject(c);
            c->ownerChair = 0;
            c->state = kCardInHand;
            c->viewPosition = 0;
            c->position = i;
            c->rowSize = kHand;
            c->cardId = IdAt(i);
            c->revealed = 1;
            c->selected = 0;
            c->SetMouseEvents(1);
            // The view finds cards through these slots; a sprite that was only added to the root
            // would not be part of its hand.
            view->cardSprites[i] = c;
            hand.push_back(c);
        }

        // Pumps display events for up to the given milliseconds and ends early once the condition
        // holds. With nullptr it just lets the time pass.
        auto loop = lmtest::PumpDisplayUntil;
        auto run = [&](std::vector<std::string> args) {
            return lmtest::RunXdotool(xdotool, std::move(args));
        };
        // The window point in the middle of the visible strip of the card at position i.
        auto strip = [&](int i) {
            // Cards overlap, so only the part up to the next card's left edge can be hit; the last
            // card shows its full width. With lefts at 100 and 120 the point is 110 in the window
            // and 130 on the screen.
            const double l = hand[i]->GetPicture()->GetLeft();
            const double r =
                i + 1 < kHand ? hand[i + 1]->GetPicture()->GetLeft() : l + hand[i]->GetPicture()->GetWidth();
            return std::pair<int, int>{left + int((l + r) / 2), top + int(hand[i]->GetPicture()->GetY())};
        };
        // Goes through the hand in position order, so the result is ascending and can be compared
        // directly with five.
        auto marked = [&] {
            std::vector<int> out;
            for (Card* c : hand)
                if (c->selected)
                    out.push_back(c->position);
            return out;
        };
        const std::vector<int> five{10, 11, 12, 13, 14};

        for (int width : {1000, 1200, 1500}) {
            SCOPED_TRACE(width);
            // Clears the marks of the previous width, then chooses sizes from the new rectangle
            // before redrawing with them.
            for (Card* c : hand) {
                c->rect = {0, 0, width, kWindowH};
                c->selected = 0;
                c->inDragRange = 0;
                c->ChooseCardSizes();
                c->Redraw();
            }
            // No drag is under way at the start of a pass.
            view->dragAnchor = -1;
            view->throwButton->Show();  // the last throw hid it
            // Lets the new layout settle, since strip reads the pictures' current positions.
            loop(400, nullptr);
            // The three widths fall into classes 1, 2 and 3 in turn.
            EXPECT_EQ(hand[0]->sizeClass, width <= 1000 ? 1 : width <= 1400 ? 2 : 3);

            const auto [x0, y0] = strip(kFirst);
            ASSERT_EQ(run({"mousemove", std::to_string(x0), std::to_string(y0)}), 0);
            loop(200, nullptr);
            ASSERT_EQ(run({"mousedown", "1"}), 0);
            loop(150, nullptr);
            // Visits the cards one by one and pumps after each move, so the view handles every
            // step before the next arrives. Each point is computed afresh from where the card is
            // now.
            for (int i = kFirst + 1; i <= kLast; ++i) {
                const auto [xi, yi] = strip(i);
                ASSERT_EQ(run({"mousemove", std::to_string(xi), std::to_string(yi)}), 0);
                loop(100, nullptr);
            }
            ASSERT_EQ(run({"mouseup", "1"}), 0);
            EXPECT_TRUE(loop(3000, [&] { return marked() == five; }));
            // Repeats the comparison after the wait so that a failure prints the positions
            // actually marked.
            EXPECT_EQ(marked(), five);
            loop(300, nullptr);
            const std::string shot = "TableViewDragX11-" + std::to_string(width) + ".png";
            EXPECT_TRUE(SavePresentedFrame(wnd, shot)) << "the screenshot artefact " << shot;
            // Raised: the five stand above the rest of the row.
            for (int i : five)
                EXPECT_LT(hand[i]->GetPicture()->GetY(), hand[0]->GetPicture()->GetY()) << i;
            // Only the request of this width's throw may be in the log, because the checks below
            // expect exactly one.
            app.recorder.sent.clear();
            // Computed again because the raised cards have moved since the drag.
            const auto [xr, yr] = strip(12);
            ASSERT_EQ(run({"mousemove", std::to_string(xr), std::to_string(yr)}), 0);
            loop(200, nullptr);
            // Button 3 is the right mouse button in X.
            ASSERT_EQ(run({"click", "3"}), 0);
            EXPECT_TRUE(loop(3000, [&] { return !app.recorder.sent.empty(); }));
            // Must hold before the next check, which reads the first entry of the log.
            ASSERT_EQ(app.recorder.Ids(), std::vector<int32_t>{221080});
            // The five ids of the throw record's combination, as the request carries them.
            EXPECT_EQ(ThrownIds(app.recorder.sent[0].body), (std::vector<int>{2, 3, 4, 5, 6}));
        }
        // Stops GetMainGame from answering the view while the window that holds it is torn down.
        app.table = nullptr;
        wnd.DestroyWindow();
    }
    ShutdownDisplay();
}

}  // namespace
