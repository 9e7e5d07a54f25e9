// The tables: entering, seats, robots, readiness, the game's flow (start, throws, passes, the
// settlement) and leaving.
//
// Index: helpers | entering | seats and robots | readiness and start | play | leaving

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/Clock.h"
#include "rules/ThrowRequest.h"
#include "server/GameServer.h"
#include "server/RobotPolicy.h"
#include "server/ServerIds.h"
#include "server/ServerText.h"
#include "util/KvxLog.h"
#include "util/KvxMessage.h"

using namespace serverids;

// ---- helpers ---------------------------------------------------------------------------------
namespace {

// With this option bit set, EnterGame picks the chair itself and ignores the one asked for; an
// onlooker still names the chair to watch.
constexpr uint32_t kRandomSeatRoom = 0x8;
// Robots take their user ids from here up, and EnterGame refuses player ids in that range, so a
// robot can't share an id with a player.
constexpr int32_t kRobotIdBase = 900000000;
// Size of the zeroed head that comes before the player records in a random-seat re-entry reply.
constexpr int kRandomSeatHead = 60;

// An offset past the end of the body reads as 0, so a missing field can't be told from a field
// sent as zero.
int32_t Word(const std::vector<uint8_t>& body, size_t offset)
{
    return offset + 4 <= body.size() ? KvxReadInt32(body.data() + offset) : 0;
}

std::vector<uint8_t> ServerText(const char* text)
{
    // The + 1 sends the terminating zero along with the text.
    return std::vector<uint8_t>(text, text + std::strlen(text) + 1);
}

}  // namespace

CGameServer::Table* CGameServer::TableOf(const Client& client)
{
    // A client at no table holds -1, so callers must test for null. Otherwise the pointer goes
    // into m_tables itself, and changes through it are changes to the table.
    if (client.table < 0 || client.table >= static_cast<int>(m_tables.size()))
        return nullptr;
    return &m_tables[static_cast<size_t>(client.table)];
}

bool CGameServer::HasConnectedPlayer(const Table& table) const
{
    // Robots and players whose connection is gone both have clientId 0, so neither counts here,
    // and onlookers hold no seat. False therefore means that nobody is left to play for.
    for (const Seat& seat : table.seats)
        if (seat.clientId)
            return true;
    return false;
}

ServerPlayerInfo CGameServer::RecordFor(const Table& table, int chair) const
{
    // The seat's record is a copy made on sitting down; silver and score may have moved since, so
    // the account's figures replace them. An id without an account keeps the seat's own figures.
    ServerPlayerInfo info = table.seats[chair].info;
    auto it = m_accounts.find(info.userId);
    if (it != m_accounts.end()) {
        info.silver = it->second.silver;
        info.score = it->second.score;
    }
    return info;
}

// ---- entering --------------------------------------------------------------------------------
CGameServer::Answer CGameServer::EnterGame(Client& client, const std::vector<uint8_t>& body)
{
    auto refuse = [&](const char* why) {
        KvxLog("request %d from %s refused: %s", kEnterGame, client.name.c_str(), why);
        return Answer{kCodeBadArgument, {}, false};
    };
    // The fixed part is 108 bytes: the user id at 0, the table at 16, the chair at 20 and the
    // onlooker flag at 56. A player record may follow it.
    if (body.size() < 108)
        return refuse("short body");
    const int32_t userId = Word(body, 0);
    const int32_t tableNo = Word(body, 16);
    int chair = Word(body, 20);
    const bool onlook = Word(body, 56) != 0;
    const bool randomSeat = (m_config.roomOptions & kRandomSeatRoom) != 0 && !onlook;
    if (userId <= 0 || userId >= kRobotIdBase)
        return refuse("bad user id");
    if (tableNo < 0 || tableNo >= static_cast<int>(m_tables.size()))
        return refuse("bad table");
    // The chair is checked only when it will be used. In a random-seat room a player's chair is
    // replaced further down, so a value such as -1 is accepted there.
    if (!randomSeat && (chair < 0 || chair >= kSeats))
        return refuse("bad chair");
    if (client.table >= 0)
        return refuse("already at a table");
    if (m_config.pendingUsers.count(userId)) {
        KvxLog("user %d enters while a result is pending", userId);
        return {kCodeResultPending, {}, false};
    }
    Table& table = m_tables[static_cast<size_t>(tableNo)];

    // One connection per user: an older one of the same user goes (a game keeps its seat).
    std::vector<int> older;
    // The ids are gathered first and closed afterwards, so no client is closed while this loop
    // walks m_clients.
    for (auto& entry : m_clients)
        if (entry.first != client.id && entry.second.userId == userId && !entry.second.closing)
            older.push_back(entry.first);
    for (int id : older)
        CloseClient(id, "the user entered again");

    char nickname[32] = {};
    // The nickname is 32 bytes at offset 144, which is 36 bytes into the record that starts at
    // 108. A body without the whole record, or with an empty name, gets "player" and the user id.
    if (body.size() >= 244)
        CopyTextField(nickname, sizeof nickname, body.data() + 108 + 36, 32);
    if (nickname[0] == '\0')
        std::snprintf(nickname, sizeof nickname, "player%d", userId);
    Account& account = AccountOf(userId);
    std::memcpy(account.nickname, nickname, sizeof nickname);
    // The client counts as this user from here on, even when the entry is turned down below for a
    // full table or a taken seat.
    client.userId = userId;

    std::vector<uint8_t> snapshot(sizeof(TableSnapshot));
    if (onlook) {
        // Only a running game can be watched, because the reply is a snapshot of it.
        if (!table.playing)
            return {kCodeOnlookNotReady, {}, false};
        // The table keeps the onlooker's client id and the client keeps the table and chair. Leave
        // and ResetTable have to undo both sides.
        table.onlookers.push_back(client.id);
        client.table = tableNo;
        client.chair = chair;
        client.onlooker = true;
        table.logic->BuildTableSnapshot(snapshot.data(), static_cast<int>(snapshot.size()), chair, 1);
        KvxLog("user %d looks on at table %d chair %d", userId, tableNo, chair);
        return {kCodeOnlooking, std::move(snapshot), false};
    }

    if (randomSeat) {
        chair = -1;
        // A seat this user left behind comes first, so a returning player gets the same hand back.
        // If user 12 dropped out of chair 2, the loop yields 2 and the search for an empty chair
        // is skipped.
        for (int i = 0; i < kSeats && chair < 0; ++i)
            if (table.seats[i].userId == userId && table.seats[i].clientId == 0)
                chair = i;
        // Empty chairs count only between games; nobody new joins a running one.
        for (int i = 0; i < kSeats && chair < 0; ++i)
            if (table.seats[i].userId == 0 && !table.playing)
                chair = i;
        if (chair < 0)
            return {kCodeServerText, ServerText("这一桌已经坐满了，请换一张桌子。"), false};
    }
    Seat& seat = table.seats[chair];
    // This holds only for a seat that Leave kept for its user when the connection was lost during
    // a game. The engine still knows the user, so nothing is seated again and only the client is
    // linked.
    if (table.playing && seat.userId == userId && seat.clientId == 0) {
        // Back to a running game: the seat is the client's again.
        seat.clientId = client.id;
        client.table = tableNo;
        client.chair = chair;
        table.logic->BuildTableSnapshot(snapshot.data(), static_cast<int>(snapshot.size()), chair, 0);
        std::vector<uint8_t> reply;
        // In a random-seat room the client doesn't know its table mates, so the reply is the
        // 60-byte head with the table at 4 and the record count at 8, then one record per taken
        // seat, then the snapshot. Other rooms get the snapshot alone.
        if (randomSeat) {
            std::vector<ServerPlayerInfo> players;
            for (int i = 0; i < kSeats; ++i)
                if (table.seats[i].userId)
                    players.push_back(RecordFor(table, i));
            reply.assign(kRandomSeatHead, 0);
            KvxWriteInt32(reply.data() + 4, tableNo);
            KvxWriteInt32(reply.data() + 8, static_cast<int32_t>(players.size()));
            const auto* p = reinterpret_cast<const uint8_t*>(players.data());
            reply.insert(reply.end(), p, p + players.size() * sizeof(ServerPlayerInfo));
        }
        reply.insert(reply.end(), snapshot.begin(), snapshot.end());
        // While the player was away the server was due to move for this seat. Planning the turn
        // again now finds a client there and gives the player a clock instead.
        if (table.turnRunning || table.actionPending)
            ScheduleTurn(table);
        KvxLog("user %d is back at table %d chair %d", userId, tableNo, chair);
        SendSignInState(client, kOnSignInState);
        return {kCodeReentered, std::move(reply), false};
    }
    // The way back into a game is handled above, so a taken chair or a running game means refusal
    // here, even for a chair that stands empty.
    if (seat.userId != 0 || table.playing)
        return {kCodeServerText, ServerText("这个座位已经有人了，请选择别的座位。"), false};
    if (!SeatPlayer(table, chair, client, nickname))
        return {kCodeFailed, {}, false};
    std::vector<uint8_t> info(sizeof(TableInfo));
    table.logic->GetTableInfo(info.data(), static_cast<int>(info.size()));
    // SendSignInState sends nothing to an onlooker or to a client without a user id, so it comes
    // after the client is seated.
    SendSignInState(client, kOnSignInState);
    return {kCodeEntered, std::move(info), false};
}

// ---- seats and robots ------------------------------------------------------------------------
bool CGameServer::SeatPlayer(Table& table, int chair, Client& client, const char* nickname)
{
    Account& account = AccountOf(client.userId);
    // The engine owns the user once AddSeatedUser accepts it and deletes it later; after a refusal
    // it is still ours to delete. Seat and client are written only after that, so a refusal leaves
    // both as they were.
    auto* user = new TableUser(static_cast<uint32_t>(client.userId), chair);
    user->words.score = account.score;
    user->words.silver = account.silver;
    if (table.logic->AddSeatedUser(user) < 0) {
        delete user;
        return false;
    }
    Seat& seat = table.seats[chair];
    // A fresh Seat clears the ready flag and the game counters of whoever sat here before.
    seat = Seat{};
    seat.userId = client.userId;
    seat.clientId = client.id;
    seat.seatedTick = host::GetTickCount();
    seat.info.userId = client.userId;
    seat.info.tableNo = table.number;
    seat.info.chair = chair;
    // Up to 32 bytes are read from the nickname, so callers must pass a buffer of that size and
    // not just a short string.
    CopyTextField(seat.info.nickname, sizeof seat.info.nickname, reinterpret_cast<const uint8_t*>(nickname),
                  32);
    seat.info.silver = account.silver;
    seat.info.score = account.score;
    client.table = table.number;
    client.chair = chair;
    client.onlooker = false;
    KvxLog("user %d sits at table %d chair %d", client.userId, table.number, chair);

    const ServerPlayerInfo record = RecordFor(table, chair);
    // The others learn of the newcomer, then the newcomer is sent one record for each seat already
    // taken.
    NotifyTable(table, kOnPlayerSeated, &record, sizeof record, client.id);
    for (int i = 0; i < kSeats; ++i) {
        if (i == chair || table.seats[i].userId == 0)
            continue;
        const ServerPlayerInfo other = RecordFor(table, i);
        Notify(client.id, kOnPlayerSeated, &other, sizeof other);
    }
    // Ready states follow in a second pass, so the newcomer has the record of every seated player
    // before the first ready notice. The layout is the one SendReadyNotice uses.
    for (int i = 0; i < kSeats; ++i)
        if (i != chair && table.seats[i].ready) {
            uint8_t notice[32] = {};
            KvxWriteInt32(notice, table.seats[i].userId);
            KvxWriteInt32(notice + 4, m_config.roomId);
            KvxWriteInt32(notice + 8, table.number);
            KvxWriteInt32(notice + 12, i);
            Notify(client.id, kOnPlayerStarted, notice, sizeof notice);
        }
    bool empty = false;
    for (const Seat& s : table.seats)
        empty = empty || s.userId == 0;
    // Zero means that no robots are due, so the lowest bit is forced on in case the sum wraps to
    // 0: a tick of 4294967000 plus a wait of 296 would give 0 and becomes 1. A wait already
    // running isn't extended by another player sitting down.
    if (empty && table.robotDue == 0)
        table.robotDue = (host::GetTickCount() + static_cast<uint32_t>(m_config.robotWaitMs)) | 1;
    return true;
}

void CGameServer::SeatRobots(Table& table)
{
    // The players may have left or the game may have begun since the robots were planned, so both
    // are checked again.
    if (!HasConnectedPlayer(table) || table.playing)
        return;
    for (int chair = 0; chair < kSeats; ++chair) {
        Seat& seat = table.seats[chair];
        if (seat.userId != 0)
            continue;
        // The id follows from table and chair, so no two robots share one. With four seats, chair
        // 2 of table 3 gets 900000014.
        const int32_t robotId = kRobotIdBase + table.number * kSeats + chair;
        auto* user = new TableUser(static_cast<uint32_t>(robotId), chair);
        user->words.flags |= 1;
        user->words.score = m_config.score;
        user->words.silver = m_config.silver;
        // When the engine refuses the robot the chair stays empty, and TryStart below then does
        // nothing.
        if (table.logic->AddSeatedUser(user) < 0) {
            delete user;
            continue;
        }
        TableUserInfo made;
        std::memset(&made, 0, sizeof made);
        made.seat = chair;
        table.logic->MakeRobot(chair, &made);
        // The engine's record is copied byte for byte into the server's, which works only while
        // both have the same size.
        static_assert(sizeof(TableUserInfo) == sizeof(ServerPlayerInfo), "same record size");
        seat = Seat{};
        std::memcpy(&seat.info, &made, sizeof made);
        seat.userId = robotId;
        seat.robot = true;
        // The copy overwrote the whole record, so the server's own id, table, chair and money are
        // set after it and win over what MakeRobot filled in.
        seat.info.userId = robotId;
        seat.info.flags = 1;
        seat.info.tableNo = table.number;
        seat.info.chair = chair;
        // The name comes from a raw copy, so it is terminated before anything reads it as a
        // string.
        seat.info.nickname[sizeof seat.info.nickname - 1] = '\0';
        if (seat.info.nickname[0] == '\0')
            std::snprintf(seat.info.nickname, sizeof seat.info.nickname, "robot%d", chair + 1);
        seat.info.silver = m_config.silver;
        seat.info.score = m_config.score;
        NotifyTable(table, kOnPlayerSeated, &seat.info, sizeof seat.info, 0);
        KvxLog("robot %d sits at table %d chair %d", robotId, table.number, chair);
    }
    // All robots are seated before the first one reports ready, so clients know each robot before
    // its ready notice. A robot that is ready already isn't announced again.
    for (int chair = 0; chair < kSeats; ++chair)
        if (table.seats[chair].robot && !table.seats[chair].ready) {
            table.seats[chair].ready = true;
            SendReadyNotice(table, chair);
        }
    // The game starts only if the players are ready too; otherwise the last player's Ready starts
    // it.
    TryStart(table);
}

void CGameServer::FreeSeat(Table& table, int chair)
{
    Seat& seat = table.seats[chair];
    // The engine finds the user by id, so it must be told before the seat is wiped. Callers
    // likewise read what they need for a notice before they call this.
    if (seat.userId != 0)
        table.logic->RemoveSeatedUser(static_cast<uint32_t>(seat.userId), 1);
    seat = Seat{};
}

void CGameServer::ResetTable(Table& table)
{
    // Clients are detached while the onlooker list and the seats still hold their ids; clearing
    // those first would leave clients pointing at a table that no longer knows them.
    for (int id : table.onlookers)
        if (Client* c = FindClient(id)) {
            c->table = -1;
            c->chair = -1;
            c->onlooker = false;
            c->lookOnGrantedBy = 0;
        }
    for (const Seat& seat : table.seats)
        if (Client* c = FindClient(seat.clientId)) {
            c->table = -1;
            c->chair = -1;
        }
    table.onlookers.clear();
    for (Seat& seat : table.seats)
        seat = Seat{};
    // A fresh engine: the old one deletes its users; the generator goes on from its own draw.
    const uint32_t seed = table.logic->TableGenerator()();
    // This destroys the old engine, so references to it or to its status are dead once ResetTable
    // returns. It can be reached from a throw through FinishGame, which is why the callers up that
    // path return without touching the engine again.
    table.logic = std::make_unique<CGameLogic>();
    table.logic->SeedTableGenerator(seed);
    table.playing = false;
    table.robotDue = 0;
    table.actionPending = false;
    table.turnRunning = false;
    KvxLog("table %d is empty again", table.number);
    if (table.match) {  // its players went away: the table counts as played out
        // The match fields are cleared before MatchTableDone runs, so the table is already out of
        // the match by then.
        table.match = false;
        table.matchGamesLeft = 0;
        MatchTableDone();
    }
}

// ---- readiness and start ---------------------------------------------------------------------
void CGameServer::SendReadyNotice(Table& table, int chair)
{
    // User, room, table and chair fill the first 16 bytes; the rest stays zero.
    uint8_t notice[32] = {};
    KvxWriteInt32(notice, table.seats[chair].userId);
    KvxWriteInt32(notice + 4, m_config.roomId);
    KvxWriteInt32(notice + 8, table.number);
    KvxWriteInt32(notice + 12, chair);
    NotifyTable(table, kOnPlayerStarted, notice, sizeof notice, 0);
}

CGameServer::Answer CGameServer::Ready(Client& client, const std::vector<uint8_t>& body)
{
    if (body.size() < 32) {
        return Refuse(client, kSendReady, kCodeBadArgument, "short body");
    }
    Table* table = TableOf(client);
    if (!table || client.onlooker || client.chair < 0) {
        return Refuse(client, kSendReady, kCodeNoObject, "not seated");
    }
    if (table->playing) {
        return Refuse(client, kSendReady, kCodeFailed, "a game is running");
    }
    Seat& seat = table->seats[client.chair];
    // A repeated request sends no second notice but is still answered as done, and the start is
    // tried again.
    if (!seat.ready) {
        seat.ready = true;
        SendReadyNotice(*table, client.chair);
    }
    TryStart(*table);
    return {kCodeDone, {}, false};
}

void CGameServer::TryStart(Table& table)
{
    if (table.playing)
        return;
    // Every chair must be taken and ready. The function can be called after any change and does
    // nothing until the last condition is met.
    for (const Seat& seat : table.seats)
        if (seat.userId == 0 || !seat.ready)
            return;
    CGameLogic& logic = *table.logic;
    // The engine's users were filled when they sat down, and a settled game or a sign-in claim may
    // have changed the account since, so the figures are refreshed before the engine checks them.
    // Robots play without an account and keep theirs.
    for (int chair = 0; chair < kSeats; ++chair)
        if (TableUser* user = logic.SeatUser(chair); user && !table.seats[chair].robot) {
            const Account& a = AccountOf(table.seats[chair].userId);
            user->words.score = a.score;
            user->words.silver = a.silver;
        }
    int outSeat = -1;
    const int code = logic.CheckStartConditions(&outSeat, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, INT32_MIN,
                                                INT32_MAX, INT32_MAX, INT32_MAX, 0, 0, 0);
    if (code != kStartOk) {
        KvxLog("table %d: the start was refused (%d, seat %d)", table.number, code, outSeat);
        // After a refusal the players have to report ready again, while robots stay ready. Without
        // this the next ready request would run straight into the same refusal.
        for (Seat& seat : table.seats)
            seat.ready = seat.robot;
        return;
    }
    for (int chair = 0; chair < kSeats; ++chair)
        logic.SetSeatTurnSeconds(chair, logic.ThrowSeconds());
    table.playing = true;
    table.robotDue = 0;
    // Each client gets a record built for its own chair. Seats without a client, robots among
    // them, are skipped.
    for (int chair = 0; chair < kSeats; ++chair) {
        if (!table.seats[chair].clientId)
            continue;
        StartInfo info;
        logic.BuildStartInfo(&info, sizeof info, chair, 0);
        Notify(table.seats[chair].clientId, kOnRoundStart, &info, sizeof info);
    }
    // Onlookers see the game start as well, the watched hand hidden: a permission shows it next.
    const std::vector<int> onlookers = table.onlookers;
    for (int id : onlookers) {
        const Client* o = FindClient(id);
        if (!o)
            continue;
        StartInfo info;
        logic.BuildStartInfo(&info, sizeof info, o->chair, 0);
        // BuildStartInfo filled in the hand of the watched chair, so it has to be blanked between
        // building and sending.
        FillMinusOne(info.handIds, kRecordHandCards);
        Notify(id, kOnRoundStart, &info, sizeof info);
    }
    // Counted once the start is certain, so a refused start uses up no game number.
    ++table.games;
    SendSeatCardsToOnlookers(table);
    KvxLog("table %d game %d: starts, seat %d first", table.number, table.games, logic.GetCurrentSeat());
    ScheduleTurn(table);
}

// ---- play ------------------------------------------------------------------------------------
void CGameServer::ScheduleTurn(Table& table)
{
    // At most one of the two flags is set on return: actionPending for a move the server makes,
    // turnRunning for a player's clock. Clearing both first means a new call replaces the old
    // plan, and without a game or a valid seat nothing stays planned.
    table.actionPending = false;
    table.turnRunning = false;
    if (!table.playing)
        return;
    const int seat = table.logic->GetCurrentSeat();
    if (seat < 0 || seat >= kSeats)
        return;
    const uint32_t now = host::GetTickCount();
    // No client means a robot or a player who is away; both are played by the server after the
    // same thinking time.
    if (table.seats[seat].clientId == 0) {
        table.actionPending = true;
        table.actionDue = now + static_cast<uint32_t>(m_config.robotThinkMs);
    } else {
        // The configured clock, and the extra the engine gives a turn beyond its usual seconds
        // (the first turn of a game has more).
        const uint32_t engineMs = table.logic->TurnTimeout() >= 1000 ? table.logic->TurnTimeout() - 1000 : 0;
        // A negative number of seconds counts as 0 here; cast to unsigned it would become a huge
        // time.
        const uint32_t usualMs = static_cast<uint32_t>(std::max(table.logic->ThrowSeconds(), 0)) * 1000u;
        // Example: 15 usual seconds and an engine timeout of 26000 ms give 25000 - 15000 = 10000
        // ms extra. With 20 configured seconds and a grace of 2000 ms the deadline lies 32000 ms
        // ahead. If the engine gives no more than usual, the extra is 0.
        const uint32_t clockMs = static_cast<uint32_t>(m_config.turnSeconds) * 1000u +
                                 (engineMs > usualMs ? engineMs - usualMs : 0);
        table.turnRunning = true;
        table.turnDeadline = now + clockMs + static_cast<uint32_t>(m_config.turnGraceMs);
    }
}

void CGameServer::PlayForSeat(Table& table, int seat)
{
    CGameLogic& logic = *table.logic;
    // Acts only for the seat whose turn it is, so a call that comes after the turn has moved on
    // changes nothing.
    if (!table.playing || seat < 0 || seat >= kSeats || seat != logic.GetCurrentSeat())
        return;
    // Only turns played in a person's place are counted; FinishGame logs them as server turns.
    if (!table.seats[seat].robot) {
        ++table.seats[seat].playedFor;
        KvxLog("table %d game %d: the server plays for seat %d", table.number, table.games, seat);
    }
    RobotChat(table, seat);
    int32_t hand[kRecordHandCards];
    // Slots beyond the cards actually held stay -1.
    FillMinusOne(hand, kRecordHandCards);
    logic.ListHand(seat, hand, kRecordHandCards);
    const TableSnapshot& status = *logic.GetStatus();
    // A copy, unlike status, which refers to the engine's live state.
    const CardCombination onTable = status.tableCombination;
    CardCombination chosen;
    if (ChooseRobotThrow(logic, hand, kRecordHandCards, onTable, &chosen)) {
        ThrowRequest request;
        std::memset(&request, 0, sizeof request);
        request.userId = table.seats[seat].userId;
        request.roomId = m_config.roomId;
        request.tableNo = table.number;
        request.seat = seat;
        request.nextSeat = logic.GetPrevSeat(seat);
        request.combination = chosen;
        // ApplyThrow checks nothing itself, so the server's own choice passes the same test as a
        // client's throw. If it is refused, the seat passes instead, provided there is something
        // on the table.
        if (logic.ValidateThrow(&request)) {
            ApplyThrow(table, request);
            return;
        }
        KvxLog("table %d: the engine refused the robot throw of seat %d", table.number, seat);
    }
    // Type 0 means the table is empty and the seat has to lead. A lead can't be passed, the same
    // rule PassTurn applies to clients.
    if (onTable.type == 0) {
        KvxLog("table %d: seat %d has nothing to lead", table.number, seat);
        return;
    }
    PassRequest pass;
    std::memset(&pass, 0, sizeof pass);
    pass.userId = table.seats[seat].userId;
    pass.roomId = m_config.roomId;
    pass.chair = seat;
    pass.tableNo = table.number;
    pass.leadSeat = status.tableSeat;
    ApplyPass(table, pass);
}

// The request has been validated.
bool CGameServer::ApplyThrow(Table& table, ThrowRequest& request)
{
    CGameLogic& logic = *table.logic;
    // The engine takes the throw first, then the bonus, and only then does AfterThrow tell whether
    // the game is over. The notice goes out after all three, so it carries whatever they wrote
    // into the request.
    logic.ApplyThrow(&request);
    logic.OnThrowBonus(&request);
    const int over = logic.AfterThrow(&request);
    // Counted before FinishGame, which logs the counters and sets them back to zero.
    if (request.seat >= 0 && request.seat < kSeats)
        ++table.seats[request.seat].throws;
    KvxLog("table %d game %d: seat %d threw %d cards", table.number, table.games, request.seat,
           CombinationCardCount(request.combination));
    // The clients run the next seat's clock from the notice.
    request.nextSeconds = m_config.turnSeconds;
    NotifyTable(table, kOnCardsThrown, &request, sizeof request, 0);
    // The throw has been announced by now, so clients see the last cards before the result.
    // FinishGame may reset the table, so nothing after it uses the engine.
    if (over)
        FinishGame(table);
    else
        ScheduleTurn(table);
    return true;
}

void CGameServer::ApplyPass(Table& table, PassRequest& pass)
{
    // Unlike a throw, a pass isn't checked for the end of the game; the next turn is simply
    // planned.
    table.logic->AfterPass(&pass, sizeof pass);
    if (pass.chair >= 0 && pass.chair < kSeats)
        ++table.seats[pass.chair].passes;
    KvxLog("table %d game %d: seat %d passed", table.number, table.games, pass.chair);
    pass.nextSeconds = m_config.turnSeconds;
    NotifyTable(table, kOnPlayerPassed, &pass, sizeof pass, 0);
    ScheduleTurn(table);
}

CGameServer::Answer CGameServer::ThrowCards(Client& client, const std::vector<uint8_t>& body)
{
    auto refuse = [&](int32_t code, const char* why) { return Refuse(client, kThrowCards, code, why); };
    ThrowRequest request;
    // A record shorter than the full request is accepted as long as its head is complete;
    // PadThrowRequest turns it into a whole ThrowRequest.
    if (body.size() < static_cast<size_t>(kThrowRequestHead) ||
        !CGameLogic::PadThrowRequest(body.data(), static_cast<int>(body.size()), request))
        return refuse(kCodeBadArgument, "not a throw record");
    Table* table = TableOf(client);
    if (!table || client.onlooker || client.chair < 0)
        return refuse(kCodeNoObject, "not seated");
    // The body names its own user, chair and table. They must match the connection, or one client
    // could play another's hand.
    if (request.userId != client.userId || request.seat != client.chair || request.tableNo != table->number)
        return refuse(kCodeBadArgument, "another user, chair or table");
    if (!table->playing)
        return refuse(kCodeFailed, "no game is running");
    if (table->logic->GetCurrentSeat() != client.chair)
        return refuse(kCodeFailed, "a throw out of turn");
    // The request is sent on to the whole table, so the room is the server's own value and not the
    // client's.
    request.roomId = m_config.roomId;
    if (!table->logic->ValidateThrow(&request))
        return refuse(kCodeFailed, "the rules refuse the throw");
    ApplyThrow(*table, request);
    // The answer only confirms the request; the throw itself reaches the client through the table
    // notice.
    return {kCodeDone, {}, false};
}

CGameServer::Answer CGameServer::PassTurn(Client& client, const std::vector<uint8_t>& body)
{
    auto refuse = [&](int32_t code, const char* why) { return Refuse(client, kPass, code, why); };
    if (body.size() < sizeof(PassRequest))
        return refuse(kCodeBadArgument, "short body");
    PassRequest pass;
    std::memcpy(&pass, body.data(), sizeof pass);
    Table* table = TableOf(client);
    if (!table || client.onlooker || client.chair < 0)
        return refuse(kCodeNoObject, "not seated");
    if (pass.userId != client.userId || pass.chair != client.chair || pass.tableNo != table->number)
        return refuse(kCodeBadArgument, "another user, chair or table");
    if (!table->playing)
        return refuse(kCodeFailed, "no game is running");
    if (!table->logic->IsTurnRequest(&pass, sizeof pass))
        return refuse(kCodeFailed, "a pass out of turn");
    // With nothing on the table the seat must lead, and a pass would leave the others nothing to
    // answer.
    if (table->logic->GetStatus()->tableCombination.type == 0)
        return refuse(kCodeFailed, "a pass on a lead");
    // Whatever the client wrote in these fields would go out to the whole table with the notice,
    // so the server fills them in or clears them. ApplyPass sets nextSeconds again before sending.
    pass.roomId = m_config.roomId;
    pass.leadSeat = table->logic->GetStatus()->tableSeat;
    pass.nextSeconds = 0;
    std::memset(pass.reserved, 0, sizeof pass.reserved);
    ApplyPass(*table, pass);
    return {kCodeDone, {}, false};
}

void CGameServer::FinishGame(Table& table)
{
    CGameLogic& logic = *table.logic;
    GameResult result;
    // Fields the settlement doesn't write are sent as 0.
    std::memset(&result, 0, sizeof result);
    // The round's score board: this game's points per team go into the round block, which the
    // result and every later record of the round carry.
    const SeatRecord* played = logic.GetStatus()->seats;
    // Seats 0 and 2 play against 1 and 3: captures of 40, 15, 30 and 15 count as 70 and 30. This
    // has to come before FinishGame, or the result would lack this game.
    logic.AddRoundGame(played[0].captured + played[2].captured, played[1].captured + played[3].captured);
    if (!logic.FinishGame(&result.base, sizeof result, 0, 0, nullptr))
        KvxLog("table %d: the settlement failed", table.number);
    // A player who went away during the game is settled too, because the seat keeps the user id
    // until it is freed further down.
    for (int chair = 0; chair < kSeats; ++chair) {
        const Seat& seat = table.seats[chair];
        if (seat.robot || seat.userId == 0)
            continue;
        Account& a = AccountOf(seat.userId);
        a.score += result.base.scoreChange[chair];
        a.silver += result.base.silverChange[chair];
        if (a.giftGamesLeft > 0)
            --a.giftGamesLeft;
    }
    // The result goes out before the ticket notices, while the seats are still as they were in the
    // game.
    NotifyTable(table, kOnGameResult, &result, sizeof result, 0);
    AwardTickets(table, result);
    ++m_gamesFinished;
    KvxLog("table %d: the game ended%s", table.number, result.roundOver ? ", and the round" : "");
    // One line a seat and one for the result, the same words every game: tools read them.
    for (int chair = 0; chair < kSeats; ++chair) {
        Seat& seat = table.seats[chair];
        KvxLog("table %d game %d seat %d user %d: threw %d, passed %d, server turns %d, refusals %d",
               table.number, table.games, chair, seat.userId, seat.throws, seat.passes, seat.playedFor,
               seat.refused);
        // Seats last from game to game, so the counters start again at zero once they are logged.
        seat.throws = seat.passes = seat.playedFor = seat.refused = 0;
    }
    KvxLog("table %d game %d result: round over %d, points %d %d %d %d, games listed %d", table.number,
           table.games, result.roundOver, result.carried[0], result.carried[1], result.carried[2],
           result.carried[3], result.roundBlockCount);
    logic.ResetRound(0);
    // Until this is cleared, Ready, TryStart and SeatRobots all turn the table away. Clearing the
    // two flags drops any move or clock still planned.
    table.playing = false;
    table.actionPending = false;
    table.turnRunning = false;
    // Seats whose client went away during the game are free now.
    for (int chair = 0; chair < kSeats; ++chair) {
        Seat& seat = table.seats[chair];
        // Everyone has to report ready for the next game; robots are set ready again below.
        seat.ready = false;
        if (!seat.robot && seat.userId != 0 && seat.clientId == 0) {
            uint8_t left[36] = {};
            KvxWriteInt32(left, seat.userId);
            KvxWriteInt32(left + 4, chair);
            KvxWriteInt32(left + 28, table.number);
            // The notice is filled in before this call, because FreeSeat wipes the user id.
            FreeSeat(table, chair);
            NotifyTable(table, kOnPlayerLeftSeat, left, sizeof left, 0);
        }
    }
    // With only robots left the table is cleared, and the return skips AfterMatchGame: ResetTable
    // has already closed the match for this table.
    if (!HasConnectedPlayer(table)) {
        ResetTable(table);
        return;
    }
    for (int chair = 0; chair < kSeats; ++chair)
        if (table.seats[chair].robot) {
            table.seats[chair].ready = true;
            SendReadyNotice(table, chair);
        }
    // Seats freed above may leave gaps, so the wait for robots starts again under the same rule as
    // in SeatPlayer.
    bool empty = false;
    for (const Seat& s : table.seats)
        empty = empty || s.userId == 0;
    if (empty && table.robotDue == 0)
        table.robotDue = (host::GetTickCount() + static_cast<uint32_t>(m_config.robotWaitMs)) | 1;
    if (table.match)
        AfterMatchGame(table);
}

// ---- leaving ---------------------------------------------------------------------------------
void CGameServer::Leave(Client& client, bool announced)
{
    // There are four ways out: an onlooker just goes, a lost connection keeps its seat in a
    // running game, an announced leave ends that game, and between games the seat is simply freed.
    // A client at no table is ignored, so a second call does no harm.
    Table* tablePtr = TableOf(client);
    if (!tablePtr)
        return;
    Table& table = *tablePtr;
    const int chair = client.chair;
    if (client.onlooker) {
        for (auto it = table.onlookers.begin(); it != table.onlookers.end(); ++it)
            if (*it == client.id) {
                table.onlookers.erase(it);
                break;
            }
        client.table = -1;
        client.chair = -1;
        client.onlooker = false;
        client.lookOnGrantedBy = 0;
        return;
    }
    // The client is detached before anything else; the local chair still tells which seat it held.
    client.table = -1;
    client.chair = -1;
    // If the seat belongs to another connection by now, this client must not free it or end its
    // game.
    if (chair < 0 || chair >= kSeats || table.seats[chair].clientId != client.id)
        return;
    const int32_t userId = table.seats[chair].userId;
    if (table.playing && !announced) {
        // Gone during a game: the seat stays the user's and the server plays it.
        table.seats[chair].clientId = 0;
        // The user id stays in the seat, and EnterGame looks for exactly that when the player
        // comes back.
        uint8_t offline[16] = {};
        KvxWriteInt32(offline, userId);
        KvxWriteInt32(offline + 4, chair);
        NotifyTable(table, kOnPlayerOffline, offline, sizeof offline, 0);
        KvxLog("user %d went away from table %d during a game", userId, table.number);
        // A game that nobody is connected to isn't played out: a single player against three
        // robots who drops out loses the table.
        if (!HasConnectedPlayer(table)) {
            ResetTable(table);
            return;
        }
        // If it was this player's turn, the clock gives way to a move by the server. Another
        // seat's turn goes on undisturbed.
        if (table.logic->GetCurrentSeat() == chair)
            ScheduleTurn(table);
        return;
    }
    if (table.playing) {
        // Leaving a running game ends it for the table.
        uint8_t ended[28] = {};
        KvxWriteInt32(ended, userId);
        KvxWriteInt32(ended + 4, chair);
        KvxWriteInt32(ended + 8, 1);
        NotifyTable(table, kOnGameEndedByLeave, ended, sizeof ended, client.id);
        KvxLog("user %d left table %d during a game: the game ends", userId, table.number);
        table.seats[chair].clientId = 0;
        // Everyone else is detached as well, players and onlookers alike, and has to enter a table
        // again.
        ResetTable(table);
        return;
    }
    uint8_t left[36] = {};
    KvxWriteInt32(left, userId);
    KvxWriteInt32(left + 4, chair);
    KvxWriteInt32(left + 28, table.number);
    FreeSeat(table, chair);
    NotifyTable(table, kOnPlayerLeftSeat, left, sizeof left, client.id);
    KvxLog("user %d left table %d chair %d", userId, table.number, chair);
    // Robots don't keep a table going once the last player has left.
    if (!HasConnectedPlayer(table))
        ResetTable(table);
}

CGameServer::Answer CGameServer::ChangeTable(Client& client)
{
    Table* current = TableOf(client);
    if (!current || client.onlooker || client.chair < 0)
        return {kCodeNoObject, {}, false};
    if (current->playing)
        return {kCodeFailed, {}, false};
    Account& account = AccountOf(client.userId);
    const uint32_t now = host::GetTickCount();
    // The flag lets a first change through whatever the tick count is. The unsigned difference
    // holds across a wrap: a last change at 4294967290 and a now of 10 are 16 ms apart.
    if (account.changedTable &&
        now - account.lastTableChange < static_cast<uint32_t>(m_config.changeTableGapMs))
        return {kCodeChangeTooOften, {}, false};
    const int from = current->number;
    const int count = static_cast<int>(m_tables.size());
    // The search starts at the next table and goes round without coming back to its own: from
    // table 3 of 5 it tries 4, 0, 1 and 2. With a single table it finds nothing.
    for (int step = 1; step < count; ++step) {
        Table& next = m_tables[static_cast<size_t>((from + step) % count)];
        if (next.playing)
            continue;
        for (int chair = 0; chair < kSeats; ++chair) {
            // A robot's chair counts as taken, so only a truly empty one will do.
            if (next.seats[chair].userId != 0)
                continue;
            char nickname[32];
            std::memcpy(nickname, account.nickname, sizeof nickname);
            // Leaving comes first because it clears the client's table and chair; after SeatPlayer
            // it would act on the new seat. The reference to the next table stays valid, since
            // resetting the old table changes it in place.
            Leave(client, true);
            SeatPlayer(next, chair, client, nickname);
            // The waiting time starts here, so a search that found no chair doesn't hold up the
            // next attempt.
            account.changedTable = true;
            account.lastTableChange = now;
            return {kCodeDone, {}, false};
        }
    }
    return {kCodeFailed, {}, false};
}
