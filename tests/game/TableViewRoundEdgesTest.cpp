// The real game table at the seams between the parts of a round: a table snapshot that arrives
// while the cards are still being dealt, through the application's own notification handler and
// the table's own event routing.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/CardSprite.h"
#include "rules/GameTableRecords.h"
#include "tests/game/TableViewFixture.h"

namespace {

constexpr int32_t kNoteSnapshot = 211160;

class DealView : public CTableView {
public:
    void OnPlayStart() override { ++playStarts; }
    int playStarts = 0;
};

class TableViewRoundEdgesTest : public tabletest::BasicTableViewFixture<DealView> {
public:
    // The deal of a new game: the own 41 ids, dealt from chair 1.
    void PrepareDeal()
    {
        TableSnapshot& s = *app.Store().GetSnapshot();
        s.head.dealFirstSeat = 1;
        s.head.newRound = 0;
        for (int i = 0; i < kRecordHandCards; ++i)
            s.head.handIds[i] = 2 * i + 1;
    }
    // A game in play: ten cards in each hand (the own ids known), the rest never dealt.
    static TableSnapshot Running()
    {
        TableSnapshot s;
        std::memset(&s, 0, sizeof s);
        InitTableStatus(s);
        s.head.state = 0x101;
        s.head.currentSeat = 2;
        s.head.throwSeconds = 15;
        for (int i = 0; i < kRecordCards; ++i)
            s.cards[i] = CardEntry{-1, 0, 0, 0, kCardNotDealt, -1, i, 0};
        for (int i = 0; i < 40; ++i) {
            const int holder = i % 4;
            s.cards[i] = CardEntry{holder == 0 ? 120 + i : -1, 0, 0, 0, kCardInHand, holder, i / 4, 10};
        }
        return s;
    }
    CCardGroupView* Card(int k) { return view->cardSprites[k]; }
};

TEST_F(TableViewRoundEdgesTest, SnapshotDuringTheDealWinsOverTheRestOfTheDeal)
{
    const struct Case {
        const char* what;
        uint32_t snapshotAt;  // ms after the deal started; 0: none comes
    } cases[] = {
        {"no snapshot: the deal ends and play starts once", 0},
        {"a snapshot in the middle of the deal", 500},
        {"a snapshot between the last card and the start of play", 20 * 162 + 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view->playStarts = 0;
        view->ResetRound();
        PrepareDeal();
        view->OnDealStart();
        if (c.snapshotAt == 0) {
            RunFor(20 * 162 + 1500);
            EXPECT_FALSE(view->dealing);
            EXPECT_EQ(view->dealCounter, 162);
            EXPECT_EQ(view->playStarts, 1);
            EXPECT_EQ(Card(161)->ownerChair, 0);  // from chair 1 down the chairs: the 162nd is chair 0's
            continue;
        }
        RunFor(c.snapshotAt);
        ASSERT_GT(view->dealCounter, 0);
        const TableSnapshot s = Running();
        ASSERT_TRUE(app.Handler().Deliver(kNoteSnapshot, reinterpret_cast<const uint8_t*>(&s), sizeof s));
        RunFor(20 * 162 + 1500);

        EXPECT_FALSE(view->dealing);
        EXPECT_EQ(view->playStarts, 0);
        for (int i = 0; i < 162; ++i) {
            SCOPED_TRACE(i);
            const CardEntry& e = s.cards[i];
            if (e.holder < 0) {
                ASSERT_EQ(Card(i)->ownerChair, -1);
                ASSERT_NE(Card(i)->state, kCardInHand);
                continue;
            }
            ASSERT_EQ(Card(i)->ownerChair, e.holder);
            ASSERT_EQ(Card(i)->state, kCardInHand);
            ASSERT_EQ(Card(i)->cardId, e.id);
        }
    }
}

}  // namespace
