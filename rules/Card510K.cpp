/*
 * Splits a hand into 5-10-K triples and writes each as a finished combination record. Valid fives,
 * tens and kings are collected twice, by suit and face and by face alone. The one-suit triples are
 * formed first and their cards struck from the second collection, so the mixed pass works only on
 * what is left. Each list refuses further triples once it holds 16.
 */
#include "rules/Card510K.h"

#include <algorithm>

namespace {

constexpr int kSuits = 4;
constexpr int kFaces = 3;  // 5, 10, K

// Ids of one face, taken from the front.
struct FaceList {
    int32_t ids[kMaxCombinationCards];
    int size = 0;
    int front = 0;

    int Left() const { return size - front; }
    void Push(int32_t id)
    {
        if (size < kMaxCombinationCards)
            ids[size++] = id;
    }
    // Has no bounds test, so a caller may take at most Left() entries.
    int32_t Take() { return ids[front++]; }
    // Removes one entry equal to id from what is left.
    void Remove(int32_t id)
    {
        int32_t* const end = ids + size;
        int32_t* const at = std::find(ids + front, end, id);
        if (at != end) {
            std::copy(at + 1, end, at);
            --size;
        }
    }
};

int FaceIndex(int face)
{
    switch (face) {
    case kFaceFive:
        return 0;
    case kFaceTen:
        return 1;
    case kFaceKing:
        return 2;
    default:
        return -1;
    }
}

void Append(Triple510KList& list, int32_t five, int32_t ten, int32_t king)
{
    // A full list drops the triple, although its cards have already left the face lists.
    if (list.count < 0 || list.count >= kMax510KTriples)
        return;
    CardCombination& record = list.triples[list.count++];
    ClearCombination(record);
    record.type = kGame510K;
    record.beatMask = kGame510KMask;
    record.value = Value510K(CallCardSuit(five), CallCardSuit(ten), CallCardSuit(king));
    record.count = 3;
    record.ids[0] = five;
    record.ids[1] = ten;
    record.ids[2] = king;
}

void ClearList(Triple510KList& list)
{
    for (CardCombination& record : list.triples)
        ClearCombination(record);
    list.count = 0;
}

}  // namespace

int Analyse510K(const int32_t* hand, int n, Triple510KList& sameSuit, Triple510KList& mixed)
{
    ClearList(sameSuit);
    ClearList(mixed);
    if (!hand || n <= 0)
        return 0;

    FaceList bySuit[kSuits][kFaces];
    FaceList all[kFaces];
    // From the last entry to the first: the triples take the cards nearest the end first.
    for (int i = n - 1; i >= 0; --i) {
        const int32_t id = hand[i];
        // The kNoCard slots of a padded hand are stepped over; they do not end the walk.
        if (!IsValidCardId(id))
            continue;
        const int face = FaceIndex(CallCardFace(id));
        const int suit = CallCardSuit(id);
        if (face < 0 || suit < 0 || suit >= kSuits)
            continue;
        bySuit[suit][face].Push(id);
        all[face].Push(id);
    }

    for (int suit = 0; suit < kSuits; ++suit) {
        FaceList* lists = bySuit[suit];
        // The scarcest face sets the number: two fives, one ten and three kings of a suit give one
        // triple.
        const int triples = std::min({lists[0].Left(), lists[1].Left(), lists[2].Left()});
        for (int t = 0; t < triples; ++t) {
            int32_t ids[kFaces];
            for (int face = 0; face < kFaces; ++face) {
                ids[face] = lists[face].Take();
                // Without this a card used here could turn up again in a mixed triple.
                all[face].Remove(ids[face]);
            }
            Append(sameSuit, ids[0], ids[1], ids[2]);
        }
    }

    // No suit has all three faces left by now, so Append values these triples at 430.
    const int triples = std::min({all[0].Left(), all[1].Left(), all[2].Left()});
    for (int t = 0; t < triples; ++t) {
        const int32_t five = all[0].Take();
        const int32_t ten = all[1].Take();
        const int32_t king = all[2].Take();
        Append(mixed, five, ten, king);
    }
    return sameSuit.count + mixed.count;
}
