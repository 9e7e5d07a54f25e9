/*
 * Routes each notification by its id: one from the card-game table is checked, then passed to a
 * virtual handler that forwards it to the table view, while the rest go to the base class. Bodies
 * that carry card lists are first rebuilt as fixed-size records with room for 64 ids, so the view
 * gets a count that matches the ids present. The view and the application are looked up anew on
 * each call, and a handler does nothing when its target is missing. After the dispatch the bytes
 * as received go to the view's recorder when recording is on and no replay runs.
 */
#include "game/base/CardGameMsgHandler.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "frame/core/GameDataBase.h"
#include "game/base/CardGameApp.h"
#include "game/base/CardGameIds.h"
#include "game/base/CardTableView.h"
#include "util/KvxLog.h"
#include "util/KvxMessage.h"

namespace {

// The shortest body each card-game id is read from.
int MinimumLength(int32_t id)
{
    // Each length reaches past the seat word that SeatOffset names, which lets HandleCardGameId
    // read the seat once this check has passed. 211300 and 221168 fall to the default 0, so they
    // pass with a body of any length.
    switch (id) {
    case kNotePlayerStarted:
        return 16;
    case kNotePlayerOffline:
    case kNoteViewCardsAsked:
        return 4;
    case kNoteSeatClock:
        return 8;
    case kNotePlayerPassed:
        return 36;
    case kNoteCardsThrown:
        return kThrowRecordHead;
    case kNoteGameMessage:
        return kGameMessageHead;
    case kNoteLookOnPermission:
        return 24;
    case kNoteSeatCards:
        return kSeatCardsHead;
    default:
        return 0;
    }
}

// This list alone decides which layer gets an id. A new card-game id needs a case here and in the
// switch of HandleCardGameId, plus one in MinimumLength and SeatOffset if its body has a fixed
// head or a seat.
bool IsCardGameId(int32_t id)
{
    switch (id) {
    case kNotePlayerStarted:
    case kNotePlayerOffline:
    case kNoteBoardsReset:
    case kNoteSeatClock:
    case kNoteTurnClock:
    case kNoteCardsThrown:
    case kNotePlayerPassed:
    case kNoteGameMessage:
    case kNoteViewCardsAsked:
    case kNoteLookOnPermission:
    case kNoteSeatCards:
        return true;
    default:
        return false;
    }
}

// Where the seat of a body is, -1 for bodies without one.
int SeatOffset(int32_t id)
{
    // Offsets are in bytes from the start of the body. 211240 and 229550 are not listed, so their
    // first word is handed on without a seat check.
    switch (id) {
    case kNotePlayerStarted:
    case kNoteCardsThrown:
    case kNoteLookOnPermission:
        return 12;
    case kNoteSeatClock:
    case kNoteSeatCards:
        return 4;
    case kNotePlayerPassed:
        return 8;
    default:
        return -1;
    }
}

// Card ids outside the three packs read -1; true when one was replaced.
bool ClearBadIds(int32_t* ids, int count)
{
    bool bad = false;
    for (int i = 0; i < count; ++i) {
        // -1 already means no card and is not counted as bad; 161 is the last id kept, and 162
        // becomes -1.
        if (ids[i] < -1 || ids[i] >= kCardIds) {
            ids[i] = -1;
            bad = true;
        }
    }
    return bad;
}

// A seat's cards (229580, or the data of game message 19840337) of length bytes as a record of
// the head and 64 ids preset -1; false with a log line when its chair is no seat.
bool BuildSeatCards(int32_t id, const uint8_t* body, int length, uint8_t* record)
{
    const int32_t chair = BodyWord(body, 4);
    if (!IsTableSeat(chair)) {
        KvxLog("notification %d: seat %d is none of the table's; dropped", id, chair);
        return false;
    }
    std::memset(record, 0, kSeatCardsHead);
    std::memcpy(record, body, kSeatCardsHead);
    int32_t ids[kThrowMaxCards];
    std::fill(std::begin(ids), std::end(ids), -1);
    // The announced count is only a claim; the bytes limit it. With 10 announced in 40 bytes, (40
    // - 12) / 4 = 7 ids are present, so 7 are copied and the other 57 slots stay -1. A negative
    // count becomes 0, and more than 64 is cut to 64.
    const int32_t announced = BodyWord(body, 8);
    const int present = std::min(kThrowMaxCards, (length - kSeatCardsHead) / 4);
    const int32_t count = std::max(0, std::min<int32_t>(announced, present));
    std::memcpy(ids, body + kSeatCardsHead, 4 * static_cast<size_t>(count));
    const bool bad = ClearBadIds(ids, count);
    if (count != announced || bad)
        KvxLog("notification %d: %d cards announced, %d bytes carry %d; the rest read -1%s", id, announced,
               length, present, bad ? ", card ids outside 0..161 read -1" : "");
    // The head copied above still holds the announced count; the corrected one replaces it so that
    // a reader looping up to it stays within the copied ids.
    KvxWriteInt32(record + 8, count);
    std::memcpy(record + kSeatCardsHead, ids, sizeof(ids));
    return true;
}

// The throw record of a 221170 body: its first 320 bytes over a record whose ids are -1, the
// count kept to the ids present, every id past it -1.
void BuildThrowRecord(const uint8_t* body, int length, uint8_t* record)
{
    std::memset(record, 0, kThrowRecordSize);
    int32_t* ids = reinterpret_cast<int32_t*>(record + kThrowRecordHead);
    std::fill(ids, ids + kThrowMaxCards, -1);
    // The caller has made sure of at least the 64-byte head, so the count at offset 60 can be read
    // and the subtraction below cannot go negative.
    const int used = std::min(length, kThrowRecordSize);
    std::memcpy(record, body, static_cast<size_t>(used));
    if (length > kThrowRecordSize)
        KvxLog("notification %d: %d bytes, the %d past the throw record ignored", kNoteCardsThrown, length,
               length - kThrowRecordSize);
    // The division drops a partial id at the end: 87 bytes give (87 - 64) / 4 = 5. If 8 were
    // announced, the count becomes 5, and the fill below wipes the 3 stray bytes that were copied
    // into the sixth slot.
    const int present = (used - kThrowRecordHead) / 4;
    const int32_t announced = KvxReadInt32(record + 60);
    const int32_t count = std::max(0, std::min<int32_t>(announced, present));
    const bool bad = ClearBadIds(ids, count);
    // Ids past the count are no cards of the throw.
    std::fill(ids + count, ids + kThrowMaxCards, -1);
    if (count != announced || bad)
        KvxLog("notification %d: %d cards announced, %d present%s", kNoteCardsThrown, announced, present,
               bad ? ", card ids outside 0..161 read -1" : "");
    KvxWriteInt32(record + 60, count);
}

}  // namespace

int32_t BodyWord(const uint8_t* body, int at)
{
    return KvxReadInt32(body + at);
}

bool IsTableSeat(int32_t seat)
{
    return seat >= 0 && seat < kCardGameSeats;
}

CCardGameMsgHandler::~CCardGameMsgHandler() = default;

CCardTableView* CCardGameMsgHandler::GetTableView()
{
    // The cast also gives null when the main game is of another type, so callers have one test for
    // no application, no game and the wrong game.
    CGameFrameApp* app = GetFrameApp();
    return app ? dynamic_cast<CCardTableView*>(app->GetMainGame()) : nullptr;
}

CCardGameApp* CCardGameMsgHandler::GetCardGameApp()
{
    return dynamic_cast<CCardGameApp*>(GetFrameApp());
}

// The two ids whose bodies are rebuilt answer with the full record size, not the shortest length
// accepted: 221170 gives 320 here though 64 bytes are enough to be handled.
int CCardGameMsgHandler::GetBodyLayout(int32_t id)
{
    switch (id) {
    case kNoteCardsThrown:
        return kThrowRecordSize;
    case kNoteSeatCards:
        return kSeatCardsRecordSize;
    default:
        if (IsCardGameId(id))
            return MinimumLength(id);
        return CGameNotifySink::GetBodyLayout(id);
    }
}

bool CCardGameMsgHandler::HandleCardGameId(int32_t id, const uint8_t* body, int length)
{
    if (!IsCardGameId(id))
        return false;
    // The length must be tested before the seat, because BodyWord reads four bytes without a check
    // of its own.
    if (length < MinimumLength(id)) {
        KvxLog("notification %d: %d bytes, at least %d wanted; dropped", id, length, MinimumLength(id));
        return false;
    }
    const int seatAt = SeatOffset(id);
    if (seatAt >= 0 && !IsTableSeat(BodyWord(body, seatAt))) {
        KvxLog("notification %d: seat %d is none of the table's; dropped", id, BodyWord(body, seatAt));
        return false;
    }
    switch (id) {
    case kNotePlayerStarted:
        OnPlayerStarted(body);
        break;
    case kNotePlayerOffline:
        OnPlayerOffline(body);
        break;
    case kNoteBoardsReset:
        OnBoardsReset();
        break;
    case kNoteSeatClock:
        OnSeatClock(body);
        break;
    case kNoteTurnClock:
        OnTurnClock(body);
        break;
    case kNoteCardsThrown: {
        // The record lives on the stack and ends with this case, so the pointer given to the
        // handler is valid only during the call.
        uint8_t record[kThrowRecordSize];
        BuildThrowRecord(body, length, record);
        OnCardsThrown(record);
        break;
    }
    case kNotePlayerPassed:
        OnPlayerPassed(body);
        break;
    case kNoteGameMessage: {
        const int32_t n = BodyWord(body, 16);
        // The data length in the body must fit behind the 20-byte head: a body of 32 bytes may
        // announce 0 to 12. The earlier length check keeps the subtraction from going negative.
        if (n < 0 || n > length - kGameMessageHead) {
            KvxLog("notification %d: data of %d bytes in a body of %d; dropped", id, n, length);
            return false;
        }
        const int32_t message = BodyWord(body, 8);
        const uint8_t* data = body + kGameMessageHead;
        // These three messages carry a seat as the first word of their data, which SeatOffset does
        // not cover, so it is checked here.
        if (message == kMsgPlayerBack || message == kMsgAutoPlayOn || message == kMsgAutoPlayOff) {
            if (n < 4 || !IsTableSeat(BodyWord(data, 0))) {
                KvxLog("game message %d: no seat in its %d bytes; dropped", message, n);
                return false;
            }
        } else if (message == kMsgSeatCards) {
            if (n < kSeatCardsHead) {
                KvxLog("game message %d: %d bytes, at least %d wanted; dropped", message, n, kSeatCardsHead);
                return false;
            }
            // The view reads the seat's cards in place: a checked copy replaces the data.
            std::vector<uint8_t> copy(kGameMessageHead + kSeatCardsRecordSize + 1, 0);
            std::memcpy(copy.data(), body, kGameMessageHead);
            if (!BuildSeatCards(message, data, n, copy.data() + kGameMessageHead))
                return false;
            // The copy always holds a full record of 268 bytes, whatever came in, so the data
            // length in its head must be raised to match. The copy is freed after the handler
            // returns.
            KvxWriteInt32(copy.data() + 16, kSeatCardsRecordSize);
            OnGameMessage(copy.data());
            break;
        }
        // Other messages reach the handler in the received body; only their data length has been
        // checked, not what the data holds.
        OnGameMessage(body);
        break;
    }
    case kNoteViewCardsAsked:
        OnViewCardsAsked(body);
        break;
    case kNoteLookOnPermission:
        OnLookOnPermission(body);
        break;
    case kNoteSeatCards: {
        uint8_t record[kSeatCardsRecordSize];
        if (!BuildSeatCards(id, body, length, record))
            return false;
        OnSeatCards(record);
        break;
    }
    default:
        break;
    }
    // True means that a handler was called, not that it acted: it may have found no table view or
    // ignored the notification.
    return true;
}

int CCardGameMsgHandler::DispatchNotification(int32_t id, const uint8_t* body, int length)
{
    if (IsCardGameId(id))
        HandleCardGameId(id, body, length);
    else
        CGameNotifySink::DispatchNotification(id, body, length);
    // Recording comes after the handling and does not look at its result, so a dropped body is
    // recorded too, and in its received form rather than as the rebuilt record.
    CGameFrameApp* app = GetFrameApp();
    if (!app || app->IsReplayMode() || !app->IsRecordingOn())
        return 0;
    if (CCardTableView* view = GetTableView())
        view->RecordNotification(id, body, length);
    return 0;
}

void CCardGameMsgHandler::RememberNotification(int32_t id, const uint8_t* body, int length)
{
    CGameNotifySink::RememberNotification(id, body, length);
    // The id is the word at offset 8, so 12 bytes are enough to read it. That is less than the 20
    // the dispatcher asks for, so an id can be kept from a message that is then dropped.
    if (id == kNoteGameMessage && body && length >= 12)
        lastSubId_ = BodyWord(body, 8);
}

void CCardGameMsgHandler::OnPlayerStarted(const uint8_t* body)
{
    // The store is updated before the view is told, so a view that reads the store finds the chair
    // already marked. The store is updated even when there is no view.
    CGameFrameApp* app = GetFrameApp();
    if (CGameDataBase* data = app ? app->GetGameData() : nullptr)
        data->SetChairReady(body);
    if (CCardTableView* view = GetTableView())
        view->OnPlayerStarted(BodyWord(body, 12));
}

void CCardGameMsgHandler::OnGameMessage(const uint8_t* body)
{
    if (CCardTableView* view = GetTableView())
        view->OnGameMessage(body);
}

void CCardGameMsgHandler::OnPlayerOffline(const uint8_t* body)
{
    if (CCardTableView* view = GetTableView())
        view->OnPlayerOffline(BodyWord(body, 0));
}

void CCardGameMsgHandler::OnViewCardsAsked(const uint8_t* body)
{
    // A request is dropped without a log line when the application rejects all of them or has a
    // block set for the number in the first word; the view then hears nothing.
    CCardGameApp* app = GetCardGameApp();
    if (!app || app->IsLookOnAskRejected())
        return;
    if (app->GetLookOnAskBlock(BodyWord(body, 0)))
        return;
    if (CCardTableView* view = GetTableView())
        view->OnViewCardsRequest(body);
}

void CCardGameMsgHandler::OnLookOnPermission(const uint8_t* body)
{
    if (CCardTableView* view = GetTableView())
        view->OnLookOnPermission(body);
}

void CCardGameMsgHandler::OnSeatCards(const uint8_t* record)
{
    if (CCardTableView* view = GetTableView())
        view->OnShowSeatCards(record);
}

void CCardGameMsgHandler::OnPlayerPassed(const uint8_t* body)
{
    if (CCardTableView* view = GetTableView())
        view->OnPlayerPassed(body);
}

void CCardGameMsgHandler::OnCardsThrown(const uint8_t* record)
{
    if (CCardTableView* view = GetTableView())
        view->OnCardsThrown(record);
}

void CCardGameMsgHandler::OnSeatClock(const uint8_t* body)
{
    if (CCardTableView* view = GetTableView())
        view->OnSeatClockNotice(body);
}

void CCardGameMsgHandler::OnTurnClock(const uint8_t* body)
{
    // As with a started player, the store's state word is set first and does not depend on a view
    // being there.
    CGameFrameApp* app = GetFrameApp();
    if (CGameDataBase* data = app ? app->GetGameData() : nullptr)
        data->SetStateWord(0x101);
    if (CCardTableView* view = GetTableView())
        view->OnTurnClockNotice(body);
}

void CCardGameMsgHandler::OnBoardsReset()
{
    // A reset that arrives during a running game is ignored, so the boards in play stay as they
    // are.
    CGameFrameApp* app = GetFrameApp();
    if (app && app->IsGameRunning())
        return;
    if (CCardTableView* view = GetTableView())
        view->ResetBoards();
}
