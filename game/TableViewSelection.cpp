// Choosing cards: presses and drags on the own hand, clearing the selection and the group
// buttons "炸弹" and "510K" (a second press drops what the first selected).

#include <algorithm>

#include "game/CardSprite.h"
#include "game/TableView.h"
#include "rules/Card.h"
#include "rules/Card510K.h"

// Auto-play is toggled only while it is on, so a press on a card ends it, and this happens before
// the base class handles the press. The drag flag is tested after the base call, so the redraw
// reflects what that call left in it.
int CTableView::OnCardSpriteEvent(LmEvent* event)
{
    const int32_t id = event->eventId;
    if ((id == kCardEvLeftDown || id == kCardEvRightDown) && GetAutoPlay())
        ToggleAutoPlay();
    const int handled = CCardTableView::OnCardSpriteEvent(event);
    // The pressed card shows its drag mark at once.
    auto* card = reinterpret_cast<CCardGroupView*>(event->p1);
    if (id == kCardEvLeftDown && card && card->inDragRange)
        card->Redraw();
    return handled;
}

// Flips the cards marked by a drag as one block. With two raised and one lowered, the first pass
// raises all three and a second pass over the same range lowers them. An empty range changes no
// card, but the sound and the button updates still run.
void CTableView::ToggleDragRange()
{
    CCardGroupView* hand[kMaxSprites];
    const int n = HandOf(GetOwnChair(), hand);
    int selected = 0, unselected = 0;
    for (int i = 0; i < n; ++i) {
        if (hand[i]->inDragRange)
            ++(hand[i]->selected ? selected : unselected);
    }
    // A range that is all raised goes down; any other range goes up.
    const bool deselect = selected > 0 && unselected == 0;
    for (int i = 0; i < n; ++i) {
        if (!hand[i]->inDragRange)
            continue;
        if (deselect)
            hand[i]->Deselect();
        else
            hand[i]->Select();
    }
    PlaySound("Snd_HitCard", 1, nullptr);
    UpdateThrowButton();
    UpdateArrangeButtons();
}

// Lowers the whole own hand by writing the flags directly, and redraws only cards that were
// selected. The throw button is not updated here; DropGroupSelection does that itself when it ends
// a pick.
void CTableView::ClearSelection()
{
    CCardGroupView* hand[kMaxSprites];
    const int n = HandOf(GetOwnChair(), hand);
    for (int i = 0; i < n; ++i) {
        if (!hand[i]->selected)
            continue;
        hand[i]->selected = 0;
        hand[i]->highlight = 0;
        hand[i]->Redraw();
    }
    selectedCount = 0;
    UpdateArrangeButtons();
}

// Clears the flag alone: pictures, highlight and selectedCount stay as they are, unlike in
// ClearSelection.
void CTableView::DropSelectedFlags()
{
    CCardGroupView* hand[kMaxSprites];
    const int n = HandOf(GetOwnChair(), hand);
    for (int i = 0; i < n; ++i)
        hand[i]->selected = 0;
}

// Clears the hand first in either case. It returns true if the same button made the last pick,
// which tells the caller to stop; after another button it returns false and the new pick starts
// from an empty selection.
bool CTableView::DropGroupSelection(int32_t button)
{
    PlaySound("Snd_HitCard", 1, nullptr);
    ClearSelection();
    if (lastPickButton != button)
        return false;
    UpdateThrowButton();
    lastPickButton = 0;
    UpdateArrangeButtons();
    return true;
}

void CTableView::PickBombs()
{
    if (DropGroupSelection(kEvPickBombs))
        return;
    int buckets[kValueBuckets];
    CountOwnCardsByValue(buckets, kValueBuckets);
    // Small and big jokers count together: one of each makes 2, so both are selected although
    // neither value reaches kMinGroupSize.
    const bool jokers = buckets[kSmallJokerValue] + buckets[kBigJokerValue] > 1;
    CCardGroupView* hand[kMaxSprites];
    const int n = HandOf(GetOwnChair(), hand);
    for (int i = 0; i < n; ++i) {
        const int id = hand[i]->cardId;
        if (id < 0)
            continue;
        // Values outside the bucket range are skipped, as v indexes buckets below.
        const int v = CallCardValue(id);
        if (v < 1 || v >= kValueBuckets)
            continue;
        // Every same-value group of three or more is a bomb, up to the twelve of three packs.
        const bool joker = v == kSmallJokerValue || v == kBigJokerValue;
        if ((joker && jokers) || buckets[v] >= kMinGroupSize) {
            hand[i]->selected = 1;
            hand[i]->Redraw();
        }
    }
    UpdateThrowButton();
    // Stored even when no card qualified, so the next press of this button only clears.
    lastPickButton = kEvPickBombs;
    UpdateArrangeButtons();
}

void CTableView::Select510K()
{
    if (DropGroupSelection(kEvSelect510K))
        return;
    int ids[kMaxHand];
    const int n = GetOwnCards(ids, kMaxHand);
    if (n > 0) {
        Triple510KList sameSuit, mixed;
        Analyse510K(ids, n, sameSuit, mixed);
        // Both lists are marked, so the selection is the union of same-suit and mixed triples.
        for (const Triple510KList* list : {&sameSuit, &mixed}) {
            // Keeps the count between 0 and kMax510KTriples before it is used to walk the triples.
            const int triples = std::max(0, std::min(list->count, kMax510KTriples));
            for (int t = 0; t < triples; ++t)
                MarkCardsSelected(list->triples[t].ids, 3);
        }
        UpdateThrowButton();
        lastPickButton = kEvSelect510K;
    }
    UpdateArrangeButtons();
}
