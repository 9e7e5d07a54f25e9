// Look-on (an onlooker asks to see a seat's hand, the seated player allows or forbids it) and
// the game messages that the table views exchange.
//
// Index: helpers | look-on | game messages

#include <cstring>

#include "server/GameServer.h"
#include "server/ServerIds.h"
#include "util/KvxLog.h"
#include "util/KvxMessage.h"

using namespace serverids;

// ---- helpers ---------------------------------------------------------------------------------
namespace {

// The smallest bodies accepted. kAskBody is also the size of the notice sent on to the watched
// player.
constexpr size_t kAskBody = 32;
constexpr size_t kPermissionBody = 40;
constexpr int kPermissionNotice = 24;
// A game message is a 20-byte head, with the message number at 8 and the data length at 16,
// followed by the data.
constexpr size_t kGameMessageHead = 20;

// Gives 0 for a field that does not fit in the body, so the size checks must come first wherever 0
// is a meaningful value.
int32_t Word(const std::vector<uint8_t>& body, size_t offset)
{
    return offset + 4 <= body.size() ? KvxReadInt32(body.data() + offset) : 0;
}

}  // namespace

// ---- look-on ---------------------------------------------------------------------------------
CGameServer::Answer CGameServer::AskToViewCards(Client& client, const std::vector<uint8_t>& body)
{
    if (body.size() < kAskBody)
        return Refuse(client, kAskToViewCards, kCodeBadArgument, "short body");
    Table* table = TableOf(client);
    if (!table || !client.onlooker || client.chair < 0 || client.chair >= kSeats)
        return Refuse(client, kAskToViewCards, kCodeNoObject, "not an onlooker");
    const Seat& seat = table->seats[client.chair];
    // A robot or a player whose client went away cannot answer. The request still succeeds, but no
    // permission is given, so the hand stays hidden.
    if (seat.clientId == 0) {
        KvxLog("user %d asks to see chair %d of table %d: nobody there to answer", client.userId,
               client.chair, table->number);
        return {kCodeDone, {}, false};
    }
    // The watched player learns who asks; the body names no other player.
    uint8_t asked[kAskBody] = {};
    KvxWriteInt32(asked, client.userId);
    KvxWriteInt32(asked + 4, m_config.roomId);
    KvxWriteInt32(asked + 8, table->number);
    KvxWriteInt32(asked + 12, client.chair);
    Notify(seat.clientId, kOnViewCardsAsked, asked, sizeof asked);
    return {kCodeDone, {}, false};
}

// The chair is the sender's own seat, not a field of the body, so players can open only their own
// hand. A grant for an onlooker who is not there changes nothing and is logged, and the request
// still succeeds.
CGameServer::Answer CGameServer::SetLookOnPermission(Client& client, const std::vector<uint8_t>& body)
{
    if (body.size() < kPermissionBody)
        return Refuse(client, kSetLookOnPermission, kCodeBadArgument, "short body");
    Table* table = TableOf(client);
    if (!table || client.onlooker || client.chair < 0 || client.chair >= kSeats)
        return Refuse(client, kSetLookOnPermission, kCodeNoObject, "not seated");
    const int32_t onlooker = Word(body, 16);
    const int32_t allow = Word(body, 20);
    // Checked before anything is built, because the value is copied as it is into the notice.
    if (allow != 0 && allow != 1)
        return Refuse(client, kSetLookOnPermission, kCodeBadArgument, "a permission other than 0 or 1");
    uint8_t notice[kPermissionNotice] = {};
    KvxWriteInt32(notice, client.userId);
    KvxWriteInt32(notice + 4, m_config.roomId);
    KvxWriteInt32(notice + 8, table->number);
    KvxWriteInt32(notice + 12, client.chair);
    KvxWriteInt32(notice + 16, onlooker);
    KvxWriteInt32(notice + 20, allow);
    bool found = false;
    // The loop walks a copy, so a change to the table's own list during the sends would not
    // invalidate it.
    const std::vector<int> onlookers = table->onlookers;
    for (int id : onlookers) {
        Client* o = FindClient(id);
        // User and chair must both match: the same user watching another chair gets neither the
        // notice nor the permission.
        if (!o || o->userId != onlooker || o->chair != client.chair)
            continue;
        found = true;
        // Stores who gave the permission instead of a plain flag, so that SendSeatCardsToOnlookers
        // can tell whether that player still sits there.
        o->lookOnGrantedBy = allow ? client.userId : 0;
        Notify(id, kOnLookOnPermission, notice, sizeof notice);
        // During a game the hand is shown at once. Between games there is nothing to show yet, and
        // the next deal sends it.
        if (allow && table->playing)
            SendSeatCards(*table, client.chair, id);
    }
    KvxLog("user %d %s user %d to see chair %d of table %d%s", client.userId, allow ? "allows" : "forbids",
           onlooker, client.chair, table->number, found ? "" : " (no such onlooker there)");
    return {kCodeDone, {}, false};
}

void CGameServer::SendSeatCards(Table& table, int chair, int onlookerClient)
{
    int32_t hand[kRecordHandCards];
    // The slots are preset to -1, so those the hand does not fill fail the card check below and
    // are left out. A hand of 13 cards makes a body of 12 + 13 * 4 = 64 bytes.
    FillMinusOne(hand, kRecordHandCards);
    table.logic->ListHand(chair, hand, kRecordHandCards);
    std::vector<uint8_t> body(12, 0);
    int32_t count = 0;
    for (int32_t id : hand) {
        if (!IsValidCardId(id))
            continue;
        uint8_t word[4];
        KvxWriteInt32(word, id);
        body.insert(body.end(), word, word + 4);
        ++count;
    }
    // The head is written last: the count is known only now, and the inserts above may have moved
    // the buffer, so data() must be taken afresh.
    KvxWriteInt32(body.data(), table.seats[chair].userId);
    KvxWriteInt32(body.data() + 4, chair);
    KvxWriteInt32(body.data() + 8, count);
    Notify(onlookerClient, kOnSeatCards, body.data(), static_cast<int>(body.size()));
}

void CGameServer::SendSeatCardsToOnlookers(Table& table)
{
    const std::vector<int> onlookers = table.onlookers;
    for (int id : onlookers) {
        Client* o = FindClient(id);
        if (!o || o->lookOnGrantedBy == 0 || o->chair < 0 || o->chair >= kSeats)
            continue;
        // A permission belongs to the player who gave it, not to the chair.
        if (table.seats[o->chair].userId != o->lookOnGrantedBy) {
            // If user 7 gave the permission and user 9 now holds the chair, the grant is erased
            // and not just skipped. Should user 7 return to the chair, a new permission is needed.
            o->lookOnGrantedBy = 0;
            continue;
        }
        SendSeatCards(table, o->chair, id);
    }
}

// ---- game messages ---------------------------------------------------------------------------
CGameServer::Answer CGameServer::GameMessage(Client& client, const std::vector<uint8_t>& body)
{
    if (body.size() < kGameMessageHead)
        return Refuse(client, kSendGameMessageRequest, kCodeBadArgument, "short body");
    const int32_t n = Word(body, 16);
    // The subtraction cannot wrap because the head's size was checked first. A body of 30 bytes
    // allows a data length of 0 to 10.
    if (n < 0 || static_cast<size_t>(n) > body.size() - kGameMessageHead)
        return Refuse(client, kSendGameMessageRequest, kCodeBadArgument, "data length past the body");
    Table* table = TableOf(client);
    if (!table)
        return Refuse(client, kSendGameMessageRequest, kCodeNoObject, "not at a table");
    const int32_t message = Word(body, 8);
    const bool seated = !client.onlooker && client.chair >= 0 && client.chair < kSeats;

    // Messages about a chair speak for that chair's player: only that player may send them.
    int chairAt = -1;
    // chairAt is where the chair number sits in the data, which differs by message. For other
    // messages it stays -1 and the ownership check is skipped.
    if (message == kMsgSeatBack || message == kMsgAutoPlayOn || message == kMsgAutoPlayOff ||
        message == kMsgSignInClaim)
        chairAt = 0;
    else if (message == kMsgShowSeatCards)
        chairAt = 4;
    if (chairAt >= 0) {
        // Measured against the declared length, not the body, so a chair number outside the
        // message's own data is not accepted. With chairAt 4 the data needs at least 8 bytes.
        if (n < chairAt + 4)
            return Refuse(client, kSendGameMessageRequest, kCodeBadArgument, "no chair in the game message");
        const int32_t chair = Word(body, kGameMessageHead + static_cast<size_t>(chairAt));
        // An onlooker also has a chair number, the one it watches, so comparing chairs alone would
        // let it speak for that player.
        if (!seated || chair != client.chair) {
            KvxLog("game message %d from %s names chair %d, not its own: dropped", message,
                   client.name.c_str(), chair);
            return Refuse(client, kSendGameMessageRequest, kCodeBadArgument,
                          "a game message for another chair");
        }
    }
    if (message == kMsgStillHere) {
        // A player reported offline who is still there: the others learn the seat is back.
        if (!seated)
            return Refuse(client, kSendGameMessageRequest, kCodeNoObject, "not seated");
        // Built wholly from the server's own record of the client, so the request cannot name
        // another user or chair. The 4 at offset 16 is the data length, for the single chair word
        // after the head.
        uint8_t back[kGameMessageHead + 4] = {};
        KvxWriteInt32(back, m_config.roomId);
        KvxWriteInt32(back + 4, client.userId);
        KvxWriteInt32(back + 8, kMsgSeatBack);
        KvxWriteInt32(back + 16, 4);
        KvxWriteInt32(back + 20, client.chair);
        // The sender is left out, since the news is for the others at the table.
        NotifyTable(*table, kOnGameMessage, back, sizeof back, client.id);
        return {kCodeDone, {}, false};
    }
    // A claim is the server's business alone: the table never sees it.
    if (message == kMsgSignInClaim)
        return ClaimSignIn(client);
    return Relay(client, kSendGameMessageRequest, kOnGameMessage, body, kGameMessageHead);
}
