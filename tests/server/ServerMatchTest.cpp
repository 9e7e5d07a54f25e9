// The server's match: the login replies, sign-up and withdrawal with their notices, and the
// sign-up count to the clients waiting for the start.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "host/Sync.h"
#include "server/ServerIds.h"
#include "tests/support/ServerFixture.h"
#include "util/KvxMessage.h"

namespace {

using namespace serverids;
using lmtest::SendServerRequest;

// Runs an in-process server and drives its match through client sockets, checking reply codes,
// body words and notices. Words builds request bodies and WordAt reads replies, both by byte
// offset, so the bare numbers in the tests are positions in a message. The fixtures form a chain:
// each derived Config starts from its parent's and changes the start or the course, while the
// request helpers stay shared. Notices of all clients come back in one list and are told apart by
// socket, so a test logs in first and drops or filters what earlier steps left. The last test
// needs no fixture and starts a new server for each player count.
std::vector<uint8_t> Words(std::initializer_list<int32_t> values, size_t size)
{
    std::vector<uint8_t> out(size, 0);
    size_t at = 0;
    for (int32_t v : values) {
        // The size must allow four bytes for each value, as nothing here checks it: {11, 0, 0, 7}
        // takes the first 16 bytes of a 176-byte login and the rest stays zero.
        KvxWriteInt32(out.data() + at, v);
        at += 4;
    }
    return out;
}

// A word that does not fit wholly in the body reads as -999, so a short reply fails an equality
// check instead of being read past its end. In a 12-byte body offset 8 is read (8 + 4 = 12),
// offset 9 is not.
int32_t WordAt(const std::vector<uint8_t>& body, size_t offset)
{
    return offset + 4 <= body.size() ? KvxReadInt32(body.data() + offset) : -999;
}

// Users 11 and 12 connected; 12 is signed up, 13's login is answered as washed out.
class ServerMatchNet : public ::testing::Test {
protected:
    // SetUp calls this on the finished object, so an override in a derived fixture decides how the
    // server starts.
    virtual ServerConfig Config()
    {
        ServerConfig config = lmtest::TestServerConfig();
        config.matchUsers = {12};
        // Five minutes keep the start well away from the tests that use this configuration
        // unchanged.
        config.matchStartSeconds = 300;
        config.matchDuanPoints = 120;
        config.matchLoginReplies = {{13, 210531}};
        return config;
    }
    void SetUp() override
    {
        server = std::make_unique<lmtest::InProcessServer>(Config());
        for (int i = 0; i < 3; ++i) {
            clients[i] = lmtest::MakeTestClientSocket();
            // A failed connection ends SetUp at once and may leave later clients null; TearDown
            // allows for that.
            ASSERT_TRUE(lmtest::ConnectTestClient(*clients[i], server->Port()));
        }
    }
    void TearDown() override
    {
        for (auto& c : clients)
            if (c)
                c->Close();
    }
    // The request length is the body's own size, so a test sends a short request simply by
    // building a smaller body.
    lmtest::ServerReply Ask(int who, int32_t id, const std::vector<uint8_t>& body)
    {
        return SendServerRequest(*clients[who], id, body.data(), static_cast<int>(body.size()), true);
    }
    // Clients 0, 1 and 2 log in as accounts 11, 12 and 13. The 7 in the fourth word comes back at
    // offset 4 of the reply to an entered account.
    lmtest::ServerReply Login(int who) { return Ask(who, kLoginMatch, Words({11 + who, 0, 0, 7}, 176)); }
    // Every notice of the last half second (the id is only the reader's note of the last one).
    std::vector<lmtest::ServerNotice> Notices(int32_t /*last*/) { return lmtest::CollectNotices(-1, 500); }
    // Gives the first notice with this id on this socket, or null. The result points into the list
    // passed in, so it may be kept only while that list lives unchanged; with a temporary list it
    // may only be compared within the same expression.
    static const lmtest::ServerNotice* Find(const std::vector<lmtest::ServerNotice>& notices, int32_t id,
                                            int32_t socket)
    {
        for (const auto& n : notices)
            if (n.id == id && n.socket == socket)
                return &n;
        return nullptr;
    }

    // Declared before the clients, so it is destroyed after them.
    std::unique_ptr<lmtest::InProcessServer> server;
    std::unique_ptr<CKvxSocket> clients[3];
};

TEST_F(ServerMatchNet, LoginReplies)
{
    EXPECT_EQ(Login(0).code, kCodeMatchNotSignedUp);
    EXPECT_EQ(Login(2).code, 210531);
    const auto entered = Login(1);
    ASSERT_EQ(entered.code, kCodeMatchEntered);
    // The size has to be settled before the words are read: the -999 of a missing word would pass
    // a less-than check such as the one on offset 268.
    ASSERT_EQ(entered.body.size(), 328u);
    EXPECT_EQ(WordAt(entered.body, 0), 12);
    EXPECT_EQ(WordAt(entered.body, 4), 7);
    EXPECT_LT(WordAt(entered.body, 260 + 8), 500);  // not begun
    // With a start 300 seconds away the word at 292 may read 291 to 300, which leaves some seconds
    // for a slow set-up.
    EXPECT_GT(WordAt(entered.body, 260 + 32), 290);
    EXPECT_LE(WordAt(entered.body, 260 + 32), 300);
    // The 120 is matchDuanPoints from Config.
    EXPECT_EQ(WordAt(entered.body, 296), 120);
    // One sign-up so far, account 12 from the configuration.
    EXPECT_EQ(WordAt(entered.body, 260 + 44), 1);
    // A short head is refused.
    EXPECT_EQ(Ask(0, kLoginMatch, Words({11}, 100)).code, kCodeBadArgument);
}

TEST_F(ServerMatchNet, SignUpAndWithdrawTellTheWaitingClients)
{
    ASSERT_EQ(Login(0).code, kCodeMatchNotSignedUp);
    ASSERT_EQ(Login(1).code, kCodeMatchEntered);
    // Drops whatever the two logins caused, so that the notices collected next belong to the
    // sign-up.
    Notices(0);

    EXPECT_EQ(Ask(0, kSignUpMatch, Words({11}, 56)).code, kCodeDone);
    auto notices = Notices(kOnMatchSignUpCount);
    EXPECT_NE(Find(notices, kOnSignUpSucceeded, clients[0]->GetSocket()), nullptr);
    const auto* count = Find(notices, kOnMatchSignUpCount, clients[0]->GetSocket());
    ASSERT_NE(count, nullptr);
    // Account 12 from the configuration and now account 11 make 2.
    EXPECT_EQ(WordAt(count->body, 0), 2);
    // The next login counts the new sign-up.
    const auto again = Login(0);
    // The same login was answered as not signed up at the top of the test; only the sign-up in
    // between changes the code.
    ASSERT_EQ(again.code, kCodeMatchEntered);
    EXPECT_EQ(WordAt(again.body, 260 + 44), 2);

    // The rows run in order on one server and each relies on the state the last one left: 11 is
    // signed up, so signing up again fails, the first withdrawal brings the count from 2 to 1, and
    // the second finds nothing to withdraw. A countAfter of -1 means that no count is looked for.
    const struct {
        int32_t request;
        int32_t notice;
        const char* text;
        int32_t countAfter;
    } rows[] = {
        {kSignUpMatch, kOnSignUpFailed, u8"您已经报名了。", -1},
        {kWithdrawMatch, kOnWithdrawn, "", 1},
        {kWithdrawMatch, kOnWithdrawFailed, u8"您还没有报名。", -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.notice);
        // The reply is kCodeDone for refused requests too; the outcome is told by the notice
        // alone.
        EXPECT_EQ(Ask(0, row.request, Words({11}, 56)).code, kCodeDone);
        notices = Notices(row.countAfter >= 0 ? kOnMatchSignUpCount : row.notice);
        const auto* n = Find(notices, row.notice, clients[0]->GetSocket());
        ASSERT_NE(n, nullptr);
        if (*row.text) {
            // The text is read in place from byte 16, so the body must first be known to hold at
            // least 16 + 256 = 272 bytes.
            ASSERT_GE(n->body.size(), 16u + 256u);
            const std::string text(reinterpret_cast<const char*>(n->body.data()) + 16);
            EXPECT_FALSE(text.empty());
        }
        if (row.countAfter >= 0) {
            const auto* c = Find(notices, kOnMatchSignUpCount, clients[0]->GetSocket());
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(WordAt(c->body, 0), row.countAfter);
        }
    }
}

TEST_F(ServerMatchNet, SignUpNeedsTheLoginOfThatAccount)
{
    // Without a match login, and for another account than the login's.
    EXPECT_EQ(Ask(0, kSignUpMatch, Words({11}, 56)).code, kCodeDone);
    EXPECT_NE(Find(Notices(kOnSignUpFailed), kOnSignUpFailed, clients[0]->GetSocket()), nullptr);
    ASSERT_EQ(Login(0).code, kCodeMatchNotSignedUp);
    // The socket is logged in as 11 while the body names 12, so the request is refused although 12
    // is a known account.
    EXPECT_EQ(Ask(0, kSignUpMatch, Words({12}, 56)).code, kCodeDone);
    EXPECT_NE(Find(Notices(kOnSignUpFailed), kOnSignUpFailed, clients[0]->GetSocket()), nullptr);
    // A short body changes nothing.
    EXPECT_EQ(Ask(0, kSignUpMatch, Words({11}, 20)).code, kCodeBadArgument);
    // Account 12 still counts itself alone, so neither attempt to sign up 11 left an entry behind.
    EXPECT_EQ(WordAt(Login(1).body, 260 + 44), 1);
}

// The start a second after the server's, with at least two signed up.
class ServerMatchStartNet : public ServerMatchNet {
protected:
    ServerConfig Config() override
    {
        ServerConfig config = ServerMatchNet::Config();
        config.matchStartSeconds = 1;
        // Account 12 alone is one too few and the match is cancelled; with 11 signed up as well
        // the two are just enough.
        config.matchMinPlayers = 2;
        // Without this, 13 would get its fixed reply 210531; here it has to pass as an ordinary
        // account that is not signed up.
        config.matchLoginReplies.clear();
        return config;
    }
};

TEST_F(ServerMatchStartNet, BeginsForTheSignedUpOrCancelsWhenTooFew)
{
    for (bool enough : {true, false}) {
        SCOPED_TRACE(enough);
        if (!enough) {
            // The second case needs a new server, since the first one's match has begun. The old
            // server goes before SetUp runs, because assigning over it would build the new one
            // while the old one still lives.
            TearDown();
            server.reset();
            SetUp();
        }
        ASSERT_EQ(Login(0).code, kCodeMatchNotSignedUp);
        if (enough) {
            // The sign-up has to follow the login on the same socket, or it would be refused.
            ASSERT_EQ(Ask(0, kSignUpMatch, Words({11}, 56)).code, kCodeDone);
        }
        ASSERT_EQ(Login(1).code, kCodeMatchEntered);
        ASSERT_EQ(Login(2).code, kCodeMatchNotSignedUp);
        // The start comes one second after the server's, so 1800 ms take in the begin or the
        // cancel with some time to spare.
        const auto notices = lmtest::CollectNotices(-1, 1800);
        const int32_t id = enough ? kOnMatchBegun : kOnMatchCancelled;
        EXPECT_NE(Find(notices, id, clients[0]->GetSocket()), nullptr);
        EXPECT_NE(Find(notices, id, clients[1]->GetSocket()), nullptr);
        // Only the signed up hear the begin; everybody waiting hears the cancel.
        EXPECT_EQ(Find(notices, id, clients[2]->GetSocket()) != nullptr, !enough);
        if (enough) {
            const auto begun = Login(1);
            ASSERT_EQ(begun.code, kCodeMatchEntered);
            // Before the start this same word was required to be below 500.
            EXPECT_EQ(WordAt(begun.body, 260 + 8), 500);
            // The match clock: minus the seconds since the begin.
            host::Sleep(1100);
            EXPECT_LE(WordAt(Login(1).body, 260 + 40), -1);
            // Once the match runs, an account without a sign-up is told it is late, no longer that
            // it is not signed up.
            EXPECT_EQ(Login(2).code, kCodeMatchLate);
            EXPECT_EQ(Ask(2, kSignUpMatch, Words({13}, 56)).code, kCodeDone);
            EXPECT_NE(Find(lmtest::CollectNotices(-1, 500), kOnSignUpFailed, clients[2]->GetSocket()),
                      nullptr);
        } else {
            // Account 12 is signed up, yet its login now reports the cancelled match instead of
            // entering.
            EXPECT_EQ(Login(1).code, kCodeMatchCancelled);
        }
    }
}

// The scripted course, a step every 100 ms after the begin.
class ServerMatchScriptNet : public ServerMatchStartNet {
protected:
    ServerConfig Config() override
    {
        // The start after one second and the minimum of two are kept, so the test still has to
        // sign up account 11 for the match to begin.
        ServerConfig config = ServerMatchStartNet::Config();
        config.matchScripted = true;
        config.matchScriptStepMs = 100;
        return config;
    }
};

TEST_F(ServerMatchScriptNet, SendsTheCourseInOrderToThePlayers)
{
    ASSERT_EQ(Login(0).code, kCodeMatchNotSignedUp);
    ASSERT_EQ(Ask(0, kSignUpMatch, Words({11}, 56)).code, kCodeDone);
    ASSERT_EQ(Login(1).code, kCodeMatchEntered);
    std::vector<int32_t> order;
    std::vector<lmtest::ServerNotice> notices;
    ASSERT_EQ(Login(2).code, kCodeMatchNotSignedUp);
    bool outsiderHeard = false;
    // The begin comes after about a second and the course moves on in 100 ms steps, so even with
    // one notice a step the six that follow are in by about 1600 ms, within the 2500 collected.
    for (const auto& n : lmtest::CollectNotices(-1, 2500)) {
        // Sign-up counts go to everybody waiting, so they do not count as hearing the match.
        outsiderHeard = outsiderHeard || (n.socket == clients[2]->GetSocket() && n.id != kOnMatchSignUpCount);
        // Only account 12's notices are kept, as order is compared with the course of a single
        // player.
        if (n.socket == clients[1]->GetSocket() && n.id != kOnMatchSignUpCount) {
            order.push_back(n.id);
            notices.push_back(n);
        }
    }
    const std::vector<int32_t> want{kOnMatchBegun, kOnMatchChairs, kOnMatchRankList, kOnMatchTablesLeft,
                                    kOnMatchEnded, kOnMatchResult, kOnMatchOver};
    // order and notices were filled side by side, so once this holds notices[2] is the rank list,
    // notices[5] the result and notices[6] the end. It must stop the test on failure, or those
    // indexes could miss.
    ASSERT_EQ(order, want);
    const auto& ranks = notices[2].body;
    // A head of 24 bytes and 64 for each of the two players: 152. The place is at +12 of a row, so
    // the two places stand at 36 and 100.
    ASSERT_EQ(ranks.size(), 24u + 2 * 64u);
    EXPECT_EQ(WordAt(ranks, 4), 2);
    EXPECT_EQ(WordAt(ranks, 24 + 12), 1);
    EXPECT_EQ(WordAt(ranks, 24 + 64 + 12), 2);
    EXPECT_EQ(notices[4].body.size(), 40u);
    const auto& result = notices[5].body;
    ASSERT_EQ(result.size(), 224u);
    EXPECT_EQ(WordAt(result, 12), 12);
    // Either player may come first, so only the range for two players is checked.
    EXPECT_GE(WordAt(result, 20), 1);
    EXPECT_LE(WordAt(result, 20), 2);
    const std::string over(reinterpret_cast<const char*>(notices[6].body.data()) + 32);
    // The port is known only once the server runs, so the expected text is put together here.
    EXPECT_NE(over.find("|http://127.0.0.1:" + std::to_string(server->Port()) + "/result"),
              std::string::npos);
    // A client waiting without a sign-up hears none of it.
    EXPECT_FALSE(outsiderHeard);
}

// A played match: signed-up clients that never throw (the server plays their seats when the
// clock runs out), tables of four with robots in the chairs left, two games each.
TEST(ServerMatchPlayNetSlow, SignedUpAccountsPlayTablesOfFourToTheResult)
{
    // Eight accounts fill two tables of four; six leave two chairs, which robots must take.
    for (const int players : {8, 6}) {
        SCOPED_TRACE(players);
        ServerConfig config = lmtest::TestServerConfig();
        for (int32_t user = 21; user < 21 + players; ++user)
            config.matchUsers.insert(user);
        config.matchStartSeconds = 2;
        config.matchRounds = 2;
        config.matchGapMs = 20;
        // With no turn time and no grace the server moves at once for clients that never answer,
        // so the games run through by themselves.
        config.turnSeconds = 0;
        config.turnGraceMs = 0;
        lmtest::InProcessServer server(config);
        std::vector<std::unique_ptr<CKvxSocket>> clients;
        std::map<int32_t, int32_t> userOf;  // socket -> account
        for (int32_t user : config.matchUsers) {
            clients.push_back(lmtest::MakeTestClientSocket());
            ASSERT_TRUE(lmtest::ConnectTestClient(*clients.back(), server.Port()));
            const auto login = Words({user, 0, 0, 3}, 176);
            ASSERT_EQ(SendServerRequest(*clients.back(), kLoginMatch, login.data(), 176, true).code,
                      kCodeMatchEntered);
            // A notice carries only its socket, so this map is what leads back to the account.
            userOf[clients.back()->GetSocket()] = user;
        }
        // The notices of the table play are left out of heard; the checks below count positions
        // from the front and the back and would miss otherwise.
        const std::set<int32_t> matchIds{kOnMatchBegun, kOnMatchChairs, kOnMatchRankList, kOnMatchTablesLeft,
                                         kOnMatchEnded, kOnMatchResult, kOnMatchOver};
        std::map<int32_t, std::vector<lmtest::ServerNotice>> heard;  // socket -> its match notices
        int over = 0;
        // At most 600 collections of 100 ms, so a match that hangs ends the wait after about a
        // minute.
        for (int round = 0; round < 600 && over < players; ++round)
            for (auto& n : lmtest::CollectNotices(kOnMatchOver, 100)) {
                over += n.id == kOnMatchOver;
                if (matchIds.count(n.id))
                    heard[n.socket].push_back(std::move(n));
            }
        ASSERT_EQ(over, players);

        std::map<int32_t, int32_t> tableOf;  // every seated account and robot -> its table
        std::set<int32_t> ranks;
        const size_t n = size_t(players);
        for (const auto& [socket, notices] : heard) {
            SCOPED_TRACE(userOf[socket]);
            // One notice of each of the seven ids is the least a full course can hold, and it
            // keeps the indexes 1 and last - 3 inside the list.
            ASSERT_GE(notices.size(), 7u);
            EXPECT_EQ(notices[0].id, kOnMatchBegun);
            ASSERT_EQ(notices[1].id, kOnMatchChairs);
            const auto& chairs = notices[1].body;
            // The head is 244 bytes and each of the four chairs 288, so the accounts stand at 244,
            // 532, 820 and 1108.
            ASSERT_EQ(chairs.size(), 244u + 4 * 288u);
            EXPECT_EQ(WordAt(chairs, 224), 1);
            EXPECT_EQ(WordAt(chairs, 12), 4);
            bool ownChair = false;
            for (size_t i = 0; i < 4; ++i) {
                const int32_t user = WordAt(chairs, 244 + i * 288);
                EXPECT_NE(user, 0);
                ownChair = ownChair || user == userOf[socket];
                // Clients at one table report the same chairs; the map keeps each account once.
                tableOf[user] = WordAt(chairs, 8);
            }
            EXPECT_TRUE(ownChair);
            // A rank list of the signed up after each of the four games, best score first.
            int rankLists = 0;
            for (const auto& note : notices)
                if (note.id == kOnMatchRankList) {
                    ++rankLists;
                    // Every row belongs to a signed-up account: 24 + 8 * 64 = 536 bytes for eight
                    // players, 408 for six. Robots have no row.
                    ASSERT_EQ(note.body.size(), 24u + n * 64u);
                    EXPECT_EQ(WordAt(note.body, 4), players);
                    for (size_t i = 0; i < n; ++i) {
                        EXPECT_EQ(WordAt(note.body, 24 + i * 64 + 12), int32_t(i) + 1);
                        EXPECT_TRUE(config.matchUsers.count(WordAt(note.body, 24 + i * 64)));
                        if (i > 0) {
                            // Equal scores may stand next to each other; only a rise down the list
                            // is wrong.
                            EXPECT_GE(WordAt(note.body, 24 + (i - 1) * 64 + 4),
                                      WordAt(note.body, 24 + i * 64 + 4));
                        }
                    }
                }
            // Two tables play two games each, and a client hears the lists of the other table too.
            EXPECT_EQ(rankLists, 4);
            const size_t last = notices.size();
            // Counted from the end, since the number of notices in the middle is not fixed.
            EXPECT_EQ(notices[last - 3].id, kOnMatchEnded);
            ASSERT_EQ(notices[last - 2].id, kOnMatchResult);
            EXPECT_EQ(notices[last - 1].id, kOnMatchOver);
            EXPECT_EQ(WordAt(notices[last - 2].body, 12), userOf[socket]);
            ranks.insert(WordAt(notices[last - 2].body, 16));
        }
        // The loop above only visits sockets that heard something, so a client that heard nothing
        // would show here alone.
        EXPECT_EQ(heard.size(), n);
        // Two full tables: the accounts and, in the chairs left, robots.
        std::map<int32_t, int> seatsAtTable;
        int robots = 0;
        for (const auto& [user, table] : tableOf) {
            ++seatsAtTable[table];
            // An account that was not configured is a robot.
            robots += config.matchUsers.count(user) ? 0 : 1;
        }
        EXPECT_EQ(seatsAtTable.size(), 2u);
        for (const auto& [table, seats] : seatsAtTable)
            EXPECT_EQ(seats, 4) << table;
        EXPECT_EQ(robots, 8 - players);
        std::set<int32_t> all;
        for (int32_t r = 1; r <= players; ++r)
            all.insert(r);
        // With one result per client, the full set 1 to players also proves that no two clients
        // were given the same rank.
        EXPECT_EQ(ranks, all);
    }
}

}  // namespace
