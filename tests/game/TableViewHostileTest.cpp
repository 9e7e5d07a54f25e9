// Hostile notifications into the real game table: bodies of any length made of the words a
// careless or hostile server would send (-1, seats past 3, card ids past 161, counts past the
// body, huge values), delivered through the application's notification handler in runs that
// mix them with plausible game steps. Under the sanitizers any read past a body or any
// overflow aborts the test; after each delivery the table's own cards must still be cards.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "game/TableView.h"
#include "game/base/CardGameIds.h"
#include "tests/game/TableViewFixture.h"

namespace {

// Everything the game's handler takes: game, card-game and frame notifications.
const int32_t kIds[] = {201160,   211040,   211080,   211160, 211240, 211300, 221165, 221168,
                        221170,   223100,   229500,   229550, 229570, 229580, 400001, 400002,
                        19840342, 19840343, 19840344, 211000, 211200, 211028, 211020, 211011};

const int32_t kWords[] = {-1, 0,  1,   2,   3,   4,    5,    8,          21,
                          41, 64, 161, 162, 163, 1000, 1001, 0x7FFFFFFF, INT_MIN};

std::vector<uint8_t> HostileBody(std::mt19937& random, size_t size)
{
    std::vector<uint8_t> body(size);
    for (size_t at = 0; at + 4 <= size; at += 4) {
        int32_t word = 0;
        switch (random() % 4) {
        case 0:
            word = kWords[random() % (sizeof kWords / sizeof kWords[0])];
            break;
        case 1:
            word = static_cast<int32_t>(random());
            break;
        default:
            word = static_cast<int32_t>(random() % 200) - 20;
            break;
        }
        std::memcpy(body.data() + at, &word, 4);
    }
    for (size_t at = size - size % 4; at < size; ++at)
        body[at] = static_cast<uint8_t>(random());
    return body;
}

class TableViewHostileTest : public tabletest::TableViewFixture {
public:
    void ExpectCardsAreCards(int32_t id, size_t size)
    {
        for (int i = 0; i < CTableView::kCardCount; ++i) {
            const CCardGroupView* card = view->cardSprites[i];
            ASSERT_NE(card, nullptr);
            ASSERT_TRUE(card->state >= 0 && card->state <= 3)
                << "after " << id << " of " << size << " bytes, card " << i << " state " << card->state;
            ASSERT_TRUE(card->cardId >= -1 && card->cardId < CTableView::kCardCount)
                << "after " << id << " of " << size << " bytes, card " << i << " id " << card->cardId;
        }
    }
};

TEST_F(TableViewHostileTest, AnyBodyOfAnyNotificationLeavesTheTableWhole)
{
    std::mt19937 random(20261227);
    // Sizes around every record the table reads: none, short, a word, the 320-byte throw,
    // the 544-byte start, the 2136-byte result, the 7448-byte snapshot and past it.
    const size_t sizes[] = {0, 3, 4, 8, 12, 20, 36, 68, 268, 320, 544, 2136, 7447, 7448, 9000};
    for (int round = 0; round < 20; ++round) {
        for (int32_t id : kIds) {
            for (size_t size : sizes) {
                app.StartFields().chair = static_cast<int>(random() % 4);
                if (random() % 2)
                    app.SetGameRunning();
                else
                    app.ClearGameRunning();
                std::vector<uint8_t> body = HostileBody(random, size);
                app.Handler().Deliver(id, body.empty() ? nullptr : body.data(),
                                      static_cast<int>(body.size()));
                RunFor(30, 10);
                ExpectCardsAreCards(id, size);
                if (HasFatalFailure())
                    return;
            }
        }
    }
    // The table still lays itself out and answers its buttons.
    Layout(1401);
    for (int32_t command : {80000126, 80000127, 80000128, 80000134, 80000137, 80000138, 80000139})
        Send(command);
    RunFor(2000, 10);
    ExpectCardsAreCards(0, 0);
}

}  // namespace
