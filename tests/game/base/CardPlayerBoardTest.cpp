/*
 * Checks a player's board in two stages. A bare board with counted drawing hooks covers name
 * shortening, picture places, the status picture and the redraws. A fuller board with plate,
 * character picture and mark is then seated at a chair with prepared player records, to check
 * event bindings, the rank badge, character refresh, mirroring and destruction. Boards are created
 * first and seated afterwards, because seating binds events on the plate.
 */
#include "game/base/CardPlayerBoard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/LmIds.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmObjectModule.h"
#include "tests/frame/core/FrameTestSupport.h"
#include "tests/game/base/CardTestSupport.h"

namespace {

// Replaces drawing and placing with counters and fixes the chair count and board rectangle, so
// that a test sees how often the base class asks for work and can work out each position by hand.
class TestBoard : public CCardPlayerBoard {
public:
    void RedrawPlate() override { ++plateRedraws; }
    void PlaceStatusPicture() override { ++statusPlaced; }
    int GetChairCount() override { return chairs; }
    void GetBoardRect(host::RECT* out) override { *out = rect; }
    // Fills the base class member that PlaceCharacterPicture moves. This bare board has no picture
    // until a test calls it.
    void MakeCharacterPicture()
    {
        characterPicture_ =
            GetObjectModule()->CreateCanvas(kCharacterWidth, kCharacterHeight, kLmNoColourKey, this);
    }
    int plateRedraws = 0;
    int statusPlaced = 0;
    int chairs = 4;
    host::RECT rect{100, 50, 900, 650};
};

class CardPlayerBoardTest : public cardtest::CardFixture {
public:
    TestBoard* MakeBoard() { return Add(new TestBoard); }
};

TEST_F(CardPlayerBoardTest, ShortenName)
{
    // "张三丰" is 6 bytes in GBK.
    const struct {
        // Up to 9 bytes stay whole. From 10 on, at most 8 bytes are kept and two dots added,
        // without cutting a two-byte character: "a" plus five characters is 11 bytes and keeps 7,
        // since an eighth byte would be half a character.
        std::string name, shown;
    } cases[] = {
        {"", ""},
        {"abcdefghi", "abcdefghi"},
        {"abcdefghij", "abcdefgh.."},
        {"abcdefghijklmnop", "abcdefgh.."},
        {"张三丰李四", "张三丰李.."},
        {"a张三丰李四", "a张三丰.."},
        {"a张三丰李", "a张三丰李"},
        {"ab张三丰李", "ab张三丰.."},
        {"a张三丰", "a张三丰"},
    };
    TestBoard* board = MakeBoard();
    for (const auto& c : cases)
        EXPECT_EQ(board->ShortenName(c.name.c_str()), c.shown) << c.name.size() << " bytes";
    // A null name counts as an empty one.
    EXPECT_EQ(board->ShortenName(nullptr), "");
}

TEST_F(CardPlayerBoardTest, CharacterPictureBySeat)
{
    // Board (100, 50) 800 x 600; picture 135 x 270; plate 28 high.
    const struct {
        // Places are picture centres, with half sizes 67 and 135. View 0 is at the bottom, 650 -
        // 135 - 28 = 487, and view 1 at the left, 100 + 28 + 67 = 195. The right side is view 2
        // with three chairs but view 3 with four, where view 2 is the top.
        int chairs, view, x, y;
    } cases[] = {
        {3, 0, 500, 650 - 135 - 28}, {4, 0, 500, 487}, {3, 1, 100 + 28 + 67, 350}, {4, 1, 195, 350},
        {3, 2, 900 - 67 - 28, 350},  {4, 3, 805, 350}, {4, 2, 500, 50 + 28 + 135},
    };
    TestBoard* board = MakeBoard();
    board->MakeCharacterPicture();
    ASSERT_NE(board->GetCharacterPicture(), nullptr);
    for (const auto& c : cases) {
        board->chairs = c.chairs;
        // Chairs and view are both set before placing, since the same view number means another
        // side when the chair count changes.
        board->SetViewIndex(c.view);
        board->PlaceCharacterPicture();
        EXPECT_EQ(int(board->GetCharacterPicture()->GetX()), c.x) << c.chairs << " chairs, view " << c.view;
        EXPECT_EQ(int(board->GetCharacterPicture()->GetY()), c.y) << c.chairs << " chairs, view " << c.view;
    }
}

TEST_F(CardPlayerBoardTest, StatusPictureIsMadeOnceThenOnlyItsFramesChange)
{
    TestBoard* board = MakeBoard();
    EXPECT_EQ(board->GetStatusPicture(), nullptr);
    // Hiding before any status picture exists must do nothing, and must not create one.
    board->HideStatusPicture();
    board->ShowReady();
    CLmAnimation* status = board->GetStatusPicture();
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(Shows(status, "animation_Ready"));
    EXPECT_EQ(status->GetDepth(), 10000);
    EXPECT_EQ(status->GetLayer(), kLmTopLayer);
    EXPECT_EQ(status->IsShown(), 1);
    board->ClearStatus();
    EXPECT_EQ(status->IsShown(), 0);
    board->ShowStatusPicture("不出");
    // The same object is used again with another frame. Its width has to follow the new picture.
    EXPECT_EQ(board->GetStatusPicture(), status);
    EXPECT_TRUE(Shows(status, "不出"));
    EXPECT_EQ(int(status->GetWidth()), 60);
    EXPECT_EQ(status->IsShown(), 1);
    // One placing for each of the two pictures shown; clearing the status does not place it again.
    EXPECT_EQ(board->statusPlaced, 2);
}

TEST_F(CardPlayerBoardTest, HoverAndTurnRedrawThePlate)
{
    TestBoard* board = MakeBoard();
    LmEvent e{};
    board->SendEvent(&MakeEvent(e, board->GetId(), kBoardEvEnter, 0, 0));
    EXPECT_EQ(board->GetHover(), 1);
    board->SendEvent(&MakeEvent(e, board->GetId(), kBoardEvLeave, 0, 0));
    EXPECT_EQ(board->GetHover(), 0);
    board->SetTurnHighlight(1);
    EXPECT_EQ(board->GetTurnHighlight(), 1);
    // One redraw each for entering, leaving and the turn highlight.
    EXPECT_EQ(board->plateRedraws, 3);
    // No seat was set on this board, so chair and view position still have their start value -1.
    EXPECT_EQ(board->GetChair(), -1);
    EXPECT_EQ(board->GetViewPosition(), -1);
}

}  // namespace

namespace {

constexpr int kFigureW = kCharacterWidth, kFigureH = kCharacterHeight;

// A board with the parts the game's board makes: plate, character picture and mark.
class SeatBoard : public TestBoard {
public:
    // Sets the view index first and makes the parts afterwards, each with the board as its parent.
    // The plate is the board's content and also the object that takes the mouse bindings.
    void Create(int viewPosition) override
    {
        SetViewIndex(viewPosition);
        CLmObjectModule* m = GetObjectModule();
        CLmCanvas* plate = m->CreateCanvas(120, 28, kLmNoColourKey, this);
        // The corners are inclusive, so 119 and 27 cover the whole 120 x 28 plate and leave no
        // transparent edge.
        plate->DrawRect(0, 0, 119, 27, 1, 0);
        SetContent(plate, 0x1BC0EB);
        platePicture_ = plate;
        SetPos(200, 200);
        MakeCharacterPicture();
        LmFrameInfo mark{};
        GetResFrame(&mark, "animation_AutoPlay", 0);
        autoPlayMark_ = m->CreateAnimation(&mark, this);
    }
    void OnSeatSet() override { ++seatSet; }
    void OnSeatCleared() override { ++seatCleared; }
    // Each character number leads to the one figure that the fixture adds, so tests need no real
    // character pictures.
    std::string GetCharacterResource(int) override { return "TestFigure"; }
    CLmAnimation* Mark() const { return autoPlayMark_; }
    CLmObject* Plate() const { return platePicture_; }
    int seatSet = 0;
    int seatCleared = 0;
};

class SeatBoardTest : public cardtest::CardFixture {
public:
    // Prepares the app before any board exists: a recording scene as event target, and four seats
    // with user ids 100 to 103, all with character 5, which has a picture.
    SeatBoardTest()
    {
        scene = Add(new frametest::RecordingScene);
        app.scene = scene;
        for (int c = 0; c < 4; ++c) {
            *app.GetSeatRecord(c) = frametest::Player(100 + c, c, "p");
            app.GetSeatRecord(c)->characterNo = 5;
        }
        // An asymmetric figure: every column its own colour, the left third half transparent.
        std::vector<uint32_t> px;
        // The column goes into the red byte and the row into the lowest one. The row is masked
        // because the figure is 270 high and would run past 255 into the next byte.
        for (int y = 0; y < kFigureH; ++y)
            for (int x = 0; x < kFigureW; ++x)
                px.push_back((x < 45 ? 0x80000000u : 0xFF000000u) | uint32_t(x) << 16 | uint32_t(y & 0xFF));
        AddPicture("TestFigure.pps", kFigureW, kFigureH, px);
    }
    // Each call makes a new board, so its counters start at 0. SetSeat comes last because it binds
    // events on the plate that Create makes.
    SeatBoard* MakeSeat(int view, int chair = 1)
    {
        SeatBoard* b = Add(new SeatBoard);
        b->Create(view);
        b->SetSeat(chair);
        return b;
    }
    // Returns a copy, so one board's figure can be compared with another's. The canvas must have
    // the size of the figure.
    std::vector<uint32_t> CharacterPixels(SeatBoard* b)
    {
        CLmCanvas* c = b->GetCharacterPicture();
        return std::vector<uint32_t>(c->GetPixels(), c->GetPixels() + kFigureW * kFigureH);
    }

    frametest::TestApp app;
    frametest::RecordingScene* scene = nullptr;
};

TEST_F(SeatBoardTest, SeatBindsPlateAndShowsBoard)
{
    SeatBoard* b = MakeSeat(0, 2);
    EXPECT_EQ(b->GetChair(), 2);
    EXPECT_EQ(b->IsShown(), 1);
    EXPECT_EQ(b->seatSet, 1);
    // Hover events go to the board itself, while clicks go to the scene with the player's user id:
    // chair 2 holds user 100 + 2 = 102.
    const struct {
        int32_t trigger, target, event;
        intptr_t p1;
    } bindings[] = {
        {kLmEvMouseEnter, b->GetId(), kBoardEvEnter, 0},
        {kLmEvMouseLeave, b->GetId(), kBoardEvLeave, 0},
        {kLmEvLeftDown, scene->GetId(), 80000047, 102},
        {kLmEvRightDown, scene->GetId(), 80000048, 102},
    };
    for (const auto& want : bindings) {
        const LmEvent* got = b->Plate()->FindBinding(want.trigger);
        ASSERT_NE(got, nullptr) << want.trigger;
        EXPECT_EQ(got->targetId, want.target);
        EXPECT_EQ(got->eventId, want.event);
        EXPECT_EQ(got->p1, want.p1);
    }
    // Hover through the real plate.
    MoveTo(int(b->Plate()->GetX()), int(b->Plate()->GetY()));
    // Gives the engine time to notice the moved mouse and send the enter event through the
    // binding.
    RunFor(30);
    EXPECT_EQ(b->GetHover(), 1);

    // A status picture is shown first, so that clearing the seat has one to hide.
    b->ShowReady();
    b->ClearSeat();
    EXPECT_EQ(b->GetChair(), -1);
    EXPECT_EQ(b->IsShown(), 0);
    EXPECT_EQ(b->GetStatusPicture()->IsShown(), 0);
    EXPECT_EQ(b->Plate()->FindBinding(kLmEvMouseEnter), nullptr);
    EXPECT_EQ(b->seatCleared, 1);
    // -1 is no chair: nothing changes.
    b->SetSeat(-1);
    EXPECT_EQ(b->seatSet, 1);
}

TEST_F(SeatBoardTest, RankBadgeFollowsTheMatchValue)
{
    // The badge needs a match, a set flag and a value of at least 0. The value 0 is a real rank
    // and shows frame 0, while -1 shows nothing.
    const struct {
        int match, flag, value;
        bool shown;
    } cases[] = {{0, 1, 3, false}, {1, 0, 3, false}, {1, 1, -1, false}, {1, 1, 0, true}, {1, 1, 7, true}};
    for (const auto& c : cases) {
        app.match = c.match;
        app.GetChairRecord(1)->matchFlag = c.flag;
        app.GetChairRecord(1)->matchValue = c.value;
        // The records are changed before the seat is taken, because seating reads them and sets
        // the mark.
        SeatBoard* b = MakeSeat(1);
        EXPECT_EQ(b->Mark()->IsShown(), c.shown ? 1 : 0) << c.match << c.flag << c.value;
        if (c.shown) {
            EXPECT_TRUE(Shows(b->Mark(), "bit_Duan", c.value));
        }
    }
}

TEST_F(SeatBoardTest, CharactersZeroAndOneShowNoPicture)
{
    for (int id : {0, 1}) {
        app.GetSeatRecord(1)->characterNo = id;
        SeatBoard* b = MakeSeat(0);
        // A character without a picture makes the refresh return 0, deactivates the board and
        // calls the cleared hook, once for each new board.
        EXPECT_EQ(b->Refresh(0, 1), 0) << id;
        EXPECT_EQ(b->IsActive(), 0) << id;
        EXPECT_EQ(b->seatCleared, 1) << id;
    }
    app.GetSeatRecord(1)->characterNo = 5;
    SeatBoard* b = MakeSeat(0);
    EXPECT_EQ(b->Refresh(1, 1), 1);
    EXPECT_EQ(b->IsActive(), 1);
    // With 0 as second argument the refresh returns 0 even though character 5 has a picture.
    EXPECT_EQ(b->Refresh(1, 0), 0);
}

TEST_F(SeatBoardTest, RightHandFiguresAreMirroredOnTheBoardsOwnCanvas)
{
    // The frame's image is shared by all users of the resource, so its bytes are saved to show
    // later that mirroring left them alone.
    const LmFrameInfo shared = Frame("TestFigure");
    const std::vector<uint8_t> sharedBefore(shared.image->pixels,
                                            shared.image->pixels + shared.image->pixelBytes);
    SeatBoard* plain = MakeSeat(0);
    ASSERT_EQ(plain->UpdateCharacterPicture(), 1);
    const std::vector<uint32_t> upright = CharacterPixels(plain);
    // Guards the comparison below: if both ends of a row were equal, a missing mirror could go
    // unnoticed there.
    ASSERT_NE(upright[0], upright[kFigureW - 1]);

    // Only the seats on the right are mirrored, plus view 2 with four chairs: view 2 of three,
    // views 2 and 3 of four.
    const struct {
        int chairs, view;
        bool mirrored;
    } cases[] = {{3, 0, false}, {3, 1, false}, {3, 2, true}, {4, 0, false},
                 {4, 1, false}, {4, 2, true},  {4, 3, true}};
    for (const auto& c : cases) {
        SeatBoard* b = MakeSeat(c.view);
        // Seating already ran with the default of four chairs, so the count is changed first and
        // the picture then drawn again.
        b->chairs = c.chairs;
        ASSERT_EQ(b->UpdateCharacterPicture(), 1);
        const std::vector<uint32_t> got = CharacterPixels(b);
        int wrong = 0;
        for (int y = 0; y < kFigureH; ++y)
            for (int x = 0; x < kFigureW; ++x) {
                // In a mirrored row 135 wide, x 0 must show the upright column 134 and x 134 the
                // column 0. Rows stay in place.
                const int from = c.mirrored ? kFigureW - 1 - x : x;
                wrong += got[size_t(y) * kFigureW + x] != upright[size_t(y) * kFigureW + from];
            }
        EXPECT_EQ(wrong, 0) << c.chairs << " chairs, view " << c.view;
    }
    EXPECT_EQ(std::vector<uint8_t>(shared.image->pixels, shared.image->pixels + shared.image->pixelBytes),
              sharedBefore);
}

TEST_F(SeatBoardTest, BoardDeletedAfterItsChildren)
{
    SeatBoard* b = MakeSeat(0);
    // Adds the status picture, so the board has this child too when the modules are unloaded.
    b->ShowReady();
    const int32_t id = b->GetId();
    ASSERT_TRUE(Exists(id));
    // The module deletes the children first: the board's destructor must touch none (ASan).
    core.UnloadAllModules();
}

}  // namespace
