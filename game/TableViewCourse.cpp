// The course of a game on the table: a game starting, the start of play, the seat clock, throws
// and passes with the points on the table, players pressing start, game messages and the chat
// lines of a game's end. The deal itself is TableViewDeal.cpp.
//
// Index: helpers | store and seat records | start of a game | start of play | seat clock |
//        throws | passes | points | start presses and game messages | chat summary | sound

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/LmMusicModule.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmNumber.h"
#include "engine/objects/LmRichText.h"
#include "engine/objects/LumetraWnd.h"
#include "frame/core/GameConnection.h"
#include "frame/core/GameFrameApp.h"
#include "game/CardSprite.h"
#include "game/PlayerBoard.h"
#include "game/TableView.h"
#include "game/base/CardGameMsgHandler.h"
#include "game/base/GameApp.h"
#include "game/base/GameRequestChannel.h"
#include "game/base/GameSettings.h"
#include "game/base/NumberToChinese.h"
#include "game/base/TableStateStore.h"
#include "host/Flash.h"
#include "rules/Card.h"
#include "rules/GameTableRecords.h"
#include "rules/TableUtil.h"
#include "util/KvxLog.h"

namespace {

// One bit of the state word, tested with &. kPlayingState (0x101) contains it, so StartSeatClock
// takes old throws off the table once OnPlayStart or a playing message has set that state.
constexpr int kCardsInPlay = 0x100;
constexpr int kPlayingState = 0x101;
constexpr int kStartedColour = 0x808080;
constexpr int kOwnSummaryColour = 0xFF;
constexpr int kOtherSummaryColour = 0x232323;
constexpr int kHighlightColour = 255;
// The bracketed name and its padding fill this many bytes of shown text.
constexpr int kSummaryNameBytes = 21;
constexpr int32_t kDoubleBomb = 16;
// "过0" .. "过2": the clips a pass is said with.
constexpr int kPassClips = 3;

// Throw record (221170, as the handler rebuilt it).
constexpr int kThrowSeatAt = 12;
constexpr int kThrowNextAt = 20;
constexpr int kThrowPlaceAt = 24;
constexpr int kThrowSecondsAt = 28;
constexpr int kThrowTakesAt = 32;
// The byte offset of a whole CardCombination that is copied out with memcpy, so a throw record
// must hold at least 48 + sizeof(CardCombination) bytes.
constexpr int kThrowCombinationAt = 48;
// Pass record (223100).
constexpr int kPassSeatAt = 8;
constexpr int kPassNextAt = 16;
constexpr int kPassTrickOverAt = 20;
// Read when the word at kPassTrickOverAt is nonzero; otherwise the taker is ignored.
constexpr int kPassTakerAt = 24;
constexpr int kPassSecondsAt = 32;
// Game message envelope (229500).
constexpr int kMessageIdAt = 8;
constexpr int kMessageLengthAt = 16;
constexpr int kMessageDataAt = 20;
constexpr int32_t kGmStatePlaying = 19840340;

void Chat(const std::string& line)
{
    if (CGameFrameApp* app = GetFrameApp())
        app->AddChatText(line.c_str());
}

std::string ChatName(int chair)
{
    // Without a frame app the result is an empty string, so it can go straight into a chat line.
    // The name comes back escaped for markup and must not be escaped a second time.
    CGameFrameApp* app = GetFrameApp();
    return app ? CTableView::MarkupName(app->GetSeatNickname(chair)) : std::string();
}

int IsSingleGameRoom()
{
    auto* app = dynamic_cast<CGameApp*>(GetFrameApp());
    return app ? app->IsSingleGameRoom() : 0;
}

CPlayerBoard* GameBoard(CCardPlayerBoard* board)
{
    // A null board and a board of another type both come back as null, so callers test the result
    // and need no check of their own before the cast.
    return dynamic_cast<CPlayerBoard*>(board);
}

// How many of a double bomb's cards form its first group: they lie one order index lower.
int DoubleBombFirstGroup(uint32_t value, int count)
{
    // The last four decimal digits decide: w is the lower two, v / 100 the upper two. A value of
    // 812 gives w = 12 and a group of 8; 335 gives w = 35 and 3; 651 gives w = 51 and 6 - 2 = 4.
    // Other values of w, such as 0 or 45, leave the group at 0.
    const int v = static_cast<int>(value % 10000);
    const int w = v % 100;
    int n = 0;
    if (w >= 1 && w <= 29)
        n = v / 100;
    else if (w >= 30 && w <= 39)
        n = 3;
    else if (w >= 50 && w <= 59)
        n = v / 100 - 2;
    // The clamp matters at both ends: 151 would give 1 - 2 = -1 and becomes 0, and a group larger
    // than the throw is cut to its card count.
    return std::max(0, std::min(n, count));
}

}  // namespace

// Counts different owners, not cards: five cards of seat 0 and two of seat 2 on the table give 2.
// ShowThrownCombination asks for a trick snapshot from 2 upwards.
int CTableView::SeatsWithCardsOnTable()
{
    bool seen[kMaxBoards] = {};
    int seats = 0;
    // The sprite count is capped at the array size, so a larger count cannot run past cardSprites.
    const int count = std::min(GetCardSpriteCount(), kMaxSprites);
    for (int i = 0; i < count; ++i) {
        const CCardGroupView* card = cardSprites[i];
        if (card && card->state == kCardOnTable && card->ownerChair >= 0 && card->ownerChair < kMaxBoards &&
            !seen[card->ownerChair]) {
            seen[card->ownerChair] = true;
            ++seats;
        }
    }
    return seats;
}

std::string CTableView::MarkupName(const std::string& name)
{
    // Cutting comes before escaping, so the cut cannot fall inside an escape sequence.
    return LmEscapeMarkup(CutOnCharacter(name.c_str(), static_cast<int>(name.size())));
}

// ---- store and seat records -----------------------------------------------------------------------

CTableStateStore* CTableView::GetGameData()
{
    CGameFrameApp* app = GetFrameApp();
    // Null when there is no app or its game data is of another type; the methods here test for
    // this before they touch the snapshot.
    return app ? dynamic_cast<CTableStateStore*>(app->GetGameData()) : nullptr;
}

SeatRecord* CTableView::GetSeatPlayRecord(int chair)
{
    CTableStateStore* store = GetGameData();
    // Points into the live snapshot, so a write through it changes the store itself. A chair that
    // is no table seat gives null.
    return store && IsTableSeat(chair) ? &store->GetSnapshot()->seats[chair] : nullptr;
}

// ---- start of a game ------------------------------------------------------------------------------

void CTableView::OnRoundStart(const uint8_t* /*startInfo*/)
{
    CGameFrameApp* app = GetFrameApp();
    CTableStateStore* store = GetGameData();
    if (app == nullptr || store == nullptr)
        return;
    TableSnapshot* snapshot = store->GetSnapshot();
    // Onlookers lose the settlement box of the game before; for a player the window flashes to
    // call him back to the table.
    if (IsOnlooker()) {
        if (settlementBox)
            settlementBox->Hide();
    } else if (CLumetraWnd* window = app->GetMainWindow()) {
        host::FlashWindow(window->GetSafeHwnd(), 1);
    }
    for (CCardPlayerBoard* board : boards)
        if (CPlayerBoard* b = GameBoard(board))
            b->HideCharacter();
    gameUnderWay = 1;
    timeOutCount = 0;
    if (startButton)
        startButton->Hide();
    if (slogan)
        slogan->Hide();
    RefreshScoreBoard();

    const int round = snapshot->head.roundNumber;
    const int silver = app->IsSilverRoom();
    const int base = silver ? store->GetBaseSilver() : store->GetBaseScore();
    char line[256];
    // A match whose round number is 0 falls through to the ordinary lines below, as does a table
    // outside a match.
    if (app->IsMatch() && round > 0)
        std::snprintf(line, sizeof line, " <c=%d><size=16>淘汰赛第%s轮\r\n", kHighlightColour,
                      NumberToChinese(round).c_str());
    else if (IsSingleGameRoom())
        std::snprintf(line, sizeof line,
                      silver ? "\r\n<size=12>【第%d局】基础银：<c=255>%d<>两\r\n"
                             : "\r\n<size=12>【第%d局】基础分：<c=255>%d<>分\r\n",
                      round, base);
    else
        std::snprintf(line, sizeof line,
                      silver ? "\r\n<size=12>【第%d轮】【第%d局】基础银：<c=255>%d<>两\r\n"
                             : "\r\n<size=12>【第%d轮】【第%d局】基础分：<c=255>%d<>分\r\n",
                      round, store->GetGameNumber(), base);
    Chat(line);

    ResetRound();
    // The carried values are copied from the head after ResetRound, so nothing the reset does to
    // the seat records can undo them.
    for (int chair = 0; chair < kRecordSeats; ++chair)
        snapshot->seats[chair].carried = snapshot->head.carried[chair];
    if (app->IsMatch())
        ShowMatchInfoBox();
    else
        ShowGameInfoBox();
    HideWaitAnimation();
    OnDealStart();
    // needs the ranking page address ("刷新排名" to the "AdvertBar")

    auto* channel = dynamic_cast<CGameRequestChannel*>(app->GetConnection());
    // The flag is set only when a channel exists and the request goes out, so a game without a
    // connection leaves the request to a later game. Once set, it keeps later games from asking
    // again.
    if (!exchangeTicketsRequested && !IsOnlooker() && channel) {
        exchangeTicketsRequested = 1;
        channel->RequestExchangeTickets();
    }
}

// ---- start of play --------------------------------------------------------------------------------

void CTableView::OnPlayStart()
{
    // The delayed start has now run. Clearing its id keeps StopDeal from stopping a finished
    // action and FinishDealNow from starting play a second time.
    playStartAction = 0;
    CTableStateStore* store = GetGameData();
    if (store == nullptr)
        return;
    if (turnedCard) {
        turnedCard->state = kCardCleared;
        turnedCard->Redraw();
    }
    PlaySound("Snd_Start", 1, nullptr);
    RequestSnapshot("deal.png");
    // The state word is set before StartSeatClock runs below, because that method tests its
    // kCardsInPlay bit.
    store->SetStateWord(kPlayingState);
    const int count = std::min(GetCardSpriteCount(), kMaxSprites);
    for (int i = 0; i < count; ++i) {
        auto* card = dynamic_cast<CCardSprite*>(cardSprites[i]);
        // Cards that are not in a hand are passed over, so they keep their marks and do not start
        // to take the mouse.
        if (card == nullptr || card->state != kCardInHand)
            continue;
        card->selected = card->highlight = card->pressedMark = 0;
        card->SetMouseEvents(1);
        card->Redraw();
    }
    for (CCardPlayerBoard* board : boards) {
        CPlayerBoard* b = GameBoard(board);
        if (b && b->GetChair() >= 0) {
            // Partners sit on chairs of the same parity: chairs 0 and 2 form team 0, chairs 1 and
            // 3 team 1.
            b->SetTeam(b->GetChair() % 2);
            b->RedrawPlate();
        }
    }
    StartTurnTimer();
    autoPlayPace = 0;
    const TableSnapshot* snapshot = store->GetSnapshot();
    // Makes the first seat the current one, so it must come before OnTurnStarted, which takes no
    // seat of its own.
    StartSeatClock(snapshot->head.firstSeat, snapshot->head.throwSeconds);
    ShowActionButtons(1);
    OnTurnStarted();
}

void CTableView::ResumePlay()
{
    CTableStateStore* store = GetGameData();
    if (store == nullptr)
        return;
    ShowGameInfoBox();
    // Play goes on at the store's current seat, not at the deal's first seat as in OnPlayStart,
    // and the seat gets the full throwing time again.
    StartSeatClock(store->GetCurrentSeat(), store->GetSnapshot()->head.throwSeconds);
    if (clock)
        clock->Show();
    OnTurnStarted();
    PlaySound("Snd_Start", 1, nullptr);
    autoPlayPace = 0;
}

// ---- seat clock -----------------------------------------------------------------------------------

void CTableView::StartSeatClock(int chair, int seconds)
{
    CTableStateStore* store = GetGameData();
    if (store == nullptr || !IsTableSeat(chair))
        return;
    TableSnapshot* snapshot = store->GetSnapshot();
    // Negative seconds leave the number on the clock as it is, though the turn still moves and the
    // value is still stored in the seat record.
    if (clock && seconds >= 0)
        clock->SetValue(seconds);
    const int view = GetViewIndex(chair);
    if (CPlayerBoard* board = view >= 0 && view < kMaxBoards ? GameBoard(boards[view]) : nullptr) {
        int x = 0, y = 0;
        // tableSeat is -1 while no throw has to be beaten, and the board may then place the clock
        // elsewhere. Callers must therefore update tableSeat before they start the clock.
        board->GetClockPosition(snapshot->tableSeat == -1 ? 1 : 0, &x, &y);
        if (clock)
            clock->SetPos(x, y);
    }
    // The seats the turn passes over, and the new one, take their last throws off the table.
    const int from = store->GetCurrentSeat();
    // The old seat has to be read before SetCurrentSeat below, or the walk would begin at the new
    // seat and miss the ones passed over.
    if ((store->GetStateWord() & kCardsInPlay) && IsTableSeat(from)) {
        int seat = from;
        // Walks in turn order up to and including the new seat. If SeatBefore leads from 3 to 2 to
        // 1, a turn going from 3 to 1 clears seats 2 and 1, while the throw of seat 3 stays. The
        // step limit ends the walk even if the new seat is not reached.
        for (int step = 0; step < kRecordSeats; ++step) {
            seat = SeatBefore(seat);
            if (seat < 0)
                break;
            ClearSeatPlays(seat);
            if (seat == chair)
                break;
        }
    }
    snapshot->seats[chair].turnSeconds = seconds;
    store->SetCurrentSeat(chair);
    // One pass lights the new seat and darkens the others, so no earlier highlight has to be
    // remembered.
    for (CCardPlayerBoard* board : boards)
        if (board && board->GetChair() >= 0)
            board->SetTurnHighlight(board->GetChair() == chair ? 1 : 0);
}

// ---- throws ---------------------------------------------------------------------------------------

void CTableView::ShowThrownCombination(const uint8_t* record)
{
    CTableStateStore* store = GetGameData();
    if (record == nullptr || store == nullptr)
        return;
    TableSnapshot* snapshot = store->GetSnapshot();
    // The seat is checked before anything changes, so a record with a bad seat leaves the deal,
    // the table and the points alone.
    const int seat = BodyWord(record, kThrowSeatAt);
    if (!IsTableSeat(seat))
        return;
    // A quick first seat can throw before the deal has ended here.
    FinishDealNow();
    HideChoicePanel();
    AnnounceCombination(record);
    // Set before the clock moves at the end of this method, since StartSeatClock reads tableSeat
    // to place it.
    snapshot->tableSeat = seat;
    // The record is a plain run of bytes, so the combination is copied out instead of read through
    // a cast pointer, which could be misaligned.
    std::memcpy(&snapshot->tableCombination, record + kThrowCombinationAt, sizeof(CardCombination));
    HideActionButtons();

    const CardCombination& thrown = snapshot->tableCombination;
    const int count = CombinationCardCount(thrown);
    // Kept for comparison so that a throw without scoring cards does not restart the count-up of
    // the number on the table.
    const int before = snapshot->tablePoints;
    for (int i = 0; i < count; ++i)
        if (IsValidCardId(thrown.ids[i]))
            AddTablePoints(thrown.ids[i]);
    if (snapshot->tablePoints != before)
        ShowTablePoints();

    // Types other than the double bomb get 0, so their cards simply lie at positions 0, 1, 2 and
    // so on.
    const int lower =
        thrown.type == static_cast<uint32_t>(kDoubleBomb) ? DoubleBombFirstGroup(thrown.value, count) : 0;
    const int view = GetViewIndex(seat);
    CCardGroupView* hand[kMaxSprites];
    const int held = HandOf(seat, hand);
    for (int i = 0; i < count; ++i) {
        // Ids that are not valid are skipped here as they were for the points, but the cards after
        // them keep their own index i.
        const int id = thrown.ids[i];
        if (!IsValidCardId(id))
            continue;
        // The card itself where the seat's cards are known, else one of its face-down cards.
        CCardGroupView* card = nullptr;
        // A known card must win over a face-down one, hence two searches. Both demand kCardInHand:
        // a sprite placed earlier in this loop is already on the table, so two equal ids in one
        // throw take two different sprites.
        for (int h = 0; h < held && card == nullptr; ++h)
            if (hand[h]->state == kCardInHand && hand[h]->cardId == id)
                card = hand[h];
        for (int h = 0; h < held && card == nullptr; ++h)
            if (hand[h]->state == kCardInHand && hand[h]->cardId < 0)
                card = hand[h];
        if (card == nullptr) {
            // A card that cannot be matched costs only its own picture. Its points have been added
            // above and the rest of the throw is still laid out.
            KvxLog("throw of seat %d: card %d is none of its cards; skipped", seat, id);
            continue;
        }
        // For a face-down sprite this is where its id becomes known; for one found by id it
        // changes nothing.
        card->cardId = id;
        card->ownerChair = seat;
        card->viewPosition = view;
        card->rowSize = count;
        // With a first group of 5, cards 0 to 4 go to positions -1 to 3 and card 5 stays at 5, so
        // index 4 is left empty as a gap between the two groups.
        card->position = i < lower ? i - 1 : i;
        card->state = kCardOnTable;
        card->revealed = 1;
        card->highlight = 0;
        card->Redraw();
    }

    if (view >= 0 && view < kMaxBoards) {
        // Only 1 up to the number of seats is a finishing place; another value, such as 0, shows
        // nothing.
        const int place = BodyWord(record, kThrowPlaceAt);
        CPlayerBoard* board = GameBoard(boards[view]);
        if (board && place >= 1 && place <= kRecordSeats)
            board->ShowPlace(place);
    }
    // Comes after the points were added, so a seat that takes the table with this throw also gets
    // the points of its own cards.
    if (BodyWord(record, kThrowTakesAt) == 1)
        AwardTablePoints(seat);

    LayoutSeatCards(seat);
    // The own hand has lost cards and is sorted again in the chosen mode; an onlooker has no hand
    // of his own to sort.
    if (seat == GetOwnChair() && !IsOnlooker())
        SortOwnHand(sortMode);
    UpdateArrangeButtons();
    if (SeatsWithCardsOnTable() >= 2)
        RequestSnapshot("trick.png");
    const int next = BodyWord(record, kThrowNextAt);
    // The throw itself stays shown and counted; only the turn does not move, and OnTurnStarted is
    // not called.
    if (!IsTableSeat(next)) {
        KvxLog("throw of seat %d: next seat %d is none of the table's; the clock stays", seat, next);
        return;
    }
    // Runs after the thrown cards are laid out and the trick snapshot is requested, because it may
    // take older throws off the table.
    StartSeatClock(next, BodyWord(record, kThrowSecondsAt));
    OnTurnStarted();
}

// ---- passes ---------------------------------------------------------------------------------------

void CTableView::OnPlayerPassed(const uint8_t* record)
{
    CTableStateStore* store = GetGameData();
    if (record == nullptr || store == nullptr)
        return;
    const int seat = BodyWord(record, kPassSeatAt);
    if (!IsTableSeat(seat))
        return;
    // Brings a deal that is still running to its end first, as for a throw, so that the pass meets
    // a table already in play.
    FinishDealNow();
    HideChoicePanel();
    if (GetGameSettings().dialectVoice) {
        // RandomBelow(3) picks 0, 1 or 2, which matches the clip names; kPassClips must change
        // together with the clips.
        const std::string name = "过" + std::to_string(RandomBelow(kPassClips));
        PlayVoice(seat, name.c_str());
    } else {
        PlaySound("Snd_Pass", 1, nullptr);
    }
    HideActionButtons();
    ShowSeatStatus(seat, kSeatStatusPassed);
    if (BodyWord(record, kPassTrickOverAt) != 0) {
        TableSnapshot* snapshot = store->GetSnapshot();
        // No throw is left to beat. This precedes StartSeatClock below, which then asks the board
        // for the clock's place on an empty table.
        snapshot->tableSeat = -1;
        ClearSeatPlays(-1);
        const int taker = BodyWord(record, kPassTakerAt);
        // With a bad taker the points remain in the snapshot, and the next throws add to them
        // until a seat is awarded.
        if (IsTableSeat(taker))
            AwardTablePoints(taker);
        else
            KvxLog("pass of seat %d: taking seat %d is none of the table's; the points stay", seat, taker);
    }
    const int next = BodyWord(record, kPassNextAt);
    if (IsTableSeat(next)) {
        StartSeatClock(next, BodyWord(record, kPassSecondsAt));
        OnTurnStarted();
    } else {
        KvxLog("pass of seat %d: next seat %d is none of the table's; the clock stays", seat, next);
    }
    // Reached whether or not the turn could move.
    UpdateArrangeButtons();
}

// ---- points ---------------------------------------------------------------------------------------

void CTableView::AddTablePoints(int cardId)
{
    CTableStateStore* store = GetGameData();
    // Changes only the stored sum. The caller shows it once after the whole throw, so the number
    // counts up in one go and not card by card.
    if (store && IsValidCardId(cardId))
        store->GetSnapshot()->tablePoints += CallCardScore(cardId);
}

void CTableView::ShowTablePoints()
{
    CTableStateStore* store = GetGameData();
    const int points = store ? store->GetSnapshot()->tablePoints : 0;
    // A sum of 0 leaves the number untouched; hiding it is the work of AwardTablePoints.
    if (tablePoints == nullptr || points <= 0)
        return;
    // A count-up still running from an earlier throw is stopped before the new one begins.
    tablePoints->StopCounting();
    tablePoints->CountTo(points, 5, 100, nullptr);
    tablePoints->Show();
}

void CTableView::AwardTablePoints(int chair)
{
    CTableStateStore* store = GetGameData();
    TableSnapshot* snapshot = store ? store->GetSnapshot() : nullptr;
    if (snapshot && IsTableSeat(chair) && snapshot->tablePoints > 0) {
        // A copy is needed because the stored sum is cleared before the flying score is shown.
        // With 25 on the table and 40 captured, the seat ends at 65, the table at 0, and 25 flies.
        const int points = snapshot->tablePoints;
        snapshot->seats[chair].captured += points;
        const int view = GetViewIndex(chair);
        if (view >= 0 && view < kMaxBoards) {
            if (CPlayerBoard* board = GameBoard(boards[view]))
                board->AddPoints(points);
        }
        snapshot->tablePoints = 0;
        ShowScoreFly(view, points);
    }
    // Outside the condition above, so the number is also reset and hidden when there was nothing
    // to award.
    if (tablePoints) {
        tablePoints->StopCounting();
        tablePoints->SetValue(0);
        tablePoints->Hide();
    }
}

// ---- start presses and game messages --------------------------------------------------------------

void CTableView::OnPlayerStarted(int chair)
{
    CGameFrameApp* app = GetFrameApp();
    CTableStateStore* store = GetGameData();
    if (app == nullptr || store == nullptr || !IsTableSeat(chair))
        return;
    TableSnapshot* snapshot = store->GetSnapshot();
    // The own start press after a finished round clears the carried values of the whole table;
    // presses of other seats do not. It stands before the match check, so it applies in matches
    // too.
    if (chair == GetOwnChair() && store->GetGameResult()->roundOver)
        for (SeatRecord& seat : snapshot->seats)
            seat.carried = 0;
    if (app->IsMatch())
        return;
    // The line appears only before the first game. A player gets none for his own press, while an
    // onlooker sees it for every seat.
    if (snapshot->head.gamesPlayed == 0 && (IsOnlooker() || chair != GetOwnChair())) {
        char line[256];
        std::snprintf(line, sizeof line, "<c=%d> %s 已经开始\r\n", kStartedColour,
                      MarkupName(app->GetSeatFullName(chair)).c_str());
        Chat(line);
    }
    const int view = GetViewIndex(chair);
    if (view >= 0 && view < kMaxBoards && boards[view])
        boards[view]->ShowReady();
}

void CTableView::OnGameMessage(const uint8_t* envelope)
{
    if (envelope == nullptr)
        return;
    const int32_t id = BodyWord(envelope, kMessageIdAt);
    const int length = BodyWord(envelope, kMessageLengthAt);
    // Points into the envelope without copying it, so the data lasts only as long as the caller's
    // buffer.
    const uint8_t* data = envelope + kMessageDataAt;
    // Both ranges include their ends. Ids between and beyond them, such as 19840333, are dropped
    // silently, except the playing state.
    if (id >= 19840324 && id <= 19840332) {
        OnSeatGameMessage(id, data, length);
    } else if (id >= 19840335 && id <= 19840337) {
        OnCardGameMessage(id, data, length);
    } else if (id == kGmStatePlaying) {
        if (CTableStateStore* store = GetGameData())
            store->SetStateWord(kPlayingState);
    }
}

// ---- chat summary ---------------------------------------------------------------------------------

std::string CTableView::FormatSummaryLine(int chair, int points)
{
    CGameFrameApp* app = GetFrameApp();
    const std::string nickname = app ? app->GetSeatNickname(chair) : std::string();
    // The name is cut on a whole character so that the brackets still fit the column.
    const std::string name = CutOnCharacter(nickname.c_str(), kSummaryNameBytes - 2);
    // Measured before escaping, because escape characters take up bytes but are not shown. A name
    // of 8 bytes gives 10 shown and 11 spaces of padding.
    const int shown = static_cast<int>(name.size()) + 2;
    const int colour = chair == GetOwnChair() ? kOwnSummaryColour : kOtherSummaryColour;
    char line[256];
    std::snprintf(line, sizeof line, " <c=%d>[%s]%s<c=%d>%d分\r\n", colour, LmEscapeMarkup(name).c_str(),
                  std::string(static_cast<size_t>(std::max(0, kSummaryNameBytes - shown)), ' ').c_str(),
                  colour, points);
    return line;
}

void CTableView::AddResultSummary(const GameResult& result)
{
    // A nonzero word suppresses the whole block, heading included.
    if (result.word1124 != 0)
        return;
    Chat("\r\n");
    Chat(" <c=0><size=14>===玩家抓分===\r\n");
    const int single = IsSingleGameRoom();
    // Limited by the record's seats as well as the table's chairs, since both result arrays are
    // indexed by chair. Single-game rooms list the score change, other rooms the points captured.
    for (int chair = 0; chair < kRecordSeats && chair < GetChairs(); ++chair)
        Chat(FormatSummaryLine(chair, single ? result.base.scoreChange[chair] : result.captured[chair]));
    Chat("\r\n");
}

void CTableView::AddRoundWinnerLine(const GameResult& result)
{
    // Finds the lowest and highest chair with a positive score change. Changes of 2, -2, 2, -2
    // give first 0 and last 2; with a single winner both are the same chair and no line is
    // written.
    int first = -1, last = -1, offline = 0;
    for (int chair = 0; chair < kRecordSeats; ++chair) {
        if (result.base.scoreChange[chair] > 0) {
            if (first < 0)
                first = chair;
            last = chair;
        }
        // Gathers the flags of all seats, winners or not: one nonzero entry is enough to drop the
        // line.
        offline |= result.timedOut[chair];
    }
    if (IsSingleGameRoom() || first < 0 || first == last || offline != 0)
        return;
    char line[512];
    std::snprintf(line, sizeof line,
                  " <z=qz系统通知> 玩家<c=%d>%s<>和玩家<c=%d>%s<>抓分超过750分获胜，本轮结束！\r\n",
                  kHighlightColour, ChatName(first).c_str(), kHighlightColour, ChatName(last).c_str());
    Chat(line);
}
