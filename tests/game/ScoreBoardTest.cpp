// The side bar's score board on the generated skin: the games of the round read from the table
// snapshot (limited to the table's 30), the team totals, the scroll bar and the columns it
// narrows, the nicknames fitted into their columns, the wheel and the bar moving the list, and
// the table view's refreshes that scroll to the latest game.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/LmIds.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "frame/panels/ListScrollBar.h"
#include "game/ScoreBoard.h"
#include "tests/game/TableViewFixture.h"

namespace {

// The board as the side bar places it: 238 x 170 with its top left at (31, 115).
constexpr int kW = 238, kH = 170;
constexpr int kLeft = 31, kTop = 115;
constexpr int kHeader = 60, kVisible = kH - 80;
constexpr uint32_t kBlack = 0x000000;

class ScoreBoardTest : public tabletest::TableViewFixture {
public:
    TableSnapshot& Snap() { return *app.Store().GetSnapshot(); }

    // Games of the round: team 0 scores 10 (k + 1) in game k, team 1 k - 3; every one of the 30
    // entries is filled, so that a sum past g shows.
    void SetRound(int games)
    {
        Snap().head.roundBlockCount = games;
        for (int k = 0; k < CScoreBoard::kMaxGames; ++k) {
            Snap().head.roundBlock[k] = 10 * (k + 1);
            Snap().head.roundBlock[CScoreBoard::kMaxGames + k] = k - 3;
        }
    }
    CScoreBoard* MakeBoard(int games)
    {
        SetRound(games);
        board = Add(new CScoreBoard);
        board->Resize(kW, kH);
        board->SetPos(kLeft + kW / 2.0, kTop + kH / 2.0);
        board->Refresh();
        RunFor(22);
        return board;
    }
    CListScrollBar* Bar() { return board->GetScrollBar(); }
    CLmCanvas* List() { return board->GetListCanvas(); }
    // The list's first visible row, in list pixels.
    double ListOffset() { return kTop + kHeader - List()->GetTop(); }

    // Columns of canvas row y drawn in colour.
    static std::vector<int> ColumnsOf(CLmCanvas* canvas, int y, uint32_t colour)
    {
        std::vector<int> out;
        for (int x = 0; x < canvas->GetPixelWidth(); ++x)
            if (canvas->GetPixel(x, y) == colour)
                out.push_back(x);
        return out;
    }
    // Whether any pixel of rows top .. bottom - 1 between columns left and right - 1 is colour.
    static bool Drawn(CLmCanvas* canvas, int left, int top, int right, int bottom, uint32_t colour)
    {
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                if (canvas->GetPixel(x, y) == colour)
                    return true;
        return false;
    }

    CScoreBoard* board = nullptr;
};

TEST_F(ScoreBoardTest, GamesOfTheRoundAreLimitedToTheTableAndSummedPerTeam)
{
    const struct {
        int stored;
        int games;
        bool bar;
        int64_t total0, total1;
    } cases[] = {
        {0, 0, false, 0, 0},       {3, 3, false, 60, -6},     {5, 5, false, 150, -5}, {6, 6, true, 210, -3},
        {30, 30, true, 4650, 345}, {40, 30, true, 4650, 345}, {-7, 0, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        MakeBoard(c.stored);
        EXPECT_EQ(board->GetGames(), c.games);
        EXPECT_EQ(board->GetTotal(0), c.total0);
        EXPECT_EQ(board->GetTotal(1), c.total1);
        EXPECT_EQ(Bar()->IsShown(), c.bar ? 1 : 0);
        // Five lines at least, 18 pixels each; the bar takes 14 pixels off the list's width.
        EXPECT_EQ(List()->GetPixelHeight(), 18 * std::max(c.games, 5));
        EXPECT_EQ(List()->GetPixelWidth(), c.bar ? kW - 14 : kW);
        if (c.bar) {
            EXPECT_EQ(Bar()->GetRange(), 18 * c.games - kVisible);
        }
        root->DeleteObject(board, 0);
    }
}

TEST_F(ScoreBoardTest, EmptyRoundShowsFiveBlankLinesAndZeroTotals)
{
    MakeBoard(0);
    CLmCanvas* list = List();
    ASSERT_EQ(list->GetPixelHeight(), 90);
    // Only the background and the grid: four lines between the five rows, no text.
    std::set<uint32_t> colours;
    for (int y = 0; y < list->GetPixelHeight(); ++y)
        for (int x = 0; x < list->GetPixelWidth(); ++x)
            colours.insert(list->GetPixel(x, y));
    EXPECT_EQ(colours, (std::set<uint32_t>{CScoreBoard::kBackColour, CScoreBoard::kGridColour}));
    for (int y : {18, 36, 54, 72})
        EXPECT_EQ(ColumnsOf(list, y, CScoreBoard::kGridColour).size(), size_t(kW)) << y;
    EXPECT_EQ(ColumnsOf(list, 9, CScoreBoard::kGridColour), (std::vector<int>{0, 52, 52 + 93, kW - 1}));

    // The totals line: "累计" and one "0" centred in each team's column.
    CLmCanvas* totals = board->GetTotalsCanvas();
    ASSERT_EQ(totals->GetPixelHeight(), 20);
    // (The text colour comes out a shade off its value after the glyphs' blending.)
    const uint32_t ink = totals->GetPixel(26, 10);
    EXPECT_NE(ink, CScoreBoard::kBackColour);
    EXPECT_LE(std::abs(int(ink & 0xFF) - int(CScoreBoard::kTotalsColour & 0xFF)), 2);
    EXPECT_LE(std::abs(int(ink >> 16) - int(CScoreBoard::kTotalsColour >> 16)), 2);
    for (int centre : {52 + 186 / 4, 52 + 3 * 186 / 4})
        EXPECT_TRUE(Drawn(totals, centre - 4, 3, centre + 4, 17, ink)) << centre;
    EXPECT_DOUBLE_EQ(totals->GetBottom(), kTop + kH);
    EXPECT_DOUBLE_EQ(board->GetHeaderCanvas()->GetTop(), kTop);
    EXPECT_DOUBLE_EQ(List()->GetTop(), kTop + kHeader);
}

TEST_F(ScoreBoardTest, SixGamesShowTheBarAndNarrowBothColumnsBySevenPixels)
{
    // Five games fit: no bar, columns of 93; the sixth brings the bar and columns of 86.
    for (int games : {5, 6}) {
        SCOPED_TRACE(games);
        MakeBoard(games);
        const int w = games == 6 ? 86 : 93;
        EXPECT_EQ(board->GetTeamColumnWidth(), w);
        const int right = List()->GetPixelWidth() - 1;
        EXPECT_EQ(ColumnsOf(List(), 9, CScoreBoard::kGridColour), (std::vector<int>{0, 52, 52 + w, right}));
        EXPECT_EQ(ColumnsOf(board->GetTotalsCanvas(), 10, CScoreBoard::kGridColour),
                  (std::vector<int>{0, 52, 52 + w, kW - 1}));
        // Header: the grid below the tip's row.
        EXPECT_EQ(ColumnsOf(board->GetHeaderCanvas(), 30, CScoreBoard::kGridColour),
                  (std::vector<int>{0, 52, 52 + w, kW - 1}));
        // Every game's line: its title and both points drawn about their centres.
        for (int k = 0; k < games; ++k) {
            const int y0 = 18 * k + 3, y1 = 18 * k + 15;
            EXPECT_TRUE(Drawn(List(), 2, y0, 50, y1, kBlack)) << k;
            EXPECT_TRUE(Drawn(List(), 52 + w / 2 - 3, y0, 52 + w / 2 + 3, y1, kBlack)) << k;
            EXPECT_TRUE(Drawn(List(), 52 + 3 * w / 2 - 3, y0, 52 + 3 * w / 2 + 3, y1, kBlack)) << k;
        }
        if (games == 6) {
            EXPECT_DOUBLE_EQ(Bar()->GetLeft(), kLeft + kW - 14);
            // The arrows end where the visible part of the list does.
            ASSERT_NE(Bar()->GetFirstArrow(), nullptr);
            ASSERT_NE(Bar()->GetSecondArrow(), nullptr);
            EXPECT_DOUBLE_EQ(Bar()->GetFirstArrow()->GetTop(), kTop + kHeader);
            EXPECT_DOUBLE_EQ(Bar()->GetSecondArrow()->GetBottom(), kTop + kHeader + kVisible);
        }
        root->DeleteObject(board, 0);
    }
}

TEST_F(ScoreBoardTest, ShortRoundLeavesTheRemainingLinesBlank)
{
    MakeBoard(3);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(Drawn(List(), 1, 18 * k + 1, kW - 1, 18 * k + 17, kBlack), k < 3) << k;
}

TEST_F(ScoreBoardTest, NamesAreFittedOnWholeCharacters)
{
    // A column of 91 pixels: 15 bytes fit whole; a cut keeps 12 pixels for "..", so 13 bytes.
    const struct {
        const char* name;
        std::string text;
        bool centred;
    } cases[] = {
        {"me", "me", true},
        {"", "", true},
        {"abcdefghijklmno", "abcdefghijklmno", true},
        {"abcdefghijklmnop", "abcdefghijklm..", false},
        {"阿明阿明阿明阿", "阿明阿明阿明阿", true},
        {"a张三李四王五赵六钱七", "a张三李四王五..", false},
        {"ab张三李四王五赵六钱七", "ab张三李四王..", false},
        {"<b>", "<b>", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const ScoreBoardName fitted = FitScoreBoardName(c.name, 91);
        EXPECT_EQ(fitted.text, c.text);
        EXPECT_EQ(fitted.centred, c.centred);
    }
    // No room at all: only the dots.
    EXPECT_EQ(FitScoreBoardName("阿明", 5).text, "..");
}

TEST_F(ScoreBoardTest, HeaderCentresShortNamesAndCutsLongOnesFromTheLeft)
{
    std::strcpy(app.GetSeatRecord(0)->nickname, "me");
    std::strcpy(app.GetSeatRecord(1)->nickname, "a张三李四王五赵六钱七");
    app.GetSeatRecord(3)->userId = 0;  // an empty chair has no name
    MakeBoard(0);
    CLmCanvas* header = board->GetHeaderCanvas();
    ASSERT_EQ(header->GetPixelHeight(), 60);
    // Chair 0 (team 0, first row): "me", two 6-pixel glyphs centred on the column's middle.
    const std::vector<int> me = ColumnsOf(header, 24, kBlack);
    std::vector<int> inTeam0, inTeam1;
    for (int x : me)
        (x < 52 + 93 ? inTeam0 : inTeam1).push_back(x);
    ASSERT_FALSE(inTeam0.empty());
    EXPECT_EQ(inTeam0.front(), 53 + 45 - 6);
    EXPECT_EQ(inTeam0.back(), 53 + 45 + 5);
    // Chair 1 (team 1, first row): cut to "a" and five characters and the dots, from the left.
    ASSERT_FALSE(inTeam1.empty());
    EXPECT_EQ(inTeam1.front(), 52 + 93 + 1);
    EXPECT_EQ(inTeam1.back() - inTeam1.front() + 1, 6 * 15);
    // Chair 2 (team 0, second row) is "north"; chair 3 is empty.
    EXPECT_TRUE(Drawn(header, 53, 44, 52 + 93, 58, kBlack));
    EXPECT_FALSE(Drawn(header, 52 + 94, 41, kW - 1, 59, kBlack));
    // The tip in the first row, "局数" in the first column.
    EXPECT_TRUE(Drawn(header, 1, 3, kW - 1, 17, kBlack));
    EXPECT_TRUE(Drawn(header, 2, 33, 50, 47, kBlack));
}

TEST_F(ScoreBoardTest, WheelOnTheListStepsEighteenWithinTheRange)
{
    MakeBoard(10);  // 180 pixels of list, 90 visible
    ASSERT_EQ(Bar()->GetRange(), 90);
    // The wheel ids are bound on the list alone.
    ASSERT_NE(List()->FindBinding(kLmEvWheelAway), nullptr);
    EXPECT_EQ(List()->FindBinding(kLmEvWheelAway)->eventId, kLmEvScrollUp);
    EXPECT_EQ(List()->FindBinding(kLmEvWheelTowards)->eventId, kLmEvScrollDown);
    EXPECT_EQ(board->FindBinding(kLmEvWheelAway), nullptr);
    EXPECT_EQ(board->GetHeaderCanvas()->FindBinding(kLmEvWheelAway), nullptr);

    // A click gives the list the focus the wheel goes to.
    const int x = kLeft + 20, y = kTop + kHeader + 30;
    Click(x, y);
    const struct {
        int delta;
        int position;
    } steps[] = {{-120, 18}, {-120, 36}, {-120, 54}, {-120, 72}, {-120, 90}, {-120, 90},
                 {120, 72},  {120, 54},  {120, 36},  {120, 18},  {120, 0},   {120, 0}};
    for (const auto& s : steps) {
        input->OnMouseWheel(x, y, s.delta, 0);
        Deliver();
        EXPECT_EQ(Bar()->GetPosition(), s.position);
        EXPECT_DOUBLE_EQ(ListOffset(), s.position);
    }
}

TEST_F(ScoreBoardTest, ScrollBarMovesTheListAndLatestGoesToTheEnd)
{
    MakeBoard(12);  // 216 pixels, range 126
    ASSERT_EQ(Bar()->GetRange(), 126);
    LmEvent e{};
    double values[3] = {27, 90, 216};
    EXPECT_EQ(board->OnEvent(
                  &MakeEvent(e, board->GetId(), kLmEvScrollPosition, reinterpret_cast<intptr_t>(values), 1)),
              1);
    EXPECT_DOUBLE_EQ(ListOffset(), 27);
    // A press low on the track takes the bar and the list down with it.
    Press(int(Bar()->GetX()), int(Bar()->GetBottom()) - 20);
    Release(int(Bar()->GetX()), int(Bar()->GetBottom()) - 20);
    EXPECT_GT(Bar()->GetPosition(), 27);
    EXPECT_DOUBLE_EQ(ListOffset(), Bar()->GetPosition());

    board->ScrollToLatest();
    EXPECT_EQ(Bar()->GetPosition(), 126);
    EXPECT_DOUBLE_EQ(ListOffset(), 126);
    // A redraw starts at the top again.
    board->Refresh();
    EXPECT_EQ(Bar()->GetPosition(), 0);
    EXPECT_DOUBLE_EQ(ListOffset(), 0);

    // Without the bar the latest is the top.
    root->DeleteObject(board, 0);
    MakeBoard(4);
    board->ScrollToLatest();
    EXPECT_EQ(Bar()->GetPosition(), 0);
    EXPECT_DOUBLE_EQ(ListOffset(), 0);
}

TEST_F(ScoreBoardTest, ListIsDrawnOnlyBetweenHeaderAndTotals)
{
    // The screen's 0xAARRGGBB of the board's background.
    const uint32_t back = 0xFF000000u | ((CScoreBoard::kBackColour & 0xFF) << 16) |
                          (CScoreBoard::kBackColour & 0xFF00) | (CScoreBoard::kBackColour >> 16);
    const int x = kLeft + 131;  // clear of the grid and the points
    Tick(50);
    const uint32_t below = ScreenPixel(x, kTop + kH + 40);
    ASSERT_NE(below, back);
    MakeBoard(10);  // 180 pixels of list in 90 visible
    Tick(50);
    EXPECT_EQ(ScreenPixel(x, kTop + kHeader + 22), back);
    EXPECT_EQ(ScreenPixel(x, kTop + kHeader + 18), 0xFF000000u | 0xDDE5CE);  // the first line
    // The list's lower half stays hidden under the totals and off the board.
    EXPECT_EQ(ScreenPixel(x, kTop + kH + 40), below);
    EXPECT_EQ(ScreenPixel(x, kTop + kH - 10), back);
    // Scrolled to the end, its upper half does not cover the header's grid.
    board->ScrollToLatest();
    Tick(50);
    EXPECT_EQ(ScreenPixel(x, kTop + 20), 0xFF000000u | 0xDDE5CE);
    EXPECT_EQ(ScreenPixel(x, kTop + 40), 0xFF000000u | 0xDDE5CE);
    EXPECT_EQ(ScreenPixel(x, kTop + 30), back);
}

TEST_F(ScoreBoardTest, TableViewRefreshesAndScrollsToTheLatestGame)
{
    MakeBoard(0);
    std::vector<uint8_t> names(4 * 52, 0);
    for (int chair = 0; chair < 4; ++chair)
        std::strcpy(reinterpret_cast<char*>(names.data()) + chair * 52, chair == 1 ? "新名字" : "p");
    GameResult result;
    std::memset(&result, 0, sizeof result);
    const struct {
        const char* name;
        std::function<void()> run;
    } callers[] = {
        {"start of the view", [&] { view->StartSession(); }},
        {"a game begins",
         [&] {
             view->OnRoundStart(reinterpret_cast<const uint8_t*>(&Snap().head));
             view->StopDeal();
         }},
        {"a game result", [&] { view->ShowGameResult(reinterpret_cast<const uint8_t*>(&result)); }},
        {"seat names", [&] { view->OnSeatNamesChanged(names.data()); }},
    };
    int games = 8;
    for (const auto& c : callers) {
        SCOPED_TRACE(c.name);
        SetRound(++games);
        board->Refresh();  // back at the top
        ASSERT_EQ(ListOffset(), 0);
        c.run();
        EXPECT_EQ(board->GetGames(), games);
        EXPECT_EQ(Bar()->GetPosition(), 18 * games - kVisible);
        EXPECT_DOUBLE_EQ(ListOffset(), 18 * games - kVisible);
    }
    EXPECT_STREQ(app.GetSeatRecord(1)->nickname, "新名字");
}

}  // namespace
