// Hostile clients: stream faults close only their own connection; bad bodies, a foreign chair,
// foreign cards and throws out of turn get their code and change nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "host/Clock.h"
#include "host/Paths.h"
#include "host/Socket.h"
#include "rules/GameLogic.h"
#include "rules/ThrowRequest.h"
#include "server/RequestEncoder.h"
#include "server/RobotPolicy.h"
#include "server/ServerIds.h"
#include "tests/support/ServerFixture.h"
#include "util/KvxFraming.h"
#include "util/KvxLog.h"
#include "util/KvxMessage.h"

namespace {

using namespace serverids;
using lmtest::InProcessServer;
using lmtest::SendServerRequest;

// The table is built on the first call and kept in a static, so the pointer handed out stays good
// for the rest of the program. It points two key blocks into the table, which must therefore hold
// more than two blocks.
const uint8_t* Key()
{
    static const std::vector<uint8_t> keys = lmtest::TestKeyTable();
    return keys.data() + 2 * kKeyBlockSize;
}

// Reads the whole log afresh at each call, so a check sees the lines written up to that moment. A
// failed read is not reported here.
std::string ReadLog()
{
    std::string text;
    host::ReadWholeFile(KvxLogFilePath(), &text);
    return text;
}

// Connects without the client socket class, so a test decides about each byte that goes out. The
// caller owns the returned socket and must close it; on failure nothing is left open and
// INVALID_SOCKET comes back.
host::SOCKET ConnectRaw(int port)
{
    const host::SOCKET s = host::CreateTcpSocket();
    host::Ipv4SocketAddress address;
    address.Set(0x0100007F, static_cast<uint16_t>(((port & 0xFF) << 8) | ((port >> 8) & 0xFF)));
    if (s == host::INVALID_SOCKET || !host::ConnectWithTimeout(s, address, 5000)) {
        if (s != host::INVALID_SOCKET)
            host::closesocket(s);
        return host::INVALID_SOCKET;
    }
    return s;
}

// True once the server closed the connection (within the time).
bool ClosedByServer(host::SOCKET s, int timeoutMs)
{
    // The wait is cut into slices of 100 ms, so the deadline is looked at again even when the
    // server stays silent.
    const uint64_t end = host::RealMilliseconds() + static_cast<uint64_t>(timeoutMs);
    uint8_t buffer[4096];
    while (host::RealMilliseconds() < end) {
        if (!host::WaitSocket(s, host::kSocketReadable, 100))
            continue;
        // Bytes the server sent before closing are read and dropped, or they would hide the close
        // behind them. A result of 0 is an orderly close and a negative one an error such as a
        // reset; both count as closed.
        const int n = host::recv(s, buffer, sizeof buffer);
        if (n <= 0)
            return true;
    }
    return false;
}

// Builds a request body of exactly size bytes: the values as 32-bit words from the start, zeros
// after them. Words({5}, 50) is a 5 in the first four bytes and 46 zero bytes. The size must have
// room for all the values, four bytes each, as it is not checked here.
std::vector<uint8_t> Words(std::initializer_list<int32_t> values, size_t size)
{
    std::vector<uint8_t> out(size, 0);
    size_t at = 0;
    for (int32_t v : values) {
        KvxWriteInt32(out.data() + at, v);
        at += 4;
    }
    return out;
}

// One way to damage a stream: spoil changes the bytes of a valid stream in place and may also
// lengthen it, and logged is the text the server's log must then contain.
struct StreamFault {
    const char* name;
    const char* logged;
    std::function<void(std::vector<uint8_t>&)> spoil;
};

// One well-behaved client is connected before the first fault and asked again after each, so harm
// done to it by any of the faulty connections shows up in its next reply.
TEST(ServerHostileNetTsan, AStreamFaultClosesOnlyThatConnection)
{
    InProcessServer server(lmtest::TestServerConfig());
    ASSERT_NE(server.Port(), 0);
    auto good = lmtest::MakeTestClientSocket();
    ASSERT_TRUE(lmtest::ConnectTestClient(*good, server.Port()));
    // Offset of the first request frame: the greeting takes four bytes plus its text. The faults
    // that hit the frame count from here, while index 5 in the first fault still lies inside the
    // greeting.
    const size_t greeting = 4 + CServerStream::kGreetingLength;
    const StreamFault faults[] = {
        {"wrong greeting", "wrong greeting", [](std::vector<uint8_t>& b) { b[5] = 'J'; }},
        {"bad CRC", "bad CRC", [&](std::vector<uint8_t>& b) { b[greeting + 80] ^= 0x40; }},
        {"frame length 5000", "frame length 5000",
         [&](std::vector<uint8_t>& b) {
             // Overwrites the length at the head of the frame. The stream is then filled up to 4 +
             // 5000 bytes after the greeting, so the announced frame is there in full and the
             // server cannot merely be waiting for the rest.
             KvxWriteInt32(&b[greeting], 5000);
             b.resize(greeting + 5004, 0);
         }},
    };
    for (const StreamFault& fault : faults) {
        SCOPED_TRACE(fault.name);
        // A new encoder for each connection, so every fault starts from the same valid stream: the
        // greeting, then one version check.
        CRequestEncoder encoder(Key());
        std::vector<uint8_t> bytes;
        CRequestEncoder::AppendGreeting(&bytes);
        ASSERT_TRUE(encoder.AppendRequest(kCheckVersion, 1, nullptr, 0, &bytes));
        fault.spoil(bytes);
        const host::SOCKET raw = ConnectRaw(server.Port());
        ASSERT_NE(raw, host::INVALID_SOCKET);
        ASSERT_EQ(host::send(raw, bytes.data(), static_cast<int>(bytes.size())),
                  static_cast<int>(bytes.size()));
        // The test's own end is still open here, so an end of stream can only come from the
        // server's side.
        EXPECT_TRUE(ClosedByServer(raw, 5000));
        host::closesocket(raw);
        // The other client goes on.
        const auto reply = SendServerRequest(*good, kCheckVersion, nullptr, 0, true);
        // Asserted before the body is looked at, and the size likewise before the two words are
        // read from it.
        ASSERT_TRUE(reply.ok);
        EXPECT_EQ(reply.code, kCodeDone);
        ASSERT_EQ(reply.body.size(), 8u);
        EXPECT_EQ(KvxReadInt32(reply.body.data()), 3);
        EXPECT_EQ(KvxReadInt32(reply.body.data() + 4), 2);
        EXPECT_NE(ReadLog().find(fault.logged), std::string::npos);
    }
    good->Close();
}

// A request that goes out in a well-formed frame but with a body or id the server must refuse with
// the given code.
struct BadRequest {
    const char* name;
    int32_t id;
    std::vector<uint8_t> body;
    int32_t code;
};

TEST(ServerHostileNetTsan, BadBodiesGetTheirCode)
{
    InProcessServer server(lmtest::TestServerConfig());
    auto client = lmtest::MakeTestClientSocket();
    ASSERT_TRUE(lmtest::ConnectTestClient(*client, server.Port()));
    // An enter body has the user in word 0, the table in word 4 and the chair in word 5, so {5, 0,
    // 0, 1, 0, 9} asks for chair 9 of table 0. In the game message the fifth word announces 100
    // bytes of data, but after the 20-byte head only 4 of the 24 bytes are left.
    const BadRequest cases[] = {
        {"short enter", kEnterGame, Words({5}, 50), kCodeBadArgument},
        {"enter chair 9", kEnterGame, Words({5, 0, 0, 1, 0, 9}, 108), kCodeBadArgument},
        {"enter table 999", kEnterGame, Words({5, 0, 0, 1, 999, 0}, 108), kCodeBadArgument},
        {"enter user 0", kEnterGame, Words({0, 0, 0, 1, 0, 0}, 108), kCodeBadArgument},
        {"short game query", kQueryGameInProgress, Words({5}, 4), kCodeBadArgument},
        {"short subsidy claim", kClaimSubsidy, Words({5}, 20), kCodeBadArgument},
        {"game message longer than its body", kSendGameMessageRequest, Words({1, 5, 19840342, 0, 100}, 24),
         kCodeBadArgument},
        {"unknown id", 123456, {}, kCodeUnsupported},
    };
    // All rows share one connection, so each refusal also has to leave the stream in step for the
    // next request.
    for (const BadRequest& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reply =
            SendServerRequest(*client, c.id, c.body.data(), static_cast<int>(c.body.size()), true);
        ASSERT_TRUE(reply.ok);
        EXPECT_EQ(reply.code, c.code);
    }
    // Still usable: the enter that follows is taken.
    const auto entered =
        SendServerRequest(*client, kEnterGame, Words({5, 0, 0, 1, 0, 1}, 108).data(), 108, true);
    EXPECT_EQ(entered.code, kCodeEntered);
    // A successful enter answers with the table's record, so the size tells it from the refusals
    // above.
    EXPECT_EQ(entered.body.size(), sizeof(TableInfo));
    // The same seat for another user: the server's own text.
    auto other = lmtest::MakeTestClientSocket();
    ASSERT_TRUE(lmtest::ConnectTestClient(*other, server.Port()));
    const auto taken =
        SendServerRequest(*other, kEnterGame, Words({6, 0, 0, 1, 0, 1}, 108).data(), 108, true);
    EXPECT_EQ(taken.code, kCodeServerText);
    // The text comes with its closing zero, so a size of 1 would be an empty text.
    EXPECT_GT(taken.body.size(), 1u);
    EXPECT_EQ(taken.body.back(), 0);
    // A short body without a reply wanted: a log line only.
    const auto quiet = SendServerRequest(*client, kSendReady, Words({5}, 8).data(), 8, false);
    EXPECT_TRUE(quiet.ok);
    // One client's requests are handled in turn: once the next is answered, the line is written.
    ASSERT_EQ(SendServerRequest(*client, kCheckVersion, nullptr, 0, true).code, kCodeDone);
    EXPECT_NE(ReadLog().find("request 201160 from #1 refused: short body"), std::string::npos) << ReadLog();
    other->Close();
    client->Close();
}

// A lone client against slow robots: its turn is known from the notices alone.
class TurnTracker {
public:
    explicit TurnTracker(int chair) : m_chair(chair) {}
    // Notices must be handed in once each and in the order they came, since each one overwrites
    // the turn. Other ids and bodies shorter than their record leave the state alone.
    void Take(const lmtest::ServerNotice& n)
    {
        if (n.id == kOnRoundStart && n.body.size() >= sizeof(StartInfo)) {
            // Copied rather than cast, as the bytes of a vector need not be aligned for the
            // record.
            std::memcpy(&start, n.body.data(), sizeof start);
            turn = start.currentSeat;
            onTable = EmptyCombination();
        } else if (n.id == kOnCardsThrown && n.body.size() >= sizeof(ThrowRequest)) {
            ThrowRequest t;
            std::memcpy(&t, n.body.data(), sizeof t);
            // The notice itself names who plays next, so the seat order is not worked out here.
            // The thrown combination becomes the one to beat.
            turn = t.nextSeat;
            onTable = t.combination;
            if (t.seat == m_chair)
                for (int i = 0; i < CombinationCardCount(t.combination); ++i)
                    for (int32_t& id : start.handIds)
                        if (id == t.combination.ids[i])
                            id = -1;
        } else if (n.id == kOnPlayerPassed && n.body.size() >= sizeof(PassRequest)) {
            // A pass leaves the combination on the table unless it ended the trick; then the table
            // is empty and leadSeat may lead what it likes.
            PassRequest p;
            std::memcpy(&p, n.body.data(), sizeof p);
            turn = p.leadSeat;
            if (p.trickWon)
                onTable = EmptyCombination();
        }
    }
    // The last round start. Its handIds also serve as the hand still held: cards this chair throws
    // are replaced by -1.
    StartInfo start{};
    // Stays -1 until a round start is seen, which the test uses to tell that no game began.
    int turn = -1;
    CardCombination onTable = EmptyCombination();

private:
    int m_chair;
};

// Zeroes the whole record first, so bytes that no field below sets are the same in each request.
// The next seat is the one numbered one lower, with +3 in place of -1 to keep the remainder
// positive: chair 1 gives 0 and chair 0 gives 3. Only the wire size is sent, not the whole record.
std::vector<uint8_t> ThrowBody(int32_t user, int table, int chair, const CardCombination& c)
{
    ThrowRequest request;
    std::memset(&request, 0, sizeof request);
    request.userId = user;
    request.roomId = 1;
    request.tableNo = table;
    request.seat = chair;
    request.nextSeat = (chair + 3) % 4;
    request.combination = c;
    const auto* p = reinterpret_cast<const uint8_t*>(&request);
    return std::vector<uint8_t>(p, p + ThrowRequestWireSize(request));
}

// Lets the game rules build the combination: with a hand of this one card, the rest -1, and
// nothing to beat, the first single found is that card. The card must be a valid id, because the
// first record is taken without looking at how many were found.
CardCombination Single(CGameLogic& logic, int32_t card)
{
    int32_t ids[kRecordHandCards];
    FillMinusOne(ids, kRecordHandCards);
    ids[0] = card;
    CombinationList list;
    logic.FindCombinations(0, ids, kRecordHandCards, list, EmptyCombination(), kGameSingle);
    return list.records[0];
}

TEST(ServerHostileNetTsan, ForeignCardsChairsAndThrowsOutOfTurnChangeNothing)
{
    ServerConfig config = lmtest::TestServerConfig();
    config.robotWaitMs = 0;
    // Long enough for a request of the test to reach the server while a robot is still thinking.
    config.robotThinkMs = 1500;
    InProcessServer server(config);
    auto client = lmtest::MakeTestClientSocket();
    ASSERT_TRUE(lmtest::ConnectTestClient(*client, server.Port()));
    const int32_t user = 77;
    const int table = 2;
    const int chair = 1;
    const auto entered =
        SendServerRequest(*client, kEnterGame, Words({user, 0, 0, 1, table, chair}, 108).data(), 108, true);
    ASSERT_EQ(entered.code, kCodeEntered);
    // Sent without a reply wanted; that it was taken shows in the round start awaited below.
    SendServerRequest(*client, kSendReady, Words({user, 1, table, chair}, 32).data(), 32, false);
    TurnTracker tracker(chair);
    for (const auto& n : lmtest::CollectNotices(kOnRoundStart, 30000))
        tracker.Take(n);
    ASSERT_GE(tracker.turn, 0) << "no game started";
    CGameLogic logic;
    // Ends up as the last valid card of the hand; empty slots are skipped.
    int32_t own = -1;
    for (int32_t id : tracker.start.handIds)
        if (IsValidCardId(id))
            own = id;
    ASSERT_GE(own, 0);
    // Plays that came in meanwhile first: the throw below must meet a robot's turn.
    for (const auto& n : lmtest::CollectNotices(-1, 0))
        tracker.Take(n);
    bool outOfTurnTried = false;
    // If this chair leads the round, there is no robot's turn to disturb yet, and the out-of-turn
    // case is made up for after the play at the end.
    if (tracker.turn != chair) {
        // A robot thinks: a throw of ours now is out of turn.
        const auto early = ThrowBody(user, table, chair, Single(logic, own));
        EXPECT_EQ(
            SendServerRequest(*client, kThrowCards, early.data(), static_cast<int>(early.size()), true).code,
            kCodeFailed);
        outOfTurnTried = true;
    }
    // The three robots need about 4.5 seconds at 1.5 seconds each, so 20 seconds leave ample room.
    const uint64_t end = host::RealMilliseconds() + 20000;
    while (tracker.turn != chair && host::RealMilliseconds() < end)
        for (const auto& n : lmtest::CollectNotices(-1, 100))
            tracker.Take(n);
    ASSERT_EQ(tracker.turn, chair);

    const std::vector<uint8_t> head = Words({user, 1, table, chair}, 32);
    const auto before = SendServerRequest(*client, kRequestTableStatus, head.data(), 32, true);
    ASSERT_EQ(before.code, kCodeDone);
    ASSERT_EQ(before.body.size(), sizeof(TableSnapshot));

    // A card of another hand, in a single the rules would otherwise take.
    std::vector<bool> mine(kRecordCards, false);
    for (int32_t id : tracker.start.handIds)
        if (IsValidCardId(id))
            mine[static_cast<size_t>(id)] = true;
    // Takes the lowest card id not in this hand: with 0 and 1 held but not 2, it is 2. The search
    // ends because a hand never holds the whole deck.
    int32_t foreign = 0;
    while (mine[static_cast<size_t>(foreign)])
        ++foreign;
    CardCombination lead = Single(logic, foreign);
    const auto foreignThrow = ThrowBody(user, table, chair, lead);
    auto chair9 = ThrowBody(user, table, chair, Single(logic, own));
    // Byte 12 is the fourth word, the seat. Everything else stays a valid throw, so the chair
    // alone can be the reason for the refusal.
    KvxWriteInt32(chair9.data() + 12, 9);
    const auto shortThrow = std::vector<uint8_t>(chair9.begin(), chair9.begin() + 20);
    // A pass has the chair before the table, the other way round from the status request's head.
    // With chair 1 the pass here speaks for chair 2.
    const struct {
        const char* name;
        int32_t id;
        std::vector<uint8_t> body;
        int32_t code;
    } refused[] = {
        {"foreign cards", kThrowCards, foreignThrow, kCodeFailed},
        {"chair 9", kThrowCards, chair9, kCodeBadArgument},
        {"short throw", kThrowCards, shortThrow, kCodeBadArgument},
        {"a pass for another chair", kPass, Words({user, 1, (chair + 1) % 4, table}, 56), kCodeBadArgument},
    };
    // These go out while it is this chair's turn. That matters for the foreign cards, whose code
    // is the same as for a throw out of turn.
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(SendServerRequest(*client, r.id, r.body.data(), static_cast<int>(r.body.size()), true).code,
                  r.code);
    }
    const auto after = SendServerRequest(*client, kRequestTableStatus, head.data(), 32, true);
    // The size must hold before the comparison below, which reads both bodies at fixed offsets.
    ASSERT_EQ(after.body.size(), sizeof(TableSnapshot));
    // Cards, the trick and the turn as before (the turn's running seconds may move on).
    EXPECT_EQ(
        std::memcmp(before.body.data() + 544, after.body.data() + 544, sizeof(TableSnapshot) - 544 - 208), 0);
    // The seat to move lies in the part the comparison leaves out, so it is checked by itself.
    EXPECT_EQ(KvxReadInt32(after.body.data() + 56), chair);

    // A play the rules take goes through; a second one is out of turn.
    CardCombination play;
    // Works on a copy, so the tracker's hand is not passed to the policy. It lacks the cards
    // already thrown.
    int32_t hand[kRecordHandCards];
    std::memcpy(hand, tracker.start.handIds, sizeof hand);
    std::vector<uint8_t> good;
    int32_t goodId = kThrowCards;
    // The robots' own policy finds a play that beats what lies on the table; when it finds none,
    // the test passes instead.
    if (ChooseRobotThrow(logic, hand, kRecordHandCards, tracker.onTable, &play)) {
        good = ThrowBody(user, table, chair, play);
    } else {
        goodId = kPass;
        good = Words({user, 1, chair, table}, 56);
    }
    EXPECT_EQ(SendServerRequest(*client, goodId, good.data(), static_cast<int>(good.size()), true).code,
              kCodeDone);
    // Sending the same body again meets a robot's turn, since the accepted play moved the turn on.
    // Either this or the early throw runs, so the log text checked below is due on both paths.
    if (!outOfTurnTried) {
        EXPECT_EQ(SendServerRequest(*client, goodId, good.data(), static_cast<int>(good.size()), true).code,
                  kCodeFailed);
    }
    const int32_t notice = goodId == kThrowCards ? kOnCardsThrown : kOnPlayerPassed;
    bool announced = false;
    for (const auto& n : lmtest::CollectNotices(notice, 20000))
        announced = announced || n.id == notice;
    EXPECT_TRUE(announced);
    EXPECT_NE(ReadLog().find("out of turn"), std::string::npos);
    client->Close();
}

}  // namespace
