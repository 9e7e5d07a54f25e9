// The requests beside the game: their codes and bodies, the relays to the table, and the test
// knobs (late and silent replies).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "host/Clock.h"
#include "server/ServerIds.h"
#include "tests/support/ServerFixture.h"
#include "util/KvxMessage.h"

namespace {

using namespace serverids;
using lmtest::SendServerRequest;

// Puts requests to a server with two seated clients and checks the codes, the body words and the
// notices that reach either of them. SetUp starts a new server for each test, sets its limits and
// delays, seats both clients and drops the notices of their entry. Within a test the order
// matters, because silver, the box and the seats change from one request to the next and later
// expectations build on the earlier ones. Relays are judged by what arrives at the clients, the
// other requests mostly by their replies.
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

int32_t WordAt(const std::vector<uint8_t>& body, size_t offset)
{
    // The -999 for a missing word also serves as an expected value: in the transfer rows it says
    // that the reply carries no word at all.
    return offset + 4 <= body.size() ? KvxReadInt32(body.data() + offset) : -999;
}

// Two players at table 0 (user 11 at chair 0, user 12 at chair 1), no robots.
class ServerRequestsNet : public ::testing::Test {
protected:
    void SetUp() override
    {
        ServerConfig config = lmtest::TestServerConfig();
        config.carryMin = 100;
        config.roomMaxSilver = 20000;
        config.matchUsers = {12};
        // Longer than the 1000 ms one test waits, so that the wait runs out before the reply is
        // due.
        config.replyDelayMs = {{kSendTableValues, 1500}};
        // No other test here sends this request, so the silence touches only the one that expects
        // it.
        config.silentIds = {kSignUpMatch};
        // A minute is far longer than the test, so its second table change falls inside the gap.
        config.changeTableGapMs = 60000;
        server = std::make_unique<lmtest::InProcessServer>(config);
        for (int i = 0; i < 2; ++i) {
            clients[i] = lmtest::MakeTestClientSocket();
            ASSERT_TRUE(lmtest::ConnectTestClient(*clients[i], server->Port()));
            // The sixth word asks for chair i, which puts 11 at chair 0 and 12 at chair 1. The
            // temporary body lives until the call has returned.
            const auto entered = SendServerRequest(*clients[i], kEnterGame,
                                                   Words({11 + i, 0, 0, 1, 0, i}, 108).data(), 108, true);
            ASSERT_EQ(entered.code, kCodeEntered);
        }
        // Drops the notices of the two entries so the tests do not take them for their own.
        lmtest::CollectNotices(0, 200);
    }
    void TearDown() override
    {
        for (auto& c : clients)
            if (c)
                c->Close();
    }
    lmtest::ServerReply Ask(int who, int32_t id, const std::vector<uint8_t>& body)
    {
        return SendServerRequest(*clients[who], id, body.data(), static_cast<int>(body.size()), true);
    }
    // Names the seat SetUp gave: account, 1, table 0 and the chair. It no longer fits once the
    // player has changed tables.
    std::vector<uint8_t> Head(int who) { return Words({11 + who, 1, 0, who}, 32); }

    std::unique_ptr<lmtest::InProcessServer> server;
    std::unique_ptr<CKvxSocket> clients[2];
};

TEST_F(ServerRequestsNet, CodesAndBodies)
{
    const auto version = Ask(0, kCheckVersion, {});
    EXPECT_EQ(version.code, kCodeDone);
    EXPECT_EQ(WordAt(version.body, 0), 3);
    EXPECT_EQ(WordAt(version.body, 4), 2);
    // No game yet.
    EXPECT_EQ(Ask(0, kQueryGameInProgress, Head(0)).code, kCodeDone);
    const auto status = Ask(0, kRequestTableStatus, Head(0));
    EXPECT_EQ(status.code, kCodeDone);
    EXPECT_EQ(status.body.size(), 7448u);
    EXPECT_EQ(Ask(0, kRequestLeave, Words({11, 1, 0, 0}, 96)).code, kCodeDone);
    EXPECT_EQ(Ask(0, kCheckSilverCarryForStart, Head(0)).code, kCodeDone);

    // Reward: within the room's limit, then past it with the limit in the reply.
    EXPECT_EQ(Ask(0, kClaimSilverReward, Words({11, 0, 1, 0, 0, 5000}, 192)).code, kCodeDone);
    // The first reward made 10000 into 15000; 6000 more would be 21000, over the limit of 20000.
    // The refusal leaves the 15000, as the box query then shows.
    const auto over = Ask(0, kClaimSilverReward, Words({11, 0, 1, 0, 0, 6000}, 192));
    EXPECT_EQ(over.code, kCodeSilverRoomLimit);
    EXPECT_EQ(WordAt(over.body, 0), 20000);
    EXPECT_EQ(Ask(0, kClaimSilverReward, Words({11, 0, 1, 0, 0, -1}, 192)).code, kCodeBadArgument);

    // Safe box: 15000 silver, 50000 in the box.
    const auto box = Ask(0, kQuerySafeBox, Words({11}, 76));
    EXPECT_EQ(box.code, kCodeDone);
    ASSERT_EQ(box.body.size(), 32u);
    EXPECT_EQ(WordAt(box.body, 0), 50000);
    EXPECT_EQ(WordAt(box.body, 8), 15000);
    const auto noProtection = Ask(0, kQuerySafeBoxProtection, Words({11}, 76));
    EXPECT_EQ(noProtection.code, kCodeNoProtection) << "no password set";
    EXPECT_TRUE(noProtection.body.empty());
    // The rows share one running balance, starting from 15000 carried and 50000 in the box. Taking
    // 4000 gives 19000 and 46000, 2000 more would pass 20000, and 60000 is more than the box
    // holds. Depositing 18000 leaves 1000, so the next 2000 cannot be paid. Changing one row
    // shifts all that follow.
    const struct {
        const char* name;
        int32_t id;
        int32_t amount;
        int32_t code;
        int32_t word0;
    } transfers[] = {
        {"into the game", kTransferFromSafeBox, 4000, kCodeDone, -999},
        {"past the room limit", kTransferFromSafeBox, 2000, kCodeSilverRoomLimit, 20000},
        {"more than the box", kTransferFromSafeBox, 60000, kCodeSafeBoxShort, -999},
        {"to the box", kTransferToSafeBox, 18000, kCodeDone, -999},
        {"more than carried", kTransferToSafeBox, 2000, kCodeSafeBoxShort, -999},
        {"nothing", kTransferToSafeBox, 0, kCodeBadArgument, -999},
    };
    for (const auto& t : transfers) {
        SCOPED_TRACE(t.name);
        const auto r = Ask(0, t.id, Words({11, 0, 1, 0, 0, t.amount}, 112));
        EXPECT_EQ(r.code, t.code);
        EXPECT_EQ(WordAt(r.body, 0), t.word0);
    }
    EXPECT_EQ(Ask(0, kCheckSilverCarry, Head(0)).code, kCodeDone);  // 1000 carried, 100 needed
    // Leaves 1000 - 950 = 50, below the carryMin of 100 that the next check returns in its reply.
    EXPECT_EQ(Ask(0, kTransferToSafeBox, Words({11, 0, 1, 0, 0, 950}, 112)).code, kCodeDone);
    const auto little = Ask(0, kCheckSilverCarry, Head(0));
    EXPECT_EQ(little.code, kCodeCarryTooLittle);
    EXPECT_EQ(WordAt(little.body, 0), 100);

    // Subsidy below 1000 silver: 3 a day.
    const auto config = Ask(0, kRequestSubsidyConfig, Words({11, 1, 0, 0}, 320));
    EXPECT_EQ(config.code, kCodeDone);
    EXPECT_EQ(config.body.size(), 124u);
    EXPECT_EQ(WordAt(config.body, 8), 3);
    // The 500 brings the 50 carried to 550, still under 1000, so a second claim is allowed.
    const auto claimed = Ask(0, kClaimSubsidy, Words({11, 1, 0, 0}, 104));
    EXPECT_EQ(claimed.code, kCodeDone);
    EXPECT_EQ(WordAt(claimed.body, 0), 500);
    EXPECT_EQ(Ask(0, kClaimSubsidyEx, Words({11, 1, 0, 0}, 136)).code, kCodeDone);  // 550
    // Only two of the day's three claims are used; it is the 1050 carried that refuses this one.
    EXPECT_EQ(Ask(0, kClaimSubsidy, Words({11, 1, 0, 0}, 104)).code, kCodeFailed);  // 1050
    auto badKind = Words({11, 1, 0, 0}, 104);
    KvxWriteInt32(badKind.data() + 56, 2);
    // The silver is still too high for a claim, yet the code is the bad argument, so the kind at
    // offset 56 is checked before the silver.
    EXPECT_EQ(Ask(0, kClaimSubsidy, badKind).code, kCodeBadArgument);

    // The match list.
    EXPECT_EQ(Ask(0, kLoginMatch, Words({11}, 176)).code, kCodeMatchNotSignedUp);
    const auto match = Ask(1, kLoginMatch, Words({12}, 176));
    EXPECT_EQ(match.code, kCodeMatchEntered);
    EXPECT_EQ(match.body.size(), 328u);
}

TEST_F(ServerRequestsNet, EachSafeBoxMoveTellsTheTableTheSeatsNewSilver)
{
    // 10000 carried: a take of 4000, a refused take, a deposit of 13000.
    const struct {
        // silver is what the seat carries after the move: 10000 + 4000 = 14000, then 14000 - 13000
        // = 1000. The refused row has moved false and its last two values are not read.
        int32_t id, amount;
        bool moved;
        int32_t silver, kind;
    } moves[] = {{kTransferFromSafeBox, 4000, true, 14000, kSilverTaken},
                 {kTransferFromSafeBox, 60000, false, 0, 0},
                 {kTransferToSafeBox, 13000, true, 1000, kSilverDeposited}};
    for (const auto& m : moves) {
        SCOPED_TRACE(m.amount);
        Ask(0, m.id, Words({11, 0, 1, 0, 0, m.amount}, 112));
        std::vector<lmtest::ServerNotice> seen;
        // Waits the full 300 ms rather than stopping at the first hit, since the refused move has
        // to show that nothing comes.
        for (auto& n : lmtest::CollectNotices(-1, 300))
            if (n.id == kOnSeatSilver)
                seen.push_back(n);
        if (!m.moved) {
            EXPECT_TRUE(seen.empty());
            continue;
        }
        ASSERT_EQ(seen.size(), 2u) << "both seats hear it";
        // Two notices could also be one client hearing twice; different sockets rule that out.
        EXPECT_NE(seen[0].socket, seen[1].socket);
        for (const auto& n : seen) {
            ASSERT_EQ(n.body.size(), 24u);
            EXPECT_EQ(WordAt(n.body, 0), 11);
            EXPECT_EQ(WordAt(n.body, 4), 0) << "the mover's chair";
            EXPECT_EQ(WordAt(n.body, 8), m.kind) << "the notice's take or deposit";
            EXPECT_EQ(WordAt(n.body, 12), m.amount);
            EXPECT_EQ(WordAt(n.body, 16), m.silver);
        }
    }
}

TEST_F(ServerRequestsNet, RelaysReachTheOthersUnderTheirIds)
{
    std::vector<uint8_t> chat(128, 0);
    // The first four words, account to chair, are the same head other requests use.
    std::memcpy(chat.data(), Head(0).data(), 16);
    // 70 characters: the echo keeps 59, its line end and the NUL.
    std::memset(chat.data() + 48, 'a', 70);
    SendServerRequest(*clients[0], kSendChatText, chat.data(), 128, false);
    // Copies the NUL as well, so the text ends after "hi" although the rest of the long one still
    // follows it.
    std::memcpy(chat.data() + 48, "hi", 3);
    SendServerRequest(*clients[0], kSendChat, chat.data(), 128, false);
    SendServerRequest(*clients[0], kCallPlayer, Words({11, 1, 0, 0, 12, 1}, 40).data(), 40, false);
    auto quit = Words({11, 1, 0, 0}, 84);
    SendServerRequest(*clients[0], kRequestQuit, quit.data(), 84, false);
    SendServerRequest(*clients[0], kAnswerQuit, Words({11, 1, 0, 0, 12, 1}, 40).data(), 40, false);
    // A game message that names another sender goes out with the true one.
    auto message = Words({1, 999, 19840342, 0, 4, 7}, 24);
    SendServerRequest(*clients[0], kSendGameMessageRequest, message.data(), 24, false);
    // The two clients' notices come through two network threads: their order across clients is
    // free. Collect until the game message and both echoes are in; late seat notices of the
    // set-up are not part of this test.
    const std::vector<int32_t> relayed = {kOnTableChat,   kOnChatMessage, kOnPlayerCalled,
                                          kOnQuitRequest, kOnQuitAnswer,  kOnGameMessage};
    std::vector<lmtest::ServerNotice> notices;
    const uint64_t end = host::RealMilliseconds() + 20000;
    auto count = [&notices](int32_t id) {
        return std::count_if(notices.begin(), notices.end(), [id](const auto& n) { return n.id == id; });
    };
    // The game message was sent last and one socket keeps its order, so its arrival means the
    // relays before it are in. The echoes are counted apart because one goes to the sender's own
    // socket. After 20 seconds the loop gives up and the checks below fail.
    while ((count(kOnGameMessage) < 1 || count(kOnTableChat) < 2) && host::RealMilliseconds() < end) {
        for (auto& n : lmtest::CollectNotices(-1, 50)) {
            if (std::find(relayed.begin(), relayed.end(), n.id) != relayed.end())
                notices.push_back(std::move(n));
        }
    }
    const int32_t me = clients[0]->GetSocket();
    std::vector<int32_t> toOther;
    int echoes = 0;
    for (const auto& n : notices) {
        if (n.id == kOnTableChat) {
            ++echoes;  // both players see the echo
            EXPECT_EQ(WordAt(n.body, 0), 11);
            EXPECT_EQ(WordAt(n.body, 8), 8);
            const std::string text(reinterpret_cast<const char*>(n.body.data() + 36));
            // The 70 letters are cut to 59, and with the line end and the NUL that makes 62 bytes.
            EXPECT_EQ(text, std::string(59, 'a') + "\r\n");
            continue;
        }
        // Everything but the echo must go to the other client alone.
        EXPECT_NE(n.socket, me) << "relayed back to its sender: " << n.id;
        toOther.push_back(n.id);
        if (n.id == kOnGameMessage) {
            EXPECT_EQ(WordAt(n.body, 4), 11);
            EXPECT_EQ(WordAt(n.body, 8), 19840342);
            EXPECT_EQ(WordAt(n.body, 20), 7);
        }
    }
    EXPECT_EQ(echoes, 2);
    // Compared as a sequence: all five come over the same socket, in the order they were sent.
    EXPECT_EQ(toOther, (std::vector<int32_t>{kOnChatMessage, kOnPlayerCalled, kOnQuitRequest, kOnQuitAnswer,
                                             kOnGameMessage}));
}

TEST_F(ServerRequestsNet, LateAndSilentRepliesAndTableChanges)
{
    // 221070 is answered after 1.5 s: a 1-second wait times out, the next request still works.
    const auto late = SendServerRequest(*clients[0], kSendTableValues, Head(0).data(), 32, true, 1000);
    EXPECT_FALSE(late.ok);
    EXPECT_EQ(late.timedOut, 1);
    // This wait covers about 1000 to 1700 ms after the first request, so the late reply, due at
    // 1500, arrives during it and must not be taken for the answer to this one.
    const auto silent = SendServerRequest(*clients[0], kSignUpMatch, Words({11}, 56).data(), 56, true, 700);
    EXPECT_FALSE(silent.ok);
    EXPECT_EQ(silent.timedOut, 1);
    // An ordinary request shows that the connection still pairs replies with requests after two
    // timeouts.
    EXPECT_EQ(Ask(0, kCheckVersion, {}).code, kCodeDone);

    // A table change moves the player; a second one within the gap is refused.
    EXPECT_EQ(Ask(1, kChangeTable, Head(1)).code, kCodeDone);
    bool left = false;
    // Both the id and the account are checked, since other notices may be collected on the way.
    for (const auto& n : lmtest::CollectNotices(kOnPlayerLeftSeat, 20000))
        left = left || (n.id == kOnPlayerLeftSeat && WordAt(n.body, 0) == 12);
    EXPECT_TRUE(left);
    // Head(1) would name the old seat, so the body is written out with table 1 and chair 0, where
    // the first change put the player.
    EXPECT_EQ(Ask(1, kChangeTable, Words({12, 1, 1, 0}, 32)).code, kCodeChangeTooOften);
}

}  // namespace
