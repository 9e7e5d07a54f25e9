// The throw: the trick on the table, checking a selection against it, the throw record and the
// double bomb's chosen split, the turn buttons and the pass with its refusal.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "engine/objects/LmButton.h"
#include "frame/core/GameFrameApp.h"
#include "game/TableView.h"
#include "game/base/CardGameChannel.h"
#include "game/base/CardGameIds.h"
#include "game/base/TableStateStore.h"
#include "host/Gbk.h"
#include "rules/GameLogic.h"
#include "rules/ThrowRequest.h"

namespace {

// TrickCombination copies the combination from the word after the seat, through the pointer
// GetTableCombination returns. A field or padding between the two would shift that copy.
static_assert(offsetof(TableSnapshot, tableCombination) == offsetof(TableSnapshot, tableSeat) + 4,
              "the trick's combination follows its seat");

constexpr size_t kChatLineSize = 254;

// Looked up again on each use; null without an application or when its game data is of another
// class.
CTableStateStore* Store()
{
    CGameFrameApp* app = GetFrameApp();
    return app ? dynamic_cast<CTableStateStore*>(app->GetGameData()) : nullptr;
}

CCardGameChannel* Channel()
{
    CGameFrameApp* app = GetFrameApp();
    return app ? dynamic_cast<CCardGameChannel*>(app->GetConnection()) : nullptr;
}

// A double bomb whose two parts the player still has to choose carries a code below the scale.
bool IsOpenSplit(const CardCombination& c)
{
    return c.type == kGameDoubleBomb && c.value < kDoubleBombScale;
}

// High part x 10000 + low part, each part 100 x cards + weight; six jokers split only two ways.
uint32_t SplitValue(const CardCombination& c, int split)
{
    if (c.count == 6)
        return split == 2 ? 6500452u : 5520551u;
    // The weight follows the current level. Eight cards of weight 10 split at 3 give 8000000 -
    // 2999700 + 100010 = 5100310: high part 510 for five cards, low part 310 for three.
    const int w = IsValidCardId(c.ids[0]) ? CardWeightOf(c.ids[0], GetGameLogic().GetLevelValue()) : 0;
    return static_cast<uint32_t>(c.count * 1000000 - 999900 * split + 10001 * w);
}

}  // namespace

// ---- the trick on the table -------------------------------------------------------------------

const int32_t* CTableView::GetTableCombination()
{
    // The pointer leads into the store's snapshot, not to a copy: word 0 is the seat, and the
    // combination starts at word 1.
    CTableStateStore* store = Store();
    TableSnapshot* snapshot = store ? store->GetSnapshot() : nullptr;
    return snapshot ? &snapshot->tableSeat : nullptr;
}

// -1 means an open trick, and also stands for a missing store or snapshot.
int CTableView::TrickSeat()
{
    const int32_t* trick = GetTableCombination();
    return trick ? trick[0] : -1;
}

CardCombination CTableView::TrickCombination()
{
    CardCombination c = EmptyCombination();
    const int32_t* trick = GetTableCombination();
    // An open trick has nothing to beat, whatever the record still holds.
    if (trick && trick[0] != -1)
        std::memcpy(&c, trick + 1, sizeof c);
    return c;
}

// The list is cleared first, so a refused selection leaves no old readings behind. True promises
// at least one reading, which is what lets the callers look at records[0].
bool CTableView::ReadSelection(const int* ids, int count, CombinationList& list)
{
    ClearCombinationList(list);
    if (ids == nullptr || count <= 0)
        return false;
    return GetGameLogic().FindCombinations(GetOwnChair(), ids, std::min(count, kMaxHand), list,
                                           TrickCombination(), kGameAllTypes) &&
           ReadingCount(list) > 0;
}

// ---- the throw button ---------------------------------------------------------------------------

void CTableView::EnableThrowButton(bool on)
{
    if (throwButton == nullptr)
        return;
    throwButton->Enable(on ? 1 : 0);
    throwButton->Update();
}

void CTableView::UpdateThrowButton()
{
    if (IsOnlooker())
        return;
    // An open split panel refers to the earlier selection, so it goes before the new one is read.
    HideChoicePanel();
    int ids[kMaxHandCards];
    std::fill(ids, ids + kMaxHandCards, kNoCard);
    const int n = GetSelectedCards(ids, kMaxHandCards);
    selectedCount = n;
    // Off first: each return below then leaves the button disabled without further code.
    EnableThrowButton(false);
    if (n == 0) {
        lastPickButton = 0;
        return;
    }
    CombinationList list;
    if (!ReadSelection(ids, n, list))
        return;
    CGameLogic& logic = GetGameLogic();
    if (TrickSeat() == -1) {
        // A double bomb never leads.
        logic.PickStrongestCandidate(list);
        if (list.records[0].type == kGameDoubleBomb)
            return;
    } else if (!logic.PickBeatingCandidate(TrickCombination(), list)) {
        return;
    }
    EnableThrowButton(true);
}

void CTableView::HideActionButtons()
{
    for (CLmButton* button : {throwButton, passButton, hintButton}) {
        if (button) {
            button->Hide();
            button->Update();
        }
    }
}

// ---- throwing -----------------------------------------------------------------------------------

void CTableView::ThrowSelected()
{
    // The button carries the verdict of UpdateThrowButton, so a selection it left disabled is not
    // thrown from here.
    if (IsOnlooker() || throwButton == nullptr || !throwButton->IsShown() || !throwButton->IsEnabled())
        return;
    int ids[kMaxHand];
    std::fill(ids, ids + kMaxHand, kNoCard);
    const int n = GetSelectedCards(ids, kMaxHand);
    if (n > 0)
        CheckAndThrow(ids, n);
}

// Returns kCardGameNoAnswer when nothing could be thrown, 0 when the split panel opened and the
// throw waits for ThrowWithChosenSplit, and otherwise what SendThrow returns.
int CTableView::CheckAndThrow(const int* ids, int count)
{
    CombinationList list;
    if (!ReadSelection(ids, count, list))
        return kCardGameNoAnswer;
    CGameLogic& logic = GetGameLogic();
    if (TrickSeat() == -1)
        logic.PickStrongestCandidate(list);
    else if (!logic.PickBeatingCandidate(TrickCombination(), list))
        return kCardGameNoAnswer;  // the server would refuse it: a right click sends nothing
    const CardCombination& chosen = list.records[0];
    if (IsOpenSplit(chosen)) {
        ShowCombinationChoice(chosen.count, static_cast<int>(chosen.value % kDoubleBombScale));
        return 0;
    }
    return SendThrow(chosen);
}

// Second half of a double bomb throw, after the panel that CheckAndThrow opened. The selection is
// read again, because the panel was given just the card count and the split code.
void CTableView::ThrowWithChosenSplit(int split)
{
    HideChoicePanel();
    if (TrickSeat() == -1 || split < 2 || split > 6)
        return;
    int ids[kMaxHand];
    std::fill(ids, ids + kMaxHand, kNoCard);
    const int n = GetSelectedCards(ids, kMaxHand);
    CombinationList list;
    if (!ReadSelection(ids, n, list))
        return;
    GetGameLogic().PickBeatingCandidate(TrickCombination(), list);
    CardCombination chosen = list.records[0];
    // A selection that no longer reads as an undecided double bomb ends here, with nothing sent.
    if (!IsOpenSplit(chosen))
        return;
    chosen.value = SplitValue(chosen, split);
    SendThrow(chosen);
}

// The buttons go before the request, which waits for its reply; a refusal during the own turn
// brings them back through OnTurnRequestAnswered.
int CTableView::SendThrow(const CardCombination& combination)
{
    HideActionButtons();
    CGameFrameApp* app = GetFrameApp();
    CCardGameChannel* channel = Channel();
    if (app == nullptr || channel == nullptr)
        return kCardGameNoAnswer;
    ThrowRequest record;
    std::memset(&record, 0, sizeof record);
    const int own = GetOwnChair();
    record.userId = app->GetMyUserId();
    record.roomId = app->GetRoomId();
    record.tableNo = app->GetTableNo();
    record.seat = own;
    // The turn goes to the seat before the own one. ThrowCards rebuilds the fields ahead of the
    // combination itself, so from this record it takes the combination alone.
    record.nextSeat = SeatBefore(own);
    record.combination = combination;
    std::string text;
    const int code = channel->ThrowCards(text, &record);
    OnTurnRequestAnswered(code, text);
    return code;
}

// ---- passing and refusals -----------------------------------------------------------------------

void CTableView::Pass()
{
    if (IsOnlooker() || passButton == nullptr || !passButton->IsShown() || !passButton->IsEnabled())
        return;
    HideActionButtons();
    ClearSelection();
    CGameFrameApp* app = GetFrameApp();
    CCardGameChannel* channel = Channel();
    if (app == nullptr || channel == nullptr)
        return;
    // Unlike a throw, the channel sends this body as it stands, so the identity fields have to be
    // filled in here and the unused bytes zeroed.
    PassRequest body;
    std::memset(&body, 0, sizeof body);
    body.userId = app->GetMyUserId();
    body.roomId = app->GetRoomId();
    body.chair = GetOwnChair();
    body.tableNo = app->GetTableNo();
    body.leadSeat = TrickSeat();
    std::string text;
    OnTurnRequestAnswered(channel->Pass(text, &body), text);
}

void CTableView::OnTurnRequestAnswered(int code, const std::string& text)
{
    if (code == kCardGameReplyDone)
        return;
    CTableStateStore* store = Store();
    // The turn may have moved on while the request waited. Buttons and refusal text are then left
    // out, since they would belong to a turn that is over.
    if (store == nullptr || store->GetCurrentSeat() != GetOwnChair())
        return;
    // The buttons were hidden for the request: the player gets them back.
    OnTurnStarted();
    CGameFrameApp* app = GetFrameApp();
    if (app == nullptr || text.empty())
        return;
    const std::string head = " <z=qz系统通知> <c=255>";
    const std::string tail = "\r\n";
    // One byte stays free for the terminator, and head and tail are kept whole: just the server's
    // text gives way, at a length GbkCutLength picks so that no two-byte character is split.
    const size_t room = kChatLineSize - 1 - head.size() - tail.size();
    const std::string line = head + text.substr(0, host::GbkCutLength(text, room)) + tail;
    app->AddChatText(line.c_str());
}
