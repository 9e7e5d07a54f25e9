// The game's seat board on the generated skin with a fake clock: its places per view, the
// status picture, clock, place and bubble positions, points counting, bombs, marks, the
// character picture (mirrored at the right-hand seats), the chat bubble's layout and timing.
#include "game/PlayerBoard.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/core/LmIds.h"
#include "engine/objects/LmAnimation.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmNumber.h"
#include "tests/frame/core/FrameTestSupport.h"
#include "tests/game/base/CardTestSupport.h"

namespace {

constexpr int kFigureW = kCharacterWidth, kFigureH = kCharacterHeight;

// Stands in for the table: the board's queries are answered from public fields, so a test can
// change the table, the captured points or the replay state between two calls. The character
// number is ignored, and whichever character a seat has, the picture is the one the fixture
// registers as TestFigure.pps.
class TestBoard : public CPlayerBoard {
public:
    void GetTableRect(host::RECT* out) override { *out = rect; }
    int GetChairCount() override { return chairs; }
    int GetCapturedPoints() override { return captured; }
    int IsReplaying() override { return replaying; }
    int IsOnlooker() override { return onlooker; }
    std::string GetCharacterResource(int) override { return "TestFigure"; }
    // Table (10, 20) 1000 x 700.
    host::RECT rect{10, 20, 1010, 720};
    int chairs = 4;
    int captured = 25;
    int replaying = 0;
    int onlooker = 0;
};

class PlayerBoardTest : public cardtest::CardFixture {
public:
    PlayerBoardTest()
    {
        loaded += resources->LoadPackageFile(std::string(LM_SKIN_DATA_DIR) + "/skins/zvface_pippolin.zvr");
        scene = Add(new frametest::RecordingScene);
        app.scene = scene;
        for (int c = 0; c < 4; ++c) {
            *app.GetSeatRecord(c) = frametest::Player(100 + c, c, "player");
            app.GetSeatRecord(c)->characterNo = 5;
            // A match value of -1 keeps the rank badge hidden, so the mark starts out of sight
            // until a test sets a real value.
            app.GetChairRecord(c)->matchValue = -1;
        }
        // An asymmetric figure: every column its own colour.
        std::vector<uint32_t> px;
        // Pixels go in row by row. The column sits in bits 16 to 23 and the row in the low byte,
        // cut to 8 bits because 270 rows do not fit: row 269 is stored as 13. Canvas pixels have
        // red in the low byte, so a test reads the column back with GetPixel & 0xFF.
        for (int y = 0; y < kFigureH; ++y)
            for (int x = 0; x < kFigureW; ++x)
                px.push_back(0xFF000000u | uint32_t(x) << 16 | uint32_t(y & 0xFF));
        AddPicture("TestFigure.pps", kFigureW, kFigureH, px);
    }
    // Create comes before SetSeat, and Place last, so that the positions already reflect the seat.
    // A negative chair skips SetSeat and leaves the board as Create built it. Tests that call this
    // in a loop leave the earlier boards in the scene.
    TestBoard* MakeBoard(int view, int chair = 1)
    {
        TestBoard* b = Add(new TestBoard);
        b->Create(view);
        if (chair >= 0)
            b->SetSeat(chair);
        b->Place();
        return b;
    }
    // Counts pixels with a non-zero alpha, so soft glyph edges count too; zero means that nothing
    // is drawn on the canvas.
    static int OpaquePixels(CLmCanvas* c)
    {
        int n = 0;
        for (int y = 0; y < c->GetPixelHeight(); ++y)
            for (int x = 0; x < c->GetPixelWidth(); ++x)
                n += c->GetPixelAlpha(x, y) != 0;
        return n;
    }

    frametest::TestApp app;
    frametest::RecordingScene* scene = nullptr;
};

TEST_F(PlayerBoardTest, CreateBuildsThePartsHidden)
{
    ASSERT_GE(loaded, 3);
    TestBoard* b = MakeBoard(2, -1);
    ASSERT_NE(b->GetPlate(), nullptr);
    EXPECT_STREQ(b->GetName(), "玩家姓名板2");
    EXPECT_EQ(b->GetContent(), b->GetPlate());
    EXPECT_EQ(b->GetPlate()->GetLayer(), kLmTopLayer);
    EXPECT_EQ(int(b->GetPlate()->GetWidth()), 120);
    EXPECT_EQ(int(b->GetPlate()->GetHeight()), 28);
    EXPECT_EQ(b->IsShown(), 0);
    for (CLmObject* part :
         std::vector<CLmObject*>{b->GetCharacterPicture(), b->GetBombCount(), b->GetPoints(),
                                 b->GetRestCount(), b->GetMark(), b->GetBubble()}) {
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->IsShown(), 0) << part->GetId();
    }
    EXPECT_DOUBLE_EQ(b->GetCharacterPicture()->GetDepth(), 1000.1);
    EXPECT_EQ(b->GetBubble()->GetDepth(), 2000);
    EXPECT_DOUBLE_EQ(b->GetBubbleText()->GetDepth(), 2000.1);
    // The place picture is made on demand: it is null here and exists after the first ShowPlace.
    EXPECT_EQ(b->GetPlacePicture(), nullptr);
}

TEST_F(PlayerBoardTest, PlacesPerView)
{
    // Plate 28 high, character 135 x 270, bubble 187 x 140.
    const struct {
        // The table's centre is (510, 370), which gives views 0 and 2 their x and views 1 and 3
        // their y. In view 0 the plate's centre lies half its height above the bottom edge, 720 -
        // 14 = 706, and the character stands on the plate: 720 - 28 - 135 = 557.
        int view, x, y, angle, cx, cy, placeX, placeY, bubbleX, bubbleY, clockX, clockY;
    } cases[] = {
        {0, 510, 706, 0, 510, 557, 510, 620, 260, 472, 350, 534},
        {1, 23, 370, 270, 104, 370, 105, 370, 261, 270, 190, 370},
        {2, 510, 35, 0, 510, 184, 510, 120, 310, 146, 510, 200},
        {3, 996, 370, 90, 915, 370, 915, 370, 759, 275, 830, 370},
    };
    // The expected positions hold for these two heights, so both are set before a board is made.
    core.SetIntProperty(CPlayerBoard::kPropHandCardHeight, 110);
    core.SetIntProperty(CPlayerBoard::kPropPlateHeight, 28);
    for (const auto& c : cases) {
        TestBoard* b = MakeBoard(c.view);
        b->ShowPlace(1);
        b->ShowChatText("hi");
        // Placed again because the place picture and the bubble's content came after MakeBoard's
        // own Place; this checks that a later layout keeps them in position.
        b->Place();
        EXPECT_EQ(int(b->GetX()), c.x) << "view " << c.view;
        EXPECT_EQ(int(b->GetY()), c.y) << "view " << c.view;
        EXPECT_EQ(int(b->GetAngle()), c.angle) << "view " << c.view;
        EXPECT_EQ(int(b->GetCharacterPicture()->GetX()), c.cx) << "view " << c.view;
        EXPECT_EQ(int(b->GetCharacterPicture()->GetY()), c.cy) << "view " << c.view;
        EXPECT_EQ(int(b->GetPlacePicture()->GetX()), c.placeX) << "view " << c.view;
        EXPECT_EQ(int(b->GetPlacePicture()->GetY()), c.placeY) << "view " << c.view;
        EXPECT_EQ(int(b->GetBubble()->GetX()), c.bubbleX) << "view " << c.view;
        EXPECT_EQ(int(b->GetBubble()->GetY()), c.bubbleY) << "view " << c.view;
        EXPECT_EQ(int(b->GetBubbleText()->GetX()), c.bubbleX) << "view " << c.view;
        // The text sits 20 below the bubble's centre in view 2 and 5 above it in the others: 146 +
        // 20 = 166 against 472 - 5 = 467 in view 0.
        EXPECT_EQ(int(b->GetBubbleText()->GetY()), c.bubbleY + (c.view == 2 ? 20 : -5)) << "view " << c.view;
        int x = 0, y = 0;
        b->GetClockPosition(0, &x, &y);
        EXPECT_EQ(x, c.clockX) << "view " << c.view;
        EXPECT_EQ(y, c.clockY) << "view " << c.view;
        if (c.view == 0) {
            // With 1 as the first argument the clock in view 0 moves from 350 to 430. An onlooker
            // gets 510, the table's centre, even with that argument, and the change takes effect
            // without another Place.
            b->GetClockPosition(1, &x, &y);
            EXPECT_EQ(x, 430) << "leading";
            b->onlooker = 1;
            b->GetClockPosition(1, &x, &y);
            EXPECT_EQ(x, 510) << "onlooker";
        }
    }
}

TEST_F(PlayerBoardTest, StatusPictureByCardHeightAndCharacter)
{
    // The card height changes the layout between 131 and 132: the picture moves 22 px towards the
    // table's centre, as from y 520 to 498 in view 0. In views 0 and 2 a character also pushes it
    // 127 px to the right, 510 + 127 = 637, clear of the figure.
    const struct {
        int view, cardHeight;
        bool character;
        int x, y;
    } cases[] = {
        {0, 131, false, 510, 520}, {0, 132, false, 510, 498}, {0, 131, true, 637, 557},
        {1, 131, true, 210, 370},  {1, 132, false, 232, 370}, {2, 131, false, 510, 220},
        {2, 132, true, 637, 242},  {3, 131, false, 810, 370}, {3, 132, true, 788, 370},
    };
    for (const auto& c : cases) {
        core.SetIntProperty(CPlayerBoard::kPropHandCardHeight, c.cardHeight);
        // The record must be changed before MakeBoard, whose SetSeat takes the character from it.
        // Number 0 leaves the board inactive, 5 makes it active.
        app.GetSeatRecord(1)->characterNo = c.character ? 5 : 0;
        TestBoard* b = MakeBoard(c.view);
        ASSERT_EQ(b->IsActive(), c.character ? 1 : 0);
        b->ShowReady();
        ASSERT_NE(b->GetStatusPicture(), nullptr);
        EXPECT_EQ(int(b->GetStatusPicture()->GetX()), c.x) << "view " << c.view << ", " << c.cardHeight;
        EXPECT_EQ(int(b->GetStatusPicture()->GetY()), c.y) << "view " << c.view << ", " << c.cardHeight;
    }
}

TEST_F(PlayerBoardTest, PointsCountUpInStepsThenArePlaced)
{
    TestBoard* b = MakeBoard(0);
    CLmNumber* points = b->GetPoints();
    b->AddPoints(0);
    EXPECT_EQ(points->IsShown(), 0);
    EXPECT_EQ(points->GetValue(), 0);

    b->AddPoints(25);
    std::set<int> seen;
    // Samples every 50 ms for one second. The set drops repeats, so it holds the values that were
    // on view: steps of 6 up to 24, then a last step of 1 that stops at 25 instead of overshooting
    // to 30. A 0 would fail too, so the first step must come within 50 ms.
    for (int t = 0; t < 20; ++t) {
        RunFor(50);
        seen.insert(points->GetValue());
    }
    EXPECT_EQ(seen, (std::set<int>{6, 12, 18, 24, 25}));
    EXPECT_EQ(points->IsShown(), 1);
    // GetX is the number's centre, hence half its width is added to put its left edge 10 px beyond
    // the name offset.
    const double want = b->GetLeft() + points->GetWidth() / 2 + b->GetNameOffset() + 10;
    EXPECT_EQ(int(points->GetX()), int(want));
    EXPECT_EQ(int(points->GetY()), int(b->GetY()));
    EXPECT_EQ(b->GetNameOffset(), 60 + 56);

    // While replaying the value is set at once; nothing captured hides the number.
    b->replaying = 1;
    // No time passes before the check, so 25 + 10 must be there as soon as the call returns.
    b->AddPoints(10);
    EXPECT_EQ(points->GetValue(), 35);
    b->captured = 0;
    // Visibility follows GetCapturedPoints and not the number's own value, which is still 35 here.
    b->PlacePoints();
    EXPECT_EQ(points->IsShown(), 0);

    b->ClearTurn();
    EXPECT_EQ(points->GetValue(), 0);
    EXPECT_EQ(points->IsShown(), 0);
}

TEST_F(PlayerBoardTest, BombCountPlaceAndClearing)
{
    TestBoard* b = MakeBoard(3);
    b->ShowBombCount(2);
    EXPECT_EQ(b->GetBombCount()->IsShown(), 1);
    EXPECT_GT(b->GetBombCount()->GetPixelAlpha(10, 10), 0) << "the bomb picture";
    EXPECT_EQ(b->GetBombCount()->GetPixelAlpha(75, 2), 0);
    b->ShowBombCount(0);
    EXPECT_EQ(b->GetBombCount()->IsShown(), 0);

    b->ShowPlace(3);
    CLmAnimation* place = b->GetPlacePicture();
    ASSERT_NE(place, nullptr);
    // Places count from 1 and frames from 0, so place 3 shows frame 2. The second ShowPlace below
    // must reuse the same animation and change just its frame.
    EXPECT_TRUE(Shows(place, "名次", 2));
    EXPECT_EQ(place->GetDepth(), 10000);
    EXPECT_EQ(place->GetLayer(), kLmTopLayer);
    b->ShowPlace(1);
    EXPECT_EQ(b->GetPlacePicture(), place);
    EXPECT_TRUE(Shows(place, "名次", 0));

    // Fills in the bomb count, team and status picture first, so that the checks after ClearSeat
    // see them really undone and not merely untouched.
    b->ShowBombCount(4);
    b->SetTeam(1);
    b->ShowReady();
    b->ClearSeat();
    EXPECT_EQ(place->IsShown(), 0);
    EXPECT_EQ(b->GetBombCount()->IsShown(), 0);
    EXPECT_EQ(b->GetStatusPicture()->IsShown(), 0);
    EXPECT_EQ(b->GetCharacterPicture()->IsShown(), 0);
    EXPECT_EQ(b->IsShown(), 0);
    EXPECT_EQ(b->GetTeam(), 0);
    EXPECT_EQ(b->GetChair(), -1);
    // The hover handler has to go with the player, or an empty seat's plate would still react to
    // the mouse.
    EXPECT_EQ(b->GetPlate()->FindBinding(kLmEvMouseEnter), nullptr);
}

TEST_F(PlayerBoardTest, MarksPulseAndTheRankBadgeFollowsTheMatchValue)
{
    TestBoard* b = MakeBoard(1);
    CLmAnimation* mark = b->GetMark();
    b->ShowAutoPlayMark(1);
    EXPECT_TRUE(Shows(mark, "animation_AutoPlay"));
    EXPECT_EQ(mark->IsShown(), 1);
    std::set<int> alphas;
    for (int t = 0; t < 10; ++t) {
        RunFor(200);
        // Alpha is rounded to tenths, 0.46 becoming 5, so tiny differences do not count. More than
        // two values are required because a plain on-off blink would already give two.
        alphas.insert(int(mark->GetAlpha() * 10 + 0.5));
    }
    EXPECT_GT(alphas.size(), 2u) << "pulsing";

    b->ShowOfflineMark(1);
    EXPECT_EQ(b->IsOffline(), 1);
    EXPECT_TRUE(Shows(mark, "animation_Offline"));
    // Switching a mark off falls back to the rank badge, which shares the same animation; the
    // alpha must return to 1 or the badge would stay half faded.
    b->ShowOfflineMark(0);
    EXPECT_EQ(b->IsOffline(), 0);
    EXPECT_EQ(mark->IsShown(), 0) << "match value -1 hides the badge";
    EXPECT_DOUBLE_EQ(mark->GetAlpha(), 1.0);
    RunFor(500);
    EXPECT_DOUBLE_EQ(mark->GetAlpha(), 1.0) << "the pulse was stopped";

    // The badge needs a match, the chair's flag and a value that is not -1. The value is the frame
    // number as it stands, so 4 shows frame 4, unlike the places.
    app.match = 1;
    app.GetChairRecord(1)->matchFlag = 1;
    app.GetChairRecord(1)->matchValue = 4;
    b->ShowAutoPlayMark(0);
    EXPECT_EQ(mark->IsShown(), 1);
    EXPECT_TRUE(Shows(mark, "bit_Duan", 4));
}

TEST_F(PlayerBoardTest, RestCountShowsOnlyForOneOrTwoCards)
{
    TestBoard* b = MakeBoard(2);
    const struct {
        int left;
        bool shown;
    } cases[] = {{0, false}, {1, true}, {2, true}, {3, false}, {27, false}};
    for (const auto& c : cases) {
        b->SetRestCount(c.left);
        // The position is applied even while the count is hidden, as the x check in each round
        // shows.
        b->PlaceRestCount(300, 90);
        EXPECT_EQ(b->GetRestCount()->IsShown(), c.shown ? 1 : 0) << c.left;
        EXPECT_EQ(int(b->GetRestCount()->GetX()), 300);
    }
}

TEST_F(PlayerBoardTest, CharacterPictureMirroredAtTheRightHandSeats)
{
    const struct {
        int chairs, view;
        bool mirrored;
    } cases[] = {{3, 0, false}, {3, 1, false}, {3, 2, true}, {4, 0, false},
                 {4, 1, false}, {4, 2, true},  {4, 3, true}};
    const LmFrameInfo shared = Frame("TestFigure");
    // Boards with the same character share this image, so mirroring must work on the board's own
    // copy. The bytes are kept here and compared after all the cases; a flip in place would change
    // them.
    const std::vector<uint8_t> sharedBefore(shared.image->pixels,
                                            shared.image->pixels + shared.image->pixelBytes);
    for (const auto& c : cases) {
        TestBoard* b = Add(new TestBoard);
        b->chairs = c.chairs;
        b->Create(c.view);
        b->SetSeat(1);
        CLmCanvas* pic = b->GetCharacterPicture();
        ASSERT_EQ(pic->IsShown(), 1);
        int wrong = 0;
        for (int x = 0; x < kFigureW; ++x) {
            // In a mirrored picture column 0 must hold the last source column, 135 - 1 - 0 = 134.
            // The three rows are the top, one inside and the bottom one.
            const uint32_t want = uint32_t(c.mirrored ? kFigureW - 1 - x : x);
            for (int y : {0, 100, 269})
                wrong += ((pic->GetPixel(x, y) & 0xFF)) != want;
        }
        EXPECT_EQ(wrong, 0) << c.chairs << " chairs, view " << c.view;
    }
    EXPECT_EQ(std::vector<uint8_t>(shared.image->pixels, shared.image->pixels + shared.image->pixelBytes),
              sharedBefore);
    // Numbers 0 and 1 both count as having no character, so the board stays inactive although the
    // seat has a player.
    for (int id : {0, 1}) {
        app.GetSeatRecord(2)->characterNo = id;
        TestBoard* b = MakeBoard(0, 2);
        EXPECT_EQ(b->IsActive(), 0) << id;
    }
}

TEST_F(PlayerBoardTest, BubbleNeedsATallTableAndHidesFiveSecondsAfterTheLastText)
{
    TestBoard* low = MakeBoard(0);
    // The limit is strict: a table 600 high shows no bubble, 601 does. The height is read again by
    // ShowChatText and by Place, so a bubble already on view goes when the table shrinks.
    low->rect.bottom = low->rect.top + 600;
    low->ShowChatText("hello");
    EXPECT_EQ(low->GetBubble()->IsShown(), 0);
    low->rect.bottom = low->rect.top + 601;
    low->ShowChatText("hello");
    EXPECT_EQ(low->GetBubble()->IsShown(), 1);
    low->rect.bottom = low->rect.top + 600;
    low->Place();
    EXPECT_EQ(low->GetBubble()->IsShown(), 0) << "a lower table hides the bubble";

    TestBoard* b = MakeBoard(0);
    b->ShowChatText("hello");
    EXPECT_EQ(b->GetBubble()->IsShown(), 1);
    EXPECT_GT(OpaquePixels(b->GetBubbleText()), 0);
    RunFor(3000);
    b->ShowChatText("#大哭");
    ASSERT_EQ(b->GetEmoticons().size(), 1u);
    // The id is kept instead of the pointer, since the emoticon will be deleted and a pointer to
    // it would dangle.
    const int32_t emoticon = b->GetEmoticons()[0]->GetId();
    // This is 7 s after the first text but 4 s after the second, so the bubble can still be up
    // only if the timer was restarted. The next 1.1 s bring the second text to 5.1 s.
    RunFor(4000);
    EXPECT_EQ(b->GetBubble()->IsShown(), 1) << "the second text restarted the 5 s";
    RunFor(1100);
    EXPECT_EQ(b->GetBubble()->IsShown(), 0);
    EXPECT_TRUE(b->GetEmoticons().empty());
    // The list empties when the bubble hides, but the objects go in a deferred step, so a little
    // time must pass before they are gone.
    RunFor(30);
    EXPECT_FALSE(Exists(emoticon));
}

TEST_F(PlayerBoardTest, BubbleLayoutOfTextAndEmoticons)
{
    // A run of wide letters ahead of an emoticon: in the table below that emoticon is dropped and
    // the text alone is drawn. The other rows show that an incomplete or unknown name stays text,
    // that the search goes on after it, and that a fourth emoticon is left out.
    const std::string ws(24, 'w');
    const struct {
        std::string text;
        size_t emoticons;
        bool text_drawn;
        std::vector<std::string> names;
    } cases[] = {
        {"#大哭", 1, false, {"zvf大哭"}},
        {"#大", 0, true, {}},
        {"#猪头", 1, false, {"zvf猪头"}},
        {"好#大哭#", 1, true, {"zvf大哭"}},
        {"#大哭#大哭#大哭#大哭", 3, false, {"zvf大哭", "zvf大哭", "zvf大哭"}},
        {ws + "#大哭", 0, true, {}},
        {"#xx#猪头", 1, true, {"zvf猪头"}},
    };
    TestBoard* b = MakeBoard(0);
    for (const auto& c : cases) {
        // One board takes all the texts in turn, so each call must also clear what the last one
        // left. The size is asserted before the names are indexed.
        b->ShowChatText(c.text.c_str());
        const auto& got = b->GetEmoticons();
        ASSERT_EQ(got.size(), c.emoticons) << c.text;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(Shows(got[i], c.names[i])) << c.text << " " << i;
        EXPECT_EQ(OpaquePixels(b->GetBubbleText()) > 0, c.text_drawn) << c.text;
    }
    // Three emoticons on the first line, 48 px apart from the text's left edge.
    b->ShowChatText("#大哭#大哭#大哭");
    const double left = b->GetBubbleText()->GetLeft(), top = b->GetBubbleText()->GetTop();
    for (size_t i = 0; i < 3; ++i) {
        // Each emoticon takes a 48 px cell and is placed by its centre, giving 24, 72 and 120.
        EXPECT_EQ(int(b->GetEmoticons()[i]->GetX() - left), 24 + 48 * int(i));
        EXPECT_EQ(int(b->GetEmoticons()[i]->GetY() - top), 24);
    }
    // A new table area moves the bubble with its text and emoticons.
    const double emoticonX = b->GetEmoticons()[0]->GetX();
    // Widening the table by 200 moves its centre, and with it view 0's bubble, by half of that:
    // 100.
    b->rect.right += 200;
    b->Place();
    EXPECT_EQ(int(b->GetBubbleText()->GetLeft() - left), 100);
    EXPECT_EQ(int(b->GetEmoticons()[0]->GetX() - emoticonX), 100);
    // Cleared emoticons go with the deferred deletion's first step, not at once.
    std::vector<int32_t> ids;
    // The ids are collected first because ClearBubbleEmoticons empties the list they are read
    // from.
    for (CLmAnimation* e : b->GetEmoticons())
        ids.push_back(e->GetId());
    b->ClearBubbleEmoticons();
    EXPECT_TRUE(Exists(ids[0]));
    RunFor(50);
    for (int32_t id : ids)
        EXPECT_FALSE(Exists(id));
    EXPECT_EQ(OpaquePixels(b->GetBubbleText()), 0);
}

TEST_F(PlayerBoardTest, BoardDeletedAfterItsChildren)
{
    TestBoard* b = MakeBoard(0);
    // Gives the board a status picture, a place picture, a bubble with an emoticon and a points
    // count still running, since no time passes before the modules are unloaded. Its destructor
    // thus meets pointers to children that are already gone.
    b->ShowReady();
    b->ShowPlace(2);
    b->ShowChatText("#大哭");
    b->AddPoints(25);
    ASSERT_TRUE(Exists(b->GetId()));
    // The module deletes the children first: the board's destructor must touch none (ASan).
    core.UnloadAllModules();
}

}  // namespace
