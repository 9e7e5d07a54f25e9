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

constexpr size_t kLoginBody = 176;
constexpr size_t kSignUpBody = 56;
// The login reply: the own chair record's first 260 bytes, then the match state record.
constexpr size_t kChairPart = 260;
constexpr size_t kStateRecord = 68;
constexpr size_t kStateAt = kChairPart + 8;
constexpr size_t kSecondsLeftAt = kChairPart + 32;
constexpr size_t kDuanPointsAt = kChairPart + 36;
constexpr size_t kCountAt = kChairPart + 44;
constexpr int32_t kStateWaiting = 100;
constexpr int32_t kStateBegun = 500;
// A failure notice: the text at 16 in a field of 256.
constexpr size_t kTextAt = 16, kTextField = 256;
// The course's records.
constexpr size_t kChairHead = 244, kChairRecord = 288, kWashoutRoundAt = 224;
constexpr int32_t kSeatsAtTable = 4;
constexpr size_t kRankHead = 24, kRankEntry = 64, kMaxRanks = 100;
constexpr size_t kEndBody = 40, kResultBody = 224;

int32_t Word(const std::vector<uint8_t>& body, size_t offset)
{
    return offset + 4 <= body.size() ? KvxReadInt32(body.data() + offset) : 0;
}

std::vector<uint8_t> TextNotice(const char* text)
{
    std::vector<uint8_t> out(kTextAt + kTextField, 0);
    std::strncpy(reinterpret_cast<char*>(out.data()) + kTextAt, text, kTextField - 1);
    return out;
}

}  // namespace

void CGameServer::RunMatchStart(uint32_t now)
{
    if (m_matchBegun || m_matchCancelled || static_cast<int32_t>(now - m_matchStartTick) < 0)
        return;
    const bool enough = static_cast<int>(m_signedUp.size()) >= std::max(1, m_config.matchMinPlayers);
    (enough ? m_matchBegun : m_matchCancelled) = true;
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
        if (!enough)
            Notify(id, kOnMatchCancelled, body.data(), static_cast<int>(body.size()));
        else if (m_signedUp.count(c.matchUser))
            Notify(id, kOnMatchBegun, body.data(), static_cast<int>(body.size()));
    }
}

std::vector<int32_t> CGameServer::MatchStandings()
{
    std::vector<int32_t> users(m_signedUp.begin(), m_signedUp.end());
    std::stable_sort(users.begin(), users.end(),
                     [this](int32_t a, int32_t b) { return AccountOf(a).score > AccountOf(b).score; });
    return users;
}

void CGameServer::NotifyMatchPlayers(int32_t id, const std::vector<uint8_t>& body)
{
    for (auto& [clientId, c] : m_clients)
        if (c.matchUser != 0 && !c.closing && m_signedUp.count(c.matchUser))
            Notify(clientId, id, body.data(), static_cast<int>(body.size()));
}

void CGameServer::RunMatchScript(uint32_t now)
{
    if (m_scriptStep == 0 || static_cast<int32_t>(now - m_scriptDue) < 0)
        return;
    const std::vector<int32_t> standings = MatchStandings();
    const int32_t n = static_cast<int32_t>(std::min<size_t>(standings.size(), kMaxRanks));
    switch (m_scriptStep) {
    case 1: {  // one table of the first four, washout round 1
        std::vector<uint8_t> chairs(kChairHead + kSeatsAtTable * kChairRecord, 0);
        KvxWriteInt32(chairs.data() + 4, m_config.matchNumber);
        KvxWriteInt32(chairs.data() + 12, kSeatsAtTable);
        KvxWriteInt32(chairs.data() + kWashoutRoundAt, 1);
        for (int32_t i = 0; i < std::min<int32_t>(n, kSeatsAtTable); ++i)
            KvxWriteInt32(chairs.data() + kChairHead + size_t(i) * kChairRecord, standings[size_t(i)]);
        NotifyMatchPlayers(kOnMatchChairs, chairs);
        break;
    }
    case 2: {  // the rank list, best first
        std::vector<uint8_t> ranks(kRankHead + size_t(n) * kRankEntry, 0);
        KvxWriteInt32(ranks.data() + 4, n);
        KvxWriteInt32(ranks.data() + 12, n);
        for (int32_t i = 0; i < n; ++i) {
            uint8_t* e = ranks.data() + kRankHead + size_t(i) * kRankEntry;
            KvxWriteInt32(e, standings[size_t(i)]);
            KvxWriteInt32(e + 4, AccountOf(standings[size_t(i)]).score);
            KvxWriteInt32(e + 12, i + 1);
            KvxWriteInt32(e + 16, i + 1);
            std::snprintf(reinterpret_cast<char*>(e) + 36, 28, "player%d", standings[size_t(i)]);
        }
        NotifyMatchPlayers(kOnMatchRankList, ranks);
        break;
    }
    case 3: {
        std::vector<uint8_t> left(kTextAt + 12 + kTextField, 0);
        KvxWriteInt32(left.data() + 20, 1);
        NotifyMatchPlayers(kOnMatchTablesLeft, left);
        break;
    }
    default: {  // the end, each player's result, the closing text
        NotifyMatchPlayers(kOnMatchEnded, std::vector<uint8_t>(kEndBody, 0));
        for (auto& [clientId, c] : m_clients) {
            if (c.matchUser == 0 || c.closing || !m_signedUp.count(c.matchUser))
                continue;
            const auto at = std::find(standings.begin(), standings.end(), c.matchUser);
            const int32_t rank = static_cast<int32_t>(at - standings.begin()) + 1;
            std::vector<uint8_t> result(kResultBody, 0);
            KvxWriteInt32(result.data() + 12, c.matchUser);
            KvxWriteInt32(result.data() + 16, rank);
            KvxWriteInt32(result.data() + 20, rank);
            KvxWriteInt32(result.data() + 24, std::max(0, 10 - rank));
            Notify(clientId, kOnMatchResult, result.data(), static_cast<int>(result.size()));
            std::vector<uint8_t> over(32 + kTextField, 0);
            std::snprintf(reinterpret_cast<char*>(over.data()) + 32, kTextField,
                          "比赛结束|http://127.0.0.1:%d/result", m_port);
            Notify(clientId, kOnMatchOver, over.data(), static_cast<int>(over.size()));
        }
        m_scriptStep = 0;
        return;
    }
    }
    ++m_scriptStep;
    m_scriptDue = now + static_cast<uint32_t>(m_config.matchScriptStepMs);
}

int32_t CGameServer::MatchSecondsLeft() const
{
    const int32_t left = static_cast<int32_t>(m_matchStartTick - host::GetTickCount());
    return left <= 0 ? 0 : (left + 999) / 1000;
}

CGameServer::Answer CGameServer::MatchLogin(Client& client, const std::vector<uint8_t>& body)
{
    if (body.size() < kLoginBody)
        return {kCodeBadArgument, {}, false};
    const int32_t user = Word(body, 0);
    if (user == 0)
        return {kCodeNoObject, {}, false};
    client.matchUser = user;
    if (auto knob = m_config.matchLoginReplies.find(user); knob != m_config.matchLoginReplies.end())
        return {knob->second, {}, false};
    if (m_matchCancelled)
        return {kCodeMatchCancelled, {}, false};
    if (!m_signedUp.count(user))
        return {m_matchBegun ? kCodeMatchLate : kCodeMatchNotSignedUp, {}, false};
    std::vector<uint8_t> reply(kChairPart + kStateRecord, 0);
    KvxWriteInt32(reply.data(), user);
    KvxWriteInt32(reply.data() + 4, Word(body, 12));
    KvxWriteInt32(reply.data() + kStateAt, m_matchBegun ? kStateBegun : kStateWaiting);
    KvxWriteInt32(reply.data() + kSecondsLeftAt, m_matchBegun ? 0 : MatchSecondsLeft());
    KvxWriteInt32(reply.data() + kDuanPointsAt, m_config.matchDuanPoints);
    KvxWriteInt32(reply.data() + kCountAt, static_cast<int32_t>(m_signedUp.size()));
    return {kCodeMatchEntered, std::move(reply), false};
}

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
    SendSignUpCount();
    return {kCodeDone, {}, false};
}

void CGameServer::SendSignUpCount()
{
    std::vector<uint8_t> count(4, 0);
    KvxWriteInt32(count.data(), static_cast<int32_t>(m_signedUp.size()));
    for (auto& [id, c] : m_clients)
        if (c.matchUser != 0 && !c.closing)
            Notify(id, kOnMatchSignUpCount, count.data(), static_cast<int>(count.size()));
}
