// The server's match: the match login, sign-up and withdrawal, and the sign-up count to the
// clients waiting for the start.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/Clock.h"
#include "server/GameServer.h"
#include "server/ServerIds.h"
#include "util/KvxLog.h"
#include "util/KvxMessage.h"

using namespace serverids;

namespace {

// Login and sign-up bodies may be longer than these sizes but not shorter: a shorter one is
// refused with kCodeBadArgument before any field is read.
constexpr size_t kLoginBody = 176;
constexpr size_t kSignUpBody = 56;
// The login reply: the own chair record's first 260 bytes, then the match state record.
constexpr size_t kChairPart = 260;
// All the offsets below count from kChairPart, where the state record starts, so the whole reply
// is 260 + 68 = 328 bytes and the last field, at 304, lies inside it.
constexpr size_t kStateRecord = 68;
constexpr size_t kStateAt = kChairPart + 8;
constexpr size_t kSecondsLeftAt = kChairPart + 32;
constexpr size_t kDuanPointsAt = kChairPart + 36;
// After the begin: minus the seconds the match has run (the client's match clock goes on from it).
constexpr size_t kClockAt = kChairPart + 40;
constexpr size_t kCountAt = kChairPart + 44;
constexpr int32_t kStateWaiting = 100;
constexpr int32_t kStateBegun = 500;
// A failure notice: the text at 16 in a field of 256.
constexpr size_t kTextAt = 16, kTextField = 256;
// The course's records.
constexpr size_t kChairHead = 244, kChairRecord = 288, kWashoutRoundAt = 224;
// A chairs body is 244 + 4 * 288 = 1396 bytes whatever the number of players.
constexpr int32_t kSeatsAtTable = 4;
// A ranks body grows with the players, 24 + 64 * n bytes, and the cap of 100 entries holds it to
// 6424.
constexpr size_t kRankHead = 24, kRankEntry = 64, kMaxRanks = 100;
constexpr size_t kEndBody = 40, kResultBody = 224;

// A field that does not fit whole in the body reads as 0: offset 12 in a body of 15 bytes gives 0,
// since 16 > 15. A caller that must tell a missing field from a real 0 has to check the size
// first.
int32_t Word(const std::vector<uint8_t>& body, size_t offset)
{
    return offset + 4 <= body.size() ? KvxReadInt32(body.data() + offset) : 0;
}

std::vector<uint8_t> TextNotice(const char* text)
{
    // The notice is zero-filled and at most 255 bytes are copied, so the last byte of the field
    // stays 0 and the text is terminated even when it is cut.
    std::vector<uint8_t> out(kTextAt + kTextField, 0);
    std::strncpy(reinterpret_cast<char*>(out.data()) + kTextAt, text, kTextField - 1);
    return out;
}

}  // namespace

// Decides the match once: either flag, when set, makes later calls return at once. The signed
// difference keeps the comparison right when the tick counter wraps: a start of 0xFFFFFFFB and a
// now of 5 give 10, so the start has passed.
void CGameServer::RunMatchStart(uint32_t now)
{
    if (m_matchBegun || m_matchCancelled || static_cast<int32_t>(now - m_matchStartTick) < 0)
        return;
    // A configured minimum of 0 or less still needs one player, so a begun match has at least one
    // entry in its standings.
    const bool enough = static_cast<int>(m_signedUp.size()) >= std::max(1, m_config.matchMinPlayers);
    (enough ? m_matchBegun : m_matchCancelled) = true;
    m_matchBegunTick = now;
    // The first scripted step waits one full step time after the begin.
    if (enough && m_config.matchScripted) {
        m_scriptStep = 1;
        m_scriptDue = now + static_cast<uint32_t>(m_config.matchScriptStepMs);
    }
    KvxLog("match %d %s with %zu signed up", m_config.matchNumber, enough ? "begins" : "is cancelled",
           m_signedUp.size());
    const std::vector<uint8_t> body(16, 0);
    for (auto& [id, c] : m_clients) {
        if (c.matchUser == 0 || c.closing)
            continue;
        // A cancel goes to every client with a match login, signed up or not. The begin goes only
        // to those who signed up.
        if (!enough)
            Notify(id, kOnMatchCancelled, body.data(), static_cast<int>(body.size()));
        else if (m_signedUp.count(c.matchUser))
            Notify(id, kOnMatchBegun, body.data(), static_cast<int>(body.size()));
    }
    // Tables are formed after the loop above, so a player's begin notice is issued before its
    // chair records.
    if (enough && !m_config.matchScripted)
        FormMatchTables();
}

std::vector<int32_t> CGameServer::MatchStandings()
{
    // The set yields ascending user ids and the sort is stable, so equal scores rank by the lower
    // id: users 3 and 7 with score 5 and user 9 with score 8 give 9, 3, 7. Repeated calls thus
    // agree as long as no score changes.
    std::vector<int32_t> users(m_signedUp.begin(), m_signedUp.end());
    std::stable_sort(users.begin(), users.end(),
                     [this](int32_t a, int32_t b) { return AccountOf(a).score > AccountOf(b).score; });
    return users;
}

// Sends one identical body to each open client whose match login is signed up. Clients that logged
// in to the match without signing up get nothing.
void CGameServer::NotifyMatchPlayers(int32_t id, const std::vector<uint8_t>& body)
{
    for (auto& [clientId, c] : m_clients)
        if (c.matchUser != 0 && !c.closing && m_signedUp.count(c.matchUser))
            Notify(clientId, id, body.data(), static_cast<int>(body.size()));
}

// m_scriptStep is the state: 0 is idle, 1 to 3 are the course's notices and 4 is the end. With a
// begin at T and a step time S, the chairs go out at T + S, the ranks at T + 2S, the tables left
// at T + 3S and the end at T + 4S, at the earliest.
void CGameServer::RunMatchScript(uint32_t now)
{
    if (m_scriptStep == 0 || static_cast<int32_t>(now - m_scriptDue) < 0)
        return;
    const std::vector<int32_t> standings = MatchStandings();
    const int32_t n = static_cast<int32_t>(std::min<size_t>(standings.size(), kMaxRanks));
    switch (m_scriptStep) {
    case 1: {  // one table of the first four, washout round 1
        // The bound by n keeps the end iterator inside the list when fewer than four signed up.
        // The chair records left over stay zero.
        const std::vector<int32_t> first(standings.begin(),
                                         standings.begin() + std::min<int32_t>(n, kSeatsAtTable));
        NotifyMatchPlayers(kOnMatchChairs, MatchChairsBody(first, 1));
        break;
    }
    case 2:
        NotifyMatchPlayers(kOnMatchRankList, MatchRanksBody());
        break;
    case 3: {
        std::vector<uint8_t> left(kTextAt + 12 + kTextField, 0);
        // The word at 20 is the number of tables still playing, the same field AfterMatchGame
        // fills; the script has just one table.
        KvxWriteInt32(left.data() + 20, 1);
        NotifyMatchPlayers(kOnMatchTablesLeft, left);
        break;
    }
    default:  // the end, each player's result, the closing text
        SendMatchEnd();
        // Back to idle, so the end is sent once and the step is not rescheduled.
        m_scriptStep = 0;
        return;
    }
    ++m_scriptStep;
    // The next step counts from now and not from the last due time, so a late call moves the rest
    // of the course back instead of bunching it up.
    m_scriptDue = now + static_cast<uint32_t>(m_config.matchScriptStepMs);
}

// Builds the record for one table. The word at 8 is left zero here, and FormMatchTables writes the
// table number into it.
std::vector<uint8_t> CGameServer::MatchChairsBody(const std::vector<int32_t>& users, int32_t round) const
{
    std::vector<uint8_t> chairs(kChairHead + kSeatsAtTable * kChairRecord, 0);
    KvxWriteInt32(chairs.data() + 4, m_config.matchNumber);
    KvxWriteInt32(chairs.data() + 12, kSeatsAtTable);
    KvxWriteInt32(chairs.data() + kWashoutRoundAt, round);
    // Both bounds matter: a short list leaves zero records, and users past the fourth are ignored
    // because there is no room for them.
    for (size_t i = 0; i < users.size() && i < size_t(kSeatsAtTable); ++i)
        KvxWriteInt32(chairs.data() + kChairHead + i * kChairRecord, users[i]);
    return chairs;
}

// The body is sized from the capped count, so the entry loop cannot run past it. With 130 signed
// up, the best 100 are listed and both count words say 100.
std::vector<uint8_t> CGameServer::MatchRanksBody()
{
    const std::vector<int32_t> standings = MatchStandings();
    const int32_t n = static_cast<int32_t>(std::min<size_t>(standings.size(), kMaxRanks));
    std::vector<uint8_t> ranks(kRankHead + size_t(n) * kRankEntry, 0);
    KvxWriteInt32(ranks.data() + 4, n);
    KvxWriteInt32(ranks.data() + 12, n);
    for (int32_t i = 0; i < n; ++i) {
        uint8_t* e = ranks.data() + kRankHead + size_t(i) * kRankEntry;
        const Account& account = AccountOf(standings[size_t(i)]);
        KvxWriteInt32(e, standings[size_t(i)]);
        KvxWriteInt32(e + 4, account.score);
        // Ranks start at 1 and follow the list position, so players with equal scores still get
        // different ranks.
        KvxWriteInt32(e + 12, i + 1);
        KvxWriteInt32(e + 16, i + 1);
        // The name takes the last 28 bytes of the 64-byte entry. The limit of 27 keeps the
        // terminator inside it, and a longer nickname is cut there.
        if (account.nickname[0])
            std::snprintf(reinterpret_cast<char*>(e) + 36, 28, "%.27s", account.nickname);
        else
            std::snprintf(reinterpret_cast<char*>(e) + 36, 28, "player%d", standings[size_t(i)]);
    }
    return ranks;
}

// Tells all players of the end first, then gives each one its own result followed by the closing
// text. The rank is looked up in the full standings, not in the list capped at 100, so player 101
// still learns its place.
void CGameServer::SendMatchEnd()
{
    const std::vector<int32_t> standings = MatchStandings();
    NotifyMatchPlayers(kOnMatchEnded, std::vector<uint8_t>(kEndBody, 0));
    for (auto& [clientId, c] : m_clients) {
        if (c.matchUser == 0 || c.closing || !m_signedUp.count(c.matchUser))
            continue;
        const auto at = std::find(standings.begin(), standings.end(), c.matchUser);
        // The search cannot miss: the standings are built from m_signedUp, and the check above let
        // only its members through.
        const int32_t rank = static_cast<int32_t>(at - standings.begin()) + 1;
        std::vector<uint8_t> result(kResultBody, 0);
        KvxWriteInt32(result.data() + 12, c.matchUser);
        KvxWriteInt32(result.data() + 16, rank);
        KvxWriteInt32(result.data() + 20, rank);
        // Rank 1 gets 9, rank 3 gets 7, and from rank 10 on the value is 0, never negative.
        KvxWriteInt32(result.data() + 24, std::max(0, 10 - rank));
        Notify(clientId, kOnMatchResult, result.data(), static_cast<int>(result.size()));
        std::vector<uint8_t> over(32 + kTextField, 0);
        // Text and link share one field, parted by a bar. The link uses the port actually bound,
        // so it also fits when the system picked the port.
        std::snprintf(reinterpret_cast<char*>(over.data()) + 32, kTextField,
                      "比赛结束|http://127.0.0.1:%d/result", m_port);
        Notify(clientId, kOnMatchOver, over.data(), static_cast<int>(over.size()));
    }
    KvxLog("match %d ended", m_config.matchNumber);
}

// Seats the players in standings order, so the best four share the first free table. Six players
// make one full table and a second one where two players sit with robots.
void CGameServer::FormMatchTables()
{
    // The connected signed-up clients, best score first.
    std::vector<Client*> players;
    // The break takes one client per user, so an account logged in twice gets a single seat.
    // Clients already at a table are passed over.
    for (int32_t user : MatchStandings())
        for (auto& [id, c] : m_clients)
            if (c.matchUser == user && !c.closing && c.table < 0) {
                players.push_back(&c);
                break;
            }
    size_t next = 0;
    for (Table& table : m_tables) {
        if (next >= players.size())
            break;
        // A table qualifies only when no game runs and all its seats are empty, so players already
        // in the room are not disturbed.
        bool free = !table.playing;
        for (const Seat& seat : table.seats)
            free = free && seat.userId == 0;
        if (!free)
            continue;
        std::vector<int32_t> users;
        for (int chair = 0; chair < kSeats && next < players.size(); ++chair, ++next) {
            Client& c = *players[next];
            // The client takes on its match account as its table user here, before the account is
            // looked up and the seat is filled.
            c.userId = c.matchUser;
            Account& account = AccountOf(c.userId);
            char nickname[32] = {};
            if (account.nickname[0])
                std::memcpy(nickname, account.nickname, sizeof nickname);
            else
                std::snprintf(nickname, sizeof nickname, "player%d", c.userId);
            // A made-up name is stored in the account too, so later records show the same name as
            // the seat.
            std::memcpy(account.nickname, nickname, sizeof nickname);
            if (SeatPlayer(table, chair, c, nickname))
                users.push_back(c.userId);
        }
        // A table that seated nobody must not be counted, or the match would wait for games that
        // are not played there.
        if (users.empty())
            continue;
        // These fields are set before TryStart so that the first game already runs as a match
        // game. The increment is paired with one MatchTableDone when the table is finished.
        table.match = true;
        table.matchGamesLeft = m_config.matchRounds;
        ++m_matchTablesPlaying;
        // Robots take the empty chairs (the game waits: the players are not ready yet), then
        // every chair is told, then the first game starts.
        SeatRobots(table);
        // Read from the seats after the robots sat down, so their ids stand in the chair records
        // as well.
        std::vector<int32_t> seated;
        for (const Seat& seat : table.seats)
            seated.push_back(seat.userId);
        std::vector<uint8_t> chairs = MatchChairsBody(seated, 1);
        KvxWriteInt32(chairs.data() + 8, table.number);
        // Client ids start at 1, so the 0 for the excepted client leaves nobody out.
        NotifyTable(table, kOnMatchChairs, chairs.data(), static_cast<int>(chairs.size()), 0);
        KvxLog("match %d: table %d with %zu players", m_config.matchNumber, table.number, users.size());
        for (int chair = 0; chair < kSeats; ++chair)
            if (!table.seats[chair].ready && table.seats[chair].userId != 0) {
                table.seats[chair].ready = true;
                SendReadyNotice(table, chair);
            }
        TryStart(table);
    }
    if (next < players.size())
        KvxLog("match %d: no table left for %zu players", m_config.matchNumber, players.size() - next);
    // With no table formed, no finished game could ever bring the count down to 0, so the match is
    // ended right here.
    if (m_matchTablesPlaying == 0)
        SendMatchEnd();
}

// Counts the table's games down. With matchRounds 3 the counter goes to 2 and 1, each time leading
// to another game, and at 0 the table is done. The ranks go out to all match players after each
// game, the last one included.
void CGameServer::AfterMatchGame(Table& table)
{
    NotifyMatchPlayers(kOnMatchRankList, MatchRanksBody());
    if (--table.matchGamesLeft > 0) {
        // The next game after a pause; every seat plays on without a ready request.
        for (int chair = 0; chair < kSeats; ++chair)
            if (table.seats[chair].userId != 0 && !table.seats[chair].ready) {
                table.seats[chair].ready = true;
                SendReadyNotice(table, chair);
            }
        // The | 1 keeps the due tick from being 0, which would mean not waiting; it shifts the
        // pause by 1 ms at most.
        table.robotDue = (host::GetTickCount() + static_cast<uint32_t>(m_config.matchGapMs)) | 1;
        return;
    }
    // The table's players wait for the others; the table goes back to the room.
    std::vector<int> waiting;
    // The ids are collected before ResetTable, so the notice below does not depend on what the
    // reset leaves in the seats. Robots have client id 0 and are skipped.
    for (const Seat& seat : table.seats)
        if (seat.clientId)
            waiting.push_back(seat.clientId);
    table.match = false;
    ResetTable(table);
    MatchTableDone();
    // When this was the last table, MatchTableDone has already sent the end, and there is nobody
    // left to wait for.
    if (m_matchTablesPlaying == 0)
        return;
    std::vector<uint8_t> left(kTextAt + 12 + kTextField, 0);
    KvxWriteInt32(left.data() + 20, m_matchTablesPlaying);
    KvxWriteInt32(left.data() + 24, m_config.matchPromoted);
    for (int id : waiting)
        Notify(id, kOnMatchTablesLeft, left.data(), static_cast<int>(left.size()));
}

// The end is sent only on the step from 1 to 0. A call with no table counted does nothing, so the
// count cannot go negative.
void CGameServer::MatchTableDone()
{
    if (m_matchTablesPlaying <= 0)
        return;
    if (--m_matchTablesPlaying == 0)
        SendMatchEnd();
}

int32_t CGameServer::MatchSecondsLeft() const
{
    const int32_t left = static_cast<int32_t>(m_matchStartTick - host::GetTickCount());
    // Rounds up, so 1 ms left still reads as 1 second and 1001 ms as 2. Zero appears only when the
    // start tick is reached.
    return left <= 0 ? 0 : (left + 999) / 1000;
}

CGameServer::Answer CGameServer::MatchLogin(Client& client, const std::vector<uint8_t>& body)
{
    Answer answer = MatchLoginReply(client, body);
    if (client.matchUser != 0)
        KvxLog("match: %d %s (%d)", client.matchUser,
               answer.code == kCodeMatchEntered ? "entered" : "refused", answer.code);
    return answer;
}

CGameServer::Answer CGameServer::MatchLoginReply(Client& client, const std::vector<uint8_t>& body)
{
    if (body.size() < kLoginBody)
        return {kCodeBadArgument, {}, false};
    const int32_t user = Word(body, 0);
    if (user == 0)
        return {kCodeNoObject, {}, false};
    // Set before the refusals below on purpose of order: a user who is not signed up is refused
    // here, yet SignUp needs this login to let the user sign up.
    client.matchUser = user;
    // A reply code configured for this user wins over the match's real state, and it carries no
    // body.
    if (auto knob = m_config.matchLoginReplies.find(user); knob != m_config.matchLoginReplies.end())
        return {knob->second, {}, false};
    if (m_matchCancelled)
        return {kCodeMatchCancelled, {}, false};
    // The same missing sign-up gives two answers: too late once the match has begun, otherwise a
    // code that still leaves sign-up open.
    if (!m_signedUp.count(user))
        return {m_matchBegun ? kCodeMatchLate : kCodeMatchNotSignedUp, {}, false};
    std::vector<uint8_t> reply(kChairPart + kStateRecord, 0);
    KvxWriteInt32(reply.data(), user);
    KvxWriteInt32(reply.data() + 4, Word(body, 12));
    KvxWriteInt32(reply.data() + kStateAt, m_matchBegun ? kStateBegun : kStateWaiting);
    KvxWriteInt32(reply.data() + kSecondsLeftAt, m_matchBegun ? 0 : MatchSecondsLeft());
    KvxWriteInt32(reply.data() + kDuanPointsAt, m_config.matchDuanPoints);
    // A match that began 90500 ms ago gives -90. The unsigned subtraction stays right across a
    // wrap of the tick counter.
    if (m_matchBegun)
        KvxWriteInt32(reply.data() + kClockAt,
                      -static_cast<int32_t>((host::GetTickCount() - m_matchBegunTick) / 1000u));
    KvxWriteInt32(reply.data() + kCountAt, static_cast<int32_t>(m_signedUp.size()));
    return {kCodeMatchEntered, std::move(reply), false};
}

// The reply code is kCodeDone for success and for a refusal alike; the client learns the outcome
// from the notice. Only a short body gets an error code. After the begin both directions are
// refused, which keeps m_signedUp fixed while the match runs.
CGameServer::Answer CGameServer::SignUp(Client& client, bool signUp, const std::vector<uint8_t>& body)
{
    if (body.size() < kSignUpBody)
        return {kCodeBadArgument, {}, false};
    const int32_t user = client.matchUser;
    const int32_t failedId = signUp ? kOnSignUpFailed : kOnWithdrawFailed;
    const char* why = nullptr;
    if (user == 0 || Word(body, 0) != user)
        why = "请先登录比赛。";
    else if (m_matchBegun)
        why = "比赛已经开始。";
    else if (signUp && m_signedUp.count(user))
        why = "您已经报名了。";
    else if (!signUp && !m_signedUp.count(user))
        why = "您还没有报名。";
    if (why) {
        const std::vector<uint8_t> notice = TextNotice(why);
        Notify(client.id, failedId, notice.data(), static_cast<int>(notice.size()));
        return {kCodeDone, {}, false};
    }
    if (signUp)
        m_signedUp.insert(user);
    else
        m_signedUp.erase(user);
    KvxLog("match: %d %s, %zu signed up", user, signUp ? "signed up" : "withdrew", m_signedUp.size());
    const std::vector<uint8_t> done(16, 0);
    Notify(client.id, signUp ? kOnSignUpSucceeded : kOnWithdrawn, done.data(), static_cast<int>(done.size()));
    // Follows the change to the set, so the count sent already includes this sign-up or
    // withdrawal.
    SendSignUpCount();
    return {kCodeDone, {}, false};
}

void CGameServer::SendSignUpCount()
{
    std::vector<uint8_t> count(4, 0);
    KvxWriteInt32(count.data(), static_cast<int32_t>(m_signedUp.size()));
    // Goes to every client with a match login, including those who have not signed up.
    for (auto& [id, c] : m_clients)
        if (c.matchUser != 0 && !c.closing)
            Notify(id, kOnMatchSignUpCount, count.data(), static_cast<int>(count.size()));
}
