#pragma once
// CGameNotifySink: the frame's receiver of the server's notifications on the UI thread. Its
// table maps the frame's ids to handlers; the card-game layer and the game derive from it and
// take their own ids first in their DispatchNotification overrides. It remembers the last
// notification, which the report of a failed dispatch carries.
//
// Deliver is the one way in (main window, replay player): it hands the handlers a zeroed copy
// of the body at least as long as the id's layout, so a short body reads as zeros past its end
// instead of overrunning, and one NUL more, so a body that is a text is terminated.
//
// The handlers read fixed offsets of that copy, and counts only as far as the delivered length
// (BodyLength) holds them; texts end at the end of their field. They keep no state: each hands
// its change to the application's data, the frame scene, or the side bar ("SubSystem") and the
// table area ("MainGame") as engine events with p1 = the body. Files by group: the players and
// table (GameNotifySinkTable.cpp), notices (GameNotifySinkNotices.cpp), chat, hall and server
// texts (GameNotifySinkChat.cpp), match mode (GameNotifySinkMatch.cpp).

#include <cstdint>

#include "host/Win32Types.h"

class CGameNotifySink {
public:
    CGameNotifySink() = default;
    virtual ~CGameNotifySink();
    CGameNotifySink(const CGameNotifySink&) = delete;
    CGameNotifySink& operator=(const CGameNotifySink&) = delete;

    // Copies the body, dispatches it and remembers it. A handler that throws is reported to the
    // server (request 201162, not in replay mode) before the notification is remembered; false
    // then. length below 0 counts as 0.
    bool Deliver(int32_t id, const void* body, int length);

    // The frame's table; an id outside it does nothing. The result is not used by callers.
    virtual int DispatchNotification(int32_t id, const uint8_t* body, int length);
    virtual void OnPlayerCalled(const uint8_t* body);
    virtual void RememberNotification(int32_t id, const uint8_t* body, int length);
    // ---- the frame's handlers, in slot order ----------------------------------------------------
    virtual void OnRoomNotice(const uint8_t* body);
    virtual void OnChatMessage(const uint8_t* body);
    virtual void OnPlayersInfoUpdate(const uint8_t* body);
    virtual void OnGameEndedByLeave(const uint8_t* body);
    virtual void OnQuitRequest(const uint8_t* body);
    virtual void OnQuitAnswer(const uint8_t* body);
    virtual void OnHallMessage(const uint8_t* body);
    virtual void OnOnlookerLeft(const uint8_t* body);
    virtual void OnGameEndedUnseated(const uint8_t* body);
    virtual void OnGameEndedNoSilver(const uint8_t* body);
    virtual void OnGameEndedNoScore(const uint8_t* body);
    virtual void OnGameEndedScoreTooHigh(const uint8_t* body);
    virtual void OnGameEndedPlayerRoundLimit(const uint8_t* body);
    virtual void OnGameEndedTableRoundLimit(const uint8_t* body);
    virtual void OnOutsideOpenHours(const uint8_t* body);
    virtual void OnGameEndedWithText(const uint8_t* body);
    virtual void OnTableChat(const uint8_t* body);
    virtual void OnMatchOver(const uint8_t* body);
    virtual void OnIdleWarning(const uint8_t* body);
    virtual void OnAmuletUsed(const uint8_t* body);
    virtual void OnSeatNames(const uint8_t* body);
    virtual void OnTableViewText(const uint8_t* body);
    virtual void OnPlayerSeated(const uint8_t* body);
    virtual void OnPlayerLeftSeat(const uint8_t* body);
    virtual void OnTablePlayers(const uint8_t* body);
    virtual void OnTablePlayersTail(const uint8_t* /*body*/) {}
    virtual void OnMatchChairs(const uint8_t* body);
    virtual void OnMatchRankList(const uint8_t* body);
    virtual void OnServerMessageBox(const uint8_t* body);
    virtual void OnMatchBegun(const uint8_t* body);
    virtual void OnMatchTablesLeft(const uint8_t* body);
    virtual void OnMatchPlayerDetails(const uint8_t* body);
    virtual void OnMatchEnded(const uint8_t* body);
    virtual void OnMatchResult(const uint8_t* body);
    virtual void OnEliminationFull(const uint8_t* body);
    virtual void OnRoundTimeout();
    virtual void OnMatchCancelled(const uint8_t* body);
    // 211202: accepted, nothing to do.
    virtual void OnMatchNotice211202() {}
    virtual void OnSignUpSucceeded(const uint8_t* body);
    virtual void OnWithdrawn(const uint8_t* body);
    virtual void OnSignUpFailed(const uint8_t* body);
    virtual void OnWithdrawFailed(const uint8_t* body);
    virtual void OnMatchListUpdate(const uint8_t* body);
    virtual void OnMatchBoardText(const uint8_t* body);
    virtual void OnSeatResult(const uint8_t* body);
    virtual void OnSeatSilver(const uint8_t* body);
    virtual void OnSeatScore(const uint8_t* body);
    virtual void OnWealth(const uint8_t* body);
    virtual void OnWealthEx(const uint8_t* body);
    virtual void OnTableListUpdate(const uint8_t* body);
    virtual void OnPlayerStatus(const uint8_t* body);
    virtual void OnPlayerBadge(const uint8_t* body);
    virtual void OnLotteryState(const uint8_t* body);
    virtual void OnLotteryStateEx(const uint8_t* body);
    virtual void OnLotteryDraw(const uint8_t* body);
    virtual void OnLotteryBroadcast(const uint8_t* body);
    virtual void OnServerText(const uint8_t* body);
    virtual void OnTaskAwardFailed(const uint8_t* body);
    // The bytes that the handlers of an id read from its body (the copy is at least that long).
    // Derived layers answer their ids and pass the rest down.
    virtual int GetBodyLayout(int32_t id);

    int32_t GetLastId() const { return lastId_; }
    int32_t GetLastSubId() const { return lastSubId_; }
    int32_t GetLastLength() const { return lastLength_; }
    host::DWORD GetLastTick() const { return lastTick_; }

protected:
    // The length of the body being dispatched, as it was delivered (0..); the copy the handlers
    // read is at least GetBodyLayout long.
    int BodyLength() const { return bodyLength_; }

    int32_t lastId_ = 0;
    int32_t lastSubId_ = 0;
    int32_t lastLength_ = 0;
    host::DWORD lastTick_ = 0;

private:
    int bodyLength_ = 0;
};
