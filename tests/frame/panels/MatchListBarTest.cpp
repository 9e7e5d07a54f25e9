// The match list bar and the match list on real modules (headless display, fake clock): the
// clock and sign-up lines, the rank digits, the title, and the list's rows, highlight, menu and
// commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/LmIds.h"
#include "engine/objects/LmAnimation.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmNumber.h"
#include "engine/objects/LmTextButton.h"
#include "engine/objects/LmTextStyle.h"
#include "frame/core/FrameRecords.h"
#include "frame/core/GameConnection.h"
#include "frame/core/GameNotifySink.h"
#include "frame/panels/MatchList.h"
#include "frame/panels/MatchListBar.h"
#include "host/Display.h"
#include "host/Window.h"
#include "tests/frame/core/ConnectionTestSupport.h"
#include "tests/frame/core/FrameTestSupport.h"
#include "tests/frame/panels/PanelTestSupport.h"
#include "tests/frame/panels/SidePanelTestSupport.h"

namespace {

// Records each clock or sign-up line as text and then lets the bar draw it as usual, so the tests
// can compare words while the drawing code still runs.
class LineBar : public CMatchListBar {
public:
    void DrawClockLine(const char* line) override
    {
        lines.push_back(line);
        CMatchListBar::DrawClockLine(line);
    }
    std::vector<std::string> lines;
};

// Records the requests of the list without any network. Both calls return true, so the list sees
// them as sent.
class ListConnection : public CGameConnection {
public:
    bool RequestPlayerInfo(int userId) override
    {
        info.push_back(userId);
        return true;
    }
    bool CallPlayer(int userId, int chair) override
    {
        calls.emplace_back(userId, chair);
        return true;
    }
    std::vector<int> info;
    std::vector<std::pair<int, int>> calls;
};

class ListApp : public frametest::TestApp {
public:
    // Hands out a member, so the sink lives exactly as long as the application object.
    CGameNotifySink* GetNotifySink() override { return &sink; }
    CGameNotifySink sink;
};

// Writes a 32-bit number at a byte offset, not at an index. The copy by bytes needs no named field
// and no particular alignment.
void SetWord(void* record, std::size_t at, int32_t v)
{
    std::memcpy(static_cast<uint8_t*>(record) + at, &v, sizeof(v));
}

// Builds one rank entry. The rank shown in the row goes to byte 16 and is separate from the field
// rank, which stays 0 unless a test sets it.
RankEntry Entry(int userId, int rankShown, int score, const char* name, int state = 0, int out = 0)
{
    RankEntry e{};
    e.userId = userId;
    e.score = score;
    SetWord(&e, 16, rankShown);
    SetWord(&e, 20, state);
    SetWord(&e, 24, out);
    // The name field is 28 bytes from byte 36. A name that long fills it completely and leaves no
    // terminating zero, so a reader has to stop at the field's end by itself.
    std::memcpy(reinterpret_cast<char*>(&e) + 36, name, std::min<std::size_t>(std::strlen(name), 28));
    return e;
}

// A match bar on a headless display, with plain pictures, an own user 1001 and a recording object
// in the side bar's place. Rank data goes into the application's list through Ranks; the bar takes
// it over only when RefreshRankList is called.
class MatchListBarFixture : public paneltest::PanelFixture {
protected:
    MatchListBarFixture()
    {
        AddSolidPicture("SystemMatchListBar.pps", 240, 380, {0xFF204060});
        AddSolidPicture("digitUserRank.pps", 12, 16, std::vector<uint32_t>(10, 0xFF806040));
        AddSolidPicture("digitUserRest.pps", 10, 14, std::vector<uint32_t>(10, 0xFF806040));
        AddSolidPicture("bitDivision.pps", 8, 16, {0xFF806040});
        AddSolidPicture("MatchListBlock.pps", 200, 20, std::vector<uint32_t>(5, 0xFF405060));
        // The five pictures for the rows all have the same colour, so a test of the background
        // need not know which kind a row has.
        app.match = 1;
        app.connection = &connection;
        app.StartFields().userId = 1001;
        // The bar's messages to the side bar are bound to this object's id, so it is made before
        // the bar.
        side = MakeNamedOwner("SubSystem");
        bar = new LineBar;
        bar->SetPos(400, 300);
        bar->SetSize(240, 380);
        // Added last, when the pictures, the match flag, the user id and the side bar are all in
        // place for the bar to find.
        objects->AddObject(bar, root);
    }
    // Overwrites the head and the first entries only. Entries from a longer list before stay in
    // memory behind the new count, so the bar must go by the count.
    void Ranks(const std::vector<RankEntry>& entries, int remaining, int leadingCount = 0,
               int leadingFlag = 0)
    {
        RankList& r = app.Ranks();
        r.head.count = int32_t(entries.size());
        r.head.carried12 = remaining;
        r.head.leadingCount = leadingCount;
        r.head.leadingFlag = leadingFlag;
        for (std::size_t i = 0; i < entries.size(); ++i)
            r.entries[i] = entries[i];
    }
    // Calls OnEvent directly instead of queueing, so the effects of the handler itself can be
    // checked on the next line.
    void Send(CLmObject* target, int32_t id, intptr_t p1 = 0)
    {
        LmEvent e;
        MakeEvent(e, target->GetId(), id, p1, 0);
        target->OnEvent(&e);
    }

    ListApp app;
    ListConnection connection;
    lmtest::EventRecorder* side = nullptr;
    LineBar* bar = nullptr;
};

// ---- clock and sign-up line --------------------------------------------------------------------
TEST_F(MatchListBarFixture, ClockLines)
{
    // A negative clock value is the number of seconds already played, and the one tick after the
    // resume adds a second. So -3724 gives 3725 s, shown as 1 h 2 min 5 s, and -59 carries over to
    // a full minute. INT32_MIN has no positive counterpart in 32 signed bits: 2147483648 plus 1 is
    // 596523 h 14 min 9 s.
    const struct {
        bool chair;
        int32_t clockValue;
        const char* line;
    } rows[] = {
        {false, -3724, "           <rgb=115,226,149>比赛进行:<rgb=198,255,10>01小时02分05秒"},
        {false, -90, "           <rgb=115,226,149>比赛进行:<rgb=198,255,10>00小时01分31秒"},
        {true, -59,
         " <rgb=115,226,149>总第<rgb=198,255,10> 07 <rgb=115,226,149>局   比赛进行:"
         "<rgb=198,255,10>00小时01分00秒"},
        {false, INT32_MIN, "           <rgb=115,226,149>比赛进行:<rgb=198,255,10>596523小时14分09秒"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        GameChairRecord* chair = app.GetChairRecord(0);
        // The game number appears only when the chair holds the own user, 1001. played is 7 in
        // every row, so its absence from the other lines comes from the user id alone.
        chair->userId = row.chair ? 1001 : 0;
        chair->played = 7;
        SetWord(&app.MatchState(), CMatchListBar::kClockValueAt, row.clockValue);
        bar->ResumeClock();
        bar->ClockTick();
        EXPECT_EQ(bar->lines.back(), row.line);
        // Leaves the clock stopped after the last row, without which the check below could not
        // tell whether a value of 5 had started it.
        bar->StopClock();
    }
    // A clock value of 0 or more resumes nothing.
    SetWord(&app.MatchState(), CMatchListBar::kClockValueAt, 5);
    bar->ResumeClock();
    EXPECT_FALSE(bar->IsClockRunning());
}

TEST_F(MatchListBarFixture, OneTickASecondWhateverTheRefreshes)
{
    // This one event raises the count from 0 to 1 without any time passing.
    Send(bar, 80000001);  // the repeat's event reaches the tick
    EXPECT_EQ(bar->GetClockSeconds(), 1u);
    bar->StartClock();
    SetWord(&app.MatchState(), CMatchListBar::kClockValueAt, -100);
    // Resuming a running clock sets its seconds again but must not add a second repeat. With five
    // extra repeats, the 3 s below would count far more than 3.
    for (int i = 0; i < 5; ++i)
        bar->ResumeClock();
    EXPECT_EQ(bar->GetClockSeconds(), 100u);
    Tick();
    // 3000 ms in steps of 50 give three ticks, from 100 to 103.
    RunFor(3000, 50);
    EXPECT_EQ(bar->GetClockSeconds(), 103u);
    bar->StopClock();
    Tick();
    // Two more seconds after the stop leave the count at 103, so the repeat has really ended.
    RunFor(2000, 50);
    EXPECT_EQ(bar->GetClockSeconds(), 103u);
}

TEST_F(MatchListBarFixture, SignUpCountOnlyBeforeTheBegin)
{
    bar->ShowSignUpCount(12);
    ASSERT_EQ(bar->lines.size(), 1u);
    EXPECT_EQ(bar->lines.back(),
              "    <rgb=115,226,149>本场比赛当前<rgb=255,255,255> 12 <rgb=115,226,149>人报名。");
    // Once the match has begun the line belongs to the clock. The second call may not draw, and
    // the number of lines stays 1.
    app.MatchState().state = kMatchStateBegun;
    bar->ShowSignUpCount(13);
    EXPECT_EQ(bar->lines.size(), 1u);
}

// ---- rank digits -------------------------------------------------------------------------------
TEST_F(MatchListBarFixture, RankDigitsCountInFifthsAndHideForSpecialStates)
{
    RankEntry own = Entry(1001, 1, 10, "me");
    // The digits count to this field, 40, and not to the 1 that Entry stored as the rank shown in
    // the row.
    own.rank = 40;
    Ranks({own, Entry(1002, 2, 5, "b")}, 64);
    bar->RefreshRankList();
    // 40 in steps of 8 and 64 in steps of 12 (|target - shown| / 5, the last step short).
    std::vector<int> rankSeen, restSeen;
    // Notes a value only when it changes, so the order of the steps is tested and not their
    // timing. 40 ticks of 30 ms give 1.2 s for at most six steps. As neither list expects a 0,
    // both counters must have left it by the first sample.
    for (int i = 0; i < 40; ++i) {
        Tick(30);
        const int r = bar->GetRankDigits()->GetValue(), s = bar->GetRestDigits()->GetValue();
        if (rankSeen.empty() || rankSeen.back() != r)
            rankSeen.push_back(r);
        if (restSeen.empty() || restSeen.back() != s)
            restSeen.push_back(s);
    }
    EXPECT_EQ(rankSeen, (std::vector<int>{8, 16, 24, 32, 40}));
    EXPECT_EQ(restSeen, (std::vector<int>{12, 24, 36, 48, 60, 64}));
    EXPECT_TRUE(bar->GetDivision()->IsShown());
    EXPECT_TRUE(bar->GetRestDigits()->IsShown());
    // The place of the rank digits beside the division and the rest digits, the reference for the
    // offsets below.
    const double x = bar->GetRankDigits()->GetX(), y = bar->GetRankDigits()->GetY();

    for (int state : {-1, -2, -4}) {
        SCOPED_TRACE(state);
        // Changes the state of the own entry in place and has only the digits placed again;
        // neither the rank nor the remaining number changes.
        SetWord(&app.Ranks().entries[0], 20, state);
        bar->PlaceRankDigits();
        EXPECT_TRUE(bar->GetRankDigits()->IsShown());
        // The single-number place: 10 right of and 10 below the pair's.
        EXPECT_EQ(bar->GetRankDigits()->GetX() - x, 10);
        EXPECT_EQ(bar->GetRankDigits()->GetY() - y, 10);
        EXPECT_FALSE(bar->GetDivision()->IsShown());
        EXPECT_FALSE(bar->GetRestDigits()->IsShown());
    }
    // Nobody left: all three hidden.
    Ranks({own}, 0);
    // Ranks has written the own entry anew, so its state is 0 again and the digits are hidden
    // because the remaining number is 0.
    bar->RefreshRankList();
    EXPECT_FALSE(bar->GetRankDigits()->IsShown());
    EXPECT_FALSE(bar->GetRestDigits()->IsShown());
}

TEST_F(MatchListBarFixture, TitleShrinksToFitTheCanvas)
{
    // The long title has 40 bytes: 240 less 30 leaves 210, 210 / 40 is 5 in whole numbers, and
    // twice that is size 10. By the same sum five bytes would give 84, but the short title stays
    // at 32. Size 0 in the last row means that the style is left alone; an empty title has no
    // length to divide by.
    const struct {
        const char* title;
        int size;
    } rows[] = {
        {"short", 32},
        {"a match title far longer than the bar is", (240 - 30) / 40 * 2},
        {"", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.title);
        std::memset(app.MatchBlock().matchTitle, 0, sizeof(app.MatchBlock().matchTitle));
        std::strcpy(app.MatchBlock().matchTitle, row.title);
        // Read afresh for each row, because the size left by the row before is what an empty title
        // has to keep.
        LmTextStyle before{};
        bar->GetTitleCanvas()->GetTextStyle(&before);
        bar->DrawMatchTitle();
        LmTextStyle style{};
        bar->GetTitleCanvas()->GetTextStyle(&style);
        EXPECT_EQ(style.size, row.size ? row.size : before.size);
    }
}

TEST_F(MatchListBarFixture, PortraitPressTellsTheSideBar)
{
    // Looks at the binding itself instead of pressing: the target, the event and the own user id
    // in p1 are what the side bar will receive.
    const LmEvent* bound = bar->GetPortrait()->FindBinding(kLmEvLeftDown);
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(bound->targetId, side->GetId());
    EXPECT_EQ(bound->eventId, CMatchListBar::kEvPortrait);
    EXPECT_EQ(bound->p1, 1001);
    // For the right button and for resting the pointer, only the existence of a binding is
    // checked.
    for (int32_t trigger : {kLmEvRightDown, kLmEvRest})
        EXPECT_NE(bar->GetPortrait()->FindBinding(trigger), nullptr) << trigger;
}

// ---- the list ----------------------------------------------------------------------------------
TEST_F(MatchListBarFixture, RowKindsByPositionAndLeaders)
{
    std::vector<RankEntry> entries;
    for (int i = 0; i < 6; ++i)
        entries.push_back(Entry(1001 + i, i + 1, 100 - i, "p"));
    // The own row comes first and is kind 5 in both cases, even among the leaders. The other rows
    // alternate between 4 and 3 by position. With the flag set, rows within the leading count take
    // a kind two lower: for a count of 3, the second and third row become 2 and 1. With the flag
    // at 0 the count has no effect.
    const struct {
        int leadingFlag, leadingCount;
        std::vector<int> kinds;
    } rows[] = {
        {1, 3, {5, 2, 1, 4, 3, 4}},
        {0, 3, {5, 4, 3, 4, 3, 4}},
    };
    for (const auto& row : rows) {
        // The list has to be filled before the refresh, which is where the rows get their kinds.
        Ranks(entries, 6, row.leadingCount, row.leadingFlag);
        std::vector<int> kinds;
        CMatchList* list = bar->GetMatchList();
        bar->RefreshRankList();
        for (int i = 0; i < list->GetRowCount(); ++i)
            kinds.push_back(list->GetRow(i)->GetKind());
        EXPECT_EQ(kinds, row.kinds);
    }
}

// Three players for the three cases the list distinguishes: the own user, one seated at this table
// in chair 1, and one ranked but not seated here. The last one also has a name longer than its
// field.
class MatchListFixture : public MatchListBarFixture {
protected:
    MatchListFixture()
    {
        list = bar->GetMatchList();
        Ranks({Entry(1001, 1, 50, "me"), Entry(1002, 2, 40, "seated"),
               Entry(1003, 3, 30, "abcdefghijklmnopqrstuvwxyz0123456789", 0, 1)},
              3);
        bar->RefreshRankList();
        // Remembers the row objects of the first refresh; later checks compare against these
        // pointers to see that rows are reused.
        for (int i = 0; i < list->GetRowCount(); ++i)
            blocks.push_back(list->GetRow(i));
        *app.GetSeatRecord(1) = frametest::Player(1002, 1, "seated");
        *app.GetSeatRecord(0) = frametest::Player(1001, 0, "me");
        // Lets a lookup by name in the scene find the recording side bar too.
        scene.named["SubSystem"] = side;
        // Copies the text while the event is being handled, so the check later does not depend on
        // the sender's pointer.
        side->onEvent = [this](const LmEvent& e) {
            if (e.eventId == 80000057)
                chat.emplace_back(reinterpret_cast<const char*>(e.p1));
        };
        app.scene = &scene;
    }
    frametest::RecordingScene scene;
    std::vector<std::string> chat;
    CMatchList* list = nullptr;
    std::vector<CMatchListBlock*> blocks;
};

TEST_F(MatchListFixture, RowsInViewAreDrawnWithTheirBackground)
{
    ASSERT_EQ(blocks.size(), 3u);
    RunFor(300, 30);  // the list's redraw shows its rows
    for (CMatchListBlock* block : blocks)
        EXPECT_EQ(block->GetCanvas()->GetPixel(2, 2), 0x605040u);
}

TEST_F(MatchListFixture, ARefreshReusesRowsAndRedrawsWhatChanged)
{
    ASSERT_EQ(blocks.size(), 3u);
    RunFor(300, 30);
    // Takes every pixel of a row's canvas, so any difference in text, background or highlight
    // makes two results unequal.
    auto pixels = [](CMatchListBlock* b) {
        std::vector<uint32_t> p;
        for (int y = 0; y < int(b->GetCanvas()->GetHeight()); ++y)
            for (int x = 0; x < int(b->GetCanvas()->GetWidth()); ++x)
                p.push_back(b->GetCanvas()->GetPixel(x, y));
        return p;
    };
    // The pictures after the first refresh, against which every later one is compared.
    std::vector<std::vector<uint32_t>> first;
    for (CMatchListBlock* b : blocks)
        first.push_back(pixels(b));
    const std::vector<RankEntry> same = {Entry(1001, 1, 50, "me"), Entry(1002, 2, 40, "seated"),
                                         Entry(1003, 3, 30, "abcdefghijklmnopqrstuvwxyz0123456789", 0, 1)};
    std::vector<RankEntry> scored = same;
    scored[1] = Entry(1002, 2, 4000, "seated");  // more digits: a wider text
    // The steps build on each other, so their order matters. "back again" shows that a changed row
    // returns to its first look, and the full list after the shorter one shows that the hidden
    // third row comes back as the same object.
    const struct {
        const char* name;
        std::vector<RankEntry> entries;
        int highlightBefore;        // a row hovered before the refresh (-1 none)
        std::vector<bool> asFirst;  // each row's pixels as after the first refresh
    } rows[] = {
        {"the same list", same, -1, {true, true, true}},
        {"one score changed", scored, -1, {true, false, true}},
        {"back again", same, -1, {true, true, true}},
        {"a hovered row", same, 2, {true, true, true}},
        {"a shorter list", {same[0], same[1]}, -1, {true, true}},
        {"the full list again", same, -1, {true, true, true}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The row is highlighted just before the refresh. If the refresh kept the highlight, both
        // the flag and the pixels would differ from the first time.
        if (row.highlightBefore >= 0)
            Send(list, CMatchListBlock::kEvEntered, list->GetRow(row.highlightBefore)->GetId());
        Ranks(row.entries, 3);
        bar->RefreshRankList();
        RunFor(300, 30);
        // Stops on a wrong count, since the loop below uses it to index blocks and the entries.
        ASSERT_EQ(list->GetRowCount(), int(row.entries.size()));
        for (int i = 0; i < list->GetRowCount(); ++i) {
            CMatchListBlock* b = list->GetRow(i);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b, blocks[std::size_t(i)]) << "row " << i << " is the same object";
            EXPECT_EQ(b->GetUserId(), row.entries[std::size_t(i)].userId);
            EXPECT_FALSE(b->IsHighlighted());
            EXPECT_EQ(pixels(b) == first[std::size_t(i)], row.asFirst[std::size_t(i)]) << "row " << i;
        }
        // Rows beyond the shorter list are kept and hidden rather than deleted, so the pointers in
        // blocks remain usable.
        for (std::size_t i = row.entries.size(); i < blocks.size(); ++i)
            EXPECT_FALSE(blocks[i]->IsShown()) << "a row left over waits hidden";
    }
}

TEST_F(MatchListFixture, HighlightFollowsHoverAndSelection)
{
    ASSERT_EQ(blocks.size(), 3u);
    // The row sends its object id in p1, and the list finds the row by it; the user id is not part
    // of the event.
    Send(list, CMatchListBlock::kEvEntered, blocks[1]->GetId());
    EXPECT_TRUE(blocks[1]->IsHighlighted());
    Send(list, CMatchListBlock::kEvPressed, blocks[1]->GetId());
    EXPECT_EQ(list->GetSelected(), blocks[1]);
    // Selecting a row also asks for the player's details, by user id.
    EXPECT_EQ(connection.info, std::vector<int>{1002});
    // Leaving the selected row takes its highlight, not the selection.
    Send(list, CMatchListBlock::kEvLeft, blocks[1]->GetId());
    EXPECT_FALSE(blocks[1]->IsHighlighted());
    EXPECT_EQ(list->GetSelected(), blocks[1]);
    // Another selection takes the old one's highlight.
    Send(list, CMatchListBlock::kEvEntered, blocks[1]->GetId());
    // Row 2 was never entered, so its highlight comes from the press alone.
    Send(list, CMatchListBlock::kEvPressed, blocks[2]->GetId());
    EXPECT_FALSE(blocks[1]->IsHighlighted());
    EXPECT_TRUE(blocks[2]->IsHighlighted());
    EXPECT_EQ(music->played.back(), "SndSelectBlock");
}

TEST_F(MatchListFixture, MenuCallsOnlyPlayersAtThisTable)
{
    ASSERT_EQ(blocks.size(), 3u);
    // The player of this row is in no seat record, so the menu opens with its call item disabled.
    Send(list, CMatchListBlock::kEvRightPressed, blocks[2]->GetId());  // not at this table
    ASSERT_NE(list->GetMenu(), nullptr);
    EXPECT_TRUE(list->GetMenu()->IsShown());
    EXPECT_FALSE(list->GetCallItem()->IsEnabled());
    // The command is sent although its item is disabled. The handler has to check the player again
    // by itself; it calls nobody and leaves the menu open.
    Send(list, CMatchList::kEvCallPlayer);
    EXPECT_TRUE(connection.calls.empty());
    EXPECT_TRUE(list->GetMenu()->IsShown());

    Send(list, CMatchListBlock::kEvRightPressed, blocks[1]->GetId());
    EXPECT_TRUE(list->GetCallItem()->IsEnabled());
    // A random-seat room calls nobody.
    app.RoomRecord().roomOptions = kRoomOptionRandomSeats;
    Send(list, CMatchList::kEvCallPlayer);
    EXPECT_TRUE(connection.calls.empty());
    app.RoomRecord().roomOptions = 0;
    Send(list, CMatchList::kEvCallPlayer);
    // The user id and chair 1, which comes from the seat record and not from the row's position.
    EXPECT_EQ(connection.calls, (std::vector<std::pair<int, int>>{{1002, 1}}));
    EXPECT_FALSE(list->GetMenu()->IsShown());
    // The call shows here at once as the chat line of the server's report.
    ASSERT_FALSE(chat.empty());
    EXPECT_NE(chat.back().find("呼叫"), std::string::npos) << chat.back();
}

TEST_F(MatchListFixture, CopyTakesTheWholeNameAndClearForgetsTheSelection)
{
    ASSERT_EQ(blocks.size(), 3u);
    // A known text, so that a copy with nothing selected would show as a change.
    host::SetClipboardText("before");
    Send(list, CMatchList::kEvCopyName);
    EXPECT_EQ(host::GetClipboardText(), "before") << "nothing selected, nothing copied";
    // A right press selects the row as well as opening the menu, which gives the copy command its
    // player.
    Send(list, CMatchListBlock::kEvRightPressed, blocks[2]->GetId());
    Send(list, CMatchList::kEvCopyName);
    // 28 bytes of the entry, no byte past its field.
    EXPECT_EQ(host::GetClipboardText(), "abcdefghijklmnopqrstuvwxyz01");
    EXPECT_FALSE(list->GetMenu()->IsShown());

    list->Clear();
    EXPECT_EQ(list->GetSelected(), nullptr);
    // The selection above may have asked for details already, so the check is that the number does
    // not grow, not that it is 0.
    const std::size_t asked = connection.info.size();
    Send(list, CMatchList::kEvDetails);
    EXPECT_EQ(connection.info.size(), asked);
}

// ---- the own portrait on the real side bar, against the game server ----------------------------
class MatchPortraitNet : public sidetest::SideFixtureOf<sidetest::SideApp> {
protected:
    // Nothing left to paint, or draining this thread's messages keeps meeting the window's paint.
    void TearDown() override { host::ValidateRect(window, nullptr); }
};

TEST_F(MatchPortraitNet, PortraitPressAsksTheServerForTheOwnDetails)
{
    constexpr int32_t kRoom = 1;
    ServerConfig config = lmtest::TestServerConfig();
    // The server's log is the only thing this test reads about the request, so logging has to be
    // on before the server starts.
    config.logRequests = true;
    lmtest::InProcessServer server(config);
    frametest::WriteTestKeyTable();
    // Comes before the thread's id is given to the connection, so that this thread already has a
    // queue for messages sent to it.
    host::EnsureMessageQueue();
    CGameConnection real;
    ASSERT_TRUE(frametest::ConnectTo(real, server, host::GetCurrentThreadId()));
    app.connection = &real;
    // The connection, the match flag and the room id are set before MakeSideBar, so the side bar
    // is built for a match and the request carries room 1.
    app.match = 1;
    app.RoomRecord().roomId = kRoom;
    AddSolidPicture("SystemMatchListBar.pps", 240, 380, {0xFF204060});
    MakeSideBar();
    RunFor(22);
    // Null both when no object has this name and when it is of another class; either one ends the
    // test at the next check.
    auto* bar = dynamic_cast<CMatchListBar*>(root->FindObjectByName("MatchListBar"));
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(bar->GetPortrait(), nullptr);
    Press(int(bar->GetPortrait()->GetX()), int(bar->GetPortrait()->GetY()));
    Release(int(bar->GetPortrait()->GetX()), int(bar->GetPortrait()->GetY()));

    // The server's line of it: 32 bytes, the room, the own user and the user asked about (again own).
    const std::string want = ": 32 bytes, reply wanted 0, words " + std::to_string(kRoom) + " " +
                             std::to_string(sidetest::kOwnUser) + " " + std::to_string(sidetest::kOwnUser) +
                             " 0 0 0";
    std::string line;
    // The server works on its own and writes the log in its own time, so the log is read again
    // every 10 ms, up to 500 times. That is about 5 s before the test gives up; a request that
    // arrives sooner ends the loop at once.
    for (int i = 0; i < 500 && line.empty(); ++i) {
        const std::string log = frametest::ReadTestLog();
        const std::size_t at = log.find("request 201230 from #");
        if (at != std::string::npos)
            line = log.substr(at, log.find_first_of("\r\n", at) - at);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(line.empty()) << "the request reached the server";
    // Compares from the colon on, because the number after the # in front of it varies with the
    // connection.
    EXPECT_EQ(line.substr(line.find(':')), want) << line;
    // The paint is cleared before the notices are collected, for the reason given at TearDown: a
    // window still waiting to be painted would keep the draining busy.
    host::ValidateRect(window, nullptr);
    real.Disconnect();
    lmtest::CollectNotices(0, 0);
}

}  // namespace
