/*
 * Checks the request methods of CGameConnection from both ends: the bytes they send and what they
 * make of a reply. Two tests use a connected test server, one of them reading the requests back
 * from the server's log; the others work without a server, mostly through CannedConnection, which
 * records each request and answers with a preset code and reply. Canned joins such a connection to
 * a test app, so a test sets the room and player state first, then the reply, then makes the call.
 * It then compares the return value, the text, the recorded body and what reached the app. Blocks
 * are filled with 0xEE beforehand, so an untouched byte can be told from a copied one.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "frame/core/FrameIds.h"
#include "frame/core/FrameUtil.h"
#include "frame/core/GameConnection.h"
#include "frame/core/GameNotifySink.h"
#include "server/ServerIds.h"
#include "tests/frame/core/ConnectionTestSupport.h"

namespace {

using frametest::kGameId;
using frametest::kOwnChair;
using frametest::kOwnTable;
using frametest::kOwnUser;
using frametest::kRoomId;

// ---- a connection with canned replies ----------------------------------------------------------
class CannedConnection : public CGameConnection {
public:
    // One recorded request. The body is a copy, so it can still be read after the calling method
    // has given up its own buffer.
    struct Sent {
        int32_t id;
        std::vector<uint8_t> body;
        int wantReply;
    };
    // Stands in for the network. The length parameter works in both directions: it holds the body
    // size on entry and the reply size on return, so it has to be used for the recording before it
    // is overwritten below.
    bool SendRequest(std::string& text, int32_t id, int& length, const void* body, int& code, uint8_t*& reply,
                     int wantReply) override
    {
        const auto* b = static_cast<const uint8_t*>(body);
        // A null body is recorded as empty whatever length says. Recording comes before the
        // failure branch, so a request whose send fails still counts in sent, and an empty sent
        // proves that a method stopped before it tried to send.
        sent.push_back({id, std::vector<uint8_t>(b, b + (body ? length : 0)), wantReply});
        reply = nullptr;
        // A failed send supplies its own text and leaves code as the caller had it. The tests use
        // this text to see which methods pass it on and which replace it.
        if (failSend) {
            text = "请求发送失败。";
            length = 0;
            return false;
        }
        // Without a wanted reply neither code nor text is written, so a method that sends this way
        // has only the return value to go by.
        if (!wantReply) {
            length = 0;
            return true;
        }
        code = replyCode;
        length = static_cast<int>(replyBody.size());
        if (length > 0) {
            // The array comes from new[] and is never freed here, so it belongs to the caller from
            // this point. An empty replyBody skips the allocation and leaves reply null with
            // length 0.
            reply = new uint8_t[replyBody.size()];
            std::memcpy(reply, replyBody.data(), replyBody.size());
        }
        // The text is looked up after code has been set, so each method starts from the general
        // text for the code and may then keep or replace it.
        GetResultText(text, code);
        return true;
    }
    // Gives write access to the inherited stats_, so a test can preset timing figures that the
    // overridden SendRequest never measures.
    RequestStatistics& Stats() { return stats_; }
    // Reads four bytes at a byte offset, not a word index, from the latest request. It needs at
    // least one recorded request and a body of at least at + 4 bytes, which is why the tests
    // assert sent.size() first. Copying with memcpy avoids reading an int through a byte pointer.
    int32_t Word(size_t at) const
    {
        int32_t w = 0;
        std::memcpy(&w, sent.back().body.data() + at, 4);
        return w;
    }

    std::vector<Sent> sent;
    // The defaults describe a plain success with no reply bytes, so a test sets only what differs
    // from that.
    int replyCode = kResultDone;
    std::vector<uint8_t> replyBody;
    bool failSend = false;
};

// A fresh app and connection for one case, which keeps calls, blocks and sent requests from
// leaking between table rows. The app stores the address of the member c, so a Canned must not be
// copied or moved: the copy's app would still point at the first object's connection.
struct Canned {
    frametest::ConnApp app;
    CannedConnection c;
    Canned()
    {
        frametest::SetOwnValues(app);
        app.connection = &c;
    }
};

// Builds a reply from 32-bit words by putting each one at the current end. Words({300, 1000})
// gives 8 bytes with 300 at offset 0 and 1000 at offset 4.
std::vector<uint8_t> Words(std::initializer_list<int32_t> words)
{
    std::vector<uint8_t> out;
    for (int32_t w : words)
        frametest::PutWord(out, out.size(), w);
    return out;
}

// Gives the word that a zero-padded text field would show at a byte offset, for comparison with
// logged or recorded words. For "busy" at 0 it is the four letters read as one int, 0x79737562 on
// a little-endian machine. The offset may be at most 60, so that four bytes remain in the 64-byte
// field.
int32_t TextWord(const char* text, size_t at)
{
    char field[64] = {};
    std::strncpy(field, text, sizeof(field) - 1);
    int32_t w = 0;
    std::memcpy(&w, field + at, 4);
    return w;
}

// ---- builders against the server's request log ------------------------------------------------
struct LoggedRequest {
    int32_t id = 0;
    int length = 0;
    int wanted = 0;
    // The first six words of the body, bytes 0 to 23. Words past the end of a short body are
    // expected as 0: the keep-alive has 16 bytes, so its row has 0 in words 4 and 5.
    int32_t words[6] = {};
};

// Turns the log into requests in the order they were logged. A line that does not fit the pattern
// is skipped without an error, so a change to the log's wording shows up as a wrong count in the
// test, not as a parse failure.
std::vector<LoggedRequest> ParseRequestLog(const std::string& log)
{
    std::vector<LoggedRequest> out;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t at = line.find("request ");
        const size_t bytes = line.find(" bytes, reply wanted ");
        // Both markers must be present, since other log lines may contain only one of them or
        // neither.
        if (at == std::string::npos || bytes == std::string::npos)
            continue;
        LoggedRequest r;
        if (std::sscanf(line.c_str() + at, "request %d", &r.id) != 1)
            continue;
        // The search runs backwards from the byte marker, so it finds the colon directly before
        // the length even if the line has another ": " earlier. With ": 32 bytes, reply wanted",
        // colon + 2 is the position of the 3.
        const size_t colon = line.rfind(": ", bytes);
        // The missing-colon test has to come first, because colon + 2 is only a usable offset when
        // the search succeeded. Exactly 8 conversions are required: the length, the wanted flag
        // and six words.
        if (colon == std::string::npos ||
            std::sscanf(line.c_str() + colon + 2, "%d bytes, reply wanted %d, words %d %d %d %d %d %d",
                        &r.length, &r.wanted, &r.words[0], &r.words[1], &r.words[2], &r.words[3], &r.words[4],
                        &r.words[5]) != 8)
            continue;
        out.push_back(r);
    }
    return out;
}

// Marks a word that is not compared. The keep-alive needs it for its average and longest time,
// which depend on how fast the earlier requests were answered.
constexpr int32_t kAny = INT32_MIN;

// Sends one request per row over a single connection and then compares the server's log with the
// table by position. A method that sends nothing, or sends twice, therefore breaks the count
// before any field is compared.
TEST(FrameRequestsNetTsan, BuildersMatchTheServersRequestLog)
{
    ServerConfig config = lmtest::TestServerConfig();
    // Logging is switched on in the configuration before the server object is built from it.
    config.logRequests = true;
    frametest::Connected<> s(config);
    ASSERT_TRUE(s.connected);
    frametest::ConnApp& app = s.app;
    CGameConnection& c = s.connection;
    // The three match values differ so that a swapped field is noticed. The login row expects 44
    // in word 3, and the check-in row expects 44 in word 1 and 66 in word 3.
    app.ChairHead().matchNo = 44;
    app.RoomRecord().matchWordA = 55;
    app.RoomRecord().matchWordB = 66;
    // These bits open paths that would otherwise send less or nothing. Option 40 makes the enter
    // request 244 bytes instead of 108, options 02 and 80 together let CheckSilverCarry send, and
    // quick deposit goes with the silver flag for the safe box transfers.
    app.RoomRecord().roomOptions = kRoomOption40 | kRoomOption02 | kRoomOption80 | kRoomOptionQuickDeposit;
    app.RoomRecord().roomFlags = kRoomFlagSilver;
    char machine[64] = {};
    GetMachineUniqueId(machine);
    // The machine id is only known at run time, so the words expected from it are computed here
    // instead of being written into the table.
    const int32_t m0 = TextWord(machine, 0), m1 = TextWord(machine, 4), m2 = TextWord(machine, 8);
    const int32_t nick0 = TextWord("阿明", 0);
    std::string text;
    int out = 0;
    int code = 0;
    // Large enough for the biggest destination used in the table, the 124 bytes of the subsidy
    // configuration. The safe box queries share it, as its contents are not checked here.
    uint8_t block[124] = {};

    // A row holds what the server should log and the call that causes it. The lambdas capture by
    // reference and run only in the loop below the table, so a later row sees app state changed by
    // an earlier one, and moving rows can change what gets sent.
    const struct Row {
        int32_t id;
        int length;
        int wanted;
        int32_t words[6];
        std::function<void()> send;
    } rows[] = {
        {200110,
         244,
         1,
         {kOwnUser, 0x11, kGameId, kRoomId, kOwnTable, kOwnChair},
         [&] { c.EnterGame(text); }},
        {201130,
         32,
         1,
         {kOwnUser, kRoomId, kOwnTable, kOwnChair, 0, 0},
         [&] { c.QueryGameInProgress(text); }},
        {201140, 32, 1, {kOwnUser, kRoomId, kOwnTable, kOwnChair, 0, 0}, [&] { c.RequestTableStatus(text); }},
        {201001, 0, 1, {0, 0, 0, 0, 0, 0}, [&] { c.CheckVersion(text, nullptr, nullptr); }},
        {201220, 176, 1, {kOwnUser, 0x11, kGameId, 44, kRoomId, kOwnTable}, [&] { c.LoginMatch(text); }},
        {201165,
         32,
         1,
         {kOwnUser, kRoomId, kOwnTable, kOwnChair, 0, 0},
         [&] { c.CheckSilverCarryForStart(text); }},
        {201303,
         192,
         1,
         {kOwnUser, kGameId, kRoomId, kOwnTable, kOwnChair, 12},
         [&] { c.ClaimSilverReward(text, 12); }},
        {201160, 32, 0, {kOwnUser, kRoomId, kOwnTable, kOwnChair, 0, 0}, [&] { c.SendReady(); }},
        {201161, 32, 0, {kOwnUser, kRoomId, kOwnTable, kOwnChair, 0, 0}, [&] { c.SendMatchRoundAck(); }},
        {201125, 96, 1, {1002, kRoomId, kOwnTable, 1, 1, kOwnTable}, [&] { c.RequestLeave(text, 1002, 1); }},
        {201210, 128, 0, {kOwnUser, kRoomId, kOwnTable, kOwnChair, m0, m1}, [&] { c.SendChat("hi"); }},
        {201211, 128, 0, {kOwnUser, kRoomId, kOwnTable, kOwnChair, m0, m1}, [&] { c.SendChatText("hi"); }},
        {201200, 40, 0, {kOwnUser, kRoomId, kOwnTable, kOwnChair, 1003, 3}, [&] { c.CallPlayer(1003, 3); }},
        {201180, 36, 0, {kOwnUser, kRoomId, kOwnTable, kOwnChair, 77, 0}, [&] { c.SendTableValue(77); }},
        {201020, 16, 0, {kOwnUser, kAny, kAny, 0, 0, 0}, [&] { c.SendKeepAlive(); }},
        {201221, 32, 0, {kOwnUser, 44, kRoomId, 66, 0, 0}, [&] { c.SendMatchCheckIn(); }},
        {201162,
         128,
         0,
         {kOwnUser, kRoomId, kOwnTable, kOwnTable, 0, 211010},
         [&] { c.ReportFailedNotification(211010, nullptr, 9); }},
        {201230, 32, 0, {kRoomId, kOwnUser, 1004, 0, 0, 0}, [&] { c.RequestPlayerInfo(1004); }},
        {201231, 56, 0, {kOwnUser, kGameId, kRoomId, 0, 0, 0}, [&] { c.SignUpMatch(); }},
        {201232, 56, 0, {kOwnUser, kGameId, kRoomId, 0, 0, 0}, [&] { c.WithdrawMatch(); }},
        {201212,
         84,
         0,
         {kOwnUser, kRoomId, kOwnTable, kOwnChair, 0, TextWord("busy", 0)},
         [&] { c.RequestQuit("busy"); }},
        {201213, 40, 0, {kOwnUser, kRoomId, kOwnTable, kOwnChair, 1005, 1}, [&] { c.AnswerQuit(1005, 1); }},
        {229560,
         40,
         0,
         {kOwnUser, kRoomId, kOwnTable, kOwnChair, 1006, 0},
         [&] { c.SetLookOnPermission(1006, 0); }},
        {214102, 428, 0, {kOwnUser, kRoomId, kOwnTable, kOwnChair, 0, 0}, [&] { c.SendLotteryRequest(); }},
        {214104, 428, 0, {kOwnUser, kRoomId, kOwnTable, kOwnChair, 0, 0}, [&] { c.SendLotteryRequestEx(); }},
        {214110, 380, 0, {kOwnUser, kRoomId, kOwnTable, kOwnChair, nick0, 0}, [&] { c.ClaimTaskAward(8); }},
        {201300, 32, 1, {kOwnUser, kRoomId, kOwnTable, kOwnChair, 0, 0}, [&] { c.ChangeTable(text); }},
        {201302, 32, 1, {kOwnUser, kRoomId, kOwnTable, kOwnChair, 0, 0}, [&] { c.CheckSilverCarry(text); }},
        {200040, 76, 1, {kOwnUser, kGameId, 0, m0, m1, m2}, [&] { c.QuerySafeBox(text, block); }},
        {200042,
         112,
         1,
         {kOwnUser, kGameId, kRoomId, kOwnTable, kOwnChair, 30},
         [&] {
             // 201130 took the server's room flags; the transfers need a silver room.
             app.RoomRecord().roomFlags = kRoomFlagSilver;
             // The amount is passed by reference, so it must be set when the lambda runs. The
             // request takes its 30 from here, and the call may write a different amount back.
             out = 30;
             c.TransferToSafeBox(text, out, code);
         }},
        {200041,
         112,
         1,
         {kOwnUser, kGameId, kRoomId, kOwnTable, kOwnChair, 40},
         [&] { c.TransferFromSafeBox(text, 40, -123456789); }},
        {200043,
         76,
         1,
         {kOwnUser, kGameId, 0, m0, m1, m2},
         [&] { c.QuerySafeBoxProtection(text, block, code); }},
        {214010,
         320,
         1,
         {kOwnUser, kRoomId, kOwnTable, kOwnChair, 0, 9},
         [&] { c.RequestSubsidyConfig(text, 9, block); }},
        {214000,
         104,
         1,
         {kOwnUser, kRoomId, kOwnTable, kOwnChair, nick0, 0},
         [&] { c.ClaimSubsidy(text, 3, 0, &out); }},
        {214001,
         136,
         1,
         {kOwnUser, kRoomId, kOwnTable, kOwnChair, nick0, 0},
         [&] { c.ClaimSubsidyEx(text, 3, 1, &out); }},
        {201120,
         96,
         0,
         {kOwnUser, kRoomId, kOwnTable, kOwnChair, 0, kOwnTable},
         [&] { c.SendLeave(kOwnUser, kOwnChair); }},
    };
    // The number 36 is repeated in the waiting loop, the count check and the comparison. This
    // stops the build when a row is added or removed without changing them.
    static_assert(sizeof(rows) / sizeof(rows[0]) == 36, "one row per frame request");
    // Return values and texts are ignored: a request the server refuses is still logged, and only
    // the logged form matters here.
    for (const Row& row : rows)
        row.send();

    std::vector<LoggedRequest> logged;
    // Requests without a wanted reply return before the server need have logged them, so the log
    // is polled for up to 200 times 20 ms, about 4 seconds. Each round reads and parses the whole
    // log again, which avoids having to remember a position in a growing file.
    for (int i = 0; i < 200 && logged.size() < 36; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        logged = ParseRequestLog(frametest::ReadTestLog());
    }
    // This must be an ASSERT, because the loop below indexes logged up to 35. The log itself is
    // printed on failure to show which request is missing or extra.
    ASSERT_EQ(logged.size(), 36u) << frametest::ReadTestLog();
    for (size_t i = 0; i < 36; ++i) {
        const Row& row = rows[i];
        const LoggedRequest& got = logged[i];
        EXPECT_EQ(got.id, row.id) << "row " << i;
        EXPECT_EQ(got.length, row.length) << row.id;
        EXPECT_EQ(got.wanted, row.wanted) << row.id;
        for (int w = 0; w < 6; ++w) {
            if (row.words[w] != kAny) {
                EXPECT_EQ(got.words[w], row.words[w]) << row.id << " word " << w;
            }
        }
    }
    // Requests sent without a wanted reply were not answered.
    const std::string log = frametest::ReadTestLog();
    EXPECT_NE(log.find("request 201160 from"), std::string::npos);
    EXPECT_NE(log.find(": no reply"), std::string::npos);
}

// Uses real server replies to check that the copies into the app's blocks stay inside them. Both
// blocks have a spare 0xEE byte directly behind their end, and that byte shows an overrun.
TEST(FrameRequestsNetTsan, TableStatusOf7448BytesArrivesInTwoSegmentsAndFillsItsBlock)
{
    frametest::Connected<> s;
    ASSERT_TRUE(s.connected);
    std::string text;
    ASSERT_TRUE(s.connection.EnterGame(text)) << text;
    // The app is notified by reply code written as a string. 210200 is the plain entry, which goes
    // with an enter result of 0.
    EXPECT_EQ(s.app.calls.front(), "210200");
    EXPECT_EQ(s.app.GetEnterResult(), 0);
    // Refilled after entering, so that a change found below can only come from the table status
    // reply.
    std::fill(s.app.status.begin(), s.app.status.end(), 0xEE);
    EXPECT_TRUE(s.connection.RequestTableStatus(text));
    EXPECT_EQ(s.app.status[kTableStatusBlockSize], 0xEE) << "nothing past the block";
    // The snapshot names the own chair's table: something was written over the fill.
    int changed = 0;
    // Counts the bytes that differ from the fill. A reply byte that happens to be 0xEE looks
    // unchanged, so the test asks for more than zero and not for an exact number.
    for (int i = 0; i < kTableStatusBlockSize; ++i)
        changed += s.app.status[i] != 0xEE;
    EXPECT_GT(changed, 0);
    // The settings block got the 210200 reply and no byte more.
    EXPECT_EQ(s.app.settings[kGameSettingsBlockSize], 0xEE);
}

// ---- entering -------------------------------------------------------------------------------------
TEST(FrameRequests, EnterCarriesThePlayerBlockOnlyWithOption40)
{
    // Runs once without and once with the option. The cast gives both list elements the same type,
    // which the braced list needs.
    for (uint32_t options : {0u, static_cast<uint32_t>(kRoomOption40)}) {
        Canned f;
        f.app.RoomRecord().roomOptions = options;
        f.c.replyCode = kReplyEntered;
        std::string text;
        EXPECT_TRUE(f.c.EnterGame(text));
        ASSERT_EQ(f.c.sent.size(), 1u);
        // The fixed part is 108 bytes and the player record adds 136, which makes 244. The record
        // follows the fixed part directly, so it is read back from offset 108 below.
        EXPECT_EQ(f.c.sent[0].body.size(), options ? 244u : 108u);
        if (options) {
            PlayerInfoRecord info{};
            std::memcpy(&info, f.c.sent[0].body.data() + 108, sizeof(info));
            EXPECT_EQ(info.userId, kOwnUser);
            EXPECT_STREQ(info.nickname, "阿明");
        }
    }
    // No own record: nothing is sent.
    Canned f;
    *f.app.GetSeatRecord(kOwnChair) = GamePlayerRecord{};
    std::string text;
    // The send itself would have succeeded here, so both the false result and the text come from
    // EnterGame's own check of the seat record.
    EXPECT_FALSE(f.c.EnterGame(text));
    EXPECT_EQ(text, "对象不存在。");
    EXPECT_TRUE(f.c.sent.empty());
}

// Builds the reply for a room with random seats: a 60-byte head with the record count at offset 8,
// then 136-byte player records, then the table status as the tail. The count n and the number of
// records really written are separate parameters, so a test can make the head claim more than the
// reply holds.
std::vector<uint8_t> RandomSeatReply(int32_t n, int records, int tail)
{
    // For two records and a tail of 3 this is 60 + 272 + 3 = 335 bytes, with the tail starting at
    // 332. The zero fill makes the first byte of the head 0, which cannot be mistaken for the
    // first tail byte, 1.
    std::vector<uint8_t> reply(60 + 136 * static_cast<size_t>(records) + static_cast<size_t>(tail), 0);
    std::memcpy(reply.data() + 8, &n, 4);
    for (int i = 0; i < records; ++i) {
        PlayerInfoRecord info = frametest::Info(3000 + i, i);
        std::memcpy(reply.data() + 60 + 136 * i, &info, sizeof(info));
    }
    // The tail counts up from 1, so a status block beginning with 1 shows that copying started
    // exactly behind the last record. In long tails the values wrap around at 256.
    for (int i = 0; i < tail; ++i)
        reply[60 + 136 * static_cast<size_t>(records) + static_cast<size_t>(i)] = static_cast<uint8_t>(i + 1);
    return reply;
}

// Runs EnterGame once per reply code and room mode. The reply of a plain entry leaves the status
// block alone, while an entry during a game fills it, and the app must hear about the players
// before it hears the 210210 notification.
TEST(FrameRequests, EnterRepliesByCode)
{
    const struct {
        const char* name;
        int code;
        // When this is set and lookOn is not, the reply is read as head, records and tail, so the
        // status starts with the tail's 1. In the other successful rows that fill the status, it
        // starts with the first reply byte, such as 5 for {5, 6}. An onlooker gets this direct
        // copy even in a random-seat room.
        bool randomSeat;
        bool lookOn;
        std::vector<uint8_t> reply;
        bool ok;
        std::vector<std::string> calls;
        // The value -5 is the preset, so a row that expects it shows that the result was not
        // touched. The malformed random-seat replies expect 1 although entering fails, so a caller
        // has to go by the return value and not by this result.
        int enterResult;
        const char* text;
        int statusFirstByte;  // -1: status untouched
    } rows[] = {
        {"entered", kReplyEntered, false, false, {9, 9, 9}, true, {"210200"}, 0, "", -1},
        {"during a game", kReplyEnteredDuringGame, false, false, {5, 6}, true, {"210210"}, 1, "", 5},
        {"during a game, random seats",
         kReplyEnteredDuringGame,
         true,
         false,
         RandomSeatReply(2, 2, 3),
         true,
         {"players", "210210"},
         1,
         "",
         1},
        {"random seats, no records",
         kReplyEnteredDuringGame,
         true,
         false,
         RandomSeatReply(0, 0, 2),
         true,
         {"players", "210210"},
         1,
         "",
         1},
        {"random seats, onlooking", kReplyEnteredDuringGame, true, true, {7}, true, {"210210"}, 0, "", 7},
        {"random seats, n = 9",
         kReplyEnteredDuringGame,
         true,
         false,
         RandomSeatReply(9, 9, 0),
         false,
         {},
         1,
         "进入游戏失败，请重新开始。",
         -1},
        {"random seats, n = -1",
         kReplyEnteredDuringGame,
         true,
         false,
         RandomSeatReply(-1, 0, 0),
         false,
         {},
         1,
         "进入游戏失败，请重新开始。",
         -1},
        {"random seats, records past the end",
         kReplyEnteredDuringGame,
         true,
         false,
         [] {
             // The head claims 3 records and only 2 follow: the reply has 60 + 2 * 136 = 332 bytes
             // where 468 would be needed. Entering has to fail without passing on the two complete
             // records. The row with n = 9 fails for a different reason, since its nine records
             // are all present and the count itself is refused.
             auto r = RandomSeatReply(3, 2, 0);
             return r;
         }(),
         false,
         {},
         1,
         "进入游戏失败，请重新开始。",
         -1},
        {"random seats, shorter than the head",
         kReplyEnteredDuringGame,
         true,
         false,
         {1, 2, 3},
         false,
         {},
         1,
         "进入游戏失败，请重新开始。",
         -1},
        {"onlooker", kReplyEnteredDuringGameAlt, false, true, {8}, true, {"210220"}, 0, "", 8},
        {"result pending",
         kReplyResultPending,
         false,
         false,
         {},
         false,
         {},
         -5,
         "进入游戏失败，请等待本局结果提交。",
         -1},
        {"refused with a text", 210060, false, false, {}, false, {}, -5, "进入游戏失败，请重新开始。", -1},
    };
    for (const auto& row : rows) {
        Canned f;
        // A value that none of the successful rows expects, set before the call so that an
        // untouched result can be recognised.
        f.app.SetEnterResult(-5);
        f.app.RoomRecord().roomOptions = row.randomSeat ? kRoomOptionRandomSeats : 0;
        f.app.StartFields().lookOn = row.lookOn ? 1 : 0;
        f.c.replyCode = row.code;
        f.c.replyBody = row.reply;
        std::string text;
        EXPECT_EQ(f.c.EnterGame(text), row.ok) << row.name;
        EXPECT_EQ(f.app.calls, row.calls) << row.name;
        EXPECT_EQ(text, row.text) << row.name;
        EXPECT_EQ(f.app.GetEnterResult(), row.enterResult) << row.name;
        if (row.statusFirstByte >= 0) {
            EXPECT_EQ(f.app.status[0], row.statusFirstByte) << row.name;
        } else {
            EXPECT_EQ(f.app.status[0], 0xEE) << row.name << ": nothing copied";
        }
    }
}

// An overlong reply is shortened, not refused: the copies return true, the last byte of the block
// is written and the one behind it keeps its 0xEE.
TEST(FrameRequests, RepliesLongerThanTheirBlockStopAtItsEnd)
{
    Canned f;
    const std::vector<uint8_t> big(kTableStatusBlockSize + 100, 0x33);
    EXPECT_TRUE(f.c.CopyReplyToTableStatus(big.data(), static_cast<int>(big.size())));
    EXPECT_EQ(f.app.status[kTableStatusBlockSize - 1], 0x33);
    EXPECT_EQ(f.app.status[kTableStatusBlockSize], 0xEE);
    EXPECT_TRUE(f.c.CopyReplyToGameBlock(big.data(), static_cast<int>(big.size())));
    EXPECT_EQ(f.app.settings[kGameSettingsBlockSize - 1], 0x33);
    EXPECT_EQ(f.app.settings[kGameSettingsBlockSize], 0xEE);
    // Random seats: the tail behind the records is what is copied, and it too stops.
    f.app.RoomRecord().roomOptions = kRoomOptionRandomSeats;
    // The first copy left 0x33 in the block and would hide what the next copy does, so the fill is
    // restored.
    std::fill(f.app.status.begin(), f.app.status.end(), 0xEE);
    // One record puts the tail at 60 + 136 = 196, and the tail is 10 bytes longer than the block.
    // The limit therefore has to apply to the tail's length and not only to the length of the
    // whole reply.
    std::vector<uint8_t> reply = RandomSeatReply(1, 1, kTableStatusBlockSize + 10);
    EXPECT_TRUE(f.c.CopyEnterReplyToTableStatus(reply.data(), static_cast<int>(reply.size())));
    EXPECT_EQ(f.app.status[0], 1);
    EXPECT_EQ(f.app.status[kTableStatusBlockSize], 0xEE);
}

// ---- keep-alive -------------------------------------------------------------------------------------
TEST(FrameRequests, KeepAliveReportsCappedFiguresAndResetsThem)
{
    // The average is total divided by count, and both reported figures are capped at 60000. So
    // 200000 / 2 = 100000 is sent as 60000, and 7 / 2 is sent as 3. A total of 4000000000 does not
    // fit a signed word, so the division and the cap have to happen while the value is still
    // unsigned. A count of 0 must skip the division.
    const struct {
        uint32_t total, count, longest;
        int32_t average, reportedLongest;
    } rows[] = {
        {0, 0, 0, 0, 0},    // nothing measured
        {0, 0, 900, 0, 0},  // a longest without a count still reports 0 and 0
        {300, 3, 150, 100, 150},
        {7, 2, 4, 3, 4},  // unsigned division
        {200000, 2, 70000, 60000, 60000},
        {4000000000u, 1, 4000000000u, 60000, 60000},
    };
    for (const auto& row : rows) {
        Canned f;
        f.c.Stats() = RequestStatistics{row.total, row.count, row.longest};
        EXPECT_TRUE(f.c.SendKeepAlive());
        ASSERT_EQ(f.c.sent.size(), 1u);
        EXPECT_EQ(f.c.sent[0].id, kReqKeepAlive);
        EXPECT_EQ(f.c.sent[0].wantReply, 0);
        EXPECT_EQ(f.c.sent[0].body.size(), 16u);
        EXPECT_EQ(f.c.Word(0), kOwnUser);
        EXPECT_EQ(f.c.Word(4), row.average) << row.total << "/" << row.count;
        EXPECT_EQ(f.c.Word(8), row.reportedLongest);
        EXPECT_EQ(f.c.Word(12), 0);
        // The figures are cleared by the sending, so the next keep-alive covers only what was
        // measured since. The overridden SendRequest adds no timings, which means these zeros come
        // from SendKeepAlive.
        EXPECT_EQ(f.c.GetStatistics().count, 0u);
        EXPECT_EQ(f.c.GetStatistics().totalMs, 0u);
        EXPECT_EQ(f.c.GetStatistics().longestMs, 0u);
    }
}

// ---- bodies with texts --------------------------------------------------------------------------------
TEST(FrameRequests, ChatAndQuitTextsAreCutOnWholeCharactersAndPadded)
{
    // Chat keeps at most 61 bytes of text and a quit reason at most 64. In the second string the
    // wide character starts at byte 60, so a plain cut at 61 would keep only its first byte; the
    // whole character is dropped and 60 bytes remain. The fourth string does the same at the limit
    // of 64 and keeps 63.
    const std::string sixtyTwo(62, 'x');
    const std::string wideAt60 = std::string(60, 'y') + "中文";  // a character across byte 61
    const std::string seventy(70, 'q');
    const std::string wideAt63 = std::string(63, 'r') + "中";
    const struct {
        int which;  // 0 chat, 1 quit reason
        std::string text;
        std::string field;
    } rows[] = {
        {0, sixtyTwo, std::string(61, 'x')}, {0, wideAt60, std::string(60, 'y')}, {0, "短", "短"},
        {1, seventy, std::string(64, 'q')},  {1, wideAt63, std::string(63, 'r')}, {1, "ok", "ok"},
    };
    for (const auto& row : rows) {
        Canned f;
        if (row.which == 0)
            f.c.SendChat(row.text.c_str());
        else
            f.c.RequestQuit(row.text.c_str());
        ASSERT_EQ(f.c.sent.size(), 1u);
        const std::vector<uint8_t>& body = f.c.sent[0].body;
        // The offsets and widths fit the body sizes: 48 + 80 = 128 for chat and 20 + 64 = 84 for a
        // quit request. The chat field is wider than its 61-byte text limit, so chat always leaves
        // padding to check.
        const size_t at = row.which == 0 ? 48 : 20;
        const size_t field = row.which == 0 ? 80 : 64;
        std::string got(reinterpret_cast<const char*>(body.data() + at), row.field.size());
        EXPECT_EQ(got, row.field) << row.text;
        // Checks the rest of the field for zeros. A quit reason of 64 bytes fills its field, so
        // the loop does not run and the text is sent without a terminating zero.
        for (size_t i = at + row.field.size(); i < at + field && i < body.size(); ++i)
            EXPECT_EQ(body[i], 0) << row.text << " byte " << i;
    }
}

// ---- result codes and texts -----------------------------------------------------------------------------
std::vector<uint8_t> Words64(int64_t a, int64_t b)
{
    // Two 64-bit values without a gap, the first at offset 0 and the second at 8. The monthly
    // limit reply uses them as the amount already moved and the limit.
    std::vector<uint8_t> out(16);
    std::memcpy(out.data(), &a, 8);
    std::memcpy(out.data() + 8, &b, 8);
    return out;
}

// Compares the user texts of both transfer directions for one code at a time. The same code can
// read differently by direction: 60005 speaks of the safe box when taking silver out and of the
// silver in hand when putting it in.
TEST(FrameRequests, SafeBoxTransferTextsFollowTheirCodesAndReplyWords)
{
    const struct {
        bool into;  // 200041 (into the game) or 200042
        int code;
        // For 60086 the words are the amount used and the limit: 1000 - 300 leaves 700, and equal
        // values give the text for a used-up limit. With INT32_MIN and INT32_MAX the difference is
        // 4294967295, so it has to be computed in 64 bits. For 60095, Words({1, 0, 9}) reads as 1
        // used and a limit of 9, since the absent high word counts as 0, and leaves 8.
        std::vector<uint8_t> reply;
        bool ok;
        std::string text;
        // The amount starts at 100, and of these rows only 60092 changes it: 500 in hand minus 200
        // to be kept gives 300. The caller can offer that value for another try.
        int amountAfter;  // 200042 only
    } rows[] = {
        {true, 10, {}, true, "银子已经成功划入您指定的游戏。", 0},
        {true, 1011, {}, false, "保护密码计算结果错误。", 0},
        {true, 60005, {}, false, "您的保险箱里的银子不够。", 0},
        {false, 60005, {}, false, "您的划帐数额超过现在拥有的金额。", 100},
        {true, 60042, {}, false, "系统禁止在【升级】里存放银子。", 0},
        {true, 60086, Words({300, 1000}), false,
         "系统限定每日划入【升级】不能超过1000两，\r\n今天您最多还可以划入700两。", 0},
        {true, 60086, Words({1000, 1000}), false,
         "系统限定每日划入【升级】不能超过1000两，\r\n今天您已经超限，到明天才能划银。", 0},
        {true, 60086, Words({INT32_MIN, INT32_MAX}), false,
         "系统限定每日划入【升级】不能超过2147483647两，\r\n今天您最多还可以划入4294967295两。", 0},
        {true,
         60086,
         {},
         false,  // no words: read as 0 and 0
         "系统限定每日划入【升级】不能超过0两，\r\n今天您已经超限，到明天才能划银。",
         0},
        {true, 60095, Words64(5000, 5000), false,
         "系统限定每月划入游戏不能超过5000两，\r\n本月您已经超限，到下个月才能划银。", 0},
        {true, 60095, Words64(1000, 5000000000LL), false,
         "系统限定每月划入游戏总额不能超过5000000000两，\r\n本月您最多还可以划入4999999000两。", 0},
        {true, 60095, Words({1, 0, 9}), false,  // 12 bytes: the limit's high word reads as 0
         "系统限定每月划入游戏总额不能超过9两，\r\n本月您最多还可以划入8两。", 0},
        {false, 60070, Words({3}), false,
         "很抱歉，由于您在初次进入游戏房间时获赠了银两，\r\n请您至少玩 3 局才能转出。", 100},
        {false, 60071, Words({20}), false,
         "很抱歉，由于您在初次进入游戏房间时获赠了银两，\r\n请您至少玩 20 分钟才能转出。", 100},
        {false, 60092, Words({500, 200}), false,
         "很抱歉，由于您在初次进入游戏房间时获赠了银两,系统只允许你转出300两。(至少保留200两)", 300},
        {true, 229600, {}, false, "已经准备的游戏不能划帐。", 0},
        {false, 229601, {}, false, "正在玩的游戏不能划帐。", 100},
        {true, 229604, Words({8000}), false, "高于房间最高银子限制【8000两】。", 0},
        {false, 229603, Words({50}), false, "低于房间最低银子限制【50两】。", 100},
        {true, 60019, {}, false, "非常抱歉，系统正在维护中，请稍候再操作。", 0},
        {false, 12345, {}, false, "操作失败！", 100},
        {false, 1011, {}, false, "操作失败！", 100},  // only the transfer in has a 1011 text
    };
    for (const auto& row : rows) {
        Canned f;
        // The flag and the option have to be set before the call. A Canned without them, as at the
        // end of this test, makes the transfer return false before anything is sent.
        f.app.RoomRecord().roomFlags = kRoomFlagSilver;
        f.app.RoomRecord().roomOptions = kRoomOptionQuickDeposit;
        f.c.replyCode = row.code;
        f.c.replyBody = row.reply;
        std::string text;
        int amount = 100;
        int code = 0;
        const bool ok = row.into ? f.c.TransferFromSafeBox(text, amount, 987654)
                                 : f.c.TransferToSafeBox(text, amount, code);
        EXPECT_EQ(ok, row.ok) << row.code;
        EXPECT_EQ(text, row.text) << row.code;
        if (!row.into) {
            EXPECT_EQ(amount, row.amountAfter) << row.code;
            // The raw reply code is handed out even when the transfer is refused, so a caller can
            // react to it as well as show the text.
            EXPECT_EQ(code, row.code);
        }
        ASSERT_EQ(f.c.sent.size(), 1u);
        // Both directions share one body layout, and this word tells them apart: 2 for silver
        // coming into the game, 1 for silver going to the safe box.
        EXPECT_EQ(f.c.Word(84), row.into ? 2 : 1);
        EXPECT_EQ(f.c.Word(80), 4321) << "the own seat's silver";
    }
    // Not allowed here: nothing is sent.
    Canned f;
    std::string text;
    EXPECT_FALSE(f.c.TransferFromSafeBox(text, 5, 1));
    EXPECT_TRUE(f.c.sent.empty());
}

// A short reply is accepted and the rest of the destination is set to 0, so the caller never sees
// leftovers of its own buffer there. Here five bytes arrive for 32: bytes 5 to 31 become 0 and
// byte 32, outside the destination, stays as it was.
TEST(FrameRequests, RepliesShorterThanTheirDestinationsAreZeroPadded)
{
    Canned f;
    f.c.replyBody = {1, 2, 3, 4, 5};
    uint8_t dest[124];
    std::memset(dest, 0xEE, sizeof(dest));
    std::string text;
    EXPECT_TRUE(f.c.QuerySafeBox(text, dest));
    EXPECT_EQ(dest[4], 5);
    EXPECT_EQ(dest[5], 0);
    EXPECT_EQ(dest[31], 0);
    EXPECT_EQ(dest[32], 0xEE) << "32 bytes only";
    std::memset(dest, 0xEE, sizeof(dest));
    // The same five reply bytes now serve a 124-byte destination, so byte 123 can only be 0
    // through padding. The log must also mention the shortfall.
    EXPECT_TRUE(f.c.RequestSubsidyConfig(text, 1, dest));
    EXPECT_EQ(dest[123], 0);
    EXPECT_NE(frametest::ReadTestLog().find("the rest read as 0"), std::string::npos);
}

// The number sits in the second word, so success needs at least 8 reply bytes. The row with 7
// bytes has a complete first word and part of the second and still fails, unlike the plain
// queries, which pad a short reply.
TEST(FrameRequests, AProtectionSuccessWithoutTheNumberIsAFailure)
{
    const struct {
        std::vector<uint8_t> reply;
        bool ok;
    } rows[] = {{Words({1}), false}, {{1, 0, 0, 0, 7, 0, 0}, false}, {Words({1, 77}), true}};
    for (const auto& row : rows) {
        Canned f;
        f.c.replyCode = 10;
        f.c.replyBody = row.reply;
        uint8_t dest[24];
        std::memset(dest, 0xEE, sizeof(dest));
        std::string text;
        int code = 0;
        EXPECT_EQ(f.c.QuerySafeBoxProtection(text, dest, code), row.ok) << row.reply.size();
        // The code stays 10 even when the method returns false because of the short reply. A
        // caller that looked only at the code would take this for a success.
        EXPECT_EQ(code, 10);
        if (row.ok) {
            EXPECT_EQ(dest[4], 77);
            EXPECT_EQ(dest[8], 0) << "zero padded";
        } else {
            EXPECT_EQ(text, "操作失败！");
            EXPECT_EQ(dest[0], 0xEE) << "nothing copied";
        }
    }
}

// RequestLeave answers the opposite of what one might expect: true means that the player has to
// stay and text says why, false with an empty text means that leaving is allowed. The reward and
// change-table calls return true on success.
TEST(FrameRequests, LeaveSilverRewardAndChangeTableByCode)
{
    const struct {
        const char* name;
        std::function<bool(CannedConnection&, std::string&)> call;
        int code;
        std::vector<uint8_t> reply;
        bool ok;
        std::string text;
    } rows[] = {
        {"leave refused",
         [](CannedConnection& c, std::string& t) { return c.RequestLeave(t, kOwnUser, kOwnChair); },
         210086,
         {},
         true,
         "生命不息，战斗不止，请继续游戏。\r\n(如果游戏中有玩家长时间不活动，请您等待2分钟后再退出)"},
        {"leave later",
         [](CannedConnection& c, std::string& t) { return c.RequestLeave(t, kOwnUser, kOwnChair); }, 210085,
         Words({45}), true, "系统已经为您分配了随机桌位，\r\n\r\n必须再等 45 秒钟才能离开。"},
        {"leave pending",
         [](CannedConnection& c, std::string& t) { return c.RequestLeave(t, kOwnUser, kOwnChair); },
         210087,
         {},
         true,
         "离开游戏失败，请等待本局结果提交。"},
        {"leave allowed",
         [](CannedConnection& c, std::string& t) { return c.RequestLeave(t, kOwnUser, kOwnChair); },
         10,
         {},
         false,
         ""},
        {"reward",
         [](CannedConnection& c, std::string& t) { return c.ClaimSilverReward(t, 5); },
         10,
         {},
         true,
         "x"},
        {"reward failed",
         [](CannedConnection& c, std::string& t) { return c.ClaimSilverReward(t, 5); },
         10100,
         {},
         false,
         "请求处理失败。"},
        {"reward above the room",
         [](CannedConnection& c, std::string& t) { return c.ClaimSilverReward(t, 5); }, 229604, Words({900}),
         false, "高于房间最高银子限制【900两】。"},
        {"reward service text",
         [](CannedConnection& c, std::string& t) { return c.ClaimSilverReward(t, 5); },
         60021,
         {},
         false,
         "密码太简单，容易被盗号，请换一个密码。"},
        {"change table",
         [](CannedConnection& c, std::string& t) { return c.ChangeTable(t); },
         10,
         {},
         true,
         "x"},
        {"change table too often",
         [](CannedConnection& c, std::string& t) { return c.ChangeTable(t); },
         210550,
         {},
         false,
         " <z=qz系统通知> <c=255>您的换桌操作过于频繁，请稍等片刻!\r\n"},
    };
    for (const auto& row : rows) {
        Canned f;
        f.c.replyCode = row.code;
        f.c.replyBody = row.reply;
        // The preset shows what happens to the caller's text. A successful reward or table change
        // leaves the "x" alone, while an allowed leave empties it.
        std::string text = "x";
        EXPECT_EQ(row.call(f.c, text), row.ok) << row.name;
        EXPECT_EQ(text, row.text) << row.name;
    }
    // Guards: a negative reward and onlooking change of table send nothing.
    Canned f;
    std::string text;
    EXPECT_FALSE(f.c.ClaimSilverReward(text, -1));
    // Onlooking stays set for the next three calls, which are refused because of it.
    f.app.StartFields().lookOn = 1;
    EXPECT_FALSE(f.c.ChangeTable(text));
    // The null destination is not what stops this call: the test of failed sends passes null as
    // well and gets as far as sending.
    EXPECT_FALSE(f.c.QuerySafeBox(text, nullptr));
    // Starts at a value other than 0 to show that the result is cleared even when the claim is
    // refused before sending.
    int result = 7;
    EXPECT_FALSE(f.c.ClaimSubsidy(text, 1, 0, &result));
    EXPECT_EQ(result, 0);
    // Onlooking has to be off again, otherwise the next claim would be refused for that reason and
    // say nothing about kind 2.
    f.app.StartFields().lookOn = 0;
    EXPECT_FALSE(f.c.ClaimSubsidy(text, 1, 2, &result)) << "kind 2";
    EXPECT_TRUE(f.c.sent.empty());
}

// Most of the listed methods hand on the text that SendRequest supplied. LoginMatch and
// CheckVersion put their own in its place, so a player sees that the server did not respond to the
// login or is busy.
TEST(FrameRequests, FailedSendsKeepTheirTextExceptLoginAndVersion)
{
    const struct {
        const char* name;
        std::function<bool(CannedConnection&, std::string&)> call;
        std::string text;
    } rows[] = {
        {"login", [](CannedConnection& c, std::string& t) { return c.LoginMatch(t); },
         "服务器未回应登入请求!"},
        {"version", [](CannedConnection& c, std::string& t) { return c.CheckVersion(t, nullptr, nullptr); },
         "服务器繁忙，请稍候再试。"},
        {"enter", [](CannedConnection& c, std::string& t) { return c.EnterGame(t); }, "请求发送失败。"},
        {"safe box", [](CannedConnection& c, std::string& t) { return c.QuerySafeBox(t, nullptr); },
         "请求发送失败。"},
        {"leave", [](CannedConnection& c, std::string& t) { return c.RequestLeave(t, kOwnUser, kOwnChair); },
         "请求发送失败。"},
        {"silver carry", [](CannedConnection& c, std::string& t) { return c.CheckSilverCarryForStart(t); },
         "请求发送失败。"},
        {"change table", [](CannedConnection& c, std::string& t) { return c.ChangeTable(t); },
         "请求发送失败。"},
        {"reward", [](CannedConnection& c, std::string& t) { return c.ClaimSilverReward(t, 5); },
         "请求发送失败。"},
    };
    for (const auto& row : rows) {
        Canned f;
        f.c.failSend = true;
        std::string text;
        // For RequestLeave false is also the answer that allows leaving, so the text is what
        // separates the two: it is empty when leaving is allowed and filled when the send failed.
        EXPECT_FALSE(row.call(f.c, text)) << row.name;
        EXPECT_EQ(text, row.text) << row.name;
    }
}

// The two tables differ in their fallback. An unlisted code gives the general failure text in the
// safe box table, and that includes 10, so it must not be asked about a success. The service table
// leaves the text as it was. Some codes, such as 60023, are in both with different wording.
TEST(FrameRequests, SafeBoxAndServiceTextTables)
{
    const struct {
        int code;
        const char* safeBox;
        const char* service;  // null: unchanged
    } rows[] = {
        {60017, "该功能暂不支持。", "该功能暂不支持。"},
        {60023, "请求失败，请您重新登录大厅进行身份验证。", "与服务器连接已经断开。"},
        {60027, "请求失败，请您重新登录大厅进行身份验证。", "请求失败，请您重新登录大厅进行身份验证。"},
        {60101, "帐户已被禁用，请与管理员联系。", "帐户已被禁用，请与管理员联系。"},
        {1011, "操作失败！", "无效的参数。"},
        {60021, "操作失败！", "密码太简单，容易被盗号，请换一个密码。"},
        {60061, "操作失败！", "真实姓名无效，请准确输入您本人的真实姓名。"},
        {10, "操作失败！", nullptr},
        {99999, "操作失败！", nullptr},
    };
    // A bare connection without an app is enough, since both lookups are called with nothing but a
    // text and a code.
    CGameConnection c;
    for (const auto& row : rows) {
        // Presets for both texts, so that an unchanged service text can be told from one set to
        // empty.
        std::string safeBox = "kept", service = "kept";
        c.GetSafeBoxResultText(safeBox, row.code);
        c.GetServiceResultText(service, row.code);
        EXPECT_EQ(safeBox, row.safeBox) << row.code;
        EXPECT_EQ(service, row.service ? row.service : "kept") << row.code;
    }
}

// ---- the two id tables ---------------------------------------------------------------------------------
TEST(FrameRequests, FrameAndServerIdTablesAgree)
{
    using namespace serverids;
    // Frame and server define the same numbers separately, and this table holds them together. It
    // covers request ids, reply codes and notifications. A number changed on one side has to be
    // changed on the other as well, and a new shared number is only guarded once it has a pair
    // here.
    const struct {
        int32_t frame, server;
    } pairs[] = {
        {kReqEnterGame, kEnterGame},
        {kReqQuerySafeBox, kQuerySafeBox},
        {kReqTransferFromSafeBox, kTransferFromSafeBox},
        {kReqTransferToSafeBox, kTransferToSafeBox},
        {kReqQuerySafeBoxProtection, kQuerySafeBoxProtection},
        {kReqCheckVersion, kCheckVersion},
        {kReqKeepAlive, kSendKeepAlive},
        {kReqLeave, kSendLeave},
        {kReqRequestLeave, kRequestLeave},
        {kReqQueryGameInProgress, kQueryGameInProgress},
        {kReqTableStatus, kRequestTableStatus},
        {kReqReady, kSendReady},
        {kReqMatchRoundAck, kSendMatchRoundAck},
        {kReqFailedNotification, kReportFailedNotification},
        {kReqCheckSilverCarryForStart, kCheckSilverCarryForStart},
        {kReqTableValue, kSendTableValue},
        {kReqCallPlayer, kCallPlayer},
        {kReqChat, kSendChat},
        {kReqChatText, kSendChatText},
        {kReqQuit, kRequestQuit},
        {kReqAnswerQuit, kAnswerQuit},
        {kReqLoginMatch, kLoginMatch},
        {kReqMatchCheckIn, kSendMatchCheckIn},
        {kReqPlayerInfo, kRequestPlayerInfo},
        {kReqSignUpMatch, kSignUpMatch},
        {kReqWithdrawMatch, kWithdrawMatch},
        {kReqChangeTable, kChangeTable},
        {kReqCheckSilverCarry, kCheckSilverCarry},
        {kReqClaimSilverReward, kClaimSilverReward},
        {kReqClaimSubsidy, kClaimSubsidy},
        {kReqClaimSubsidyEx, kClaimSubsidyEx},
        {kReqSubsidyConfig, kRequestSubsidyConfig},
        {kReqLottery, kSendLotteryRequest},
        {kReqLotteryEx, kSendLotteryRequestEx},
        {kReqTaskAward, kClaimTaskAward},
        {kReqLookOnPermission, kSetLookOnPermission},
        {kResultDone, kCodeDone},
        {kResultServerText, kCodeServerText},
        {kReplyGameFlags, kCodeGameInProgress},
        {kReplyEntered, kCodeEntered},
        {kReplyEnteredDuringGame, kCodeReentered},
        {kReplyEnteredDuringGameAlt, kCodeOnlooking},
        {kReplyLoginAccepted, kCodeMatchEntered},
        {kReplyLoginNotSignedUp, kCodeMatchNotSignedUp},
        {kReplyTooLittleSilver, kCodeCarryTooLittle},
        {kReplyTooMuchSilver, kCodeCarryTooMuch},
        {kReplyChangeTableRefused, kCodeChangeTooOften},
        {kReplyLeaveRandomWait, kCodeLeaveRandomWait},
        {kReplyLeaveRefused, kCodeLeaveRefused},
        {kReplyResultPending, kCodeResultPending},
        {kReplyBadProtection, kCodeBadArgument},
        {kReplySafeBoxShort, kCodeSafeBoxShort},
        {kReplyProtectionLockedOut, kCodeProtectionLocked},
        {kReplyGiftGames, kCodeGiftGamesLeft},
        {kReplyDailyLimit, kCodeDailyLimit},
        {kReplyGiftKeepSilver, kCodeGiftKeep},
        {kReplyMonthlyLimit, kCodeMonthlyLimit},
        {kReplyRewardFailed, kCodeRewardFailed},
        {kReplyTransferWhenReady, kCodeTransferReady},
        {kReplyTransferWhenPlaying, kCodeTransferPlaying},
        {kReplySilverBelowRoom, kCodeSilverRoomMinimum},
        {kReplySilverAboveRoom, kCodeSilverRoomLimit},
        {kNoteServerText, kOnServerText},
        {kNotePlayerCalled, kOnPlayerCalled},
        {kNoteChatMessage, kOnChatMessage},
        {kNoteQuitRequest, kOnQuitRequest},
        {kNoteQuitAnswer, kOnQuitAnswer},
        {kNoteGameEndedByLeave, kOnGameEndedByLeave},
        {kNotePlayerLeftSeat, kOnPlayerLeftSeat},
        {kNotePlayerSeated, kOnPlayerSeated},
        {kNoteTableChat, kOnTableChat},
    };
    for (const auto& p : pairs)
        EXPECT_EQ(p.frame, p.server);
}

}  // namespace

// Covers the part of the bodies that the server's log does not show. The log gives bytes 0 to 23,
// and the offsets here start at 24. Each row makes one call on a fresh Canned and compares a
// single word of the recorded body.
TEST(FrameRequests, FieldsPastTheHeadSitAtTheirOffsets)
{
    char machine[64] = {};
    GetMachineUniqueId(machine);
    const int32_t m0 = TextWord(machine, 0);
    const int32_t nick0 = TextWord("阿明", 0);
    // Being static, the constant can be used in the lambdas below without a capture.
    static constexpr int32_t kDigest = -123456789;  // negative digests go out as they are
    const struct {
        const char* name;
        std::function<void(CannedConnection&)> send;
        size_t at;
        int32_t word;
    } rows[] = {
        {"leave: own chair", [](CannedConnection& c) { c.SendLeave(1002, 1); }, 24, kOwnChair},
        {"leave: own user", [](CannedConnection& c) { c.SendLeave(1002, 1); }, 28, kOwnUser},
        {"leave: machine id", [](CannedConnection& c) { c.SendLeave(1002, 1); }, 32, m0},
        {"ask to leave: own user",
         [](CannedConnection& c) {
             std::string t;
             c.RequestLeave(t, 1002, 1);
         },
         28, kOwnUser},
        {"reward: machine id",
         [](CannedConnection& c) {
             std::string t;
             c.ClaimSilverReward(t, 4);
         },
         28, m0},
        {"failed notification: length",
         [](CannedConnection& c) { c.ReportFailedNotification(211010, nullptr, 9); }, 28, 9},
        {"failed notification: zero",
         [](CannedConnection& c) { c.ReportFailedNotification(211010, nullptr, 9); }, 24, 0},
        {"lottery: nickname", [](CannedConnection& c) { c.SendLotteryRequest(); }, 28, nick0},
        {"lottery: machine id", [](CannedConnection& c) { c.SendLotteryRequestEx(); }, 60, m0},
        {"task award: value", [](CannedConnection& c) { c.ClaimTaskAward(8); }, 52, 8},
        {"subsidy: value",
         [](CannedConnection& c) {
             std::string t;
             // Needs no starting value, because the claim sets it to 0 before sending.
             int r;
             c.ClaimSubsidy(t, 3, 1, &r);
         },
         52, 3},
        {"subsidy: kind",
         [](CannedConnection& c) {
             std::string t;
             int r;
             c.ClaimSubsidy(t, 3, 1, &r);
         },
         56, 1},
        {"subsidy ex: machine id",
         [](CannedConnection& c) {
             std::string t;
             int r;
             c.ClaimSubsidyEx(t, 3, 0, &r);
         },
         72, m0},
        {"from the box: answer",
         [](CannedConnection& c) {
             std::string t;
             c.TransferFromSafeBox(t, 40, kDigest);
         },
         24, kDigest},
        {"from the box: zero after the digest",
         [](CannedConnection& c) {
             std::string t;
             c.TransferFromSafeBox(t, 40, kDigest);
         },
         28, 0},
        {"from the box: zero up to the machine id",
         [](CannedConnection& c) {
             // Offsets 28 and 44 are the first and last words of the gap between the digest at 24
             // and the machine id at 48. Both must be 0.
             std::string t;
             c.TransferFromSafeBox(t, 40, kDigest);
         },
         44, 0},
        {"from the box: machine id",
         [](CannedConnection& c) {
             std::string t;
             c.TransferFromSafeBox(t, 40, kDigest);
         },
         48, m0},
        {"from the box: seat silver",
         [](CannedConnection& c) {
             std::string t;
             c.TransferFromSafeBox(t, 40, kDigest);
         },
         80, 4321},
        {"from the box: direction",
         [](CannedConnection& c) {
             std::string t;
             c.TransferFromSafeBox(t, 40, kDigest);
         },
         84, 2},
        {"to the box: no answer",
         [](CannedConnection& c) {
             std::string t;
             // Both arguments are taken by reference, so they have to be variables. This direction
             // carries no digest, and the word at 24, where the other direction puts it, is
             // expected as 0.
             int a = 5, k = 0;
             c.TransferToSafeBox(t, a, k);
         },
         24, 0},
        {"to the box: direction",
         [](CannedConnection& c) {
             std::string t;
             int a = 5, k = 0;
             c.TransferToSafeBox(t, a, k);
         },
         84, 1},
        {"match login: word A",
         [](CannedConnection& c) {
             std::string t;
             c.LoginMatch(t);
         },
         64, 55},
        {"match login: word B",
         [](CannedConnection& c) {
             std::string t;
             c.LoginMatch(t);
         },
         68, 66},
        {"enter: word B",
         [](CannedConnection& c) {
             // The room options set for these rows do not include option 40, so the enter request
             // has its short form of 108 bytes. Offset 88 lies within that fixed part.
             std::string t;
             c.EnterGame(t);
         },
         88, 66},
        {"enter: machine id",
         [](CannedConnection& c) {
             std::string t;
             c.EnterGame(t);
         },
         24, m0},
    };
    for (const auto& row : rows) {
        Canned f;
        // Two different values, so that word A and word B cannot be exchanged unnoticed.
        f.app.RoomRecord().matchWordA = 55;
        f.app.RoomRecord().matchWordB = 66;
        // Needed for the transfer rows, which would otherwise send nothing and fail the count
        // below.
        f.app.RoomRecord().roomOptions = kRoomOptionQuickDeposit;
        f.app.RoomRecord().roomFlags = kRoomFlagSilver;
        // The reply plays no part here: return values and texts are dropped, and only the recorded
        // request is compared.
        f.c.replyCode = 1;
        row.send(f.c);
        ASSERT_EQ(f.c.sent.size(), 1u) << row.name;
        EXPECT_EQ(f.c.Word(row.at), row.word) << row.name;
    }
}

// Each block takes one group of methods through its reply codes. Within a block the connection and
// its preset reply carry over from call to call, so a step often changes only the code.
TEST(FrameRequests, GameInProgressSilverCarryTableStatusAndSubsidyByCode)
{
    {
        Canned f;
        std::string text;
        f.c.replyCode = kReplyGameFlags;
        f.c.replyBody = Words({0x1234});
        EXPECT_TRUE(f.c.QueryGameInProgress(text));
        EXPECT_EQ(f.app.RoomRecord().roomFlags, 0x1234u);
        f.c.replyCode = kResultDone;
        // A different value from the first reply, so the check below can tell that the flags were
        // overwritten although the method returned false. Code that relies on a room flag has to
        // allow for this after a query.
        f.c.replyBody = Words({0x99});
        EXPECT_FALSE(f.c.QueryGameInProgress(text)) << "true only for 210030";
        EXPECT_EQ(f.app.RoomRecord().roomFlags, 0x99u) << "the flags follow every reply";
    }
    const struct {
        int code;
        bool ok;
        // The notification the app should get last, or null if it should get none. Too little and
        // too much silver are passed to the app as a prompt, while a general error such as 1010 is
        // reported only through the text.
        const char* call;
    } carry[] = {
        {kResultDone, true, nullptr},
        {kReplyTooLittleSilver, false, "210541"},
        {kReplyTooMuchSilver, false, "210542"},
        {1010, false, nullptr},
    };
    for (const auto& row : carry) {
        Canned f;
        f.c.replyCode = row.code;
        f.c.replyBody = Words({500});
        // An old text must not survive the call: afterwards it is either empty or the general
        // failure text.
        std::string text = "old";
        EXPECT_EQ(f.c.CheckSilverCarryForStart(text), row.ok) << row.code;
        EXPECT_TRUE(text.empty() || text == "请求处理失败。") << row.code;
        const bool prompted = !f.app.calls.empty() && f.app.calls.back() == row.call;
        EXPECT_EQ(prompted, row.call != nullptr) << row.code;
    }
    {
        // 201302 only in rooms with both options and not onlooking.
        Canned f;
        std::string text;
        f.app.RoomRecord().roomOptions = kRoomOption02;
        EXPECT_FALSE(f.c.CheckSilverCarry(text));
        f.app.RoomRecord().roomOptions = kRoomOption02 | kRoomOption80;
        // Both options are set by now, so onlooking is the only reason left for the refusal.
        f.app.StartFields().lookOn = 1;
        EXPECT_FALSE(f.c.CheckSilverCarry(text));
        EXPECT_TRUE(f.c.sent.empty());
        f.app.StartFields().lookOn = 0;
        EXPECT_TRUE(f.c.CheckSilverCarry(text));
        EXPECT_EQ(f.c.sent.size(), 1u);
    }
    {
        Canned f;
        std::string text;
        f.c.replyCode = kResultDone;
        EXPECT_FALSE(f.c.RequestTableStatus(text)) << "code 10 without a reply";
        // Two words are far shorter than the status block and are still accepted. Only a reply
        // with no bytes at all counts as a failure.
        f.c.replyBody = Words({7, 8});
        EXPECT_TRUE(f.c.RequestTableStatus(text));
        int32_t first = 0;
        std::memcpy(&first, f.app.status.data(), 4);
        EXPECT_EQ(first, 7);
        // The reply body still holds the two words, so the false result depends on the code alone.
        f.c.replyCode = 1010;
        EXPECT_FALSE(f.c.RequestTableStatus(text));
    }
    {
        Canned f;
        std::string text;
        int result = -1;
        f.c.replyCode = kResultDone;
        f.c.replyBody = Words({250});
        EXPECT_TRUE(f.c.ClaimSubsidy(text, 3, 0, &result));
        EXPECT_EQ(result, 250);
        // The body still holds 250, yet the result ends up as 0: the reply word is not taken over
        // when the code reports a failure.
        f.c.replyCode = 1010;
        EXPECT_FALSE(f.c.ClaimSubsidyEx(text, 3, 1, &result));
        EXPECT_EQ(result, 0) << "set to 0 before sending";
    }
}
