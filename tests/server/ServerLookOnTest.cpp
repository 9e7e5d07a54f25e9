// Look-on between a seated player and an onlooker, the game messages that speak for a chair,
// and a seated client going away during a game, all through real client sockets.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "host/Clock.h"
#include "host/Paths.h"
#include "rules/GameTableRecords.h"
#include "server/ServerIds.h"
#include "tests/support/ServerFixture.h"
#include "util/KvxLog.h"
#include "util/KvxMessage.h"

namespace {

using namespace serverids;
using lmtest::SendServerRequest;
using lmtest::ServerNotice;

// The body is never shorter than its values, whatever size asks for: three values with size 8 give
// 12 bytes. A larger size is filled up with zeros.
std::vector<uint8_t> Words(std::initializer_list<int32_t> values, size_t size)
{
    std::vector<uint8_t> out(std::max(size, values.size() * 4), 0);
    size_t at = 0;
    for (int32_t v : values) {
        KvxWriteInt32(out.data() + at, v);
        at += 4;
    }
    return out;
}

// A word that does not fit wholly in the body reads as INT32_MIN, so a short notice fails its
// check instead of being read past its end. The message table below also uses that value to expect
// a message without data.
int32_t WordAt(const std::vector<uint8_t>& body, size_t offset)
{
    return offset + 4 <= body.size() ? KvxReadInt32(body.data() + offset) : INT32_MIN;
}

std::string ServerLog()
{
    std::string text;
    host::ReadWholeFile(KvxLogFilePath(), &text);
    return text;
}

// The user is word 0, the table word 4 and the chair word 5. The word at byte 56 makes the
// difference between taking the chair and looking on at it.
std::vector<uint8_t> EnterBody(int32_t user, int table, int chair, bool onlook)
{
    auto body = Words({user, 0, 0, 1, table, chair}, 108);
    KvxWriteInt32(body.data() + 56, onlook ? 1 : 0);
    return body;
}

// Notices of the calling thread until pred holds for the collected list or the time is up.
template <typename Pred>
std::vector<ServerNotice> CollectUntil(Pred pred, int timeoutMs)
{
    // The condition is tried on the empty list first and then after each slice of 50 ms. The
    // result may hold notices that came after the one that met it, and after a timeout it may not
    // meet it at all, so callers check again.
    std::vector<ServerNotice> all;
    const uint64_t end = host::RealMilliseconds() + static_cast<uint64_t>(timeoutMs);
    while (!pred(all) && host::RealMilliseconds() < end)
        for (auto& n : lmtest::CollectNotices(-1, 50))
            all.push_back(std::move(n));
    return all;
}

size_t CountOf(const std::vector<ServerNotice>& notices, int32_t id)
{
    return static_cast<size_t>(
        std::count_if(notices.begin(), notices.end(), [id](const ServerNotice& n) { return n.id == id; }));
}

// Sorted so that it can be compared with a dealt hand and used with std::includes, which needs
// both ranges in order.
std::vector<int32_t> SortedIds(const std::vector<uint8_t>& body, size_t at, size_t count)
{
    std::vector<int32_t> ids;
    for (size_t i = 0; i < count; ++i)
        ids.push_back(WordAt(body, at + 4 * i));
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The hands the robot client was dealt so far, each sorted, from its log.
std::vector<std::vector<int32_t>> DealtHands(const lmtest::RobotClient& robot)
{
    std::vector<std::vector<int32_t>> hands;
    for (const auto& e : robot.Log()) {
        // Only received round starts with a full record count. Slots holding no valid card are
        // left out, so a hand's length is its number of cards.
        if (e.sent || e.id != kOnRoundStart || e.body.size() < sizeof(StartInfo))
            continue;
        StartInfo info;
        std::memcpy(&info, e.body.data(), sizeof info);
        std::vector<int32_t> hand;
        for (int32_t id : info.handIds)
            if (IsValidCardId(id))
                hand.push_back(id);
        std::sort(hand.begin(), hand.end());
        hands.push_back(hand);
    }
    return hands;
}

// Counts the entries of one direction: sent true for the client's own requests, false for what the
// server sent it.
size_t CountLog(const lmtest::RobotClient& robot, bool sent, int32_t id)
{
    size_t n = 0;
    for (const auto& e : robot.Log())
        n += e.sent == sent && e.id == id ? 1 : 0;
    return n;
}

// The seated player is a robot client that keeps playing on its own, while the test drives the
// onlooker and queues the seated player's permissions. What the onlooker is shown is checked
// against the hands in the seated client's log.
TEST(ServerLookOnNetTsan, AllowShowsTheHandAtEachDealUntilForbidden)
{
    ServerConfig config = lmtest::TestServerConfig();
    config.robotWaitMs = 100;
    config.robotThinkMs = 15;  // games of a few seconds: several deals while the test watches
    lmtest::InProcessServer server(config);
    constexpr int32_t kSeated = 51;
    constexpr int32_t kWatcher = 61;
    lmtest::RobotClient seated(kSeated, 1, 0, 7);
    seated.Start(server.Port());
    // A game has to be running before the onlooker tries to enter.
    ASSERT_TRUE(seated.WaitForLog(false, kOnRoundStart, 30000));

    // Looking on is taken only while a game runs: between two games the enter is tried again.
    auto watcher = lmtest::MakeTestClientSocket();
    ASSERT_TRUE(lmtest::ConnectTestClient(*watcher, server.Port()));
    // Names the seated player's own table and chair, table 1 and chair 0; the look-on flag keeps
    // this from being a request for a taken seat.
    const auto look = EnterBody(kWatcher, 1, 0, true);
    int32_t entered = 0;
    // Only the not-ready answer is followed by a pause, so 50 tries wait about a second in all.
    // The last code is kept for the assertion after the loop.
    for (int tries = 0; tries < 50 && entered != kCodeOnlooking; ++tries) {
        entered = SendServerRequest(*watcher, kEnterGame, look.data(), 108, true).code;
        if (entered == kCodeOnlookNotReady)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(entered, kCodeOnlooking);

    // Only the seated player answers for its hand; an onlooker speaks for no chair.
    EXPECT_EQ(SendServerRequest(*watcher, kSetLookOnPermission,
                                Words({kWatcher, 1, 1, 0, kSeated, 1}, 40).data(), 40, true)
                  .code,
              kCodeNoObject);
    // The data word names chair 0, the very chair being watched, and the message is still refused.
    EXPECT_EQ(SendServerRequest(*watcher, kSendGameMessageRequest,
                                Words({1, kWatcher, kMsgAutoPlayOn, 0, 4, 0}, 24).data(), 24, true)
                  .code,
              kCodeBadArgument);

    // The ask reaches the watched seat with the asker first.
    ASSERT_EQ(
        SendServerRequest(*watcher, kAskToViewCards, Words({kWatcher, 1, 1, 0}, 32).data(), 32, true).code,
        kCodeDone);
    ASSERT_TRUE(seated.WaitForLog(false, kOnViewCardsAsked, 10000));
    for (const auto& e : seated.Log())
        if (!e.sent && e.id == kOnViewCardsAsked) {
            // The notice has the layout of the request: asker in word 0, table in word 2, chair in
            // word 3.
            ASSERT_EQ(e.body.size(), 32u);
            EXPECT_EQ(WordAt(e.body, 0), kWatcher);
            EXPECT_EQ(WordAt(e.body, 8), 1);
            EXPECT_EQ(WordAt(e.body, 12), 0);
        }

    // Allowed: the 24-byte permission, the hand now, and the whole hand again at a later deal.
    seated.QueueRequest(kSetLookOnPermission, Words({kSeated, 1, 1, 0, kWatcher, 1}, 40));
    const auto allowed = CollectUntil(
        [](const std::vector<ServerNotice>& all) {
            // Counts from the start of the list each time, because the condition gets the whole
            // list at every try. Cards count only after the permission; the second showing is what
            // proves that more than the current hand was sent.
            size_t cards = 0;
            bool granted = false;
            for (const auto& n : all) {
                granted = granted || n.id == kOnLookOnPermission;
                cards += granted && n.id == kOnSeatCards ? 1 : 0;
            }
            return cards >= 2;
        },
        60000);
    // Read after the collecting, so that the deals made during it are in the seated client's log
    // too.
    const auto hands = DealtHands(seated);
    bool granted = false;
    size_t shown = 0;
    bool wholeHand = false;
    bool startSeen = false;  // a game started since the permission
    for (const auto& n : allowed) {
        if (n.id == kOnRoundStart) {
            // The onlooker sees the start, never the hand in it.
            ASSERT_EQ(n.body.size(), sizeof(StartInfo));
            StartInfo info;
            std::memcpy(&info, n.body.data(), sizeof info);
            for (int32_t id : info.handIds)
                EXPECT_EQ(id, -1);
            // Set only for a start that follows the permission in the list. A hand equal to a
            // dealt one is then owed to a new deal, not to the showing that comes with the
            // permission.
            startSeen = startSeen || granted;
        }
        if (n.id == kOnLookOnPermission) {
            ASSERT_EQ(n.body.size(), 24u);
            EXPECT_EQ(WordAt(n.body, 0), kSeated);
            EXPECT_EQ(WordAt(n.body, 8), 1);
            EXPECT_EQ(WordAt(n.body, 12), 0);
            EXPECT_EQ(WordAt(n.body, 16), kWatcher);
            EXPECT_EQ(WordAt(n.body, 20), 1);
            granted = true;
        }
        if (n.id != kOnSeatCards)
            continue;
        // The list is in order of arrival, so a hand that came before the permission is caught
        // here.
        ASSERT_TRUE(granted) << "cards before the permission";
        ++shown;
        ASSERT_GE(n.body.size(), 12u);
        EXPECT_EQ(WordAt(n.body, 0), kSeated);
        EXPECT_EQ(WordAt(n.body, 4), 0);
        // The count is held to 1 to 41 before the ids are read, and the body must be exactly as
        // long as it says: 41 cards make 12 + 164 = 176 bytes. A count of 0 would also pass the
        // subset test below without showing anything.
        const int32_t count = WordAt(n.body, 8);
        ASSERT_GT(count, 0);
        ASSERT_LE(count, 41);
        ASSERT_EQ(n.body.size(), 12u + 4u * static_cast<size_t>(count));
        // Every shown card is one of a dealt hand; a deal shows that hand whole.
        const auto ids = SortedIds(n.body, 12, static_cast<size_t>(count));
        // In the middle of a game some cards are already thrown, so the shown ones need only be
        // part of a hand. The notice does not tell which deal it belongs to, hence the search
        // through all of them.
        bool inAHand = false;
        for (const auto& hand : hands) {
            inAHand = inAHand || std::includes(hand.begin(), hand.end(), ids.begin(), ids.end());
            wholeHand = wholeHand || (startSeen && ids == hand);
        }
        EXPECT_TRUE(inAHand);
    }
    ASSERT_GE(shown, 2u);
    EXPECT_TRUE(wholeHand);

    // Forbidden: the permission 0, and no hand at the deals that follow.
    seated.QueueRequest(kSetLookOnPermission, Words({kSeated, 1, 1, 0, kWatcher, 0}, 40));
    // Waits for the onlooker's own notice of the change, so the deals counted from here on come
    // after the server took the permission back.
    bool forbidden = false;
    for (const auto& n : CollectUntil(
             [](const std::vector<ServerNotice>& all) { return CountOf(all, kOnLookOnPermission) > 0; },
             20000))
        if (n.id == kOnLookOnPermission) {
            EXPECT_EQ(WordAt(n.body, 20), 0);
            forbidden = true;
        }
    ASSERT_TRUE(forbidden);
    // The seated client's log serves as the clock: two more deals there mean two occasions at
    // which the hand would have been shown.
    const size_t deals = CountLog(seated, false, kOnRoundStart);
    const uint64_t end = host::RealMilliseconds() + 60000;
    while (CountLog(seated, false, kOnRoundStart) < deals + 2 && host::RealMilliseconds() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GE(CountLog(seated, false, kOnRoundStart), deals + 2) << "no two more deals";
    // The last deal may have reached the seated client first, so the onlooker gets another 300 ms
    // for a late notice.
    EXPECT_EQ(CountOf(lmtest::CollectNotices(-1, 300), kOnSeatCards), 0u);
    watcher->Close();
    ASSERT_TRUE(seated.Wait(120000));
}

// One row: a request of the seated client at chair 0 and what the player at chair 1 sees.
struct TableRequest {
    const char* name;
    int32_t id;
    std::vector<uint8_t> body;
    int32_t code;         // the reply's code; 0: sent without a reply wanted
    int32_t relayedAs;    // the game message chair 1 gets, 0 none
    int32_t relayedData;  // its first data word
};

// User 71 sits at chair 0 of table 2 and sends every row; user 72 at chair 1 shows what was passed
// on. Replies and relayed messages are checked apart, since a row may have either without the
// other.
TEST(ServerTableMessagesNet, ChairMessagesComeOnlyFromTheirChair)
{
    lmtest::InProcessServer server(lmtest::TestServerConfig());  // no robots: no game starts
    auto own = lmtest::MakeTestClientSocket();
    auto other = lmtest::MakeTestClientSocket();
    ASSERT_TRUE(lmtest::ConnectTestClient(*own, server.Port()));
    ASSERT_TRUE(lmtest::ConnectTestClient(*other, server.Port()));
    ASSERT_EQ(SendServerRequest(*own, kEnterGame, EnterBody(71, 2, 0, false).data(), 108, true).code,
              kCodeEntered);
    ASSERT_EQ(SendServerRequest(*other, kEnterGame, EnterBody(72, 2, 1, false).data(), 108, true).code,
              kCodeEntered);

    // A head of 20 bytes whose last word is the length of the data, then the data words. With {2}
    // as data, the length word is 4, the 2 stands at byte 20 and the body is 24 bytes long.
    auto message = [](int32_t id, std::initializer_list<int32_t> data) {
        std::vector<uint8_t> body = Words({1, 71, id, 0, static_cast<int32_t>(data.size() * 4)}, 20);
        for (int32_t v : data) {
            uint8_t w[4];
            KvxWriteInt32(w, v);
            body.insert(body.end(), w, w + 4);
        }
        return body;
    };
    // Where the chair stands depends on the message: in the first data word for auto play and
    // back, in the second for shown cards. So {0, 1, 1, 5} speaks for chair 1 although it begins
    // with 0. The still-here message carries no chair and reaches the others as a back message
    // with the sender's chair, 0.
    const TableRequest rows[] = {
        {"auto play on, own chair", kSendGameMessageRequest, message(kMsgAutoPlayOn, {0}), kCodeDone,
         kMsgAutoPlayOn, 0},
        {"auto play on, chair 2", kSendGameMessageRequest, message(kMsgAutoPlayOn, {2}), kCodeBadArgument, 0,
         0},
        {"auto play off, chair 1", kSendGameMessageRequest, message(kMsgAutoPlayOff, {1}), kCodeBadArgument,
         0, 0},
        {"auto play off, own chair", kSendGameMessageRequest, message(kMsgAutoPlayOff, {0}), 0,
         kMsgAutoPlayOff, 0},
        {"back, chair 3", kSendGameMessageRequest, message(kMsgSeatBack, {3}), 0, 0, 0},
        {"back without its chair", kSendGameMessageRequest, message(kMsgSeatBack, {}), kCodeBadArgument, 0,
         0},
        {"cards, chair at +4 is 1", kSendGameMessageRequest, message(kMsgShowSeatCards, {0, 1, 1, 5}),
         kCodeBadArgument, 0, 0},
        {"cards, own chair", kSendGameMessageRequest, message(kMsgShowSeatCards, {71, 0, 1, 5}), kCodeDone,
         kMsgShowSeatCards, 71},
        {"cards, chair cut off", kSendGameMessageRequest, message(kMsgShowSeatCards, {0}), kCodeBadArgument,
         0, 0},
        {"still here becomes back", kSendGameMessageRequest, message(kMsgStillHere, {}), kCodeDone,
         kMsgSeatBack, 0},
        {"a message without a chair", kSendGameMessageRequest, message(19840327, {}), 0, 19840327, INT32_MIN},
        {"the countdown ran out", kCountdownOver, Words({1, 2, 71, 0}, 16), 0, 0, 0},
        {"a seated player asks to see cards", kAskToViewCards, Words({71, 1, 2, 0}, 32), kCodeNoObject, 0, 0},
        {"a permission of 2", kSetLookOnPermission, Words({71, 1, 2, 0, 99, 2}, 40), kCodeBadArgument, 0, 0},
        {"a permission for nobody there", kSetLookOnPermission, Words({71, 1, 2, 0, 99, 1}, 40), kCodeDone, 0,
         0},
    };
    // Pairs of message id and first data word, in the order of the rows. Comparing the whole list
    // finds a message that is missing, one too many or out of order.
    std::vector<std::pair<int32_t, int32_t>> expected;
    for (const TableRequest& row : rows) {
        SCOPED_TRACE(row.name);
        const auto reply = SendServerRequest(*own, row.id, row.body.data(), static_cast<int>(row.body.size()),
                                             row.code != 0);
        ASSERT_TRUE(reply.ok);
        // Without a reply wanted there is no code to compare; such a row is judged by what is
        // relayed and by the log.
        if (row.code != 0) {
            EXPECT_EQ(reply.code, row.code);
        }
        if (row.relayedAs != 0)
            expected.emplace_back(row.relayedAs, row.relayedData);
    }
    // The end mark: a message with a data word nobody else sends.
    const auto mark = message(19840331, {777});
    SendServerRequest(*own, kSendGameMessageRequest, mark.data(), static_cast<int>(mark.size()), false);
    expected.emplace_back(19840331, 777);

    // Notices for both clients are collected in one list, and the socket is what tells them apart.
    const int32_t ownSocket = own->GetSocket();
    const auto notices = CollectUntil(
        [](const std::vector<ServerNotice>& all) {
            for (const auto& n : all)
                if (n.id == kOnGameMessage && WordAt(n.body, 8) == 19840331)
                    return true;
            return false;
        },
        20000);
    std::vector<std::pair<int32_t, int32_t>> seen;
    for (const auto& n : notices) {
        // The relayed body keeps the request's layout: the sender at byte 4, the message id at 8
        // and the first data word at 20.
        if (n.id == kOnGameMessage) {
            EXPECT_NE(n.socket, ownSocket) << "relayed back to its sender";
            EXPECT_EQ(WordAt(n.body, 4), 71);
            seen.emplace_back(WordAt(n.body, 8), WordAt(n.body, 20));
        }
        // The refused ask and both permission rows must not reach anyone as a notice, including
        // the permission answered with done for a user who is not there.
        EXPECT_NE(n.id, kOnViewCardsAsked);
        EXPECT_NE(n.id, kOnLookOnPermission);
    }
    EXPECT_EQ(seen, expected);
    const std::string log = ServerLog();
    EXPECT_NE(log.find("game message 19840329 from #1 names chair 2, not its own: dropped"),
              std::string::npos)
        << log;
    // This row gets neither a reply nor a relayed message, so the log line is the only sign that
    // it was handled.
    EXPECT_NE(log.find("the start countdown of table 2 chair 0 ran out"), std::string::npos);
    EXPECT_EQ(log.find("request 19840341 from #1: unknown id"), std::string::npos);
    other->Close();
    own->Close();
}

// Two clients share table 0 with robots. One connection is closed in the middle of the game, and
// the other client must hear that its player is offline, not that the game ended.
TEST(ServerTableMessagesNetTsan, ASeatedClientGoneDuringAGameIsReportedOffline)
{
    ServerConfig config = lmtest::TestServerConfig();
    config.robotWaitMs = 100;
    config.robotThinkMs = 600000;  // the robots never move: the game waits on them
    lmtest::InProcessServer server(config);
    auto leaving = lmtest::MakeTestClientSocket();
    auto staying = lmtest::MakeTestClientSocket();
    ASSERT_TRUE(lmtest::ConnectTestClient(*leaving, server.Port()));
    ASSERT_TRUE(lmtest::ConnectTestClient(*staying, server.Port()));
    // Chairs 0 and 2 are taken by the clients, which leaves 1 and 3 to the robots.
    ASSERT_EQ(SendServerRequest(*leaving, kEnterGame, EnterBody(81, 0, 0, false).data(), 108, true).code,
              kCodeEntered);
    ASSERT_EQ(SendServerRequest(*staying, kEnterGame, EnterBody(82, 0, 2, false).data(), 108, true).code,
              kCodeEntered);
    SendServerRequest(*leaving, kSendReady, Words({81, 1, 0, 0}, 32).data(), 32, false);
    SendServerRequest(*staying, kSendReady, Words({82, 1, 0, 2}, 32).data(), 32, false);
    // Each client gets a round start of its own, so two of them in the common list mean that both
    // are in the game. Closing any earlier would test a client that leaves before the start.
    const auto started = CollectUntil(
        [](const std::vector<ServerNotice>& all) { return CountOf(all, kOnRoundStart) >= 2; }, 30000);
    ASSERT_EQ(CountOf(started, kOnRoundStart), 2u);

    // No leave request is sent first, so the server learns of it from the connection alone.
    leaving->Close();
    const auto after = CollectUntil(
        [](const std::vector<ServerNotice>& all) { return CountOf(all, kOnPlayerOffline) > 0; }, 10000);
    // Exactly one, because a single client is left to be told; the socket below confirms that it
    // is the one who stayed.
    ASSERT_EQ(CountOf(after, kOnPlayerOffline), 1u);
    for (const auto& n : after)
        if (n.id == kOnPlayerOffline) {
            EXPECT_EQ(n.socket, staying->GetSocket());
            EXPECT_EQ(WordAt(n.body, 0), 81);
            EXPECT_EQ(WordAt(n.body, 4), 0);
        }
    // Not a leave: the game goes on for the one who stayed.
    EXPECT_EQ(CountOf(after, kOnGameEndedByLeave), 0u);
    staying->Close();
}

}  // namespace
