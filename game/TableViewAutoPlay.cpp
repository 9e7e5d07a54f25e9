// The game's table: the own turn's start, the plays made for the player (clock expiry and
// automatic play), the choices behind them and the turn clock's tick.
//
// Index: helpers | turn start | choices | playing for the player | clock and pace | switching
#include <algorithm>

#include "engine/core/LmEvent.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmNumber.h"
#include "frame/core/GameDataBase.h"
#include "frame/panels/MainGame.h"
#include "game/TableView.h"
#include "game/base/CardPlayerBoard.h"
#include "game/base/TableStateStore.h"
#include "rules/Card.h"
#include "rules/GameLogic.h"
#include "util/KvxFlash.h"

namespace {

constexpr int kHighestPlainWeight = kLevelWeight;  // jokers are chosen apart
// At 0 the server hears of the clock on the 3rd, 13th, 23rd ... tick.
constexpr int kZeroTicksPerMessage = 10;
constexpr int kZeroTickOfMessage = 3;

void SetShown(CLmButton* button, bool shown)
{
    if (button == nullptr)
        return;
    if (shown)
        button->Show();
    else
        button->Hide();
    button->Update();
}

void SetEnabled(CLmButton* button, bool enabled)
{
    if (button == nullptr)
        return;
    button->Enable(enabled ? 1 : 0);
    button->Update();
}

}  // namespace

// ---- turn start ----------------------------------------------------------------------------

void CTableView::OnTurnStarted()
{
    auto* data = GetGameData();  // the table-state store
    if (data == nullptr || data->GetCurrentSeat() != GetOwnChair() || IsOnlooker())
        return;
    FlashMainWindow();
    // A trick seat of -1 means there is nothing to beat and the own seat leads.
    const bool onTrick = TrickSeat() != -1;
    SetShown(throwButton, true);
    SetEnabled(throwButton, false);
    SetShown(passButton, onTrick);
    SetShown(hintButton, onTrick);
    UpdateThrowButton();
    // A leader has nothing to pass on or to be hinted against, so both buttons stay hidden and
    // disabled, and the search for a beating combination is skipped.
    if (!onTrick) {
        ClearSeatPlays(-1);
        SetEnabled(passButton, false);
        SetEnabled(hintButton, false);
        Layout();  // the button row moves with the pass button
        return;
    }

    int32_t hand[kMaxHandCards];
    const int n = ReadOwnHand(hand, nullptr);
    if (n > 0) {
        const CardCombination trick = TrickCombination();
        int32_t ids[kMaxCombinationCards];
        if (!FindBeatingCombination(hand, n, ids, kMaxCombinationCards, trick, &rawHint, kGameAllTypes)) {
            // When nothing beats the trick, one card against a single still gets the hint, because
            // 1 >= 1. One card against a five-card combination passes by itself after
            // kAutoPassDelayMs.
            if (n > 1 || n >= trick.count) {
                ShowPassHint();
            } else {
                // One card left against a longer combination: nothing to think about.
                LmEvent pass{};
                DelayEvent(kAutoPassDelayMs, &MakeEvent(pass, GetId(), kTvEvAutoPass, 0, 0));
            }
        }
    }
    // This has to follow the search above, which writes its find into rawHint.
    ClearHintMemories();
    SetEnabled(passButton, true);
    SetEnabled(hintButton, true);
    Layout();
}

// ---- choices -------------------------------------------------------------------------------

int CTableView::SelectWeight(int weight)
{
    int32_t hand[kMaxHandCards];
    const int n = ReadOwnHand(hand, nullptr);
    const int level = GetGameLogic().GetLevelValue();
    int32_t picked[kMaxHandCards];
    int count = 0;
    // Every valid card of the weight is taken, so a weight held as a pair selects both cards. The
    // result is the number taken, 0 when the hand has none.
    for (int i = 0; i < n; ++i)
        if (IsValidCardId(hand[i]) && CardWeightOf(hand[i], level) == weight)
            picked[count++] = hand[i];
    MarkCardsSelected(picked, count);
    return count;
}

int CTableView::ChooseAutoFollow()
{
    if (TrickSeat() == -1)
        return 0;
    ClearSelection();
    int32_t hand[kMaxHandCards];
    int32_t values[kValueBuckets];
    const int n = ReadOwnHand(hand, values);
    const CardCombination trick = TrickCombination();
    int32_t ids[kMaxCombinationCards];

    // The search starts from the trick, and each find becomes the combination to beat in the next
    // try. The loop therefore climbs until it meets a combination that splits no value, runs out
    // of finds or reaches kMaxHintCandidates.
    CardCombination chosen = trick;
    bool whole = false;
    for (int tries = 0; tries < kMaxHintCandidates && !whole; ++tries) {
        if (!FindBeatingCombination(hand, n, ids, kMaxCombinationCards, chosen, &chosen, kGameAllTypes))
            break;
        int32_t took[kValueBuckets] = {};
        const int count = CombinationCardCount(chosen);
        for (int i = 0; i < count; ++i)
            if (IsValidCardId(chosen.ids[i]))
                ++took[CallCardValue(chosen.ids[i])];
        // A find is whole when each value it uses is used up completely. Taking two sevens from a
        // hand of three gives took 2 against values 3, so the find is rejected and the search goes
        // on.
        whole = true;
        for (int v = 0; v < kValueBuckets; ++v)
            whole = whole && (took[v] == 0 || took[v] == values[v]);
    }
    // No unsplit answer turned up, so the first combination that beats the trick is accepted even
    // if it breaks up a value. If there is none either, the selection stays cleared and 0 is
    // returned.
    if (!whole) {
        if (!FindBeatingCombination(hand, n, ids, kMaxCombinationCards, trick, &rawHint, kGameAllTypes))
            return 0;
        chosen = rawHint;
    }
    const int count = CombinationCardCount(chosen);
    MarkCardsSelected(chosen.ids, count);
    UpdateThrowButton();
    return count;
}

void CTableView::ChooseAutoLead()
{
    int32_t hand[kMaxHandCards];
    const int n = ReadOwnHand(hand, nullptr);
    int32_t buckets[kWeightBuckets] = {};
    GetGameLogic().CountByOrderValue(hand, n, buckets);
    // Leads the lowest weight held once or twice, keeping larger sets together: with three cards
    // at weight 2 and two at weight 4, the pair at 4 is played.
    for (int w = 0; w <= kHighestPlainWeight; ++w)
        if (buckets[w] == 1 || buckets[w] == 2) {
            SelectWeight(w);
            return;
        }
    const int small = buckets[kSmallJokerWeight], big = buckets[kBigJokerWeight];
    // Exactly one joker is led as a single; two or more are held back for the last step.
    if (small + big == 1) {
        SelectWeight(small == 1 ? kSmallJokerWeight : kBigJokerWeight);
        return;
    }
    // Every plain weight still held has at least three cards here, so the lowest is led as a whole
    // set.
    for (int w = 0; w <= kHighestPlainWeight; ++w)
        if (buckets[w] > 0) {
            SelectWeight(w);
            return;
        }
    // Reached only when the hand has no plain weight left and does not hold exactly one joker.
    SelectWeight(kSmallJokerWeight);
    SelectWeight(kBigJokerWeight);
}

// ---- playing for the player ----------------------------------------------------------------

void CTableView::AutoPlayOwnSeat()
{
    auto* data = GetGameData();  // the table-state store
    // The shown throw button is part of the condition: OnTurnStarted shows it, so nothing is
    // played for a seat whose turn has not been opened on screen.
    if (IsOnlooker() || data == nullptr || data->GetCurrentSeat() != GetOwnChair() ||
        throwButton == nullptr || !throwButton->IsShown())
        return;
    const int trickSeat = TrickSeat();
    if (trickSeat == -1) {
        // Whatever the player had picked is dropped, so that only the automatic choice is thrown.
        ClearSelection();
        int32_t hand[kMaxHandCards];
        const int n = ReadOwnHand(hand, nullptr);
        CombinationList readings;
        ClearCombinationList(readings);
        CGameLogic& scratch = ScratchLogic();
        // A double bomb cannot lead, so a hand read as one is led in parts.
        if (n > 0 &&
            scratch.FindCombinations(GetOwnChair(), hand, kMaxHandCards, readings, TrickCombination(),
                                     kGameAllTypes) &&
            readings.records[0].type != kGameDoubleBomb)
            MarkCardsSelected(hand, n);
        else
            ChooseAutoLead();
        UpdateThrowButton();
        ThrowSelected();
    } else if (!GetAutoPlay()) {
        // When the clock runs out without automatic play, a seat that could follow simply passes;
        // only a lead is chosen for the player.
        Pass();
    } else {
        ClearSelection();
        ClearHintMemories();
        ChooseAutoFollow();
        int32_t hand[kMaxHandCards];
        const int n = ReadOwnHand(hand, nullptr);
        int32_t selected[kMaxHand];
        const int chosen = GetSelectedCards(selected, kMaxHand);
        // The order of these tests matters. Going out comes before sparing the partner: with two
        // cards chosen out of two left, the hand is thrown even on the partner's trick, while two
        // out of five would pass.
        if (chosen == 0)
            Pass();
        else if (chosen >= n)
            ThrowSelected();
        else if (IsPartnerSeat(trickSeat))
            Pass();
        else
            ThrowSelected();
    }
    // Every play made for the player counts; from the second one of a game the client plays on
    // by itself.
    ++timeOutCount;
    if (timeOutCount > 1 && !GetAutoPlay())
        ToggleAutoPlay();
}

// ---- clock and pace ------------------------------------------------------------------------

void CTableView::OnClockTick()
{
    // The tick's event routing restarts the watchdog's count (NoteClockTick) before this runs.
    if (clock == nullptr || !clock->IsShown())
        return;
    const int seconds = clock->GetValue();
    // The step to 0 only changes the display. A clock at 1 is set to 0 by this tick, and the play
    // is made on the tick after it.
    if (seconds > 0) {
        zeroClockTicks = 0;
        clock->SetValue(seconds - 1);
        if (GetAutoPlay() && !IsOnlooker())
            OnAutoPlayTick();
        return;
    }
    // zeroClockTicks is 0 only on the first tick at zero, so one expiry makes at most one play;
    // the counter restarts once the clock is seen above 0.
    if (zeroClockTicks == 0)
        AutoPlayOwnSeat();
    ++zeroClockTicks;
    if (zeroClockTicks % kZeroTicksPerMessage == kZeroTickOfMessage && !IsOnlooker())
        SendGameMessage(kMsgClockAtZero, 0, nullptr, 0);
}

void CTableView::OnAutoPlayTick()
{
    auto* data = GetGameData();  // the table-state store
    if (IsOnlooker() || data == nullptr || data->GetCurrentSeat() != GetOwnChair())
        return;
    // Ticks are counted only during the own turn. With autoPlayDelay 2 the first tick raises the
    // pace to 1, and the second plays and resets it.
    if (++autoPlayPace >= autoPlayDelay) {
        autoPlayPace = 0;
        AutoPlayOwnSeat();
    }
}

// ---- switching -----------------------------------------------------------------------------

void CTableView::ToggleAutoPlay()
{
    // Going through the same handlers as any chair's change keeps the flag and the mark on the own
    // board in step.
    if (GetAutoPlay())
        OnAutoPlayStopped(GetOwnChair());
    else
        OnAutoPlayStarted(GetOwnChair());
}

void CTableView::OnAutoPlayStarted(int chair)
{
    // The flag belongs to the own seat and is never set for an onlooker; the mark below is shown
    // for whichever chair has a board.
    if (chair == GetOwnChair() && !IsOnlooker())
        SetAutoPlay(1);
    const int view = GetViewIndex(chair);
    if (view >= 0 && view < kMaxBoards && boards[view])
        boards[view]->ShowAutoPlayMark(1);
}

void CTableView::OnAutoPlayStopped(int chair)
{
    if (chair == GetOwnChair() && !IsOnlooker())
        SetAutoPlay(0);
    const int view = GetViewIndex(chair);
    if (view >= 0 && view < kMaxBoards && boards[view])
        boards[view]->ShowAutoPlayMark(0);
}
