/*
 * Gathers, orders, selects and places the card sprites of a seat's hand and answers the pointer
 * events on them. Work on a hand starts with HandOf, which copies matching entries of cardSprites
 * into a local pointer array; changes then go straight to the shared sprites. Seats are passed as
 * chair numbers, and GetViewIndex turns a chair into its place relative to the own chair, which is
 * 0. A press sets dragAnchor, drag events mark the range from there, and the release calls
 * ToggleDragRange. The pick buttons and the sort toggle share lastPickButton, which tells a
 * repeated press from a new one.
 */
#include <algorithm>

#include "engine/objects/LmAnimation.h"
#include "engine/objects/LmControl.h"
#include "engine/objects/LmInputModule.h"
#include "game/base/CardGroupView.h"
#include "game/base/CardPlayerBoard.h"
#include "game/base/CardTableView.h"
#include "rules/Card.h"

namespace {

// Sprites are owned by the view; a card's value 1..15 and -1 for no card.
int ValueOf(int id)
{
    return id < 0 ? -1 : CallCardValue(id);
}

}  // namespace

// The out array must have room for kMaxSprites pointers, since the scan is capped there and not by
// the caller. Entries come in cardSprites order, which need not follow position, so callers that
// care about order sort the array or compare positions.
int CCardTableView::HandOf(int chair, CCardGroupView** out)
{
    int n = 0;
    const int count = std::min(GetCardSpriteCount(), kMaxSprites);
    for (int i = 0; i < count; ++i) {
        CCardGroupView* card = cardSprites[i];
        if (card && card->ownerChair == chair && card->state == kCardInHand)
            out[n++] = card;
    }
    return n;
}

// Returns 1 when the event is consumed and 0 when it is left to others.
int CCardTableView::OnCardSpriteEvent(LmEvent* event)
{
    auto* card = reinterpret_cast<CCardGroupView*>(event->p1);
    const int32_t id = event->eventId;
    // Handled before the null test on card, because a press on the table need not carry a sprite.
    if (id == kTvEvTableRightPress) {
        if (IsPressOnTable(event)) {
            ClearSelection();
            UpdateThrowButton();
        }
        return 1;
    }
    if (card == nullptr)
        return 0;
    const int own = GetOwnChair();
    const bool ownCard = card->ownerChair == own && card->state == kCardInHand;
    // An onlooker's left presses, releases and drags are swallowed here, so the watched hand
    // cannot be marked by dragging; hover events still reach the switch.
    if (IsOnlooker() && (id == kCardEvLeftDown || id == kCardEvLeftUp || id == kCardEvDrag))
        return 1;
    switch (id) {
    case kCardEvLeftDown:
        if (ownCard) {
            if (card->viewPosition == 0) {
                dragAnchor = card->position;
                card->inDragRange = 1;
            } else {
                // -1 means no anchor yet; the drag branch then takes one from the card it is
                // called for.
                dragAnchor = -1;
            }
        }
        return 1;
    case kCardEvLeftUp:
        if (ownCard)
            ToggleDragRange();
        return 1;
    case kCardEvRightDown:
        ThrowSelected();
        return 1;
    case kCardEvDrag: {
        // p2 is the input state of the drag (the engine's pointer record).
        const auto* pointer = reinterpret_cast<const LmInputState*>(event->p2);
        if (!ownCard || card->viewPosition != 0 || pointer == nullptr)
            return 1;
        CCardGroupView* hand[kMaxSprites];
        const int n = HandOf(own, hand);
        const double x = pointer->x;
        int b = -1, c = -1;
        double bestDepth = 0;
        // Cards overlap, so several pictures can contain x; the one with the greatest depth wins.
        // The interval is half open: a picture at left 100 and width 20 is hit from 100 up to but
        // not including 120. Meanwhile c collects the highest position in the hand.
        for (int i = 0; i < n; ++i) {
            CCardGroupView* h = hand[i];
            c = std::max(c, h->position);
            CLmObject* pic = h->GetPicture() ? static_cast<CLmObject*>(h->GetPicture()) : h;
            if (pic->GetLeft() <= x && x < pic->GetLeft() + pic->GetWidth() &&
                (b == -1 || pic->GetDepth() > bestDepth)) {
                b = h->position;
                bestDepth = pic->GetDepth();
            }
        }
        // Without an anchor this event only sets one; the range is marked from the next drag event
        // on.
        if (dragAnchor == -1) {
            dragAnchor = card->position;
            return 1;
        }
        // The pointer is beside the cards: right of the dragged card the range runs to the highest
        // position, otherwise to position 0.
        if (b == -1)
            b = x > card->GetX() ? c : 0;
        // The drag may go either way from the anchor: anchor 5 and hit 2 give positions 2 to 5.
        // Cards outside are written 0, so a range that shrinks also loses its old marks.
        const int lo = std::min(dragAnchor, b), hi = std::max(dragAnchor, b);
        for (int i = 0; i < n; ++i) {
            hand[i]->inDragRange = hand[i]->position >= lo && hand[i]->position <= hi;
            hand[i]->Redraw();
        }
        return 1;
    }
    case kCardEvEnter:
        if (card->state == kCardInHand && card->viewPosition == 0)
            LmShowHandCursor(this);
        if (ownCard && !card->hoverMark) {
            CCardGroupView* hand[kMaxSprites];
            const int n = HandOf(own, hand);
            // The other own cards lose their mark first, even when the delay below keeps this card
            // from getting one.
            for (int i = 0; i < n; ++i) {
                if (hand[i] != card && hand[i]->hoverMark) {
                    hand[i]->hoverMark = 0;
                    hand[i]->Redraw();
                }
            }
            // A card whose selectionTime is no more than kHoverDelayMs old is not marked on entry.
            if (GetTime() - card->selectionTime > kHoverDelayMs)
                card->hoverMark = 1;
            card->Redraw();
        }
        return 1;
    case kCardEvLeave:
        LmShowArrowCursor(this);
        card->hoverMark = 0;
        card->Redraw();
        return 1;
    default:
        return 0;
    }
}

// Works as a toggle: the first press selects, a second press of the same button leaves the
// selection cleared, and a third selects again because lastPickButton went back to 0. Another
// button replaces the selection, since it is cleared up front.
void CCardTableView::PickByButton(int command, int count)
{
    PlaySound("Snd_HitCard", 1, nullptr);
    ClearSelection();
    if (command == lastPickButton) {
        UpdateThrowButton();
        lastPickButton = 0;
        return;
    }
    PickCardsOfCount(count);
    lastPickButton = command;
}

// Selects the cards whose value occurs exactly count times in the own hand. With count 2, a value
// held three times stays unselected. The present selection is added to, so the caller clears it
// first if it wants a fresh one.
void CCardTableView::PickCardsOfCount(int count)
{
    int buckets[16];
    CountOwnCardsByValue(buckets, 16);
    CCardGroupView* hand[kMaxSprites];
    const int n = HandOf(GetOwnChair(), hand);
    for (int i = 0; i < n; ++i) {
        const int v = ValueOf(hand[i]->cardId);
        // The range test comes before the index: hidden cards give -1, and buckets has only slots
        // 0 to 15.
        if (v >= 0 && v < 16 && buckets[v] == count) {
            hand[i]->selected = 1;
            hand[i]->Redraw();
        }
    }
    UpdateThrowButton();
}

// Switches between mode 3 and the mode used before it, for example 1 to 3 and back to 1. Resetting
// lastPickButton makes the next pick button select instead of clear.
void CCardTableView::ToggleAlternateSort()
{
    lastPickButton = 0;
    if (sortMode == 3) {
        sortMode = previousSortMode;
    } else {
        previousSortMode = sortMode;
        sortMode = 3;
    }
    SortOwnHand(sortMode);
    PlaySound("snd_sort", 1, nullptr);
}

// The own hand keeps its positions; other seats are renumbered by OrderSeatCards. The count label
// comes last because it is placed beside the card at an end position.
void CCardTableView::LayoutSeatCards(int chair)
{
    CCardGroupView* hand[kMaxSprites];
    const int n = HandOf(chair, hand);
    const bool own = GetViewIndex(chair) == 0;
    for (int i = 0; i < n; ++i) {
        if (!own)
            hand[i]->position = i;
        hand[i]->rowSize = n;
        hand[i]->Redraw();
    }
    if (!own)
        OrderSeatCards(chair);
    UpdateSeatCardCount(chair, n);
}

// Only other seats with a board are served; view 0 and unknown chairs leave at once. A count of 0
// is still written to the board, but there is no card to place it by.
void CCardTableView::UpdateSeatCardCount(int chair, int count)
{
    const int view = GetViewIndex(chair);
    if (view <= 0 || view >= kMaxBoards || boards[view] == nullptr)
        return;
    CCardPlayerBoard* board = boards[view];
    board->SetRestCount(count);
    if (count <= 0)
        return;
    const int chairs = GetChairs();
    // The label goes left of position 0 for view 1, and for view 2 at a four-seat table; elsewhere
    // it goes right of the last card, position 9 for a count of 10.
    const bool atFirst = view == 1 || (view == 2 && chairs == 4);
    const int wanted = atFirst ? 0 : count - 1;
    CCardGroupView* hand[kMaxSprites];
    const int n = HandOf(chair, hand);
    for (int i = 0; i < n; ++i) {
        if (hand[i]->position != wanted)
            continue;
        // The small width is used when it is set. A width of 40 gives half 20 and an offset of 25
        // from the card's x.
        const int half = (hand[i]->smallWidth > 0 ? hand[i]->smallWidth : hand[i]->largeWidth) / 2;
        const int offset = half + 5;
        const int x = static_cast<int>(hand[i]->GetX()) + (atFirst ? -offset : offset);
        board->PlaceRestCount(x, static_cast<int>(hand[i]->GetY()));
        break;
    }
}

// Lightest first, the reverse of SortCardIdsByWeight. Hidden cards share key 0 and the sort is
// stable, so a wholly hidden hand keeps its sprite order.
void CCardTableView::OrderSeatCards(int chair)
{
    CCardGroupView* hand[kMaxSprites];
    const int n = HandOf(chair, hand);
    const int level = GetLevel();
    auto key = [level](const CCardGroupView* c) {
        return c->cardId < 0 ? 0 : CardWeightOf(c->cardId, level);
    };
    std::stable_sort(hand, hand + n,
                     [&](const CCardGroupView* a, const CCardGroupView* b) { return key(a) < key(b); });
    for (int i = 0; i < n; ++i) {
        hand[i]->position = i;
        hand[i]->Redraw();
    }
}

// Adds to the selection and returns how many cards match, counting those already selected. The
// throw button is not refreshed here.
int CCardTableView::SelectValue(int value)
{
    CCardGroupView* hand[kMaxSprites];
    const int n = HandOf(GetOwnChair(), hand);
    int picked = 0;
    for (int i = 0; i < n; ++i) {
        if (ValueOf(hand[i]->cardId) == value) {
            hand[i]->selected = 1;
            hand[i]->Redraw();
            ++picked;
        }
    }
    return picked;
}

// Each id takes one sprite that is not yet selected, so an id listed twice selects two sprites
// when the hand holds two. Ids without a match are passed over.
void CCardTableView::MarkCardsSelected(const int* ids, int count)
{
    CCardGroupView* hand[kMaxSprites];
    const int n = HandOf(GetOwnChair(), hand);
    for (int k = 0; k < count; ++k) {
        if (ids[k] < 0)
            continue;
        for (int i = 0; i < n; ++i) {
            if (hand[i]->cardId == ids[k] && !hand[i]->selected) {
                hand[i]->selected = 1;
                hand[i]->Redraw();
                break;
            }
        }
    }
}

// Gives a hand its faces, heaviest at position 0. It works on a copy, so the caller's ids keep
// their order.
void CCardTableView::SetSeatCards(int chair, const int* ids, int count)
{
    int sorted[kMaxHand];
    count = std::max(0, std::min(count, kMaxHand));
    std::copy(ids, ids + count, sorted);
    const int valid = SortCardIdsByWeight(sorted, count);
    CCardGroupView* hand[kMaxSprites];
    const int n = HandOf(chair, hand);
    // The known ids must match the sprites one for one; 20 sprites and 27 ids change nothing. This
    // also keeps sorted[i] below within the ids that were copied.
    if (valid == 0 || valid != n)
        return;
    for (int i = 0; i < n; ++i) {
        hand[i]->revealed = 1;
        hand[i]->rowSize = n;
        hand[i]->position = i;
        hand[i]->cardId = sorted[i];
        hand[i]->Redraw();
    }
}

// Falls back to the first sprite of the hand when the id is not found, as with hidden cards, so a
// result does not prove the id matched. Null means an empty hand.
CCardGroupView* CCardTableView::FindCardSprite(int chair, int cardId)
{
    CCardGroupView* hand[kMaxSprites];
    const int n = HandOf(chair, hand);
    for (int i = 0; i < n; ++i) {
        if (hand[i]->cardId == cardId)
            return hand[i];
    }
    return n > 0 ? hand[0] : nullptr;
}

// Chair -1 counts the state over all seats.
int CCardTableView::CountSprites(int chair, int state)
{
    int n = 0;
    const int count = std::min(GetCardSpriteCount(), kMaxSprites);
    for (int i = 0; i < count; ++i) {
        const CCardGroupView* c = cardSprites[i];
        if (c && c->state == state && (chair == -1 || c->ownerChair == chair))
            ++n;
    }
    return n;
}

// The partner sits two seats back: at four seats, own chair 1 goes to 0 and then 3. An invalid own
// chair yields -1 and the answer 0.
int CCardTableView::IsPartnerSeat(int chair)
{
    const int partner = SeatBefore(SeatBefore(GetOwnChair()));
    return partner >= 0 && chair == partner ? 1 : 0;
}

namespace {

// The own cards (selected only, when asked) by descending position.
int CollectOwn(CCardGroupView** hand, int n, bool selectedOnly, int* ids, int capacity)
{
    // Sorts the caller's pointer array only; the sprites and their positions stay as they are.
    std::stable_sort(hand, hand + n, [](const CCardGroupView* a, const CCardGroupView* b) {
        return a->position > b->position;
    });
    int out = 0;
    capacity = std::min(capacity, CCardTableView::kMaxHand);
    for (int i = 0; i < n && out < capacity; ++i) {
        if (!selectedOnly || hand[i]->selected)
            ids[out++] = hand[i]->cardId;
    }
    return out;
}

}  // namespace

// Returns the number of ids written, at most capacity and kMaxHand; further cards are dropped
// without notice.
int CCardTableView::GetSelectedCards(int* ids, int capacity)
{
    CCardGroupView* hand[kMaxSprites];
    const int n = HandOf(GetOwnChair(), hand);
    return CollectOwn(hand, n, true, ids, capacity);
}

int CCardTableView::GetOwnCards(int* ids, int capacity)
{
    CCardGroupView* hand[kMaxSprites];
    const int n = HandOf(GetOwnChair(), hand);
    return CollectOwn(hand, n, false, ids, capacity);
}

// Returns how many cards were counted. Hidden cards and values of size or more are skipped, so the
// result can be below the hand size.
int CCardTableView::CountOwnCardsByValue(int* buckets, int size)
{
    std::fill(buckets, buckets + std::max(size, 0), 0);
    CCardGroupView* hand[kMaxSprites];
    const int n = HandOf(GetOwnChair(), hand);
    int counted = 0;
    for (int i = 0; i < n; ++i) {
        const int v = ValueOf(hand[i]->cardId);
        if (v >= 0 && v < size) {
            ++buckets[v];
            ++counted;
        }
    }
    return counted;
}

// Sorts in place, heaviest first, and returns the number of valid ids; negative ids end up behind
// them.
int CCardTableView::SortCardIdsByWeight(int* ids, int count)
{
    const int level = GetLevel();
    // Valid ids move to the front so the -1 holes never split the hand.
    int* end = std::stable_partition(ids, ids + count, [](int id) { return id >= 0; });
    const int valid = static_cast<int>(end - ids);
    // Wide keys: the level comes from the server and may be anything.
    std::stable_sort(ids, end, [level](int a, int b) {
        // The larger id breaks a tie in weight. Weight 14 with id 5 gives 14005 and beats weight
        // 13 with id 51, 13051.
        return int64_t{CardWeightOf(a, level)} * 1000 + a > int64_t{CardWeightOf(b, level)} * 1000 + b;
    });
    return valid;
}

// Counts forward from the own chair: with own chair 2 of 4, chairs 2, 3, 0, 1 become views 0, 1,
// 2, 3. A chair outside the table gives -1, which callers test before indexing boards.
int CCardTableView::GetViewIndex(int chair)
{
    const int chairs = GetChairs();
    if (chairs <= 0 || chair < 0 || chair >= chairs)
        return -1;
    const int own = GetOwnChair();
    for (int j = 0; j < chairs; ++j) {
        if ((own + j) % chairs == chair)
            return j;
    }
    return -1;
}

int CCardTableView::SeatBefore(int chair)
{
    const int chairs = GetChairs();
    if (chairs <= 0 || chair < 0 || chair >= chairs)
        return -1;
    // Adding chairs first keeps the remainder from going negative: chair 0 of 4 gives 3 % 4 = 3.
    return (chair + chairs - 1) % chairs;
}

int CCardTableView::SeatAfter(int chair)
{
    const int chairs = GetChairs();
    if (chairs <= 0 || chair < 0 || chair >= chairs)
        return -1;
    // Wraps at the end: chair 3 of 4 is followed by 0.
    return (chair + 1) % chairs;
}
