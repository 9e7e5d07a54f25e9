// The game's table: the beating search behind every suggestion, the clean hint that keeps value
// groups whole, and the hint button's cycle.
//
// Index: helpers | trick and hand | beating search | clean hint | hint button
#include <algorithm>
#include <cstring>

#include "game/TableView.h"
#include "rules/Card.h"
#include "rules/GameLogic.h"

namespace {

constexpr uint32_t kAnyType = 0;

// One finder of the beating search, tried in table order.
enum class Finder { kSingle, kPair, kStraight, kPairRun, kGroup, k510K, kJokers, kDoubleBomb };

struct FinderStep {
    uint32_t bit;  // the type the finder answers with
    Finder finder;
    int size;        // cards of a group, jokers of a joker group
    uint32_t beats;  // the types on the table it may answer
};

// From the weakest family up: a bomb answers any type its beats set holds, so the first finder
// that answers gives the weakest combination that beats the table.
constexpr FinderStep kSteps[] = {
    {kGameSingle, Finder::kSingle, 0, 0x1},
    {kGamePair, Finder::kPair, 0, 0x2},
    {kGameStraight, Finder::kStraight, 0, 0x4},
    {kGamePairRun, Finder::kPairRun, 0, 0x8},
    {kGameGroup3, Finder::kGroup, 3, 0x27},
    {kGameGroup4, Finder::kGroup, 4, 0x67},
    {kGame510K, Finder::k510K, 0, 0xE7},
    {kGameJokers2, Finder::kJokers, 2, 0x1E7},
    {kGameGroup5, Finder::kGroup, 5, 0x3E7},
    {kGameJokers3, Finder::kJokers, 3, 0x7E7},
    {kGameGroup6, Finder::kGroup, 6, 0xFE7},
    {kGameJokers4, Finder::kJokers, 4, 0xFE7},
    {kGameGroup7, Finder::kGroup, 7, 0x3FE7},
    {kGameJokers5, Finder::kJokers, 5, 0x3FE7},
    {kGameGroup8, Finder::kGroup, 8, 0xFFE7},
    {kGameJokers6, Finder::kJokers, 6, 0xFFE7},
    {kGameGroup9, Finder::kGroup, 9, 0x3FFE7},
    {kGameGroup10, Finder::kGroup, 10, 0x7FFE7},
    {kGameGroup11, Finder::kGroup, 11, 0xFFFE7},
    {kGameGroup12, Finder::kGroup, 12, 0x1FFFE7},
    {kGameDoubleBomb, Finder::kDoubleBomb, 0, kGameDoubleBombMask},
};

constexpr int kFirstRunLength = 3;
constexpr int kValueFive = 4;  // values run from 1 for the 2 to 13 for the ace
constexpr int kValueTen = 9;
constexpr int kValueKing = 12;
constexpr int kLastRunLength = 12;

bool Within(uint32_t type, uint32_t set)
{
    return (type & ~set) == 0;
}

bool RunFinder(CGameLogic& logic, const FinderStep& step, const int32_t* ids, int n, const int32_t* buckets,
               CardCombination& record)
{
    switch (step.finder) {
    case Finder::kSingle:
        return logic.FindSingleAbove(ids, n, buckets, kWeightBuckets, record);
    case Finder::kPair:
        return logic.FindPairAbove(ids, n, buckets, kWeightBuckets, record);
    case Finder::kStraight:
        for (int len = kFirstRunLength; len <= kLastRunLength; ++len)
            if (logic.FindStraightAbove(ids, n, buckets, kWeightBuckets, record, len))
                return true;
        return false;
    case Finder::kPairRun:
        for (int pairs = kFirstRunLength; pairs <= kLastRunLength; ++pairs)
            if (logic.FindPairRunAbove(ids, n, buckets, kWeightBuckets, record, pairs))
                return true;
        return false;
    case Finder::kGroup:
        return logic.FindSameRankGroupAbove(ids, n, buckets, kWeightBuckets, record, step.size);
    case Finder::k510K:
        return logic.Find510KAbove(ids, n, buckets, kWeightBuckets, record);
    case Finder::kJokers:
        return logic.FindJokerGroupAbove(ids, n, buckets, kWeightBuckets, record, step.size);
    case Finder::kDoubleBomb:
        return logic.FindDoubleBombAbove(ids, n, buckets, kWeightBuckets, record);
    }
    return false;
}

// Value counts of a combination's cards (kValueBuckets).
void CountCombination(const CardCombination& c, int32_t* values)
{
    std::fill(values, values + kValueBuckets, 0);
    const int n = CombinationCardCount(c);
    for (int i = 0; i < n; ++i) {
        if (!IsValidCardId(c.ids[i]))
            continue;
        const int v = CallCardValue(c.ids[i]);
        if (v >= 0 && v < kValueBuckets)
            ++values[v];
    }
}

// Every value of the candidate taken whole from the hand, the two jokers counting as one value;
// a candidate with a 5, a 10 and a K is welcome even when it breaks a group.
bool IsCleanCandidate(const CardCombination& c, const int32_t* handValues)
{
    int32_t took[kValueBuckets];
    CountCombination(c, took);
    if (took[kValueFive] > 0 && took[kValueTen] > 0 && took[kValueKing] > 0)
        return true;
    for (int v = 1; v < kSmallJokerValue; ++v)
        if (took[v] != 0 && took[v] != handValues[v])
            return false;
    const int jokers = took[kSmallJokerValue] + took[kBigJokerValue];
    return jokers == 0 || jokers == handValues[kSmallJokerValue] + handValues[kBigJokerValue];
}

}  // namespace

// ---- trick and hand ------------------------------------------------------------------------

int CTableView::ReadOwnHand(int32_t* ids, int32_t* values)
{
    std::fill(ids, ids + kMaxHandCards, kNoCard);
    const int n = GetOwnCards(ids, kMaxHandCards);
    if (values)
        CountOwnCardsByValue(values, kValueBuckets);
    return n;
}

void CTableView::ShowSuggestion(const CardCombination& found)
{
    MarkCardsSelected(found.ids, CombinationCardCount(found));
    UpdateThrowButton();
    PlaySound("Snd_HitCard", 1, nullptr);
}

CGameLogic& CTableView::ScratchLogic()
{
    static CGameLogic logic;
    logic.SetLevelValue(1);
    return logic;
}

void CTableView::ClearHintMemories()
{
    ClearCombination(rawHint);
    ClearCombination(cleanHint);
}

// ---- beating search ------------------------------------------------------------------------

int CTableView::FindBeatingCombination(const int32_t* hand, int handCount, int32_t* out, int capacity,
                                       CardCombination toBeat, CardCombination* found, uint32_t mask)
{
    if (found == nullptr)
        return 0;
    *found = toBeat;
    if (hand == nullptr || handCount <= 0)
        return 0;
    CGameLogic& logic = GetGameLogic();
    int32_t buckets[kWeightBuckets] = {};
    logic.CountByOrderValue(hand, handCount, buckets);
    const uint32_t type = toBeat.type;
    const bool onTrick = TrickSeat() != -1;
    bool answered = false;
    for (const FinderStep& step : kSteps) {
        if ((mask & step.bit) == 0 || !Within(type, step.beats))
            continue;
        // A double bomb never leads, whatever the record says.
        if (step.finder == Finder::kDoubleBomb && !onTrick)
            continue;
        if (RunFinder(logic, step, hand, handCount, buckets, *found)) {
            answered = true;
            break;
        }
    }
    if (!answered)
        return 0;
    if (out && capacity > 0) {
        const int n = std::min(CombinationCardCount(*found), capacity);
        std::copy(found->ids, found->ids + n, out);
        std::fill(out + n, out + capacity, kNoCard);
    }
    return 1;
}

// ---- clean hint ----------------------------------------------------------------------------

int CTableView::FindCleanHint()
{
    int32_t hand[kMaxHandCards];
    int32_t values[kValueBuckets];
    const int n = ReadOwnHand(hand, values);
    const CardCombination trick = TrickCombination();
    CardCombination candidate = cleanHint.type != kAnyType ? cleanHint : trick;

    // The whole hand when it goes out at once.
    CGameLogic& scratch = ScratchLogic();
    CombinationList readings;
    ClearCombinationList(readings);
    if (n > 0 &&
        scratch.FindCombinations(GetOwnChair(), hand, kMaxHandCards, readings, trick, kGameAllTypes) &&
        scratch.PickBeatingCandidate(trick, readings)) {
        MarkCardsSelected(hand, n);
        UpdateThrowButton();
        PlaySound("Snd_HitCard", 1, nullptr);
        return 1;
    }

    int32_t ids[kMaxCombinationCards];
    for (int tries = 0; tries < kMaxHintCandidates; ++tries) {
        if (!FindBeatingCombination(hand, n, ids, kMaxCombinationCards, candidate, &candidate, kGameAllTypes))
            return 0;
        if (IsCleanCandidate(candidate, values)) {
            cleanHint = candidate;
            ShowSuggestion(candidate);
            return 1;
        }
    }
    return 0;
}

// ---- hint button ---------------------------------------------------------------------------

void CTableView::ShowHint()
{
    if (TrickSeat() == -1)
        return;
    ClearSelection();
    if (FindCleanHint()) {
        UpdateArrangeButtons();
        return;
    }
    int32_t hand[kMaxHandCards];
    const int n = ReadOwnHand(hand, nullptr);
    int32_t ids[kMaxCombinationCards];
    const CardCombination trick = TrickCombination();
    if (rawHint.type != kAnyType) {
        // The plain cycle goes on from its last suggestion; past its strongest the clean cycle
        // starts over, then the plain one.
        if (FindBeatingCombination(hand, n, ids, kMaxCombinationCards, rawHint, &rawHint, kGameAllTypes)) {
            ShowSuggestion(rawHint);
            return;
        }
        ClearCombination(cleanHint);
        if (FindCleanHint()) {
            ClearCombination(rawHint);
            UpdateArrangeButtons();
            return;
        }
    }
    if (FindBeatingCombination(hand, n, ids, kMaxCombinationCards, trick, &rawHint, kGameAllTypes)) {
        ShowSuggestion(rawHint);
        return;
    }
    Pass();
}
