// The order of the own hand: the arrangement modes, the sort buttons, "理牌" and "恢复", and the
// arrangement mode that one view hands to the next.

#include <algorithm>
#include <vector>

#include "engine/core/LmFrameInfo.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "game/CardSprite.h"
#include "game/TableView.h"
#include "rules/Card.h"
#include "rules/GameLogic.h"

namespace {

// UI thread only.
int g_keptArrangementMode = CTableView::kFirstArrangementMode;

// The cast yields null for a null pointer or for a card view that is not a CCardSprite, so both
// count as ungrouped, which is group 0.
int GroupOf(const CCardGroupView* card)
{
    const auto* sprite = dynamic_cast<const CCardSprite*>(card);
    return sprite ? sprite->arrangementGroup : 0;
}

void SetGroup(CCardGroupView* card, int group)
{
    if (auto* sprite = dynamic_cast<CCardSprite*>(card))
        sprite->arrangementGroup = group;
}

struct KeyedCard {
    CCardGroupView* card;
    int group;
    int key;  // ascending
};

// The mode's key of an ungrouped card; n is how many ungrouped own cards share its value.
int ModeKey(int mode, const CCardGroupView* card, int level, const int* sameValue)
{
    const int id = card->cardId;
    // A mode outside 1, 3, 4, 5 and 6 uses the present position as its key, so the ungrouped cards
    // stay in the order they already have.
    if (mode != 1 && mode != 3 && mode != 4 && mode != 5 && mode != 6)
        return card->position;
    // A negative id has no face to weigh, so it gets a neutral key before the card helpers are
    // asked about it.
    if (id < 0)
        return 0;
    const int w = CardWeightOf(id, level);
    const int s = CallCardSuit(id);
    const int v = CallCardValue(id);
    // The range test guards the index; a value outside the buckets is treated as having no equal
    // cards.
    const int n = v >= 0 && v < kValueBuckets ? sameValue[v] : 0;
    switch (mode) {
    case 1:
        // Negating turns the ascending sort into a descending one: weight 12 in suit 2 gives -122
        // and lands left of weight 11 in suit 3 with -113.
        return -(w * 10 + s);
    case 4:
        return w * 10 + s;
    case 3:
        // Suit outranks weight: suit 3 with weight 5 gives -3005 and comes before suit 2 with
        // weight 14 at -2014.
        return -(s * 1000 + w);
    case 6:
        // The count outranks the weight as long as weights stay below 100. Four cards of weight 5
        // give 405 * 10 + s, a single card of weight 14 gives 114 * 10 + s, so the four stand
        // further left.
        return -((w + 100 * n) * 10 + s);
    default:  // 5
        return (w + 100 * n) * 10 + s;
    }
}

}  // namespace

// ---- arranging ----------------------------------------------------------------------------------

void CTableView::SortOwnHand(int mode)
{
    CCardGroupView* hand[kMaxSprites];
    const int n = HandOf(GetOwnChair(), hand);
    if (n == 0)
        return;
    const int level = GetGameLogic().GetLevelValue();
    int sameValue[kValueBuckets] = {};
    for (int i = 0; i < n; ++i) {
        const int id = hand[i]->cardId;
        const int v = id < 0 ? -1 : CallCardValue(id);
        // Grouped cards are left out of the count. With one of three equal cards already arranged,
        // the other two are sorted as a pair.
        if (GroupOf(hand[i]) == 0 && v >= 0 && v < kValueBuckets)
            ++sameValue[v];
    }
    // The keys are taken before any position is rewritten, because the modes that keep the order
    // use the old position as the key.
    std::vector<KeyedCard> keyed;
    keyed.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        keyed.push_back({hand[i], GroupOf(hand[i]), ModeKey(mode, hand[i], level, sameValue)});
    // Arranged cards first, the latest group leftmost, in every mode; ties keep the sprites'
    // order. Comparing the group apart from the key keeps a twelve-card value from outranking
    // a group.
    std::stable_sort(keyed.begin(), keyed.end(), [](const KeyedCard& a, const KeyedCard& b) {
        if (a.group != b.group)
            return a.group > b.group;
        // Two cards of the same nonzero group compare as equal, so the stable sort leaves them in
        // the order HandOf delivered them.
        return a.group == 0 && a.key < b.key;
    });
    // Positions are renumbered from 0 without gaps, and each card learns the new row length before
    // it is redrawn.
    for (int k = 0; k < n; ++k) {
        keyed[static_cast<size_t>(k)].card->position = k;
        keyed[static_cast<size_t>(k)].card->rowSize = n;
        keyed[static_cast<size_t>(k)].card->Redraw();
    }
}

void CTableView::ArrangeForSortButton()
{
    lastPickButton = 0;
    DropSelectedFlags();
    SortOwnHand(sortMode);
    PlaySound("snd_sort", 1, nullptr);
    UpdateThrowButton();
    UpdateArrangeButtons();
}

void CTableView::ToggleSortByCount()
{
    if (sortMode == 6) {
        sortMode = 5;
    } else if (sortMode == 5) {
        // Switching between 5 and 6 leaves previousSortMode alone, so it still names the mode used
        // before sorting by count.
        sortMode = 6;
    } else {
        previousSortMode = sortMode;
        sortMode = 6;
    }
    ArrangeForSortButton();
}

void CTableView::ToggleSortBigSmall()
{
    // Mode 3 first falls back to the mode before it, and the next line then flips that one: a
    // previous 1 ends as 4, a previous 4 ends as 1.
    if (sortMode == 3)
        sortMode = previousSortMode;
    sortMode = sortMode == 1 ? 4 : 1;
    if (CLmButton* button = sortButtons[kSortBigButton]) {
        LmFrameInfo frames{};
        GetResFrame(&frames, sortMode == 4 ? "btn_SortSmall" : "btn_SortBig", 0);
        // Without the picture the button keeps the frames it has; the mode changes all the same.
        if (frames.image)
            button->SetFrames(&frames, 1);
    }
    ArrangeForSortButton();
}

void CTableView::ArrangeSelection()
{
    CCardGroupView* hand[kMaxSprites];
    const int n = HandOf(GetOwnChair(), hand);
    // Starting from 0 makes the first group of an untouched hand begin at number 1.
    int highest = 0;
    std::vector<CCardGroupView*> picked;
    for (int i = 0; i < n; ++i) {
        highest = std::max(highest, GroupOf(hand[i]));
        if (hand[i]->selected)
            picked.push_back(hand[i]);
    }
    // Numbers are handed out from right to left. With highest 2 and cards picked at positions 3, 5
    // and 9, position 9 gets 3, 5 gets 4 and 3 gets 5; SortOwnHand then puts them at the left end
    // in their old order.
    std::stable_sort(picked.begin(), picked.end(), [](const CCardGroupView* a, const CCardGroupView* b) {
        return a->position > b->position;
    });
    // The leftmost selected card gets the highest number, so the group keeps its order.
    for (size_t i = 0; i < picked.size(); ++i) {
        SetGroup(picked[i], highest + 1 + static_cast<int>(i));
        picked[i]->selected = 0;
    }
    SortOwnHand(sortMode);
    UpdateThrowButton();
    UpdateArrangeButtons();
}

void CTableView::RestoreArrangement()
{
    // This walks the sprite array and not just the own hand, so group numbers and selection flags
    // are cleared on every sprite within the limit.
    const int count = std::min(GetCardSpriteCount(), kMaxSprites);
    for (int i = 0; i < count; ++i) {
        if (CCardGroupView* card = cardSprites[i]) {
            SetGroup(card, 0);
            card->selected = 0;
        }
    }
    SortOwnHand(sortMode);
    UpdateThrowButton();
    UpdateArrangeButtons();
}

void CTableView::UpdateArrangeButtons()
{
    if (IsOnlooker() || (settlementBox && settlementBox->IsShown()) || (resultBox && resultBox->IsShown()))
        return;
    CCardGroupView* hand[kMaxSprites];
    const int n = HandOf(GetOwnChair(), hand);
    bool anySelected = false, anyGrouped = false;
    for (int i = 0; i < n; ++i) {
        anySelected = anySelected || hand[i]->selected;
        anyGrouped = anyGrouped || GroupOf(hand[i]) > 0;
    }
    // A selection takes precedence: with cards both selected and grouped the arrange button is
    // offered, and restore appears only once nothing is selected.
    const bool offerRestore = !anySelected && anyGrouped;
    if (arrangeButton) {
        offerRestore ? arrangeButton->Hide() : arrangeButton->Show();
        arrangeButton->Update();
    }
    if (restoreButton) {
        offerRestore ? restoreButton->Show() : restoreButton->Hide();
        restoreButton->Update();
    }
}

// ---- the mode between views ---------------------------------------------------------------------

void CTableView::KeepArrangementMode()
{
    g_keptArrangementMode = sortMode;
}

int CTableView::KeptArrangementMode()
{
    return g_keptArrangementMode;
}

void CTableView::SetKeptArrangementMode(int mode)
{
    g_keptArrangementMode = mode;
}

// The keeper's lifetime carries the mode: construction loads the kept mode into the view,
// destruction stores the view's mode for the next one. The owner must outlive the keeper.
CTableView::ArrangementModeKeeper::ArrangementModeKeeper(CTableView* owner) : view(owner)
{
    view->sortMode = g_keptArrangementMode;
    view->previousSortMode = g_keptArrangementMode;
}

CTableView::ArrangementModeKeeper::~ArrangementModeKeeper()
{
    // The view's base, which holds the mode, is still whole here.
    g_keptArrangementMode = view->sortMode;
}
