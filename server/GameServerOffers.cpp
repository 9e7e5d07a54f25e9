// The two offers the server makes beside the game: the daily sign-in (five day rewards, one
// claim a day) and the exchange activity (tickets for won games, spent on the exchange page).
//
// Index: records | sign-in | exchange activity

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "server/GameServer.h"
#include "server/ServerIds.h"
#include "util/KvxLog.h"
#include "util/KvxMessage.h"

using namespace serverids;

// ---- records ---------------------------------------------------------------------------------
namespace {

// The sign-in state as the table view copies it.
struct SignInState {
    int32_t offered;  // 0: no offer
    int32_t periodStart;
    int32_t periodEnd;
    int32_t today;
    int32_t lastDay;  // a claim is open while it differs from today
    int32_t claimed;  // days claimed, 0..5
    int32_t total;    // the rewards claimed so far
    int32_t rewards[5];
    int32_t reserved;
};
static_assert(sizeof(SignInState) == 52, "the sign-in state is 52 bytes");

// The head of both exchange notices: the player, then the activity (400001) or the tickets won
// (400002) at 16.
struct ExchangeNotice {
    int32_t userId;
    int32_t roomId;
    int32_t tableNo;
    int32_t chair;
    int32_t value;
};
static_assert(sizeof(ExchangeNotice) == 20, "an exchange notice is 20 bytes");

constexpr size_t kExchangeRequestBody = 48;

}  // namespace

// ---- sign-in ---------------------------------------------------------------------------------
void CGameServer::SendSignInState(Client& client, int32_t id)
{
    if (!m_config.signInOn || client.userId == 0 || client.onlooker)
        return;
    const Account& a = AccountOf(client.userId);
    SignInState state{};
    state.offered = 1;
    state.periodStart = m_config.signInStart;
    state.periodEnd = m_config.signInEnd;
    state.today = m_config.signInToday;
    state.lastDay = a.signInLastDay;
    state.claimed = a.signInClaimed;
    int64_t total = 0;
    for (int k = 0; k < 5; ++k) {
        state.rewards[k] = m_config.signInRewards[k];
        if (k < a.signInClaimed)
            total += m_config.signInRewards[k];
    }
    state.total = static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
    Notify(client.id, id, &state, sizeof state);
}

CGameServer::Answer CGameServer::ClaimSignIn(Client& client)
{
    if (!m_config.signInOn)
        return Refuse(client, kSendGameMessageRequest, kCodeFailed, "a sign-in claim without an offer");
    Account& a = AccountOf(client.userId);
    if (a.signInLastDay == m_config.signInToday)
        return Refuse(client, kSendGameMessageRequest, kCodeFailed, "today's sign-in is claimed already");
    // Past the fifth day the fifth reward is claimed again.
    const int day = std::min(a.signInClaimed, 4);
    const int32_t reward = m_config.signInRewards[day];
    a.score = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(a.score) + reward, INT32_MAX));
    a.signInClaimed = std::min(a.signInClaimed + 1, 5);
    a.signInLastDay = m_config.signInToday;
    KvxLog("user %d claims sign-in day %d: %d points, %d days claimed", client.userId, day + 1, reward,
           a.signInClaimed);
    // The same record as the state, under the claim's id: the view redraws and rings.
    SendSignInState(client, kOnSignInClaimed);
    return {kCodeDone, {}, false};
}

// ---- exchange activity -----------------------------------------------------------------------
CGameServer::Answer CGameServer::ExchangeTickets(Client& client, const std::vector<uint8_t>& body)
{
    if (body.size() < kExchangeRequestBody)
        return Refuse(client, kRequestExchangeTickets, kCodeBadArgument, "short body");
    if (client.userId == 0 || KvxReadInt32(body.data()) != client.userId)
        return Refuse(client, kRequestExchangeTickets, kCodeBadArgument, "tickets of another user");
    Table* table = TableOf(client);
    if (!table)
        return Refuse(client, kRequestExchangeTickets, kCodeNoObject, "not at a table");
    if (m_config.exchangeActivity <= 0)
        return {kCodeDone, {}, false};
    const ExchangeNotice notice{client.userId, m_config.roomId, table->number, client.chair,
                                m_config.exchangeActivity};
    Notify(client.id, kOnExchangeTickets, &notice, sizeof notice);
    return {kCodeDone, {}, false};
}

void CGameServer::AwardTickets(Table& table, const GameResult& result)
{
    if (m_config.exchangeActivity <= 0 || m_config.exchangeTicketsPerWin <= 0)
        return;
    // The seats the settlement paid; in a game that settles nothing, the pair that took more
    // points.
    bool won[kSeats] = {};
    bool any = false;
    for (int s = 0; s < kSeats; ++s)
        any = (won[s] = result.base.scoreChange[s] > 0) || any;
    if (!any) {
        auto pairPoints = [&](int s) {
            const int partner = table.logic->PartnerSeat(s);
            const bool paired = partner >= 0 && partner < kSeats && partner != s;
            return result.captured[s] + (paired ? result.captured[partner] : 0);
        };
        // The next seat always sits in the other pair.
        for (int s = 0; s < kSeats; ++s)
            won[s] = pairPoints(s) > pairPoints((s + 1) % kSeats);
    }
    for (int s = 0; s < kSeats; ++s) {
        Seat& seat = table.seats[s];
        if (!won[s] || seat.robot || seat.userId == 0 || seat.clientId == 0)
            continue;
        Account& a = AccountOf(seat.userId);
        a.tickets = static_cast<int32_t>(
            std::min<int64_t>(static_cast<int64_t>(a.tickets) + m_config.exchangeTicketsPerWin, INT32_MAX));
        const ExchangeNotice notice{seat.userId, m_config.roomId, table.number, s,
                                    m_config.exchangeTicketsPerWin};
        Notify(seat.clientId, kOnExchangeAward, &notice, sizeof notice);
        KvxLog("table %d game %d seat %d user %d: %d exchange tickets, %d in all", table.number, table.games,
               s, seat.userId, m_config.exchangeTicketsPerWin, a.tickets);
    }
}
