// The deal: one card every 20 ms to the seats in turn, the own cards face up, the turned card on
// the stacks until its receiver's 22nd card shows it at his place, and play starting a second
// after the last card.

#include <algorithm>
#include <cstdio>

#include "frame/core/GameFrameApp.h"
#include "game/CardSprite.h"
#include "game/TableView.h"
#include "game/base/CardPlayerBoard.h"
#include "game/base/TableStateStore.h"
#include "rules/Card.h"
#include "rules/GameTableRecords.h"
#include "util/KvxLog.h"

namespace {

constexpr int kTurnedCardColour = 0xFF0000;
// The turned card lies on top of the right deal stack.
constexpr int kTurnedCardStackIndex = 81;
// Card ids run on over more than one pack, so the remainder by 54 gives the face: id 60 shows the
// same face as id 6.
constexpr int kCardFaces = 54;

void SetDealingOnAll(CCardGroupView* const* sprites, int count, int on)
{
    // The cast passes over empty slots and sprites of other types.
    for (int i = 0; i < count; ++i)
        if (auto* card = dynamic_cast<CCardSprite*>(sprites[i]))
            card->SetDealing(on);
}

}  // namespace

void CTableView::StopDeal()
{
    // An id of 0 means that no action is pending. Both the deal steps and the delayed start are
    // cancelled, so neither can fire into a later game.
    if (dealAction != 0)
        StopAction(dealAction);
    if (playStartAction != 0)
        StopAction(playStartAction);
    dealAction = playStartAction = 0;
    // Must run before the flag is cleared below, since the flag tells whether the sprites are
    // still in dealing mode.
    if (dealing)
        SetDealingOnAll(cardSprites, std::min(GetCardSpriteCount(), kMaxSprites), 0);
    dealing = 0;
    dealCounter = 0;
}

void CTableView::UpdateSeatCardCount(int chair, int count)
{
    // Counts are held back while cards fly; DealWithTurnedCard then sets the rest counts itself
    // from the sprites dealt so far.
    if (!dealing)
        CCardTableView::UpdateSeatCardCount(chair, count);
}

void CTableView::OnDealStart()
{
    StopDeal();
    CTableStateStore* store = GetGameData();
    if (store == nullptr)
        return;
    const TableSnapshot* snapshot = store->GetSnapshot();
    // The turned card belongs to the first deal of a round; later deals leave its sprite alone. An
    // id that is not valid becomes -1.
    if (snapshot->head.newRound && turnedCard) {
        turnedCard->Reset();
        turnedCard->cardId = IsValidCardId(snapshot->head.turnedCard) ? snapshot->head.turnedCard : -1;
        turnedCard->revealed = 1;
        turnedCard->state = kCardInStack;
        turnedCard->position = kTurnedCardStackIndex;
        turnedCard->Redraw();
    }
    dealSeat = snapshot->head.dealFirstSeat;
    if (GetViewIndex(dealSeat) < 0) {
        KvxLog("deal: first seat %d is none of the table's; dealt from seat 0", dealSeat);
        dealSeat = 0;
    }
    dealCounter = 0;
    dealing = 1;
    SetDealingOnAll(cardSprites, std::min(GetCardSpriteCount(), kMaxSprites), 1);
    LmEvent step{};
    MakeEvent(step, GetId(), kEvDealStep, 0, 0);
    // The id is kept so that StopDeal and FinishDealNow can cancel the remaining steps. There is
    // one step per card.
    dealAction = RepeatEvent(kDealStepMs, kCardCount, &step);
}

void CTableView::DealWithTurnedCard()
{
    CTableStateStore* store = GetGameData();
    // A step posted before the deal was stopped finds it over.
    if (!dealing || store == nullptr || dealCounter >= std::min(kCardCount, GetCardSpriteCount()))
        return;
    const TableSnapshot* snapshot = store->GetSnapshot();
    // k / 4 is the row in the receiver's hand, k % 4 the place within one trip round the table: k
    // = 85 is row 21, a seat's 22nd card.
    const int k = dealCounter;
    // One sound per trip round the table; the one before is cut off so that they do not pile up.
    if (k % 4 == 0) {
        if (dealSoundChannel != 0)
            StopSound(dealSoundChannel);
        dealSoundChannel = static_cast<uint32_t>(PlaySound("Snd_DealCard", 1, nullptr));
    }
    const int seat = dealSeat;
    const int view = GetViewIndex(seat);
    if (CCardGroupView* card = cardSprites[k]) {
        card->ownerChair = seat;
        card->viewPosition = view;
        card->state = kCardInHand;
        card->position = k / 4;
        card->revealed = 0;
        // Hands of other seats keep -1, and ShowThrownCombination relies on it: it turns such a
        // sprite into the card that was thrown.
        card->cardId = -1;
        if (seat == GetOwnChair() && !IsOnlooker()) {
            card->revealed = 1;
            const int id = snapshot->head.handIds[k / 4];
            card->cardId = IsValidCardId(id) ? id : -1;
        }
        card->Redraw();
    }
    if (snapshot->head.newRound && k / 4 == kTurnedCardRow && seat == snapshot->head.turnedCardSeat &&
        turnedCard) {
        turnedCard->ownerChair = seat;
        turnedCard->viewPosition = view;
        turnedCard->state = kCardOnTable;
        turnedCard->position = 0;
        turnedCard->rowSize = 1;
        turnedCard->Redraw();
        CGameFrameApp* app = GetFrameApp();
        if (app && IsValidCardId(snapshot->head.turnedCard)) {
            char line[256];
            std::snprintf(line, sizeof line, " <c=%d>%s<>摸到翻牌<z=牌角,%d>\r\n", kTurnedCardColour,
                          MarkupName(app->GetSeatNickname(seat)).c_str(),
                          snapshot->head.turnedCard % kCardFaces);
            app->AddChatText(line);
        }
    }
    // The turn to receive moves on through SeatBefore, the same order StartSeatClock walks during
    // play.
    dealSeat = SeatBefore(seat);
    ++dealCounter;
    LayoutSeatCards(seat);
    // View 0 is left out; its board gets no count from here.
    if (view > 0 && view < kMaxBoards && boards[view])
        boards[view]->SetRestCount(CountSprites(seat, kCardInHand));
    if (seat == GetOwnChair() && !IsOnlooker())
        SortOwnHand(sortMode);
    if (dealCounter < kCardCount)
        return;

    // Cleared before the final layout, so UpdateSeatCardCount passes counts on again. The repeat
    // has used up its steps or was stopped by FinishDealNow, so its id is simply dropped.
    dealing = 0;
    dealAction = 0;
    SetDealingOnAll(cardSprites, std::min(GetCardSpriteCount(), kMaxSprites), 0);
    for (int chair = 0; chair < GetChairs(); ++chair)
        LayoutSeatCards(chair);
    SortOwnHand(sortMode);
    ShowPendingSeatCards();
    LmEvent start{};
    MakeEvent(start, GetId(), kEvPlayStart, 0, 0);
    // Stored so that an early throw or pass can cancel the wait and start play at once through
    // FinishDealNow.
    playStartAction = DelayEvent(kPlayStartDelayMs, &start);
}

void CTableView::FinishDealNow()
{
    if (dealing) {
        // The timed steps are stopped first; the loop then deals the remaining cards itself
        // without the pauses.
        if (dealAction != 0)
            StopAction(dealAction);
        dealAction = 0;
        for (int step = 0; dealing && step < kCardCount; ++step)
            DealWithTurnedCard();
        // Still dealing after the loop means there were fewer sprites than cards. StopDeal then
        // ends the deal with no start pending, so the method returns below.
        if (dealing)
            StopDeal();
    }
    if (playStartAction == 0)
        return;
    // Reached after a deal finished just now as well as during the pause after a normal one. The
    // delayed event is cancelled first, so play starts once.
    StopAction(playStartAction);
    playStartAction = 0;
    OnPlayStart();
    StartTickWatchdog();
}
