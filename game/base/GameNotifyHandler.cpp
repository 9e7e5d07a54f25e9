/*
 * Checks the length of each game notification it handles itself, and a seat or phrase number where
 * one is used, before handing the body to the frame, the table store and the table view. Card-game
 * ids go to the shared handler with their length, and ids unknown here go to the layer below,
 * whose callbacks come back through the virtual overrides. In those handlers the application and
 * store are updated before the view, so a view that reads them finds the new round. Application,
 * store and view may each be absent, and the step that needs one is then skipped.
 */
#include "game/base/GameNotifyHandler.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/LmEvent.h"
#include "engine/objects/LmObject.h"
#include "engine/objects/LumetraWnd.h"
#include "frame/core/FrameIds.h"
#include "frame/core/GameFrameApp.h"
#include "frame/panels/SubSystem.h"
#include "game/base/CardGameIds.h"
#include "game/base/CardTableView.h"
#include "game/base/TableStateStore.h"
#include "host/WindowPlacement.h"
#include "util/KvxLog.h"

namespace {

// Reaches exactly to the end of the last word read from this body, the one at byte 24: 24 + 4 =
// 28.
constexpr int kGameEndedByLeaveLength = 28;
// The award's count is the word at byte 16, so 16 + 4 = 20 bytes must be there.
constexpr int kExchangeLength = 20;
constexpr int kQuickPhraseLength = 8;
constexpr int kSignInLength = 52;
constexpr int kQuickPhrases = 11;
constexpr int32_t kSideBarChatEvent = 80000059;

// Gives the shortest acceptable body, not an exact size. The -1 for other ids tells GetBodyLayout
// that this layer has no say.
int GameMinimumLength(int32_t id)
{
    switch (id) {
    case kNoteRoundStart:
        return static_cast<int>(sizeof(StartInfo));
    case kNoteGameResult:
        return static_cast<int>(sizeof(GameResult));
    case kNoteTableSnapshot:
        return static_cast<int>(sizeof(TableSnapshot));
    case kNoteExchangeTickets:
    case kNoteExchangeAward:
        return kExchangeLength;
    case kNoteQuickPhrase:
        return kQuickPhraseLength;
    case kNoteSignInClaimed:
    case kNoteSignInState:
        return kSignInLength;
    case kNoteGameEndedByLeave:
        return kGameEndedByLeaveLength;
    default:
        return -1;
    }
}

// The loss of a deduction as the notice shows it; the most negative word stays as it is.
int Deducted(int32_t value)
{
    // Negating INT32_MIN overflows int, which is undefined in C++. A stored -50 is shown as 50.
    return value == INT32_MIN ? value : -value;
}

// True means the caller must stop before reading the body. A length equal to the minimum passes,
// and a longer body is accepted too.
bool Dropped(int32_t id, int length, int minimum)
{
    if (length >= minimum)
        return false;
    KvxLog("notification %d: %d bytes, at least %d wanted; dropped", id, length, minimum);
    return true;
}

}  // namespace

CGameNotifyHandler::~CGameNotifyHandler() = default;

// The cast yields null for a main game of another type as well as for none, so callers test the
// result each time.
CCardTableView* CGameNotifyHandler::GetGameTableView()
{
    CGameFrameApp* app = GetFrameApp();
    return app ? dynamic_cast<CCardTableView*>(app->GetMainGame()) : nullptr;
}

CTableStateStore* CGameNotifyHandler::GetStore()
{
    CGameFrameApp* app = GetFrameApp();
    return app ? dynamic_cast<CTableStateStore*>(app->GetGameData()) : nullptr;
}

// An id with a minimum here is answered from this layer alone. The leave notice is read by both
// layers, so the larger need wins: if the layer below asked for 12 bytes, the answer would still
// be 28. For an id without a minimum, -1 leaves the lower layer's answer standing unless that is
// smaller still.
int CGameNotifyHandler::GetBodyLayout(int32_t id)
{
    const int minimum = GameMinimumLength(id);
    if (minimum >= 0 && id != kNoteGameEndedByLeave)
        return minimum;
    return std::max(minimum, CCardGameMsgHandler::GetBodyLayout(id));
}

// A dropped notification returns 0 just like a handled one, so the result doesn't tell them apart.
// Only the leave notice returns the lower layer's own value.
int CGameNotifyHandler::DispatchNotification(int32_t id, const uint8_t* body, int length)
{
    KvxLog("note %d, %d bytes", id, length);
    switch (id) {
    case kNotePlayerStarted:
    case kNotePlayerOffline:
    case kNoteCardsThrown:
    case kNotePlayerPassed:
    case kNoteGameMessage:
        HandleCardGameId(id, body, length);
        return 0;
    case kNoteRoundStart:
    case kNoteGameResult:
    case kNoteTableSnapshot:
    case kNoteExchangeTickets:
    case kNoteExchangeAward:
    case kNoteQuickPhrase:
    case kNoteSignInClaimed:
    case kNoteSignInState:
        break;
    case kNoteGameEndedByLeave:
        // The length test has to come first, because the seat test already reads bytes 4 to 7.
        if (Dropped(id, length, kGameEndedByLeaveLength))
            return 0;
        if (!IsTableSeat(BodyWord(body, 4))) {
            KvxLog("notification %d: seat %d is none of the table's; dropped", id, BodyWord(body, 4));
            return 0;
        }
        return CCardGameMsgHandler::DispatchNotification(id, body, length);
    default: {
        // The lower layer may call OnTablePlayersTail with a pointer into this body but no length,
        // so the body's start and length are kept in members during the call. The previous pair is
        // restored afterwards, which keeps a nested dispatch from spoiling the outer one and
        // leaves no stale pointer behind.
        const uint8_t* outer = dispatching_;
        const int outerLength = dispatchingLength_;
        dispatching_ = body;
        dispatchingLength_ = length;
        CCardGameMsgHandler::DispatchNotification(id, body, length);
        dispatching_ = outer;
        dispatchingLength_ = outerLength;
        return 0;
    }
    }
    // Only the eight ids that broke out of the first switch arrive here, and each has a minimum,
    // so the handlers below can read their records without checking length.
    if (Dropped(id, length, GameMinimumLength(id)))
        return 0;
    switch (id) {
    case kNoteRoundStart:
        OnRoundStart(body);
        break;
    case kNoteGameResult:
        OnGameResult(body);
        break;
    case kNoteTableSnapshot:
        OnTableSnapshot(body);
        break;
    case kNoteExchangeTickets:
        OnExchangeTickets(body);
        break;
    case kNoteExchangeAward:
        OnExchangeAward(body);
        break;
    case kNoteQuickPhrase: {
        const int32_t seat = BodyWord(body, 0);
        const int32_t phrase = BodyWord(body, 4);
        // Phrases run from 0 to 10; 11 is already refused.
        if (!IsTableSeat(seat) || phrase < 0 || phrase >= kQuickPhrases) {
            KvxLog("notification %d: seat %d, phrase %d out of range; dropped", id, seat, phrase);
            break;
        }
        if (CCardTableView* view = GetGameTableView())
            view->OnQuickPhrase(body);
        break;
    }
    case kNoteSignInClaimed:
        if (CCardTableView* view = GetGameTableView())
            view->OnSignInClaimed(body);
        break;
    case kNoteSignInState:
        if (CCardTableView* view = GetGameTableView())
            view->ShowSignInState(body);
        break;
    default:
        break;
    }
    return 0;
}

// Runs for a fresh start and also for the tail of a table already playing, so both leave the
// application, store and view in the same state. The body must hold a whole StartInfo; callers
// check that.
void CGameNotifyHandler::OnRoundStart(const uint8_t* body)
{
    CGameFrameApp* app = GetFrameApp();
    if (app)
        app->SetGameRunning();
    if (CTableStateStore* store = GetStore())
        store->SetStartInfo(reinterpret_cast<const StartInfo*>(body));
    if (CCardTableView* view = GetTableView())
        view->OnRoundStart(body);
}

void CGameNotifyHandler::OnGameResult(const uint8_t* body)
{
    CGameFrameApp* app = GetFrameApp();
    GameResult result;
    std::memcpy(&result, body, sizeof(result));
    // A result with roundOver 0 leaves the running flag set and sends no round result to the
    // application, but is still stored and shown.
    if (app && result.roundOver != 0) {
        app->ClearGameRunning();
        app->OnRoundResult(body, static_cast<int>(sizeof(result)));
    }
    if (CTableStateStore* store = GetStore())
        store->SetGameResult(&result);
    if (CCardTableView* view = GetTableView())
        view->ShowGameResult(body);
}

// The old round is cleared from the view before the new status is copied in, and the players are
// refreshed last, once the status block and side bar are up to date. The block must have room for
// a whole TableSnapshot.
void CGameNotifyHandler::OnTableSnapshot(const uint8_t* body)
{
    CGameFrameApp* app = GetFrameApp();
    CCardTableView* view = GetTableView();
    if (view)
        view->ResetRound();
    if (void* block = app ? app->GetTableStatusBlock() : nullptr)
        std::memcpy(block, body, sizeof(TableSnapshot));
    if (CSubSystem* side = app ? dynamic_cast<CSubSystem*>(app->GetSubSystem()) : nullptr) {
        if (app->IsMatch())
            side->RefreshMatchListBar();
        else
            side->OnTableStatus();
    }
    if (view)
        view->OnPlayersChanged();
}

void CGameNotifyHandler::OnExchangeTickets(const uint8_t* body)
{
    if (CCardTableView* view = GetGameTableView())
        view->SetExchangeActivity(body);
}

void CGameNotifyHandler::OnExchangeAward(const uint8_t* body)
{
    CGameFrameApp* app = GetFrameApp();
    // Awards to other users are ignored: no chat line and no display.
    if (!app || BodyWord(body, 0) != app->GetMyUserId())
        return;
    char line[256];
    std::snprintf(line, sizeof(line), " <z=qz系统通知> 恭喜您获得<c=255> %d <>张兑换券 \r\n",
                  BodyWord(body, 16));
    app->AddChatText(line);
    if (CCardTableView* view = GetGameTableView())
        view->ShowTicketAward(body);
}

// The layer below acts first, and its part is done even when there is no application to show the
// notice.
void CGameNotifyHandler::OnGameEndedByLeave(const uint8_t* body)
{
    CCardGameMsgHandler::OnGameEndedByLeave(body);
    CGameFrameApp* app = GetFrameApp();
    if (!app)
        return;
    if (CLumetraWnd* window = app->GetMainWindow())
        host::SetForegroundWindow(window->GetSafeHwnd());
    const std::string name = app->GetSeatFullName(BodyWord(body, 4));
    char text[512];
    // A non-zero word at byte 8 selects the text with the deductions, silver from byte 24 and
    // points from byte 20. Words of -100 and -5 there read as 100 and 5.
    if (BodyWord(body, 8) != 0)
        std::snprintf(text, sizeof(text), "%s 已经强行退出，游戏结束。(扣除%d两,%d分)", name.c_str(),
                      Deducted(BodyWord(body, 24)), Deducted(BodyWord(body, 20)));
    else
        std::snprintf(text, sizeof(text), "%s 已经离开，游戏结束。", name.c_str());
    app->ShowTableNotice(text, 10, 48, "zvf抱歉");
}

void CGameNotifyHandler::OnTableChat(const uint8_t* body)
{
    if (CCardTableView* view = GetGameTableView())
        view->OnChatPhrase(body);
    CGameFrameApp* app = GetFrameApp();
    if (CLmObject* side = app ? app->GetSubSystem() : nullptr) {
        LmEvent event;
        // The event carries the body's address as an integer, not a copy, so it is good only as
        // long as the body is.
        side->OnEvent(&MakeEvent(event, 0, kSideBarChatEvent, reinterpret_cast<intptr_t>(body), 0));
    }
}

void CGameNotifyHandler::OnTablePlayersTail(const uint8_t* body)
{
    // The offset of the tail gives what is left of the notification. With a StartInfo of 544
    // bytes, a tail at 456 of 1000 bytes just fits and one at 457 is ignored. Outside a recorded
    // dispatch the offset is -1, which is refused as well.
    const std::ptrdiff_t at = dispatching_ ? body - dispatching_ : -1;
    if (at < 0 || dispatchingLength_ - at < static_cast<std::ptrdiff_t>(sizeof(StartInfo))) {
        KvxLog("notification 211028: no whole start information after its players; ignored");
        return;
    }
    OnRoundStart(body);
}
