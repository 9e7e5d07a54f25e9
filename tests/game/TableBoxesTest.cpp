// The table's score fly and information boxes on the real table view, headless, on the generated
// skin: where the points rise from at four and three seats, what the fly draws and how it ends;
// the game box's pictures and base score; the match box's title, lines and places for the
// washout rule and another rule, its fade or its showing at once in a replay; the boxes' places
// when the table moves and their hiding when the table ends.

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/LmFrameInfo.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmNumber.h"
#include "engine/objects/LmObjectModule.h"
#include "frame/core/FrameRecords.h"
#include "game/TableView.h"
#include "game/base/GameSettings.h"
#include "tests/game/TableViewFixture.h"

namespace {

// A canvas that keeps what was drawn on it: pictures by image and frame, texts with their font
// size and colour.
class DrawRecordingCanvas : public CLmCanvas {
public:
    // Images are compared by pointer, so two entries match only when they come from the same
    // loaded image. Size, angle and alpha of the draw call are not kept.
    struct Picture {
        const LmImage* image;
        int frame, x, y;
        bool operator==(const Picture& o) const
        {
            return image == o.image && frame == o.frame && x == o.x && y == o.y;
        }
    };
    struct Text {
        std::string text;
        int x, y, size;
        uint32_t colour;
        bool centred;
        bool operator==(const Text& o) const
        {
            return text == o.text && x == o.x && y == o.y && size == o.size && colour == o.colour &&
                   centred == o.centred;
        }
    };

    // Forgets the record together with the pixels, so the lists hold only what was drawn since the
    // last clear. Redrawing a reused canvas without Clear would show up as extra entries in the
    // exact comparisons below.
    void Clear() override
    {
        pictures.clear();
        texts.clear();
        CLmCanvas::Clear();
    }
    void DrawFrame(const LmFrameInfo* info, int x, int y, int w, int h, double angle, double alpha) override
    {
        if (info)
            pictures.push_back({info->image, info->frame, x, y});
        CLmCanvas::DrawFrame(info, x, y, w, h, angle, alpha);
    }
    void SetFont(int size, int weight, const char* face) override
    {
        // The text calls carry no size of their own, so the last size set here is stamped on each
        // text recorded. Before the first SetFont it is 0.
        fontSize = size;
        CLmCanvas::SetFont(size, weight, face);
    }
    void DrawText(int x, int y, const char* text) override
    {
        // While DrawTextCentred runs, the base canvas calls back into this override. Skipping that
        // call keeps one entry per text, the centred one, instead of two.
        if (!centring_)
            texts.push_back({text, x, y, fontSize, GetTextColor(), false});
        CLmCanvas::DrawText(x, y, text);
    }
    void DrawTextCentred(int cx, int cy, const char* text) override
    {
        // Recorded with the centre the caller asked for, so the expected places do not depend on
        // the measured width of the text.
        texts.push_back({text, cx, cy, fontSize, GetTextColor(), true});
        centring_ = true;  // it draws through DrawText
        CLmCanvas::DrawTextCentred(cx, cy, text);
        centring_ = false;
    }

    std::vector<Picture> pictures;
    std::vector<Text> texts;
    int fontSize = 0;

private:
    bool centring_ = false;
};

// gtest finds this by argument lookup when it prints a failed comparison. The text appears as its
// byte count, so two texts of equal length at the same place print alike although they compare
// unequal.
std::ostream& operator<<(std::ostream& out, const DrawRecordingCanvas::Text& t)
{
    return out << "{" << t.x << "," << t.y << " size " << t.size << " colour " << t.colour
               << (t.centred ? " centred " : " ") << t.text.size() << " bytes}";
}
std::ostream& operator<<(std::ostream& out, const DrawRecordingCanvas::Picture& p)
{
    return out << "{frame " << p.frame << " at " << p.x << "," << p.y << "}";
}

// The real view, its canvases recording, its seat count settable.
class BoxesView : public CTableView {
public:
    // 0 means no override, and the count then comes from the view's own logic. The fly test sets 3
    // or 4 to go through both layouts.
    int GetChairs() override { return chairs ? chairs : CTableView::GetChairs(); }
    // Takes over the view's canvas making, so that the boxes and the fly panel are recording
    // canvases, which Recorded relies on. A canvas that did not get registered is deleted here and
    // the caller gets null.
    CLmCanvas* CreateCanvas(int w, int h, uint32_t colourKey) override
    {
        CLmObjectModule* module = GetObjectModule();
        if (module == nullptr)
            return nullptr;
        auto* canvas = new DrawRecordingCanvas;
        canvas->Create(w, h, colourKey, &module->GetTextRenderer());
        AddObject(canvas);
        if (!canvas->IsRegistered()) {
            delete canvas;
            return nullptr;
        }
        return canvas;
    }
    int chairs = 0;
};

class TableBoxesTest : public tabletest::BasicTableViewFixture<BoxesView> {
public:
    // The settings outlive a single test, so they are copied here and put back in the destructor.
    // Otherwise a change made during one test would carry over into the next.
    TableBoxesTest() : saved_(GetGameSettings()) {}
    ~TableBoxesTest() override { GetGameSettings() = saved_; }

    static DrawRecordingCanvas* Recorded(CLmCanvas* canvas)
    {
        auto* r = dynamic_cast<DrawRecordingCanvas*>(canvas);
        EXPECT_NE(r, nullptr);
        return r;
    }
    DrawRecordingCanvas::Picture Drawn(const char* picture, int frame, int x, int y)
    {
        return {Frame(picture, frame).image, frame, x, y};
    }
    int Count(const std::string& sound)
    {
        int n = 0;
        for (const std::string& s : Sounds())
            n += s == sound;
        return n;
    }
    // Writes the rule straight into the match data at its fixed offsets. Each field is zeroed
    // first, so a shorter rule leaves no tail of the one before. The name is copied by length and
    // may fill its field without a terminator; neither name nor text may be longer than its field.
    void SetRule(const char* name, size_t nameLength, const char* text)
    {
        auto* block = reinterpret_cast<char*>(&app.MatchBlock());
        std::memset(block + CTableView::kMatchRuleNameAt, 0, CTableView::kMatchRuleNameSize);
        std::memcpy(block + CTableView::kMatchRuleNameAt, name, nameLength);
        std::memset(block + CTableView::kMatchRuleTextAt, 0, CTableView::kMatchRuleTextSize);
        std::memcpy(block + CTableView::kMatchRuleTextAt, text, std::strlen(text));
    }
    // Match mode with the own chair's record, base score 50, the round's third game.
    void EnterMatch()
    {
        // The own user id in chair 0's record is what lets the match box write its lines. The 50
        // and the 3 come back in them as 50分 and 第3局.
        app.match = 1;
        app.GetChairRecord(0)->userId = kOwnUserId;
        app.Store().GetSnapshot()->head.baseSilver = 50;
        app.Store().GetSnapshot()->head.gamesPlayed = 3;
    }

private:
    GameSettings saved_;
};

// ---- score fly --------------------------------------------------------------------------------

TEST_F(TableBoxesTest, ScoreFlyRisesSixtyFromEachSeatsPlaceAndHidesAtTheEnd)
{
    // The table is 1000 x 700 at (10, 20).
    const struct {
        // Places are in window coordinates: 580, 545 lies 570, 525 from the table's corner. The
        // seat at x 760 is view 3 with four seats but view 2 with three, where view 3 does not
        // exist.
        int chairs, viewPosition;
        int x, y;  // -1: no such place
    } cases[] = {
        {4, 0, 580, 545}, {4, 1, 260, 400}, {4, 2, 580, 195}, {4, 3, 760, 400}, {4, 4, -1, -1},
        {3, 0, 510, 545}, {3, 1, 260, 380}, {3, 2, 760, 380}, {3, 3, -1, -1},   {4, -1, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.chairs) + " seats, view " + std::to_string(c.viewPosition));
        view->chairs = c.chairs;
        // The sound list grows across the cases, so each case compares with the count taken just
        // before its own call.
        const int sounds = Count("Snd_WinScore");
        const bool wasShown = view->scoreFlyPanel && view->scoreFlyPanel->IsShown();
        view->ShowScoreFly(c.viewPosition, 15);
        if (c.x < 0) {
            EXPECT_EQ(Count("Snd_WinScore"), sounds);
            EXPECT_EQ(view->scoreFlyPanel && view->scoreFlyPanel->IsShown(), wasShown);
            continue;
        }
        ASSERT_NE(view->scoreFlyPanel, nullptr);
        CLmCanvas* panel = view->scoreFlyPanel;
        EXPECT_EQ(panel->GetWidth(), 100);
        EXPECT_EQ(panel->GetHeight(), 40);
        EXPECT_EQ(panel->GetX(), c.x);
        EXPECT_EQ(panel->GetY(), c.y);
        EXPECT_TRUE(panel->IsShown());
        // The fly before this one left the panel faded, so full alpha shows that a new fly resets
        // it.
        EXPECT_EQ(panel->GetAlpha(), 1.0);
        EXPECT_EQ(Count("Snd_WinScore"), sounds + 1);

        // At 200 ms the panel is on its way, strictly between its start and the place 60 above.
        // Starting at 545 it comes to rest at 485, and x does not change.
        RunFor(200);
        EXPECT_TRUE(panel->IsShown());
        EXPECT_LT(panel->GetY(), c.y);
        EXPECT_GT(panel->GetY(), c.y - 60);
        // Three more seconds cover the rest of the rise, the fade and the hide. The final alpha
        // need only be below one half, so the test does not depend on the last fade step.
        RunFor(3000);
        EXPECT_FALSE(panel->IsShown());
        EXPECT_EQ(panel->GetX(), c.x);
        EXPECT_EQ(panel->GetY(), c.y - 60);
        EXPECT_LT(panel->GetAlpha(), 0.5);
    }
}

TEST_F(TableBoxesTest, ScoreFlyDrawsAPlusAndThePointsAndNothingBelowOne)
{
    view->ShowScoreFly(1, 0);
    view->ShowScoreFly(1, -20);
    EXPECT_EQ(view->scoreFlyPanel, nullptr);
    EXPECT_EQ(Count("Snd_WinScore"), 0);

    view->ShowScoreFly(1, 105);
    ASSERT_NE(view->scoreFlyPanel, nullptr);
    const std::vector<DrawRecordingCanvas::Picture>& drawn = Recorded(view->scoreFlyPanel)->pictures;
    ASSERT_EQ(drawn.size(), 4u);
    const LmFrameInfo plus = Frame("digitPlus"), digit = Frame("digitScore");
    // In the digit image the frame number equals the digit, so 105 becomes frames 1, 0 and 5 after
    // the plus, with the inner zero drawn.
    const struct {
        const LmImage* image;
        int frame;
    } want[] = {{plus.image, 0}, {digit.image, 1}, {digit.image, 0}, {digit.image, 5}};
    // The plus takes a cell of one digit width like the others, so picture i starts i digit widths
    // after the first.
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(drawn[i].image, want[i].image) << i;
        EXPECT_EQ(drawn[i].frame, want[i].frame) << i;
        // Side by side, the whole text inside the panel.
        EXPECT_EQ(drawn[i].x, drawn[0].x + int(i) * digit.width) << i;
        EXPECT_EQ(drawn[i].y, drawn[0].y) << i;
    }
    EXPECT_GE(drawn[0].x, 0);
    EXPECT_LE(drawn[3].x + digit.width, 100);
    EXPECT_GE(drawn[0].y, 0);
    EXPECT_LE(drawn[0].y + digit.height, 40);
    // The pen never shows on the table itself.
    ASSERT_NE(view->scoreFlyNumber, nullptr);
    EXPECT_FALSE(view->scoreFlyNumber->IsShown());
}

TEST_F(TableBoxesTest, ASecondFlyBeforeTheFirstEndedStartsAfreshAndEndsOnce)
{
    view->ShowScoreFly(0, 10);
    RunFor(200);
    // Comes 200 ms into the first fly, while that one's later steps are still pending and have to
    // be dropped.
    view->ShowScoreFly(2, 20);
    CLmCanvas* panel = view->scoreFlyPanel;
    EXPECT_EQ(panel->GetY(), 195);
    // The first fly's fade and hide never catch up with the second.
    RunFor(300);
    // This is 500 ms after the first call but only 300 after the second. Full alpha also shows
    // that the second fly's own fade has not begun by then.
    EXPECT_TRUE(panel->IsShown());
    EXPECT_EQ(panel->GetAlpha(), 1.0);
    RunFor(3000);
    EXPECT_FALSE(panel->IsShown());
    EXPECT_EQ(panel->GetY(), 135);
    EXPECT_EQ(Count("Snd_WinScore"), 2);
}

TEST_F(TableBoxesTest, PointsAwardedToASeatFlyFromItsPlace)
{
    SetOwnChair(1);  // chair 3 sits two places on: the top of the table
    // The award takes its points from the snapshot and uses them up, which is why the second call
    // below has nothing to fly.
    app.Store().GetSnapshot()->tablePoints = 25;
    view->AwardTablePoints(3);
    ASSERT_NE(view->scoreFlyPanel, nullptr);
    EXPECT_EQ(view->scoreFlyPanel->GetX(), 580);
    EXPECT_EQ(view->scoreFlyPanel->GetY(), 195);
    EXPECT_EQ(Count("Snd_WinScore"), 1);
    // Nothing left on the table: nothing flies.
    view->AwardTablePoints(3);
    EXPECT_EQ(Count("Snd_WinScore"), 1);
}

// ---- game box -------------------------------------------------------------------------------------

TEST_F(TableBoxesTest, GameBoxShowsTheBaseScoreTenInsideTheCornerFadingIn)
{
    // Base 0 must still draw one digit. For 25 the digits stand at 80 and at 80 plus one digit
    // width, and the unit picture follows the last digit directly, so its place moves with the
    // length of the number.
    const struct {
        int base;
        std::vector<int> digits;
    } cases[] = {{25, {2, 5}}, {0, {0}}, {1200, {1, 2, 0, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        app.Store().GetSnapshot()->head.baseSilver = c.base;
        view->ShowGameInfoBox();
        ASSERT_NE(view->gameInfoBox, nullptr);
        CLmCanvas* box = view->gameInfoBox;
        const LmFrameInfo digit = Frame("digit_basescore");
        std::vector<DrawRecordingCanvas::Picture> want = {Drawn("游戏信息框", 0, 0, 0),
                                                          Drawn("str_基础分", 0, 10, 10)};
        int x = 80;
        for (int d : c.digits) {
            want.push_back(Drawn("digit_basescore", d, x, 11));
            x += digit.width;
        }
        want.push_back(Drawn("str_分", 0, x, 11));
        // Exact and in drawing order, background first. The box is shown once per case, so
        // leftovers of an earlier number would fail here.
        EXPECT_EQ(Recorded(box)->pictures, want);
        EXPECT_TRUE(Recorded(box)->texts.empty());

        EXPECT_EQ(box->GetWidth(), Frame("游戏信息框").width);
        EXPECT_EQ(box->GetLeft(), kTable.left + 10);
        EXPECT_EQ(box->GetTop(), kTable.top + 10);
        EXPECT_TRUE(box->IsShown());
        // Each show restarts the fade from 0, even when the case before left the box at full
        // alpha.
        EXPECT_EQ(box->GetAlpha(), 0.0);
        RunFor(120);
        EXPECT_GT(box->GetAlpha(), 0.0);
        EXPECT_LT(box->GetAlpha(), 1.0);
        RunFor(1000);
        EXPECT_EQ(box->GetAlpha(), 1.0);
        EXPECT_FALSE(view->gameInfoNumber->IsShown());
    }
}

TEST_F(TableBoxesTest, GameBoxStaysAwayInMatchMode)
{
    app.match = 1;
    view->ShowGameInfoBox();
    EXPECT_TRUE(view->gameInfoBox == nullptr || !view->gameInfoBox->IsShown());
}

// ---- match box ------------------------------------------------------------------------------------

TEST_F(TableBoxesTest, MatchBoxTitlesTheWashoutRuleAndListsBaseRuleAndExplanation)
{
    EnterMatch();
    using Text = DrawRecordingCanvas::Text;
    const uint32_t c = 0x81C593;
    // The washout rule has a title centred at 130, half of the box's 260, and its lines start at y
    // 40. The other two cases have no title and start at 30; lines are 20 apart in all of them.
    // The colour tag is part of the string handed to DrawText, so it is expected as written.
    const struct {
        const char* rule;
        std::vector<Text> want;
    } cases[] = {
        {"定局淘汰",
         {{"本轮第3局", 130, 25, 20, c, true},
          {"基础分  : 50分", 20, 40, 12, c, false},
          {"赛制    : 定局淘汰", 20, 60, 12, c, false},
          {"赛制说明: <color=655045>每桌打满三局", 20, 80, 12, c, false}}},
        {"积分赛",
         {{"基础分  : 50分", 20, 30, 12, c, false},
          {"赛制    : 积分赛", 20, 50, 12, c, false},
          {"赛制说明: <color=655045>每桌打满三局", 20, 70, 12, c, false}}},
        // A match without a rule in its data: the lines with nothing after them.
        {"",
         {{"基础分  : 50分", 20, 30, 12, c, false},
          {"赛制    : ", 20, 50, 12, c, false},
          {"赛制说明: <color=655045>每桌打满三局", 20, 70, 12, c, false}}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.want.size());
        SetRule(k.rule, std::strlen(k.rule), "每桌打满三局");
        view->ShowMatchInfoBox();
        ASSERT_NE(view->matchInfoBox, nullptr);
        CLmCanvas* box = view->matchInfoBox;
        EXPECT_EQ(box->GetWidth(), 260);
        EXPECT_EQ(Recorded(box)->texts, k.want);
        EXPECT_EQ(Recorded(box)->pictures,
                  (std::vector<DrawRecordingCanvas::Picture>{Drawn("比赛信息框", 0, 0, 0)}));
        // The match box sits exactly on the table's corner, without the inset of 10 that the game
        // box has.
        EXPECT_EQ(box->GetLeft(), kTable.left);
        EXPECT_EQ(box->GetTop(), kTable.top);
        EXPECT_TRUE(box->IsShown());
    }
}

TEST_F(TableBoxesTest, MatchBoxWithoutTheOwnChairRecordIsThePictureAlone)
{
    EnterMatch();
    SetRule("定局淘汰", std::strlen("定局淘汰"), "");
    // Undoes the user id that EnterMatch set, so it has to come after it. The rule's name is in
    // place, so the missing title and lines can only come from the chair record.
    app.GetChairRecord(0)->userId = 0;
    view->ShowMatchInfoBox();
    ASSERT_NE(view->matchInfoBox, nullptr);
    EXPECT_TRUE(Recorded(view->matchInfoBox)->texts.empty());
    EXPECT_EQ(Recorded(view->matchInfoBox)->pictures.size(), 1u);
    EXPECT_TRUE(view->matchInfoBox->IsShown());
}

TEST_F(TableBoxesTest, MatchRuleFromTheHallIsBoundedAndCutAtWholeCharacters)
{
    // 31 bytes of name with no end: 15 whole characters and a lead byte cut off at the field's end.
    std::string full;
    for (int i = 0; i < 16; ++i)
        full += "赛";
    SetRule(full.data(), CTableView::kMatchRuleNameSize, "");
    // The field's last byte begins a character that does not fit, so the name ends after 30 bytes
    // and no half character is returned.
    EXPECT_EQ(CTableView::GetMatchRuleName(), full.substr(0, 30));
    std::string text(CTableView::kMatchRuleTextSize, 'x');
    std::memcpy(reinterpret_cast<char*>(&app.MatchBlock()) + CTableView::kMatchRuleTextAt, text.data(),
                text.size());
    EXPECT_EQ(CTableView::GetMatchRuleText(), text.substr(0, CTableView::kMatchRuleTextSize - 1));
}

TEST_F(TableBoxesTest, MatchBoxShowsAtOnceInAReplayAndFadesInOtherwise)
{
    EnterMatch();
    SetRule("定局淘汰", std::strlen("定局淘汰"), "");
    // The replay comes first and leaves the box at alpha 1, so the 0 expected in the second round
    // shows that a normal show starts its fade anew.
    for (int replay : {1, 0}) {
        SCOPED_TRACE(replay);
        app.SetReplayMode(replay);
        view->ShowMatchInfoBox();
        CLmCanvas* box = view->matchInfoBox;
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->IsShown());
        EXPECT_EQ(box->GetAlpha(), replay ? 1.0 : 0.0);
        RunFor(1000);
        EXPECT_EQ(box->GetAlpha(), 1.0);
    }
}

// ---- places and the end of the table ------------------------------------------------------------

TEST_F(TableBoxesTest, BoxesFollowTheTableAndGoWhenTheTableEnds)
{
    // Shown before EnterMatch, because in match mode the game box stays away.
    view->ShowGameInfoBox();
    EnterMatch();
    view->ShowMatchInfoBox();
    ASSERT_NE(view->gameInfoBox, nullptr);
    ASSERT_NE(view->matchInfoBox, nullptr);
    Layout(host::RECT{40, 60, 1240, 760});
    EXPECT_EQ(view->gameInfoBox->GetLeft(), 50);
    EXPECT_EQ(view->gameInfoBox->GetTop(), 70);
    EXPECT_EQ(view->matchInfoBox->GetLeft(), 40);
    EXPECT_EQ(view->matchInfoBox->GetTop(), 60);

    // RunFor has not been called since the boxes were shown, so the session ends with their fades
    // unfinished.
    view->EndSession();
    EXPECT_FALSE(view->gameInfoBox->IsShown());
    EXPECT_FALSE(view->matchInfoBox->IsShown());
    // A fade that was under way does not bring a hidden box back.
    RunFor(1000);
    EXPECT_FALSE(view->gameInfoBox->IsShown());
    EXPECT_FALSE(view->matchInfoBox->IsShown());
}

}  // namespace
