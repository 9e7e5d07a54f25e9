// The table's edges: its reset before a game, its rebuilding from a table snapshot for a client
// that enters a running game, the boards' refresh, the end of the table and a player leaving.
//
// Index: constants | helpers | reset | restore | boards and the end of the table

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmNumber.h"
#include "frame/core/FrameRecords.h"
#include "frame/core/GameFrameApp.h"
#include "frame/panels/GameFrameScene.h"
#include "game/CardSprite.h"
#include "game/GlowSprite.h"
#include "game/PlayerBoard.h"
#include "game/TableView.h"
#include "game/base/TableStateStore.h"
#include "rules/GameTableRecords.h"
#include "util/KvxLog.h"

namespace {

constexpr int kSeats = 4;
constexpr int32_t kStateCardsInPlay = 0x100;
// Seat status bits of a seat that is away.
constexpr int32_t kSeatOffline = 0x20 | 0x8;

// ---- helpers -----------------------------------------------------------------------------------

// The history block of the server (30 games per seat and the totals) in the advert bar's score
// history, with count entries.
void CopyScoreHistory(const int32_t (*history)[kHistoryRounds], const int32_t* totals, int count)
{
    CGameFrameApp* app = GetFrameApp();
    if (app == nullptr)
        return;
    RoundScores scores{};
    // The parameters are plain pointers and carry no array size, so the copies below take their
    // lengths from the destination. These checks tie those lengths to the number of chairs and
    // rounds.
    static_assert(sizeof scores.ring == sizeof(int32_t) * kTableMaxChairs * kHistoryRounds,
                  "one ring per chair");
    static_assert(sizeof scores.totals == sizeof(int32_t) * kTableMaxChairs, "one total per chair");
    std::memcpy(scores.ring, history, sizeof scores.ring);
    std::memcpy(scores.totals, totals, sizeof scores.totals);
    scores.count = std::max(count, 0);
    app->SetRoundScores(scores);
    app->RefreshAdvertBar();
}

// The turn's seconds left, never below 0 (both figures come from the server).
int SecondsLeft(const TableRecordHead& head)
{
    // The subtraction is done in 64 bits because two extreme 32-bit figures could overflow. 30
    // seconds with 12 elapsed leaves 18, with 35 elapsed 0, and a result above the int range is
    // cut to INT32_MAX.
    const int64_t left = int64_t(head.throwSeconds) - head.turnElapsed;
    return int(std::max<int64_t>(0, std::min<int64_t>(left, INT32_MAX)));
}

// The order index and row length come from outside too: the layout multiplies them.
bool ValidEntry(const CardEntry& entry)
{
    // An id of -1 is accepted, as it marks a card whose face is not known. A position is an index
    // and has to stay below kRecordCards, while a count is a length and may equal it.
    return entry.holder >= 0 && entry.holder < kSeats && entry.state >= kCardNotDealt &&
           entry.state <= kCardPlayed && entry.id >= -1 && entry.id < kRecordCards && entry.position >= 0 &&
           entry.position < kRecordCards && entry.count >= 0 && entry.count <= kRecordCards;
}

}  // namespace

// ---- reset -------------------------------------------------------------------------------------

void CTableView::ResetRound()
{
    // A running deal is stopped before its fields and the sprites are reset, so that it does not
    // carry on over the cleared table.
    StopDeal();
    boardCount = kSeats;
    dragAnchor = -1;
    dealSeat = 0;
    lastPickButton = 0;
    dealing = 0;
    selectedCount = 0;
    // Both hint cycles go on from their last suggestion, so a memory left over would make the next
    // game's hints start from an old combination.
    ClearHintMemories();
    ResetCardSprites();
    for (CCardPlayerBoard* board : boards)
        if (board)
            board->ClearTurn();
    // A new game and a snapshot end the last game's settlement, and its count with it.
    HideSettlementBox();
    // Clears the figures of the round in the stored snapshot, and leaves its other parts, such as
    // the score history, alone. Seat and card numbers start at 0, so "none" has to be written as
    // -1; Layout reads a first trick id of -1 as an empty trick.
    if (TableSnapshot* snapshot = GetGameData() ? GetGameData()->GetSnapshot() : nullptr) {
        for (SeatRecord& seat : snapshot->seats) {
            seat.handSize = 0;
            seat.word5 = 0;
            seat.captured = 0;
        }
        snapshot->tableSeat = -1;
        snapshot->levelValue = 1;
        snapshot->tablePoints = 0;
        snapshot->word6220 = 0;
        snapshot->bonus = 0;
        std::fill(std::begin(snapshot->trickIds), std::end(snapshot->trickIds), -1);
    }
    // Only the clock's event: its visibility and automatic play stay as they are.
    if (clockRepeat_ != 0)
        StopAction(clockRepeat_);
    // Forgetting the id keeps a second reset from stopping an action that is no longer the
    // clock's.
    clockRepeat_ = 0;
}

void CTableView::ResetCardSprites()
{
    for (int i = 0; i < kCardCount; ++i) {
        CCardGroupView* sprite = cardSprites[i];
        if (sprite == nullptr)
            continue;
        sprite->Reset();
        // The array index gives each sprite a place of its own in the stack, and it is set before
        // Redraw so that the drawing uses it.
        sprite->position = i;
        sprite->Redraw();
    }
}

void CTableView::PutOutStartGlow()
{
    // The cast yields null for a missing button as well as for one that is not a glow sprite, and
    // both are left alone.
    if (auto* glow = dynamic_cast<CGlowSprite*>(startButton)) {
        glow->SetGlowEnabled(0);
        glow->StopGlow();
    }
}

// Stops the timer and the watchdog that RestoreFromSnapshot starts for a running game.
void CTableView::EndTurnDisplay()
{
    StopTickWatchdog();
    StopTurnTimer();
    HideActionButtons();
    ShowActionButtons(0);
}

// ---- restore -----------------------------------------------------------------------------------

void CTableView::RestoreFromSnapshot()
{
    // Rebuilds in layers: first the sprites from the card entries, then seats and boards, then
    // clock, info box and sorting, and last the marks for places and absent players. Without a
    // snapshot the table stays as it is.
    CTableStateStore* store = GetGameData();
    TableSnapshot* snapshot = store ? store->GetSnapshot() : nullptr;
    if (snapshot == nullptr)
        return;
    CGameFrameApp* app = GetFrameApp();
    const int onlooker = IsOnlooker();
    const int own = GetOwnChair();
    // An idle table has nothing to rebuild: a clock or a deal would show where no game runs.
    if (store->IsGameInProgress()) {
        StopDeal();
        if (!onlooker)
            SendGameMessage(kGmStillHere, 0, nullptr, 0);
        // An onlooker sees card faces only in a random seat room; a player sees each card whose id
        // the snapshot gives.
        const bool faces = !onlooker || (app && app->IsRandomSeatRoom());
        int refused = 0;
        for (int i = 0; i < kCardCount; ++i) {
            CCardGroupView* sprite = cardSprites[i];
            if (sprite == nullptr)
                continue;
            // Resetting before the entry is checked means that a refused entry leaves a blank
            // sprite, not the card of an earlier game.
            sprite->Reset();
            const CardEntry& entry = snapshot->cards[i];
            if (!ValidEntry(entry)) {
                // Holder -1 with a card not dealt is an ordinary empty entry and is not counted. A
                // holder of 7, for example, adds one to the figure logged below.
                refused += entry.holder != -1 || entry.state != kCardNotDealt;
                sprite->Redraw();
                continue;
            }
            sprite->ownerChair = entry.holder;
            sprite->viewPosition = GetViewIndex(entry.holder);
            sprite->cardId = entry.id;
            sprite->state = entry.state;
            sprite->position = entry.position;
            sprite->rowSize = entry.count;
            // The holder is not asked about here: a card stays face down only when its id is -1 or
            // faces is false. Mouse events are turned on just for cards turned up.
            if (entry.id != -1 && faces) {
                sprite->revealed = 1;
                if (auto* card = dynamic_cast<CCardSprite*>(sprite))
                    card->SetMouseEvents(1);
            }
            sprite->Redraw();
        }
        if (refused)
            KvxLog("table snapshot: %d card entries out of range left in the stack", refused);

        // The smaller count bounds the seat loops below, which keeps their indexes into the
        // snapshot's seat arrays under 4.
        const int chairs = std::min(GetChairs(), kSeats);
        for (int chair = 0; chair < chairs; ++chair) {
            // Laying out a seat comes after the whole sprite loop, since its row may hold sprites
            // from anywhere in the array.
            LayoutSeatCards(chair);
            const int view = GetViewIndex(chair);
            auto* board =
                view >= 0 && view < kMaxBoards ? dynamic_cast<CPlayerBoard*>(boards[view]) : nullptr;
            if (board == nullptr)
                continue;
            const SeatRecord& seat = snapshot->seats[chair];
            board->SetViewIndex(view);
            board->ShowBombCount(seat.word5);
            board->AddPoints(seat.captured);
            if (app && app->IsSeatOccupied(chair))
                board->SetSeat(chair);
            board->HideCharacter();
        }

        ShowTablePoints();
        StartTurnTimer();
        StartTickWatchdog();
        PutOutStartGlow();
        // The clock starts with what is left of the turn, not with its full length.
        StartSeatClock(snapshot->head.currentSeat, SecondsLeft(snapshot->head));
        // The choice has to be made here: ShowGameInfoBox returns by itself in a match, but
        // ShowMatchInfoBox does not check the mode.
        if (app && app->IsMatch())
            ShowMatchInfoBox();
        else
            ShowGameInfoBox();
        // The snapshot brings its own card order, so the sort mode the player has chosen is
        // applied again.
        SortOwnHand(sortMode);

        if (snapshot->head.state & kStateCardsInPlay) {
            ShowActionButtons(1);
            OnTurnStarted();
            for (int chair = 0; chair < chairs; ++chair) {
                const int view = GetViewIndex(chair);
                auto* board =
                    view >= 0 && view < kMaxBoards ? dynamic_cast<CPlayerBoard*>(boards[view]) : nullptr;
                // Place 0 means the seat has none yet.
                if (board && snapshot->place[chair] != 0)
                    board->ShowPlace(snapshot->place[chair]);
            }
        }
        for (int chair = 0; chair < chairs; ++chair) {
            // A player gets no offline mark on the own seat, whatever the snapshot says; an
            // onlooker sees the marks of all seats.
            if (!onlooker && chair == own)
                continue;
            const int view = GetViewIndex(chair);
            // Either bit is enough: a status of 0x08, 0x20 or 0x28 shows the mark, 0x01 does not.
            if ((snapshot->seatStatus[chair] & kSeatOffline) && view >= 0 && view < kMaxBoards &&
                boards[view])
                boards[view]->ShowOfflineMark(1);
        }
    }
    // The round number includes the round being played, so round 5 gives 4 finished entries, and
    // rounds 0 and 1 give none. This lies outside the test for a running game, so an idle table
    // gets its history too.
    const int32_t round = snapshot->head.roundNumber;
    CopyScoreHistory(snapshot->history, snapshot->historyTotals, round > 0 ? round - 1 : 0);
}

// ---- boards and the end of the table --------------------------------------------------------------

void CTableView::RefreshBoards()
{
    CCardTableView::RefreshBoards();
    CGameFrameApp* app = GetFrameApp();
    // The settings block counts games already played, so nothing is subtracted here, unlike in
    // RestoreFromSnapshot.
    if (const auto* info = app ? static_cast<const TableInfo*>(app->GetGameSettingsBlock()) : nullptr)
        CopyScoreHistory(info->history, info->historyTotals, info->base.gamesPlayed);
    if (startPending == 0 && startButton && startButton->IsShown() && slogan)
        slogan->Show();
    // Placed after the boards are refreshed, because a character picture shown or hidden on the
    // first board shifts the button by 127.
    PlaceStartButton();
}

void CTableView::EndSession()
{
    StopDeal();
    ResetCardSprites();
    // Goes through the whole array, not just the first boardCount boards, and so has to skip empty
    // places.
    for (CCardPlayerBoard* board : boards) {
        if (board == nullptr)
            continue;
        board->HideStatusPicture();
        board->ClearTurn();
    }
    HideResultBox();
    HideSettlementBox();
    HideInfoBoxes();
    if (tablePoints) {
        tablePoints->Hide();
        tablePoints->Update();
    }
    EndTurnDisplay();
    if (CGameFrameScene* scene = GetFrameScene()) {
        scene->HideMatchWaitWidgets();
        scene->HideMatchResult();
    }
}

void CTableView::ClearPlayerBoard(const GamePlayerRecord* player)
{
    if (player == nullptr)
        return;
    // Boards are indexed by view and the ready state by chair. The two steps are independent: the
    // ready state is cleared even when the chair has no board.
    const int view = GetViewIndex(player->chair);
    if (view >= 0 && view < kMaxBoards && boards[view])
        boards[view]->ClearSeat();
    if (CTableStateStore* store = GetGameData())
        store->ClearChairReady(player->chair);
}
