/*
 * Passes each server notification to the handler for its id and keeps a failing handler from
 * harming the caller. Deliver is the way in: it copies the body into a zero-filled buffer at least
 * as large as GetBodyLayout asks for, lets DispatchNotification choose the handler, reports a
 * failure to the connection and notes the notification last. Handlers get a bare pointer, with the
 * received length in bodyLength_, so they rely on the layout table for what they may read. A new
 * notification that reads fixed fields therefore needs both a dispatch case and a layout entry.
 */
#include "frame/core/GameNotifySink.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

#include "frame/core/FrameIds.h"
#include "frame/core/FrameRecords.h"
#include "frame/core/GameConnection.h"
#include "frame/core/GameFrameApp.h"
#include "host/Clock.h"
#include "util/KvxLog.h"

namespace {
// A text field read from +at runs to the end of a 256-byte field at most.
constexpr int kTextField = 256;
}  // namespace

CGameNotifySink::~CGameNotifySink() = default;

// False means that a handler threw; an id without a handler still returns true.
bool CGameNotifySink::Deliver(int32_t id, const void* body, int length)
{
    // Bad input counts as an empty body: the handler still runs, on zeros.
    if (length < 0 || (length > 0 && body == nullptr))
        length = 0;
    // The larger size wins, so a short body is filled up and a long one is not cut.
    // kNotePlayerStatus needs 12: 8 received bytes give a buffer of 13 with the rest zero, 300
    // give 301. The extra byte ends a text that runs to the end of the buffer.
    const size_t size = static_cast<size_t>(std::max(GetBodyLayout(id), length)) + 1;
    std::vector<uint8_t> copy(size, 0);
    if (length > 0)
        std::memcpy(copy.data(), body, static_cast<size_t>(length));
    bool ok = true;
    // A handler's exception must not escape: OnServerNotify frees the posted pair after this call.
    try {
        DispatchNotification(id, copy.data(), length);
    } catch (const std::exception& e) {
        KvxLog("notification %d (%d bytes): its handler failed: %s", id, length, e.what());
        ok = false;
    } catch (...) {
        KvxLog("notification %d (%d bytes): its handler failed", id, length);
        ok = false;
    }
    if (!ok) {
        CGameFrameApp* app = GetFrameApp();
        CGameConnection* connection = app ? app->GetConnection() : nullptr;
        // The report gives the received length, so the zero fill is not counted. A replay reports
        // nothing.
        if (connection && !app->IsReplayMode())
            connection->ReportFailedNotification(id, copy.data(), length);
    }
    // Noted after the handler, so while it runs the last values still describe the notification
    // before. Failed and unknown ones are noted too.
    RememberNotification(id, copy.data(), length);
    return ok;
}

// The body must hold at least GetBodyLayout(id) bytes, which Deliver sees to.
int CGameNotifySink::DispatchNotification(int32_t id, const uint8_t* body, int length)
{
    // This is the received length, not the padded one: 4 bytes sent for a 12-byte layout give 4,
    // so a handler can tell sent fields from filled zeros.
    bodyLength_ = std::max(length, 0);
    switch (id) {
    case kNoteServerText:
        OnServerText(body);
        break;
    case kNotePlayerCalled:
        OnPlayerCalled(body);
        break;
    case kNoteChatMessage:
        OnChatMessage(body);
        break;
    case kNoteQuitRequest:
        OnQuitRequest(body);
        break;
    case kNoteQuitAnswer:
        OnQuitAnswer(body);
        break;
    case kNoteServerMessageBox:
        OnServerMessageBox(body);
        break;
    case kNoteGameEndedByLeave:
        OnGameEndedByLeave(body);
        break;
    case kNotePlayerLeftSeat:
        OnPlayerLeftSeat(body);
        break;
    case kNotePlayerSeated:
        OnPlayerSeated(body);
        break;
    case kNoteOnlookerLeft:
        OnOnlookerLeft(body);
        break;
    case kNoteHallMessage:
        OnHallMessage(body);
        break;
    case kNoteTablePlayers:
        OnTablePlayers(body);
        break;
    case kNotePlayersInfoUpdate:
        OnPlayersInfoUpdate(body);
        break;
    case kNoteGameEndedNoSilver:
        OnGameEndedNoSilver(body);
        break;
    case kNoteGameEndedUnseated:
        OnGameEndedUnseated(body);
        break;
    case kNoteGameEndedNoScore:
        OnGameEndedNoScore(body);
        break;
    case kNoteGameEndedScoreTooHigh:
        OnGameEndedScoreTooHigh(body);
        break;
    case kNoteGameEndedPlayerRoundLimit:
        OnGameEndedPlayerRoundLimit(body);
        break;
    case kNoteGameEndedTableRoundLimit:
        OnGameEndedTableRoundLimit(body);
        break;
    case kNoteOutsideOpenHours:
        OnOutsideOpenHours(body);
        break;
    case kNoteGameEndedWithText:
        OnGameEndedWithText(body);
        break;
    case kNoteMatchChairs:
        OnMatchChairs(body);
        break;
    case kNoteMatchRankList:
        OnMatchRankList(body);
        break;
    case kNoteMatchEnded:
        OnMatchEnded(body);
        break;
    case kNoteMatchResult:
        OnMatchResult(body);
        break;
    case kNoteMatchBegun:
        OnMatchBegun(body);
        break;
    case kNoteTableChat:
        OnTableChat(body);
        break;
    case kNoteMatchCancelled:
        OnMatchCancelled(body);
        break;
    // The handler takes no body, so anything sent with this id is ignored.
    case kNoteMatchNotice211202:
        OnMatchNotice211202();
        break;
    case kNoteSignUpSucceeded:
        OnSignUpSucceeded(body);
        break;
    case kNoteWithdrawn:
        OnWithdrawn(body);
        break;
    case kNoteSignUpFailed:
        OnSignUpFailed(body);
        break;
    case kNoteWithdrawFailed:
        OnWithdrawFailed(body);
        break;
    case kNoteEliminationFull:
        OnEliminationFull(body);
        break;
    case kNoteMatchTablesLeft:
        OnMatchTablesLeft(body);
        break;
    case kNoteRoundTimeout:
        OnRoundTimeout();
        break;
    case kNoteMatchPlayerDetails:
        OnMatchPlayerDetails(body);
        break;
    case kNoteMatchListUpdate:
        OnMatchListUpdate(body);
        break;
    case kNoteMatchBoardText:
        OnMatchBoardText(body);
        break;
    case kNoteRoomNotice:
        OnRoomNotice(body);
        break;
    case kNoteMatchOver:
        OnMatchOver(body);
        break;
    case kNotePlayerStatus:
        OnPlayerStatus(body);
        break;
    case kNotePlayerBadge:
        OnPlayerBadge(body);
        break;
    case kNoteSeatResult:
        OnSeatResult(body);
        break;
    case kNoteSeatSilver:
        OnSeatSilver(body);
        break;
    case kNoteSeatScore:
        OnSeatScore(body);
        break;
    case kNoteTableListUpdate:
        OnTableListUpdate(body);
        break;
    case kNoteIdleWarning:
        OnIdleWarning(body);
        break;
    case kNoteAmuletUsed:
        OnAmuletUsed(body);
        break;
    case kNoteSeatNames:
        OnSeatNames(body);
        break;
    case kNoteTableViewText:
        OnTableViewText(body);
        break;
    case kNoteWealth:
        OnWealth(body);
        break;
    case kNoteWealthEx:
        OnWealthEx(body);
        break;
    case kNoteLotteryState:
        OnLotteryState(body);
        break;
    case kNoteLotteryStateEx:
        OnLotteryStateEx(body);
        break;
    case kNoteLotteryDraw:
        OnLotteryDraw(body);
        break;
    case kNoteLotteryBroadcast:
        OnLotteryBroadcast(body);
        break;
    case kNoteTaskAwardFailed:
        OnTaskAwardFailed(body);
        break;
    default:
        // An unknown id is no error: Deliver does not look at this result.
        return 0;
    }
    return 1;
}

// The body is not kept: it lives in Deliver's buffer, which goes when Deliver returns.
void CGameNotifySink::RememberNotification(int32_t id, const uint8_t* /*body*/, int length)
{
    lastId_ = id;
    lastSubId_ = 0;
    lastLength_ = length;
    lastTick_ = host::GetTickCount();
}

// Gives the least number of bytes the copy must have, not the exact size of the message. Too small
// a value lets a handler read past the copy when a short body arrives; too large a one costs a few
// zeros. Raise it along with a handler that reads further.
int CGameNotifySink::GetBodyLayout(int32_t id)
{
    switch (id) {
    case kNotePlayerSeated:
        return static_cast<int>(sizeof(PlayerInfoRecord));
    case kNotePlayerLeftSeat:
        return 36;
    // Room for a record per seat however few arrive, so seats left out read as zeros.
    case kNoteTablePlayers:
        return 64 + kMaxSeats * static_cast<int>(sizeof(PlayerInfoRecord));
    case kNoteTableListUpdate:
        return 68 + kMaxSeats * static_cast<int>(sizeof(PlayerInfoRecord));
    // Two 52-byte entries per seat after the first 4 bytes.
    case kNotePlayersInfoUpdate:
        return 4 + kMaxSeats * 2 * 52;
    case kNoteOnlookerLeft:
    case kNoteHallMessage:
    case kNoteGameEndedNoSilver:
    case kNoteGameEndedNoScore:
    case kNoteGameEndedScoreTooHigh:
    case kNoteMatchListUpdate:
        return 4;
    case kNoteSeatNames:
        return kMaxSeats * 52;
    case kNotePlayerStatus:
    case kNotePlayerBadge:
    case kNoteGameEndedTableRoundLimit:
    case kNoteIdleWarning:
    case kNoteEliminationFull:
        return 12;
    case kNoteGameEndedPlayerRoundLimit:
    case kNoteSeatScore:
        return 20;
    case kNoteSeatSilver:
        return 24;  // the side bar reads it whole as its safe-box notice (80000021)
    case kNoteSeatResult:
        return 64;
    case kNoteWealth:
        return 116;
    case kNoteWealthEx:
        return 156;
    case kNoteOutsideOpenHours:
        return 60 + 8 * 4;
    // The text field starts at offset 8, which makes 264 bytes.
    case kNoteGameEndedWithText:
        return 8 + kTextField;
    case kNotePlayerCalled:
    case kNoteQuitAnswer:
        return 40;
    case kNoteQuitRequest:
        return 84;
    case kNoteChatMessage:
        return 128;
    case kNoteTableChat:
        return 36 + kTextField;
    // Two four-byte values per seat after the first four bytes.
    case kNoteAmuletUsed:
        return 4 + 2 * kMaxSeats * 4;
    case kNoteRoomNotice:
    case kNoteTableViewText:
    case kNoteMatchOver:
        return 32 + kTextField;
    case kNoteSignUpFailed:
    case kNoteWithdrawFailed:
        return 16 + kTextField;
    case kNoteMatchBoardText:
        return 24 + kTextField;
    case kNoteMatchChairs:
        // sizeof makes the sum unsigned, so it is cast back to the int that Deliver compares with
        // the length.
        return static_cast<int>(sizeof(MatchChairHead) + kMaxSeats * sizeof(GameChairRecord));
    case kNoteMatchRankList:
        return static_cast<int>(sizeof(RankList));
    case kNoteMatchEnded:
        return 40;
    case kNoteMatchResult:
        return 224;
    case kNoteMatchPlayerDetails:
        return 160;
    case kNoteMatchTablesLeft:
        return 28 + kTextField;
    case kNoteLotteryState:
        return 40 + kTextField;
    case kNoteLotteryStateEx:
        return 24 + kTextField;
    case kNoteLotteryDraw:
        return 48 + kTextField;
    case kNoteLotteryBroadcast:
        return 52 + kTextField;
    case kNoteServerText:
        return 16 + kTextField;
    case kNoteTaskAwardFailed:
        return 36;
    // No minimum: the copy holds what came and the final zero, so a handler of such an id cannot
    // count on a field being there.
    default:
        return 0;
    }
}
