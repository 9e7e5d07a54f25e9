// The card-game requests at the real game server: each request's id, length, reply flag and
// fields as the server logged and the channel sent them; time-outs; and the success rule with
// the server down.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "game/base/CardGameIds.h"
#include "game/base/CardGameMsgHandler.h"
#include "game/base/GameRequestChannel.h"
#include "tests/frame/core/ConnectionTestSupport.h"
#include "tests/game/base/GameBaseTestSupport.h"

namespace {

using frametest::kOwnChair;
using frametest::kOwnTable;
using frametest::kOwnUser;
using frametest::kRoomId;
using gametest::PutWord;
using gametest::Word;

// The game's channel, keeping a copy of every request it hands to the connection.
class RecordingChannel : public CGameRequestChannel {
public:
    // One request as the caller passed it. The body is an own copy, so it stays readable after the
    // caller's buffer is gone.
    struct Sent {
        int32_t id;
        int wanted;
        std::vector<uint8_t> body;
    };
    bool SendRequest(std::string& text, int32_t requestId, int& length, const void* body, int& resultCode,
                     uint8_t*& reply, int wantReply) override
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(body);
        // Recorded before the base call, so a request counts as sent even when the connection then
        // fails. A zero or negative length gives an empty body instead of a bad pointer range.
        sent.push_back(
            {requestId, wantReply, std::vector<uint8_t>(bytes, bytes + (length > 0 ? length : 0))});
        return CGameRequestChannel::SendRequest(text, requestId, length, body, resultCode, reply, wantReply);
    }
    std::vector<Sent> sent;
};

// One line of the server's request log, which shows the first six 32-bit words of a body. Fields
// further back have to be checked on the channel's own copy.
struct LoggedRequest {
    int32_t id = 0;
    int length = 0;
    int wanted = 0;
    int32_t words[6] = {};
};

// Reads the whole log file again on each call and returns its requests in log order, so callers
// can compare the count before and after a send.
std::vector<LoggedRequest> ServerRequests()
{
    std::string log;
    host::ReadWholeFile(KvxLogFilePath(), &log);
    std::vector<LoggedRequest> out;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t at = line.find("request ");
        const size_t colon = line.find(": ", at == std::string::npos ? 0 : at);
        // A request line needs the id, the colon after it and the length text; other log lines are
        // passed over.
        if (at == std::string::npos || colon == std::string::npos ||
            line.find(" bytes, reply wanted ") == std::string::npos)
            continue;
        LoggedRequest r;
        // The id stands before the colon and the other numbers after it, hence two scans. The
        // second must fill all eight values, so a line that was only partly written is not counted
        // yet.
        if (std::sscanf(line.c_str() + at, "request %d", &r.id) == 1 &&
            std::sscanf(line.c_str() + colon + 2, "%d bytes, reply wanted %d, words %d %d %d %d %d %d",
                        &r.length, &r.wanted, &r.words[0], &r.words[1], &r.words[2], &r.words[3], &r.words[4],
                        &r.words[5]) == 8)
            out.push_back(r);
    }
    return out;
}

// A throw record of count cards, ids first, first + 1 ...
std::vector<uint8_t> ThrowRecord(int32_t count, int32_t first)
{
    // The record keeps its full size whatever the count, with unused card places set to -1.
    // ThrowRecord(1, 5) has 5 at offset 64 and -1 from offset 68 on.
    std::vector<uint8_t> r(kThrowRecordSize, 0);
    std::memset(r.data(), 0x5A, 48);  // the caller's head is not sent
    PutWord(r, 48, 1);
    PutWord(r, 60, count);
    for (int i = 0; i < kThrowMaxCards; ++i)
        PutWord(r, 64 + 4 * static_cast<size_t>(i), i < count ? first + i : -1);
    return r;
}

TEST(CardGameRequestsNet, BodiesMatchTheServersRequestLog)
{
    // Runs each request against a live server and compares two views of it: the server's log for
    // id, length, reply flag and the first six words, and the recorded body for later offsets.
    ServerConfig config = lmtest::TestServerConfig();
    config.logRequests = true;
    frametest::Connected<RecordingChannel> s(config);
    ASSERT_TRUE(s.connected);
    RecordingChannel& c = s.connection;
    CCardGameMsgHandler sink;
    // The sink must be the app's handler before the rows run, because the failure report row
    // delivers a message through it and expects that message in its body.
    s.app.sink = &sink;
    std::string text;
    const std::vector<uint8_t> one = ThrowRecord(1, 5);
    const std::vector<uint8_t> full = ThrowRecord(64, 20);
    std::vector<uint8_t> pass(56, 0);
    PutWord(pass, 0, kOwnUser);
    PutWord(pass, 4, kRoomId);
    PutWord(pass, 8, kOwnChair);
    PutWord(pass, 12, kOwnTable);
    PutWord(pass, 16, -1);
    std::vector<uint8_t> envelope(24, 0);
    PutWord(envelope, 8, 19840329);
    PutWord(envelope, 16, 4);
    int32_t nick0 = 0;
    // The two characters take two bytes each in this file's encoding, so they fill exactly the
    // word at offset 16 of the ticket request.
    std::memcpy(&nick0, "阿明", 4);
    // The chair one before the own one among four. Adding 3 instead of subtracting 1 keeps the
    // value from going negative: chair 0 gives 3.
    const int32_t seatBefore = (kOwnChair + 3) % 4;

    // Each row holds the expected log line, the call that causes it and the result the caller
    // gets. The pairs in more are byte offset and value in the sent body.
    const struct Row {
        int32_t id;
        int length;
        int wanted;
        int32_t words[6];
        std::function<int()> send;  // the caller's result
        int result;                 // expected, -1: any answered code
        std::vector<std::pair<size_t, int32_t>> more;
    } rows[] = {
        {221080,
         68,
         1,
         {kOwnUser, kRoomId, kOwnTable, kOwnChair, 0, seatBefore},
         [&] { return c.ThrowCards(text, one.data()); },
         -1,
         {{24, 0}, {48, 1}, {60, 1}, {64, 5}}},
        {221080,
         320,
         1,
         {kOwnUser, kRoomId, kOwnTable, kOwnChair, 0, seatBefore},
         [&] { return c.ThrowCards(text, full.data()); },
         -1,
         {{60, 64}, {64, 20}, {316, 83}}},
        {223000,
         56,
         1,
         {kOwnUser, kRoomId, kOwnChair, kOwnTable, -1, 0},
         [&] { return c.Pass(text, pass.data()); },
         -1,
         {}},
        {229510,
         20,
         0,
         {kRoomId, kOwnUser, 19840325, 0, 0, 0},
         [&] { return c.SendGameMessageRequest(19840325, 0, nullptr, 0); },
         10,
         {}},
        {229510,
         24,
         1,
         {kRoomId, kOwnUser, 19840329, 0, 4, 3},
         [&] {
             // The data follows a head of 20 bytes, so this one word makes the body 24 bytes long
             // and lands at offset 20.
             const int32_t chair = 3;
             int code = 0;
             int length = 4;
             c.SendGameMessageRequestWithReply(19840329, &code, &length, &chair);
             return code;  // not at a table: the server's refusal
         },
         -1,
         {{20, 3}}},
        {229550,
         32,
         0,
         {kOwnUser, kRoomId, kOwnTable, kOwnChair, 0, 0},
         [&] { return int(c.AskToViewCards()); },
         1,
         {{28, 0}}},
        {229560,
         40,
         0,
         {kOwnUser, kRoomId, kOwnTable, kOwnChair, 1006, 1},
         [&] { return int(c.SetLookOnPermission(1006, 1)); },
         1,
         {{36, 0}}},
        {221070,
         40,
         1,
         {kOwnUser, kRoomId, kOwnTable, kOwnChair, 7, 8},
         [&] { return c.SendTableValues(7, 8); },
         1,
         {}},
        {201162,
         128,
         0,
         {kOwnUser, kRoomId, kOwnTable, kOwnTable, 0, 229500},
         [&] {
             // Delivering has to come before reporting. The report carries the failed message at
             // offsets 20 to 28 and the last handled one at 36 to 44; here both are the same
             // message, so both show 229500, 19840329 and 24.
             sink.Deliver(229500, envelope.data(), 24);  // becomes the last one handled
             return int(c.ReportFailedNotification(229500, envelope.data(), 24));
         },
         1,
         {{24, 19840329}, {28, 24}, {36, 229500}, {40, 19840329}, {44, 24}, {52, 0}, {124, 0}}},
        {400003,
         48,
         0,
         {kOwnUser, kRoomId, kOwnTable, kOwnChair, nick0, 0},
         [&] { return int(c.RequestExchangeTickets()); },
         1,
         {{44, 0}}},
    };
    // Just below and just above the allowed range. The calls run before the table so that the
    // record of sent requests is still empty when it is checked.
    EXPECT_EQ(c.ThrowCards(text, ThrowRecord(0, 1).data()), kCardGameNoAnswer);
    EXPECT_EQ(c.ThrowCards(text, ThrowRecord(65, 1).data()), kCardGameNoAnswer);
    EXPECT_TRUE(c.sent.empty()) << "counts outside 1..64 send nothing";

    for (const Row& row : rows) {
        // Both counts are taken before the send, since the checks below ask for exactly one new
        // entry in the log and one in the record.
        const size_t before = ServerRequests().size();
        const size_t sentBefore = c.sent.size();
        const int result = row.send();
        // A row with -1 accepts whatever code the server chose, a refusal included; it only rules
        // out the value that stands for no answer.
        if (row.result >= 0)
            EXPECT_EQ(result, row.result) << row.id;
        else
            EXPECT_NE(result, kCardGameNoAnswer) << row.id << ": answered";
        // Unanswered requests are logged by the server after the client went on.
        for (int wait = 0; wait < 200 && ServerRequests().size() == before; ++wait)
            host::Sleep(10);
        // The wait above ends after at most 200 sleeps of 10. If nothing was logged by then, the
        // size check fails here and back() is not reached on an old entry.
        const std::vector<LoggedRequest> logged = ServerRequests();
        ASSERT_EQ(logged.size(), before + 1) << row.id;
        const LoggedRequest& r = logged.back();
        EXPECT_EQ(r.id, row.id);
        EXPECT_EQ(r.length, row.length) << row.id;
        EXPECT_EQ(r.wanted, row.wanted) << row.id;
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(r.words[i], row.words[i]) << row.id << " word " << i;
        ASSERT_EQ(c.sent.size(), sentBefore + 1) << row.id;
        const std::vector<uint8_t>& body = c.sent.back().body;
        for (const auto& m : row.more)
            EXPECT_EQ(Word(body, m.first), m.second) << row.id << " +" << m.first;
    }
}

TEST(CardGameRequestsNet, AGameMessageReachesTheOtherSeatsAs229500)
{
    // Needs two clients at one table: the own connection sends the message, and a second plain
    // socket must receive it.
    frametest::Connected<RecordingChannel> s;
    ASSERT_TRUE(s.connected);
    std::unique_ptr<CKvxSocket> other = lmtest::MakeTestClientSocket();
    ASSERT_TRUE(lmtest::ConnectTestClient(*other, s.server->Port()));
    std::vector<uint8_t> enter(108, 0);
    PutWord(enter, 0, 1002);
    PutWord(enter, 16, kOwnTable);
    PutWord(enter, 20, 0);
    // The other player enters first and waits for the reply, so that it is already seated when the
    // own player joins the table.
    ASSERT_EQ(lmtest::SendServerRequest(*other, 200110, enter.data(), 108, true).ok, 1);
    std::string text;
    ASSERT_TRUE(s.connection.EnterGame(text)) << text;
    // The result is dropped on purpose: notices caused by the two players entering are cleared
    // away before the message goes out.
    lmtest::CollectNotices(0, 200);

    const int32_t data[2] = {2, 77};
    int code = 0;
    int length = 8;
    s.connection.SendGameMessageRequestWithReply(19840329, &code, &length, data);
    EXPECT_EQ(code, kCardGameReplyDone);
    const std::vector<lmtest::ServerNotice> notices = lmtest::CollectNotices(kNoteGameMessage, 3000);
    ASSERT_FALSE(notices.empty());
    const lmtest::ServerNotice& n = notices.back();
    ASSERT_EQ(n.id, kNoteGameMessage);
    // The notice has to arrive on the other client's socket, not on the sender's.
    EXPECT_EQ(n.socket, static_cast<int32_t>(other->GetSocket()));
    // An envelope of 20 bytes plus the 8 data bytes. The envelope holds the sender at 4, the
    // message number at 8 and the data length at 16, so the data words 2 and 77 sit at 20 and 24.
    ASSERT_EQ(n.body.size(), 28u);
    EXPECT_EQ(Word(n.body, 4), kOwnUser);
    EXPECT_EQ(Word(n.body, 8), 19840329);
    EXPECT_EQ(Word(n.body, 16), 8);
    EXPECT_EQ(Word(n.body, 24), 77);

    // Dispatched as the seat would: the envelope reaches its table view.
    gametest::TestGameApp app;
    gametest::RecordingTableView view;
    app.view = &view;
    app.Handler().Deliver(n.id, n.body.data(), static_cast<int>(n.body.size()));
    // Comparing the whole list also shows that the view got no second call.
    ASSERT_EQ(view.Names(), std::vector<std::string>{"OnGameMessage"});
    EXPECT_EQ(Word(view.calls[0].bytes, 20), 2);
    other->Close();
}

TEST(CardGameRequests, CardGameIdsWaitFiveSeconds)
{
    CGameRequestChannel channel;
    // 220000 and 220001 lie on either side of a border: the first waits 10 seconds, the second 5.
    // 400003 gets the 5 seconds too, although it is far from the other card-game ids.
    const struct Row {
        int32_t id;
        int seconds;
    } rows[] = {{220000, 10}, {220001, 5}, {221080, 5}, {400003, 5}, {201001, 15}, {200110, 30}};
    for (const Row& row : rows)
        EXPECT_EQ(channel.GetRequestTimeout(row.id), row.seconds) << row.id;
}

TEST(CardGameRequests, WithTheServerDownOnlyMeasuredRequestsFail)
{
    gametest::TestGameApp app;
    RecordingChannel& c = *new RecordingChannel;
    // Declared after the app, so the channel is destroyed before it.
    std::unique_ptr<RecordingChannel> owner(&c);
    std::string text;
    EXPECT_TRUE(c.AskToViewCards());
    EXPECT_TRUE(c.SetLookOnPermission(5, 1));
    EXPECT_TRUE(c.RequestExchangeTickets());
    EXPECT_TRUE(c.ReportFailedNotification(211011, nullptr, 0));
    EXPECT_EQ(c.SendGameMessageRequest(19840325, 0, nullptr, 0), kCardGameReplyDone);
    // The five calls above want no reply, so they report success without a connection and leave no
    // failure line in the log.
    EXPECT_EQ(gametest::CountLogLines("ProcoessRequest Faild"), 0);

    EXPECT_EQ(c.ThrowCards(text, ThrowRecord(2, 1).data()), kCardGameNoAnswer);
    EXPECT_EQ(gametest::CountLogLines("ProcoessRequest Faild,ReQuestid:221080,nResponse:1031"), 1);
    std::vector<uint8_t> pass(56, 0);
    EXPECT_EQ(c.Pass(text, pass.data()), kCardGameNoAnswer);
    EXPECT_EQ(c.SendTableValues(1, 2), 0);
    // The same message that succeeded above now fails, because the last argument asks for a reply.
    EXPECT_EQ(c.SendGameMessageRequest(19840325, 0, nullptr, 1), kCardGameNoAnswer);
    int code = 0;
    int length = 4;
    const int32_t chair = 1;
    EXPECT_EQ(c.SendGameMessageRequestWithReply(19840329, &code, &length, &chair), nullptr);
    EXPECT_EQ(code, kCardGameNoAnswer);
    // The length goes in as 4, the size of the data, and comes back as 0 because there is no reply
    // to measure.
    EXPECT_EQ(length, 0);
    // One line each for the throw, the pass, the table values and the two messages that wanted a
    // reply.
    EXPECT_EQ(gametest::CountLogLines("ProcoessRequest Faild,ReQuestid:"), 5);
    // The nickname is cut to 31 bytes on a whole character.
    app.StartFields().userId = 1001;
    GamePlayerRecord* own = app.GetSeatRecord(0);
    *own = frametest::Player(1001, 0);
    const std::string name = "一二三四五六七八九十甲乙丙丁戊己";  // 32 bytes
    std::memcpy(own->nickname, name.data(), sizeof(own->nickname));
    EXPECT_TRUE(c.RequestExchangeTickets());
    ASSERT_EQ(c.sent.back().id, kReqExchangeTickets);
    const std::vector<uint8_t>& body = c.sent.back().body;
    ASSERT_EQ(body.size(), 48u);
    // The field at offset 16 is 32 bytes long. A limit of 31 would split the sixteenth two-byte
    // character, so 15 characters or 30 bytes remain, and offsets 46 and 47 are zero.
    EXPECT_EQ(std::string(body.begin() + 16, body.begin() + 46), name.substr(0, 30));
    EXPECT_EQ(body[46], 0);
    EXPECT_EQ(body[47], 0);
    EXPECT_EQ(Word(body, 0), 1001);
    // A bad data length sends nothing.
    const size_t sent = c.sent.size();
    // A negative length, then a positive length with null data. Both must be refused before the
    // channel's SendRequest, which would have recorded them.
    EXPECT_EQ(c.SendGameMessageRequest(19840325, -1, nullptr, 0), kCardGameNoAnswer);
    EXPECT_EQ(c.SendGameMessageRequest(19840325, 4, nullptr, 1), kCardGameNoAnswer);
    EXPECT_EQ(c.sent.size(), sent);
}

}  // namespace
