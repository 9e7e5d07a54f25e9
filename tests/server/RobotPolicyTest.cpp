// The robots' play on hands built card by card: the weakest combination that beats the table,
// plain kinds before bombs, the weaker of two bombs, a pass when nothing beats, the weakest
// single on a lead.
#include <gtest/gtest.h>

#include <vector>

#include "rules/GameLogic.h"
#include "server/RobotPolicy.h"

namespace {

// value 1 is the 2 (a level card here), 2 the 3 ... 13 the ace; suit 0..3.
int32_t Card(int value, int suit, int pack = 0)
{
    return pack * 54 + suit * 13 + (value - 1);
}

// The table's combination as the engine reads the cards.
CardCombination Reading(CGameLogic& logic, const std::vector<int32_t>& cards, uint32_t type)
{
    int32_t ids[kRecordHandCards];
    FillMinusOne(ids, kRecordHandCards);
    for (size_t i = 0; i < cards.size(); ++i)
        ids[i] = cards[i];
    CombinationList list;
    EXPECT_TRUE(logic.FindCombinations(0, ids, kRecordHandCards, list, EmptyCombination(), type));
    logic.PickStrongestCandidate(list);
    return list.records[0];
}

std::vector<int> Values(const CardCombination& c)
{
    std::vector<int> out;
    for (int i = 0; i < CombinationCardCount(c); ++i)
        out.push_back(CallCardValue(c.ids[i]));
    return out;
}

struct PolicyCase {
    const char* name;
    std::vector<int32_t> hand;
    std::vector<int32_t> table;  // empty: a lead
    uint32_t tableType;
    bool throws;
    uint32_t type;            // of the throw
    std::vector<int> values;  // of the thrown cards
};

TEST(RobotPolicy, PlaysTheWeakestThatBeatsPlainKindsFirst)
{
    CGameLogic logic;
    const int32_t six[4] = {Card(5, 0), Card(5, 1), Card(5, 2), Card(5, 3)};
    const int32_t nine[4] = {Card(8, 0), Card(8, 1), Card(8, 2), Card(8, 3)};
    const PolicyCase cases[] = {
        {"a lead plays the weakest single",
         {Card(12, 0), Card(2, 1), Card(9, 2)},
         {},
         0,
         true,
         kGameSingle,
         {2}},
        {"the weakest single above the table",
         {Card(2, 0), Card(6, 1), Card(8, 2)},
         {Card(4, 3)},
         kGameSingle,
         true,
         kGameSingle,
         {6}},
        {"a plain single before a bomb",
         {Card(6, 1), nine[0], nine[1], nine[2], nine[3]},
         {Card(4, 3)},
         kGameSingle,
         true,
         kGameSingle,
         {6}},
        // Three of a kind already beats the other kinds: the weakest bomb is the smallest group.
        {"a bomb when nothing plain beats",
         {Card(2, 1), six[0], six[1], six[2], six[3]},
         {Card(13, 3)},
         kGameSingle,
         true,
         kGameGroup3,
         {5, 5, 5}},
        {"the weaker of two bombs",
         {nine[0], nine[1], nine[2], six[0], six[1], six[2]},
         {Card(13, 3)},
         kGameSingle,
         true,
         kGameGroup3,
         {5, 5, 5}},
        {"a bigger bomb above a bomb",
         {nine[0], nine[1], nine[2], six[0], six[1], six[2], six[3]},
         {Card(12, 0), Card(12, 1), Card(12, 2)},
         kGameGroup3,
         true,
         kGameGroup4,
         {5, 5, 5, 5}},
        {"a pair above a pair",
         {Card(3, 0), Card(3, 1), Card(11, 0), Card(11, 1)},
         {Card(7, 2), Card(7, 3)},
         kGamePair,
         true,
         kGamePair,
         {11, 11}},
        {"nothing beats: a pass",
         {Card(2, 0), Card(3, 1), Card(4, 2)},
         {Card(13, 0), Card(13, 1)},
         kGamePair,
         false,
         0,
         {}},
    };
    for (const PolicyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CardCombination table =
            c.table.empty() ? EmptyCombination() : Reading(logic, c.table, c.tableType);
        CardCombination chosen;
        const bool threw =
            ChooseRobotThrow(logic, c.hand.data(), static_cast<int>(c.hand.size()), table, &chosen);
        ASSERT_EQ(threw, c.throws);
        if (!threw)
            continue;
        EXPECT_EQ(chosen.type, c.type);
        std::vector<int> values = Values(chosen);
        EXPECT_EQ(values, c.values);
        if (table.type != 0) {
            EXPECT_TRUE(GameBeatsCombination(table, chosen));
        }
        EXPECT_EQ(IsBombCombination(chosen), c.type == kGameGroup3 || c.type == kGameGroup4);
    }
}

}  // namespace
