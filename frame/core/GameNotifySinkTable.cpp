// The handlers of the players and the table: seats taken and left, the table's players and
// their figures, and the end of the table when a player left.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "frame/core/FrameIds.h"
#include "frame/core/FrameRecords.h"
#include "frame/core/FrameSceneBase.h"
#include "frame/core/GameFrameApp.h"
#include "frame/core/GameFrameWnd.h"
#include "frame/core/GameNotifySink.h"
#include "frame/core/MainGameBase.h"
#include "frame/core/NotifyBody.h"
#include "util/KvxLog.h"

using notifybody::Word;

namespace {

// Rooms with this option take seat changes while a game runs.
constexpr uint32_t kRoomOptionSeatsDuringGame = 0x1000;
// The distance from one entry to the next in the body of OnPlayersInfoUpdate, which also uses it
// to work out how many entries the delivered bytes hold.
constexpr std::size_t kInfoEntry = 52;

// True while a game runs in a room without the option. The seat handlers then drop the
// notification; nothing is stored to be applied after the game.
bool SeatChangesHeld(CGameFrameApp* app)
{
    return app->IsGameRunning() && (app->GetRoomOptions() & kRoomOptionSeatsDuringGame) == 0;
}

// Chairs come from the server and select a seat record, so they are tested here before
// GetSeatRecord is called with them.
bool IsChair(int32_t chair)
{
    return chair >= 0 && chair < kMaxSeats;
}

}  // namespace

// Takes a player into the seat named at +16. The order matters: occupancy is read while the old
// record is still there, then the record is cleared and filled, and the scene is told last, when
// the seat is complete.
void CGameNotifySink::OnPlayerSeated(const uint8_t* body)
{
    CGameFrameApp* app = GetFrameApp();
    if (!app || SeatChangesHeld(app) || Word(body, 0) <= 0)
        return;
    const int32_t chair = Word(body, 16);
    if (!IsChair(chair)) {
        KvxLog("player seated: chair %d ignored", chair);
        return;
    }
    // Only a free chair raises the count, so a second notification for the same seat doesn't count
    // the player twice. With 4 chairs, 3 players become 4, and 4 stay 4.
    if (!app->IsSeatOccupied(chair))
        app->SetTablePlayerCount(std::min(app->GetTablePlayerCount() + 1, app->GetChairCount()));
    GamePlayerRecord* seat = app->GetSeatRecord(chair);
    // Clearing first keeps values of the previous occupant from surviving in fields that the
    // unpacking doesn't set.
    std::memset(seat, 0, sizeof(*seat));
    PlayerInfoRecord info;
    // The body is plain bytes with no promised alignment, so the record is copied into a real
    // PlayerInfoRecord before its fields are read.
    std::memcpy(&info, body, sizeof(info));
    app->UnpackPlayerInfo(seat, &info);
    if (CFrameSceneBase* scene = app->GetFrameScene())
        scene->NotifyUserEntered(seat);
}

// Frees a seat after checking that the notification still fits what is known here. Notices and the
// scene's call come before the records are cleared, because they need the name and the record of
// the player who left.
void CGameNotifySink::OnPlayerLeftSeat(const uint8_t* body)
{
    CGameFrameApp* app = GetFrameApp();
    if (!app || SeatChangesHeld(app))
        return;
    GamePlayerRecord* found = app->FindPlayer(Word(body, 0));
    const int32_t chair = Word(body, 4);
    // Table number, chair and the look-on flag must all agree with the player's record. A late
    // notification for a player who has since moved, or who is only looking on, therefore empties
    // no seat.
    if (!found || found->tableNo != Word(body, 28) || found->chair != chair || found->lookOn != 0)
        return;
    if (!IsChair(chair)) {
        KvxLog("player left: chair %d ignored", chair);
        return;
    }
    // For an onlooker, "my chair" is the seat being watched, so its player leaving ends the
    // watching. For a seated player it is the own seat, and a value other than 0 at +32 brings the
    // notice that the others agreed to the exit.
    if (chair == app->GetMyChair()) {
        if (app->IsLookOn()) {
            char text[128];
            std::snprintf(text, sizeof(text), "%s 已经离开，旁观结束。", app->GetSeatFullName(chair).c_str());
            notifybody::ShowNotice(app, text, 10, 48, "zvf抱歉");
        } else if (Word(body, 32) != 0) {
            notifybody::ShowNotice(app, "其他玩家同意您退出游戏！", 10, 48, "zvf胜利");
        }
    }
    GamePlayerRecord* seat = app->GetSeatRecord(chair);
    if (app->IsSeatOccupied(chair)) {
        if (CFrameSceneBase* scene = app->GetFrameScene())
            scene->NotifyUserLeft(seat);
    }
    std::memset(seat, 0, sizeof(*seat));
    app->SetTablePlayerCount(std::max(app->GetTablePlayerCount() - 1, 0));
    // The record found by user id is cleared as well as the one found by chair. If both are the
    // same record, the second clear changes nothing.
    std::memset(found, 0, sizeof(*found));
}

void CGameNotifySink::OnTablePlayers(const uint8_t* body)
{
    CGameFrameApp* app = GetFrameApp();
    if (!app)
        return;
    app->SetTablePlayersById(body, BodyLength());
    if (CFrameSceneBase* scene = app->GetFrameScene())
        scene->NotifyRandomTable();
    // What follows the player records starts after a head of 64 bytes and n records, at +64 when n
    // is 0. The range check keeps a bad count from producing a pointer outside the body.
    const int32_t n = Word(body, 8);
    if (n < 0 || n > kMaxSeats)
        return;  // the records refused it with a line already
    OnTablePlayersTail(body + 64 + sizeof(PlayerInfoRecord) * static_cast<std::size_t>(n));
}

void CGameNotifySink::OnPlayersInfoUpdate(const uint8_t* body)
{
    CGameFrameApp* app = GetFrameApp();
    if (!app)
        return;
    const int32_t n = Word(body, 0);
    // The first 4 bytes are the count and the rest is whole entries: 108 delivered bytes hold (108
    // - 4) / 52 = 2, and 107 hold only 1.
    const int fit = BodyLength() < 4 ? 0 : (BodyLength() - 4) / static_cast<int>(kInfoEntry);
    // A count that doesn't fit refuses the whole body, so no player is updated from part of it.
    if (n < 0 || n > fit) {
        KvxLog("players info: %d entries in %d bytes refused", n, BodyLength());
        return;
    }
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* entry = body + 4 + kInfoEntry * static_cast<std::size_t>(i);
        // The user id is at +16 of each entry. Players unknown here are skipped and the later
        // entries are still applied.
        GamePlayerRecord* p = app->FindPlayer(Word(entry, 16));
        if (!p)
            continue;
        p->score = Word(entry, 24);
        p->silver = Word(entry, 28);
        p->levelId = Word(entry, 32);
        const std::string title = notifybody::Text(entry, 36, sizeof(p->levelTitle));
        // The title is cleared before the copy so that a shorter new title doesn't keep the end of
        // a longer old one.
        std::memset(p->levelTitle, 0, sizeof(p->levelTitle));
        std::memcpy(p->levelTitle, title.data(), title.size());
    }
}

void CGameNotifySink::OnOnlookerLeft(const uint8_t* body)
{
    CGameFrameApp* app = GetFrameApp();
    GamePlayerRecord* p = app ? app->FindPlayer(Word(body, 0)) : nullptr;
    // Each pointer is null if the one before it was, so app is used only after a player was found
    // through it. Unlike a seated player's leaving, no record is cleared here.
    CFrameSceneBase* scene = p ? app->GetFrameScene() : nullptr;
    if (scene)
        scene->NotifyUserLeftLookOn(p);
}

void CGameNotifySink::OnSeatNames(const uint8_t* body)
{
    if (CGameFrameApp* app = GetFrameApp())
        app->SetSeatNames(body, BodyLength());
}

// The change is stored before the events go out, so receivers that look at the application's data
// find the new state. If SetPlayerCharacter refuses the body, neither event is sent.
void CGameNotifySink::OnPlayerStatus(const uint8_t* body)
{
    CGameFrameApp* app = GetFrameApp();
    if (!app || !app->SetPlayerCharacter(body, BodyLength()))
        return;
    notifybody::SendEvent(app->GetMainGame(), kFrEvPlayerStatus, notifybody::AsP1(body));
    notifybody::SendEvent(app->GetSubSystem(), kFrEvPlayerStatus, notifybody::AsP1(body));
}

void CGameNotifySink::OnPlayerBadge(const uint8_t* body)
{
    CGameFrameApp* app = GetFrameApp();
    if (!app || !app->SetPlayerBadge(body, BodyLength()))
        return;
    notifybody::SendEvent(app->GetMainGame(), kFrEvPlayerBadge, notifybody::AsP1(body));
    notifybody::SendEvent(app->GetSubSystem(), kFrEvPlayerBadge, notifybody::AsP1(body));
}

// This handler and the silver, score and wealth handlers below pass the delivered length with the
// body and leave the checking and storing to the application.
void CGameNotifySink::OnSeatResult(const uint8_t* body)
{
    if (CGameFrameApp* app = GetFrameApp())
        app->OnSeatRoundResult(body, BodyLength());
}

void CGameNotifySink::OnSeatSilver(const uint8_t* body)
{
    if (CGameFrameApp* app = GetFrameApp())
        app->SetSeatSilver(body, BodyLength());
}

void CGameNotifySink::OnSeatScore(const uint8_t* body)
{
    if (CGameFrameApp* app = GetFrameApp())
        app->SetSeatScore(body, BodyLength());
}

void CGameNotifySink::OnWealth(const uint8_t* body)
{
    if (CGameFrameApp* app = GetFrameApp())
        app->OnWealthChange(body, BodyLength());
}

void CGameNotifySink::OnWealthEx(const uint8_t* body)
{
    if (CGameFrameApp* app = GetFrameApp())
        app->OnWealthChangeEx(body, BodyLength());
}

// The players are stored by chair first; the scene is notified afterwards so that it works from
// the new table.
void CGameNotifySink::OnTableListUpdate(const uint8_t* body)
{
    CGameFrameApp* app = GetFrameApp();
    if (!app)
        return;
    app->SetTablePlayersByChair(body, BodyLength());
    if (CFrameSceneBase* scene = app->GetFrameScene())
        scene->NotifyTableChanged();
}

// The live flag is cleared first, then the wait notice call is made and the connection is closed
// last. A main window that is missing or of another class skips only the flag.
void CGameNotifySink::OnGameEndedByLeave(const uint8_t* /*body*/)
{
    CGameFrameApp* app = GetFrameApp();
    if (!app)
        return;
    // Without the flag the delayed close and the hall's leave message do nothing.
    if (auto* window = dynamic_cast<CGameFrameWnd*>(app->GetMainWindow()))
        window->SetLiveAtTable(0);
    app->ShowWaitNotice(nullptr, host::FALSE);
    app->CloseConnection();
}
