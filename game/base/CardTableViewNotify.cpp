/*
 * Turns server notices into changes on the table view and sends the view's own game messages.
 * Record bodies are raw bytes read with Word at fixed offsets; a chair found there is mapped by
 * GetViewIndex to a board, or by HandOf to sprites. For an onlooker the own chair is the watched
 * one, and its card ids wait in pendingSeatIds_ when they cannot be shown during the deal.
 * ShowPendingSeatCards must therefore run once the deal is over, while a refusal in
 * OnLookOnPermission drops the waiting ids.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/GameCore.h"
#include "engine/core/LmLog.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmNumber.h"
#include "frame/core/GameDataBase.h"
#include "frame/core/GameFrameApp.h"
#include "frame/core/GameNotifySink.h"
#include "game/base/CardGameApp.h"
#include "game/base/CardGameChannel.h"
#include "game/base/CardGroupView.h"
#include "game/base/CardPlayerBoard.h"
#include "game/base/CardTableView.h"

namespace {

constexpr int32_t kGameMessageNotify = 229500;
constexpr int kOfflineColour = 4953725;
constexpr int kLookOnColour = 2906200;

// Copies four bytes in the machine's byte order, so the offset need not be aligned. There is no
// bounds check: callers must know the record reaches at + 4.
int32_t Word(const uint8_t* p, int at)
{
    int32_t v = 0;
    std::memcpy(&v, p + at, sizeof v);
    return v;
}

// Names go into chat markup: its three special characters are doubled or escaped.
std::string EscapeMarkup(const std::string& name)
{
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // A byte in 0x81 to 0xFE with another behind it is taken as the first half of a two-byte
        // character, and both are copied untouched. As the last byte of the name it has no partner
        // and is copied alone.
        if (c >= 0x81 && c <= 0xFE && i + 1 < name.size()) {
            out += name[i];
            out += name[++i];
            continue;
        }
        // The escape is a '#' in front, so a<b# becomes a#<b##.
        if (c == '#' || c == '<' || c == '>')
            out += '#';
        out += name[i];
    }
    return out;
}

void Chat(const std::string& line)
{
    if (CGameFrameApp* app = GetFrameApp())
        app->AddChatText(line.c_str());
}

}  // namespace

// Two cases: another player's loss is announced and marked on the board, while a notice about this
// very user is answered with kGmStillHere. An onlooker sees the announcement for every seat, the
// watched one included.
void CCardTableView::OnPlayerOffline(int userId)
{
    CGameFrameApp* app = GetFrameApp();
    if (app == nullptr || !app->IsSeatedPlayer(userId))
        return;
    const int chair = app->GetPlayerChair(userId);
    if (IsOnlooker() || chair != GetOwnChair()) {
        char line[256];
        std::snprintf(line, sizeof line, " <z=qz系统通知> <c=%d>%s掉线了!\r\n", kOfflineColour,
                      EscapeMarkup(app->GetSeatNickname(chair)).c_str());
        Chat(line);
        const int view = GetViewIndex(chair);
        if (view >= 0 && view < kMaxBoards && boards[view])
            boards[view]->ShowOfflineMark(1);
    }
    // A client that receives word of its own loss is evidently still running, so it tells the
    // server.
    if (!IsOnlooker() && userId == app->GetMyUserId())
        SendGameMessage(kGmStillHere, 0, nullptr, 0);
}

void CCardTableView::OnSeatGameMessage(int32_t id, const uint8_t* data, int length)
{
    // The first four bytes are the chair and must be there before Word reads them.
    if (data == nullptr || length < 4)
        return;
    const int chair = Word(data, 0);
    const int view = GetViewIndex(chair);
    if (view < 0)
        return;
    switch (id) {
    case kGmPlayerBack: {
        CCardPlayerBoard* board = view < kMaxBoards ? boards[view] : nullptr;
        // Only a board still marked offline announces the return, so a repeated message stays
        // silent.
        if (board == nullptr || !board->IsOffline())
            return;
        CGameFrameApp* app = GetFrameApp();
        char line[256];
        std::snprintf(line, sizeof line, " <z=qz系统通知> <c=%d>%s重新回到了游戏!\r\n",
                      GetCore() ? GetCore()->GetIntProperty(50014) : 0,
                      app ? EscapeMarkup(app->GetSeatNickname(chair)).c_str() : "");
        Chat(line);
        board->ShowOfflineMark(0);
        if (clock)
            clock->Show();
        break;
    }
    case kGmAutoPlayOn:
        OnAutoPlayStarted(chair);
        break;
    case kGmAutoPlayOff:
        OnAutoPlayStopped(chair);
        break;
    default:
        break;
    }
}

void CCardTableView::OnCardGameMessage(int32_t id, const uint8_t* data, int length)
{
    if (id == kGmShowSeatCards)
        ShowSeatCards(data, length);
}

// The record holds the chair at byte 4, the number of cards at 8 and the ids from 12 on, four
// bytes each.
void CCardTableView::ShowSeatCards(const uint8_t* record, int length)
{
    if (record == nullptr || length < 12)
        return;
    const int chair = Word(record, 4);
    const int announced = Word(record, 8);
    int ids[kMaxHand];
    std::fill(ids, ids + kMaxHand, -1);
    // Never past the 64 slots nor the bytes the record holds.
    const int count = std::max(0, std::min({announced, kMaxHand, (length - 12) / 4}));
    // A record of 40 bytes has room for (40 - 12) / 4 = 7 ids, so an announced 27 is cut to 7.
    for (int i = 0; i < count; ++i)
        ids[i] = Word(record, 12 + 4 * i);
    if (GetViewIndex(chair) < 0)
        return;
    // The ids must be in place before the layout, which orders the hands of other seats by card
    // weight.
    SetSeatCards(chair, ids, count);
    LayoutSeatCards(chair);
    if (IsOnlooker() && chair == GetOwnChair()) {
        const int faces = CountSeatFaces(chair);
        // Mid-deal the hand lacks sprites: keep the ids for the deal's end.
        pendingSeatCount_ = faces == 0 ? count : 0;
        // With faces showing, the pending count is 0, so nothing is copied and an older waiting
        // list is dropped.
        std::copy(ids, ids + pendingSeatCount_, pendingSeatIds_);
        WriteRunLog("look-on: the watched hand of chair %d shows %d of %d cards", chair, faces, count);
        if (askButton)
            askButton->Hide();
    }
}

// Meant for the end of the deal, when the sprites are there to match the waiting ids.
void CCardTableView::ShowPendingSeatCards()
{
    if (!IsOnlooker())
        return;
    const int chair = GetOwnChair();
    if (pendingSeatCount_ > 0) {
        const int count = pendingSeatCount_;
        // Cleared before use, so a list is tried once and does not come back after a later deal.
        pendingSeatCount_ = 0;
        SetSeatCards(chair, pendingSeatIds_, count);
        LayoutSeatCards(chair);
    }
    WriteRunLog("look-on: after the deal the watched hand of chair %d shows %d faces", chair,
                CountSeatFaces(chair));
}

// A face counts only if the sprite is revealed and has a real id; ShowSeatCards takes 0 as the
// sign that the ids could not be applied.
int CCardTableView::CountSeatFaces(int chair)
{
    CCardGroupView* hand[kMaxSprites];
    const int n = HandOf(chair, hand);
    int faces = 0;
    for (int i = 0; i < n; ++i)
        faces += hand[i]->revealed && hand[i]->cardId >= 0;
    return faces;
}

// The chat line appears whoever the onlooker is; the hand changes only if that onlooker is this
// user. The words used lie at bytes 0, 12, 16 and 20, so the caller must pass at least 24 bytes.
void CCardTableView::OnLookOnPermission(const uint8_t* record)
{
    if (record == nullptr)
        return;
    const int decider = Word(record, 0);
    const int chair = Word(record, 12);
    const int onlooker = Word(record, 16);
    const int permission = Word(record, 20);
    CGameFrameApp* app = GetFrameApp();
    char line[512];
    std::snprintf(line, sizeof line, " <c=%d>%s%s%s看牌 \r\n", kLookOnColour,
                  app ? EscapeMarkup(app->GetPlayerName(decider)).c_str() : "", permission ? "允许" : "禁止",
                  app ? EscapeMarkup(app->GetPlayerName(onlooker)).c_str() : "");
    Chat(line);
    const bool me = app && onlooker == app->GetMyUserId();
    // Without this, ids received during the deal would be turned up by ShowPendingSeatCards
    // despite the refusal.
    if (me && permission == 0)
        pendingSeatCount_ = 0;
    if (me && IsOnlooker() && chair == GetOwnChair() && permission == 0 && IsOwnHandRevealed()) {
        CCardGroupView* hand[kMaxSprites];
        const int n = HandOf(chair, hand);
        for (int i = 0; i < n; ++i) {
            if (hand[i]->revealed && hand[i]->cardId >= 0) {
                // The id is wiped along with the flag, so the card is unknown again and not merely
                // face down.
                hand[i]->revealed = 0;
                hand[i]->cardId = -1;
                hand[i]->Redraw();
            }
        }
    }
    // Logged after the hiding above, so the text gives the resulting state.
    if (me && IsOnlooker())
        WriteRunLog("look-on: chair %d %s the look; the watched hand %s", chair,
                    permission ? "allowed" : "forbade", IsOwnHandRevealed() ? "shows" : "is hidden");
}

// Answers 0 for a seated player, whose own cards are not a matter of permission. For an onlooker
// one visible face is enough.
int CCardTableView::IsOwnHandRevealed()
{
    if (!IsOnlooker())
        return 0;
    CCardGroupView* hand[kMaxSprites];
    const int n = HandOf(GetOwnChair(), hand);
    for (int i = 0; i < n; ++i) {
        if (hand[i]->revealed && hand[i]->cardId >= 0)
            return 1;
    }
    return 0;
}

void CCardTableView::ShowSeatStatus(int chair, int status)
{
    const int view = GetViewIndex(chair);
    // Other status values are ignored here.
    if (status == kSeatStatusPassed && view >= 0 && view < kMaxBoards && boards[view])
        boards[view]->ShowStatusPicture("不出");
}

// Chair -1 clears the whole table. Played sprites stay in cardSprites and only change state, so a
// later CountSprites for kCardOnTable no longer finds them.
void CCardTableView::ClearSeatPlays(int chair)
{
    const int count = std::min(GetCardSpriteCount(), kMaxSprites);
    for (int i = 0; i < count; ++i) {
        CCardGroupView* c = cardSprites[i];
        if (c && c->state == kCardOnTable && (chair == -1 || c->ownerChair == chair)) {
            c->state = kCardCleared;
            c->Redraw();
        }
    }
    for (int v = 0; v < kMaxBoards; ++v) {
        CCardPlayerBoard* board = boards[v];
        if (board && (chair == -1 || v == GetViewIndex(chair))) {
            board->HideStatusPicture();
            board->ClearStatus();
        }
    }
}

// Returns the channel's code, or 10100 when there is no card game channel. With wantReply the
// reply is handed to the notify sink before the return, so its handlers have run by the time the
// caller sees the code.
int CCardTableView::SendGameMessage(int32_t id, int length, const void* data, int wantReply)
{
    CGameFrameApp* app = GetFrameApp();
    auto* channel = app ? dynamic_cast<CCardGameChannel*>(app->GetConnection()) : nullptr;
    if (channel == nullptr)
        return 10100;
    if (!wantReply)
        return channel->SendGameMessageRequest(id, length, data, 0);
    int code = 10100, replyLength = 0;
    std::unique_ptr<uint8_t[]> reply =
        channel->SendGameMessageRequestWithReply(id, &code, &replyLength, data);
    if (reply && replyLength > 0) {
        // The buffer is freed when this function returns; a handler that needs the bytes later has
        // to copy them.
        if (CGameNotifySink* sink = app->GetNotifySink())
            sink->DispatchNotification(kGameMessageNotify, reply.get(), replyLength);
    }
    return code;
}

namespace {

// Falls back to 20 seconds when the frame app is absent or is not a CCardGameApp.
int TurnSeconds()
{
    auto* app = dynamic_cast<CCardGameApp*>(GetFrameApp());
    return app ? app->GetTurnSeconds() : 20;
}

}  // namespace

void CCardTableView::OnSeatClockNotice(const uint8_t* body)
{
    if (body == nullptr)
        return;
    // The clock goes to the seat before the one in the record: at four seats a 0 there starts seat
    // 3. An invalid chair gives -1 and no clock.
    const int seat = SeatBefore(Word(body, 4));
    if (seat >= 0)
        StartSeatClock(seat, TurnSeconds());
}

// The seat comes from the game data and not from the body, so that data must already hold the new
// turn. Without game data seat 0 is used.
void CCardTableView::OnTurnClockNotice(const uint8_t* /*body*/)
{
    CGameDataBase* data = GetGameData();
    StartSeatClock(data ? data->GetCurrentSeat() : 0, TurnSeconds());
    OnTurnStarted();
}
