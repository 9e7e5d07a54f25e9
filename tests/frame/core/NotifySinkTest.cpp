/*
 * Checks how a notification passed to Deliver travels through DispatchNotification to a handler,
 * and what the sink remembers about it afterwards. A recording sink overrides the handlers and
 * writes each call into a trace, while two derived sinks put further dispatch stages in front of
 * it, so a test compares whole traces to see who took an id and in which order. Other tests pad or
 * lengthen bodies, or make a handler throw with an application, a connection and a sink wired
 * together. In those, the state remembered before and after the failure is what matters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "frame/core/FrameIds.h"
#include "frame/core/GameConnection.h"
#include "frame/core/GameNotifySink.h"
#include "tests/frame/core/ConnectionTestSupport.h"

namespace {

// Every frame handler records its name and the body it was given.
class RecordingSink : public CGameNotifySink {
public:
    void OnPlayerCalled(const uint8_t* body) override { Hit("OnPlayerCalled", body); }
    void OnRoomNotice(const uint8_t* body) override { Hit("OnRoomNotice", body); }
    void OnChatMessage(const uint8_t* body) override { Hit("OnChatMessage", body); }
    void OnPlayersInfoUpdate(const uint8_t* body) override { Hit("OnPlayersInfoUpdate", body); }
    void OnGameEndedByLeave(const uint8_t* body) override { Hit("OnGameEndedByLeave", body); }
    void OnQuitRequest(const uint8_t* body) override { Hit("OnQuitRequest", body); }
    void OnQuitAnswer(const uint8_t* body) override { Hit("OnQuitAnswer", body); }
    void OnHallMessage(const uint8_t* body) override { Hit("OnHallMessage", body); }
    void OnOnlookerLeft(const uint8_t* body) override { Hit("OnOnlookerLeft", body); }
    void OnGameEndedUnseated(const uint8_t* body) override { Hit("OnGameEndedUnseated", body); }
    void OnGameEndedNoSilver(const uint8_t* body) override { Hit("OnGameEndedNoSilver", body); }
    void OnGameEndedNoScore(const uint8_t* body) override { Hit("OnGameEndedNoScore", body); }
    void OnGameEndedScoreTooHigh(const uint8_t* body) override { Hit("OnGameEndedScoreTooHigh", body); }
    void OnGameEndedPlayerRoundLimit(const uint8_t* body) override
    {
        Hit("OnGameEndedPlayerRoundLimit", body);
    }
    void OnGameEndedTableRoundLimit(const uint8_t* body) override { Hit("OnGameEndedTableRoundLimit", body); }
    void OnOutsideOpenHours(const uint8_t* body) override { Hit("OnOutsideOpenHours", body); }
    void OnGameEndedWithText(const uint8_t* body) override { Hit("OnGameEndedWithText", body); }
    void OnTableChat(const uint8_t* body) override { Hit("OnTableChat", body); }
    void OnMatchOver(const uint8_t* body) override { Hit("OnMatchOver", body); }
    void OnIdleWarning(const uint8_t* body) override { Hit("OnIdleWarning", body); }
    void OnAmuletUsed(const uint8_t* body) override { Hit("OnAmuletUsed", body); }
    void OnSeatNames(const uint8_t* body) override { Hit("OnSeatNames", body); }
    void OnTableViewText(const uint8_t* body) override { Hit("OnTableViewText", body); }
    void OnPlayerSeated(const uint8_t* body) override { Hit("OnPlayerSeated", body); }
    void OnPlayerLeftSeat(const uint8_t* body) override { Hit("OnPlayerLeftSeat", body); }
    void OnTablePlayers(const uint8_t* body) override { Hit("OnTablePlayers", body); }
    void OnTablePlayersTail(const uint8_t* body) override { Hit("OnTablePlayersTail", body); }
    void OnMatchChairs(const uint8_t* body) override { Hit("OnMatchChairs", body); }
    void OnMatchRankList(const uint8_t* body) override { Hit("OnMatchRankList", body); }
    void OnServerMessageBox(const uint8_t* body) override { Hit("OnServerMessageBox", body); }
    void OnMatchBegun(const uint8_t* body) override { Hit("OnMatchBegun", body); }
    void OnMatchTablesLeft(const uint8_t* body) override { Hit("OnMatchTablesLeft", body); }
    void OnMatchPlayerDetails(const uint8_t* body) override { Hit("OnMatchPlayerDetails", body); }
    void OnMatchEnded(const uint8_t* body) override { Hit("OnMatchEnded", body); }
    void OnMatchResult(const uint8_t* body) override { Hit("OnMatchResult", body); }
    void OnEliminationFull(const uint8_t* body) override { Hit("OnEliminationFull", body); }
    // This handler gets no body, so a null pointer is recorded in its place. That keeps one entry
    // in bodies for each frame entry in trace.
    void OnRoundTimeout() override { Hit("OnRoundTimeout", nullptr); }
    void OnMatchCancelled(const uint8_t* body) override { Hit("OnMatchCancelled", body); }
    void OnMatchNotice211202() override { Hit("OnMatchNotice211202", nullptr); }
    void OnSignUpSucceeded(const uint8_t* body) override { Hit("OnSignUpSucceeded", body); }
    void OnWithdrawn(const uint8_t* body) override { Hit("OnWithdrawn", body); }
    void OnSignUpFailed(const uint8_t* body) override { Hit("OnSignUpFailed", body); }
    void OnWithdrawFailed(const uint8_t* body) override { Hit("OnWithdrawFailed", body); }
    void OnMatchListUpdate(const uint8_t* body) override { Hit("OnMatchListUpdate", body); }
    void OnMatchBoardText(const uint8_t* body) override { Hit("OnMatchBoardText", body); }
    void OnSeatResult(const uint8_t* body) override { Hit("OnSeatResult", body); }
    void OnSeatSilver(const uint8_t* body) override { Hit("OnSeatSilver", body); }
    void OnSeatScore(const uint8_t* body) override { Hit("OnSeatScore", body); }
    void OnWealth(const uint8_t* body) override { Hit("OnWealth", body); }
    void OnWealthEx(const uint8_t* body) override { Hit("OnWealthEx", body); }
    void OnTableListUpdate(const uint8_t* body) override { Hit("OnTableListUpdate", body); }
    void OnPlayerStatus(const uint8_t* body) override { Hit("OnPlayerStatus", body); }
    void OnPlayerBadge(const uint8_t* body) override { Hit("OnPlayerBadge", body); }
    void OnLotteryState(const uint8_t* body) override { Hit("OnLotteryState", body); }
    void OnLotteryStateEx(const uint8_t* body) override { Hit("OnLotteryStateEx", body); }
    void OnLotteryDraw(const uint8_t* body) override { Hit("OnLotteryDraw", body); }
    void OnLotteryBroadcast(const uint8_t* body) override { Hit("OnLotteryBroadcast", body); }
    void OnServerText(const uint8_t* body) override { Hit("OnServerText", body); }
    void OnTaskAwardFailed(const uint8_t* body) override { Hit("OnTaskAwardFailed", body); }

    // Records first and acts afterwards, so a handler told to throw still leaves its entry in
    // trace and bodies. Since the throw comes before onBody, a failing handler never runs the
    // callback.
    void Hit(const char* name, const uint8_t* body)
    {
        trace.push_back(std::string("frame:") + name);
        bodies.push_back(body);
        if (throwIn == name)
            throw std::runtime_error("handler failed");
        if (onBody)
            onBody(body);
    }
    std::vector<std::string> trace;
    // Holds the bare pointers the handlers received, not copies of the bytes. Code that wants to
    // look at the contents should do so in onBody, which runs while the handler is still being
    // called. The derived stages add to trace without adding here, so the indexes of the two lists
    // match only for a plain RecordingSink.
    std::vector<const uint8_t*> bodies;
    std::string throwIn;
    std::function<void(const uint8_t*)> onBody;
};

// The card-game stage: its ids first, then the frame's table; every triple is then offered to
// the replay recording.
class CardStageSink : public RecordingSink {
public:
    // An id from the list is answered with 1 and never reaches the frame; for others the frame's
    // own result is passed up. The replay entry is added after either branch, which is why it
    // stands last in the expected traces, even for an id that nobody handles.
    int DispatchNotification(int32_t id, const uint8_t* body, int length) override
    {
        static const int32_t own[] = {201160, 211240, 211300, 221165, 221168, 221170,
                                      223100, 229500, 229550, 229570, 229580};
        bool mine = false;
        for (int32_t o : own)
            mine = mine || o == id;
        int r = 1;
        if (mine)
            trace.push_back("card");
        else
            r = CGameNotifySink::DispatchNotification(id, body, length);
        trace.push_back("replay");
        return r;
    }
};

// The game stage: its ids and nothing more, else the card-game stage.
class GameStageSink : public CardStageSink {
public:
    // Returns as soon as an id matches, so the card stage is not entered and no replay entry
    // follows. For 201160 the trace is just "game", although the card stage lists that id as well.
    int DispatchNotification(int32_t id, const uint8_t* body, int length) override
    {
        // Five of these ids, 201160, 211240, 221170, 223100 and 229500, also stand in the card
        // stage's list. For them this stage wins because it looks first; moving the lookup behind
        // the call to the card stage would change who takes them.
        static const int32_t own[] = {201160, 211040, 211080, 211160,   211240,   221170,  223100,
                                      229500, 400001, 400002, 19840342, 19840343, 19840344};
        for (int32_t o : own) {
            if (o == id) {
                trace.push_back("game");
                return 1;
            }
        }
        return CardStageSink::DispatchNotification(id, body, length);
    }
};

TEST(NotifySink, EachFrameIdReachesItsOwnHandlerOnce)
{
    // Pairs each id constant with the name its handler passes to Hit, so the strings must match
    // those in RecordingSink exactly. OnTablePlayersTail is overridden there but has no row,
    // because no id leads to it directly. If it were called in addition to OnTablePlayers, the
    // trace would hold two entries and the size check below would fail.
    const struct {
        int32_t id;
        const char* handler;
    } rows[] = {{kNoteServerText, "OnServerText"},
                {kNotePlayerCalled, "OnPlayerCalled"},
                {kNoteChatMessage, "OnChatMessage"},
                {kNoteQuitRequest, "OnQuitRequest"},
                {kNoteQuitAnswer, "OnQuitAnswer"},
                {kNoteServerMessageBox, "OnServerMessageBox"},
                {kNoteGameEndedByLeave, "OnGameEndedByLeave"},
                {kNotePlayerLeftSeat, "OnPlayerLeftSeat"},
                {kNotePlayerSeated, "OnPlayerSeated"},
                {kNoteOnlookerLeft, "OnOnlookerLeft"},
                {kNoteHallMessage, "OnHallMessage"},
                {kNoteTablePlayers, "OnTablePlayers"},
                {kNotePlayersInfoUpdate, "OnPlayersInfoUpdate"},
                {kNoteGameEndedNoSilver, "OnGameEndedNoSilver"},
                {kNoteGameEndedUnseated, "OnGameEndedUnseated"},
                {kNoteGameEndedNoScore, "OnGameEndedNoScore"},
                {kNoteGameEndedScoreTooHigh, "OnGameEndedScoreTooHigh"},
                {kNoteGameEndedPlayerRoundLimit, "OnGameEndedPlayerRoundLimit"},
                {kNoteGameEndedTableRoundLimit, "OnGameEndedTableRoundLimit"},
                {kNoteOutsideOpenHours, "OnOutsideOpenHours"},
                {kNoteGameEndedWithText, "OnGameEndedWithText"},
                {kNoteMatchChairs, "OnMatchChairs"},
                {kNoteMatchRankList, "OnMatchRankList"},
                {kNoteMatchEnded, "OnMatchEnded"},
                {kNoteMatchResult, "OnMatchResult"},
                {kNoteMatchBegun, "OnMatchBegun"},
                {kNoteTableChat, "OnTableChat"},
                {kNoteMatchCancelled, "OnMatchCancelled"},
                {kNoteMatchNotice211202, "OnMatchNotice211202"},
                {kNoteSignUpSucceeded, "OnSignUpSucceeded"},
                {kNoteWithdrawn, "OnWithdrawn"},
                {kNoteSignUpFailed, "OnSignUpFailed"},
                {kNoteWithdrawFailed, "OnWithdrawFailed"},
                {kNoteEliminationFull, "OnEliminationFull"},
                {kNoteMatchTablesLeft, "OnMatchTablesLeft"},
                {kNoteRoundTimeout, "OnRoundTimeout"},
                {kNoteMatchPlayerDetails, "OnMatchPlayerDetails"},
                {kNoteMatchListUpdate, "OnMatchListUpdate"},
                {kNoteMatchBoardText, "OnMatchBoardText"},
                {kNoteRoomNotice, "OnRoomNotice"},
                {kNoteMatchOver, "OnMatchOver"},
                {kNotePlayerStatus, "OnPlayerStatus"},
                {kNotePlayerBadge, "OnPlayerBadge"},
                {kNoteSeatResult, "OnSeatResult"},
                {kNoteSeatSilver, "OnSeatSilver"},
                {kNoteSeatScore, "OnSeatScore"},
                {kNoteTableListUpdate, "OnTableListUpdate"},
                {kNoteIdleWarning, "OnIdleWarning"},
                {kNoteAmuletUsed, "OnAmuletUsed"},
                {kNoteSeatNames, "OnSeatNames"},
                {kNoteTableViewText, "OnTableViewText"},
                {kNoteWealth, "OnWealth"},
                {kNoteWealthEx, "OnWealthEx"},
                {kNoteLotteryState, "OnLotteryState"},
                {kNoteLotteryStateEx, "OnLotteryStateEx"},
                {kNoteLotteryDraw, "OnLotteryDraw"},
                {kNoteLotteryBroadcast, "OnLotteryBroadcast"},
                {kNoteTaskAwardFailed, "OnTaskAwardFailed"}};
    // Stops the build when a row is added or dropped without changing the number, so the table
    // cannot quietly shrink and leave an id untested.
    static_assert(sizeof(rows) / sizeof(rows[0]) == 58, "the frame's table has 58 ids");
    std::vector<std::string> seen;
    for (const auto& row : rows) {
        // A new sink for each row keeps the trace to this one delivery; with a shared sink the
        // size check for exactly one entry would fail from the second row on.
        RecordingSink sink;
        const int32_t word = 5;
        EXPECT_TRUE(sink.Deliver(row.id, &word, 4));
        // Has to be fatal, because the next line reads trace[0], which does not exist when no
        // handler ran.
        ASSERT_EQ(sink.trace.size(), 1u) << row.id;
        EXPECT_EQ(sink.trace[0], std::string("frame:") + row.handler) << row.id;
        // The name comparison above cannot notice two rows that both expect the same handler.
        // Comparing with the names seen so far catches that case, for instance after a row has
        // been copied and only its id changed.
        for (const std::string& s : seen)
            EXPECT_NE(s, sink.trace[0]) << row.id << " shares a handler";
        seen.push_back(sink.trace[0]);
        EXPECT_EQ(sink.GetLastId(), row.id);
        EXPECT_EQ(sink.GetLastLength(), 4);
        EXPECT_EQ(sink.GetLastSubId(), 0);
    }
}

TEST(NotifySink, StagesTakeTheirIdsBeforeTheFrame)
{
    // The traces are complete, not just a part to look for, so a stage that runs in addition or in
    // another order fails too. The rows cover an id held by both stages, one held by a single
    // stage, ids that fall through to the frame, and one that nobody takes.
    const struct {
        int32_t id;
        std::vector<std::string> trace;
    } rows[] = {
        {201160, {"game"}},  // the game takes over a card-game id
        {221170, {"game"}},
        {211040, {"game"}},
        {211300, {"card", "replay"}},
        {229550, {"card", "replay"}},
        {211011, {"frame:OnPlayerSeated", "replay"}},
        {201210, {"frame:OnChatMessage", "replay"}},  // a request id relayed back
        {211202, {"frame:OnMatchNotice211202", "replay"}},
        {211230, {"frame:OnRoundTimeout", "replay"}},
        {123456, {"replay"}},  // no stage knows it
    };
    for (const auto& row : rows) {
        GameStageSink sink;
        // A null body with length 0 is enough here, because the recording handlers store the
        // pointer without reading through it.
        sink.Deliver(row.id, nullptr, 0);
        EXPECT_EQ(sink.trace, row.trace) << row.id;
        EXPECT_EQ(sink.GetLastId(), row.id) << "remembered whichever stage took it";
    }
}

TEST(NotifySink, IdsOutsideTheTableDoNothingAndAreRemembered)
{
    // Zero, a negative number and ids lying near real ones are included, so a lookup by range or
    // by nearest match would be noticed. Deliver still returns true: an unknown id is not a
    // failure.
    for (int32_t id : {0, -1, 1, 60030, 200110, 211001, 211207, 214111, 999999999}) {
        RecordingSink sink;
        const uint8_t body[3] = {1, 2, 3};
        EXPECT_TRUE(sink.Deliver(id, body, 3));
        EXPECT_TRUE(sink.trace.empty()) << id;
        EXPECT_EQ(sink.GetLastId(), id);
        // The length is remembered although no handler ran, so remembering does not depend on the
        // id being found in the table.
        EXPECT_EQ(sink.GetLastLength(), 3);
    }
}

TEST(NotifySink, ShortBodiesReadAsZerosUpToTheirLayoutAndTextsEnd)
{
    // Each row sends fewer bytes than the handler may read. For 211028 nine bytes arrive, so index
    // 8 must read 9 and everything from index 9 up to the full layout must read 0. For 210530 the
    // three letters must be followed by a zero at index 3.
    const struct {
        int32_t id;
        std::vector<uint8_t> body;
        size_t readable;  // bytes the handler may read
    } rows[] = {
        {211011, {7, 0, 0, 0}, sizeof(PlayerInfoRecord)},
        {211010, {}, 36},
        {211400, {1, 2}, 32 + 256},
        {211170, {1}, sizeof(RankList)},
        {211028, {0, 0, 0, 0, 0, 0, 0, 0, 9}, 64 + 8 * sizeof(PlayerInfoRecord)},
        {210530, {'a', 'b', 'c'}, 4},  // a text without its NUL gets one
    };
    for (const auto& row : rows) {
        RecordingSink sink;
        bool checked = false;
        // A failed ASSERT inside a lambda leaves only the lambda, not the test. The flag is
        // therefore set at the very end: it stays false when a byte differs and also when the
        // handler was never called, and the check after Deliver reports both.
        sink.onBody = [&](const uint8_t* body) {
            ASSERT_NE(body, nullptr);
            for (size_t i = 0; i < row.readable; ++i) {
                const uint8_t want = i < row.body.size() ? row.body[i] : 0;
                ASSERT_EQ(body[i], want) << row.id << " byte " << i;
            }
            checked = true;
        };
        // data() of an empty vector may or may not be null, so the null pointer is passed
        // explicitly. This makes the row with an empty body also cover a missing one.
        sink.Deliver(row.id, row.body.empty() ? nullptr : row.body.data(), static_cast<int>(row.body.size()));
        EXPECT_TRUE(checked) << row.id;
        // The remembered length is the one that was delivered, not the padded one: for 211010 it
        // is 0 although the handler could read 36 bytes.
        EXPECT_EQ(sink.GetLastLength(), static_cast<int>(row.body.size()));
    }
    // A long body is passed whole, with its NUL after it.
    RecordingSink sink;
    // The vector holds no zero byte, so strlen can only give 5000 if a NUL was placed directly
    // behind the last character. A body cut to some fixed size would give a smaller number.
    std::vector<uint8_t> text(5000, 'x');
    sink.onBody = [&](const uint8_t* body) {
        EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(body)), text.size());
    };
    sink.Deliver(210530, text.data(), static_cast<int>(text.size()));
    // A negative length counts as none.
    sink.onBody = nullptr;
    // The pointer is valid here and only the length is wrong, so the result of 0 comes from the
    // length alone. The callback was removed first because it expects 5000 characters.
    sink.Deliver(211011, text.data(), -4);
    EXPECT_EQ(sink.GetLastLength(), 0);
}

// The report of a failed dispatch carries what the sink remembered before it.
class ReportingConnection : public CGameConnection {
public:
    // Reads the sink's remembered values at the moment of the call, since they change as soon as
    // the failed delivery is finished. The sink is reached through the application, so a test must
    // set app.sink before it lets a handler throw.
    bool ReportFailedNotification(int32_t id, const void*, int length) override
    {
        CGameNotifySink* sink = GetApp()->GetNotifySink();
        reports.push_back({id, length, sink->GetLastId(), sink->GetLastLength()});
        return true;
    }
    struct Report {
        int32_t id, length, rememberedId, rememberedLength;
    };
    std::vector<Report> reports;
};

TEST(NotifySink, AThrowingHandlerIsReportedThenRemembered)
{
    frametest::ConnApp app;
    ReportingConnection connection;
    RecordingSink sink;
    app.connection = &connection;
    app.sink = &sink;
    const uint8_t body[8] = {};
    // This delivery succeeds and leaves 211020 with length 8 behind. Those values differ from the
    // 211011 and 6 of the failing delivery, so the report shows which of the two it saw.
    EXPECT_TRUE(sink.Deliver(211020, body, 8));
    sink.throwIn = "OnPlayerSeated";
    // The exception does not leave Deliver; it comes back as false.
    EXPECT_FALSE(sink.Deliver(211011, body, 6));
    ASSERT_EQ(connection.reports.size(), 1u);
    EXPECT_EQ(connection.reports[0].id, 211011);
    EXPECT_EQ(connection.reports[0].length, 6);
    EXPECT_EQ(connection.reports[0].rememberedId, 211020) << "the report precedes remembering";
    EXPECT_EQ(connection.reports[0].rememberedLength, 8);
    EXPECT_EQ(sink.GetLastId(), 211011);
    EXPECT_EQ(sink.GetLastLength(), 6);
    // The next notification goes on as usual.
    EXPECT_TRUE(sink.Deliver(211020, body, 4));
    EXPECT_EQ(sink.GetLastId(), 211020);
    // The replay player's failures are not the server's business.
    app.SetReplayMode(1);
    // The handler throws again and Deliver again returns false, but the number of reports stays at
    // 1. Remembering is not affected by replay mode, so the last id changes to 211011 as before.
    EXPECT_FALSE(sink.Deliver(211011, body, 6));
    EXPECT_EQ(connection.reports.size(), 1u);
    EXPECT_EQ(sink.GetLastId(), 211011);
}

TEST(NotifySink, TheReportOfAFailedDispatchCarriesTheRememberedNotification)
{
    frametest::ConnApp app;
    frametest::SetOwnValues(app);
    // Replaces only the sending step and leaves ReportFailedNotification as the base class has it.
    // The test therefore sees the request that the real code builds, byte by byte.
    struct Capture : public CGameConnection {
        // Answers like a successful exchange without a reply: null pointer, length 0, true. The
        // body has to be copied before length is set to 0, because length is both the size of the
        // request and the place for the size of the reply.
        bool SendRequest(std::string&, int32_t id, int& length, const void* body, int&, uint8_t*& reply,
                         int want) override
        {
            reply = nullptr;
            sentId = id;
            sentWant = want;
            sent.assign(static_cast<const uint8_t*>(body), static_cast<const uint8_t*>(body) + length);
            length = 0;
            return true;
        }
        // Copies the bytes out instead of casting the pointer, so the offset needs no alignment.
        // The caller must stay within the captured bytes; nothing is checked here.
        int32_t Word(size_t at) const
        {
            int32_t w;
            std::memcpy(&w, sent.data() + at, 4);
            return w;
        }
        int32_t sentId = 0;
        // Starts at -1 so that the expected 0 can only come from a real call.
        int sentWant = -1;
        std::vector<uint8_t> sent;
    } connection;
    RecordingSink sink;
    app.connection = &connection;
    app.sink = &sink;
    const uint8_t body[12] = {};
    // Leaves 211030 and length 12 as the remembered notification, which the report of the next,
    // failing delivery has to carry.
    sink.Deliver(211030, body, 12);
    sink.throwIn = "OnTablePlayers";
    sink.Deliver(211028, body, 10);
    ASSERT_EQ(connection.sentId, kReqFailedNotification);
    EXPECT_EQ(connection.sentWant, 0);
    // Fatal because the reads below go up to byte 127 and would leave the vector if the request
    // were shorter.
    ASSERT_EQ(connection.sent.size(), 128u);
    // Word i lies at byte 4 * i, so the failed id is word 5 at byte 20 and its length, 10, is word
    // 7 at byte 28. The own table is expected twice in a row.
    const int32_t want[] = {frametest::kOwnUser,
                            frametest::kRoomId,
                            frametest::kOwnTable,
                            frametest::kOwnTable,
                            0,
                            211028,
                            0,
                            10};
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(connection.Word(4 * i), want[i]) << "word " << i;
    // The notification remembered from before the failure follows in its own words: the id at byte
    // 36 and its length of 12 at byte 44.
    EXPECT_EQ(connection.Word(36), 211030);
    EXPECT_EQ(connection.Word(40), 0);
    EXPECT_EQ(connection.Word(44), 12);
    for (size_t i = 52; i < 128; ++i)
        EXPECT_EQ(connection.sent[i], 0) << i;
}

}  // namespace
