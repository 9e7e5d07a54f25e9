// Fuzzes the rules engine with throw and pass requests as the wire brings them: each record is
// a kind byte, a length byte and that many bytes. After every request the deal must still hold
// its 162 cards once each, every in-hand card in its holder's count, its 300 points, and a
// current seat among the chairs; the records built for any viewer stay inside their buffers.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "rules/GameLogic.h"

namespace {

// Plays one deal on a single CGameLogic, with the input choosing the moves. The first byte seeds
// the table, four users are seated and the start must succeed before a record is read. Each
// complete record then goes to one of four branches, and CheckDeal follows even when the branch
// refused the request. A throw has to pass ValidateThrow before ApplyThrow, and a nonzero result
// from AfterThrow ends the loop and leads to FinishGame. A failed check aborts, which is how the
// fuzzer learns of it.
void RequireAt(bool condition, int line)
{
    if (condition)
        return;
    std::fprintf(stderr, "fuzz_rules_throw: check at line %d failed\n", line);
    std::abort();
}
#define Require(condition) RequireAt((condition), __LINE__)

void CheckDeal(CGameLogic& logic)
{
    Require(logic.CheckDeck());
    const TableSnapshot& status = *logic.GetStatus();
    int inHand[4] = {};
    // Points may lie on the table, in a hand or among a seat's captures. A move has to carry a
    // card's score from one place to the next, or the sum below is no longer 300.
    int points = status.tablePoints;
    for (const CardEntry& entry : status.cards) {
        if (entry.state == kCardInHand) {
            // The range check comes first because the holder indexes inHand on the next line.
            Require(entry.holder >= 0 && entry.holder < 4);
            ++inHand[entry.holder];
            points += CallCardScore(entry.id);
        }
    }
    for (int seat = 0; seat < 4; ++seat) {
        Require(inHand[seat] == logic.HandSize(seat));
        points += status.seats[seat].captured;
    }
    Require(points == 300);
    Require(logic.GetCurrentSeat() >= 0 && logic.GetCurrentSeat() < 4);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // At least one byte is needed because data[0] is the seed; with it in the input, a replay
    // starts from the same seed.
    if (size < 1 || size > 8192)
        return 0;
    CGameLogic logic;
    logic.SeedTableGenerator(data[0]);
    for (int seat = 0; seat < 4; ++seat)
        logic.AddSeatedUser(new TableUser(100 + seat, seat));
    int outSeat = -1;
    Require(logic.CheckStartConditions(&outSeat, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, INT32_MIN, INT32_MAX,
                                       INT32_MAX, INT32_MAX, 0, 0, 0) == kStartOk);
    std::vector<uint8_t> record;
    std::vector<uint8_t> snapshot(sizeof(TableSnapshot));
    size_t at = 1;
    bool over = false;
    while (!over && at + 2 <= size) {
        const uint8_t kind = data[at];
        // The length byte counts pairs of bytes, so 32 means a body of 64 bytes and an odd length
        // cannot occur.
        const size_t length = data[at + 1] * 2u;  // up to 510 bytes
        at += 2;
        if (at + length > size)
            break;
        record.assign(data + at, data + at + length);
        at += length;
        // A kind of 7 gives 7 % 4 = 3, the default branch. The breaks inside the branches leave
        // the switch and not the loop, so CheckDeal still runs.
        switch (kind % 4) {
        case 0: {
            ThrowRequest request;
            if (!CGameLogic::PadThrowRequest(record.data(), static_cast<int>(record.size()), request))
                break;
            if (!logic.ValidateThrow(&request))
                break;
            logic.ApplyThrow(&request);
            logic.OnThrowBonus(&request);
            over = logic.AfterThrow(&request) != 0;
            break;
        }
        case 1:
            if (logic.IsTurnRequest(record.data(), static_cast<int>(record.size())))
                logic.AfterPass(record.data(), static_cast<int>(record.size()));
            break;
        case 2: {
            int viewer = 0;
            int lookerOn = 0;
            // A shorter record keeps viewer 0 and lookerOn 0. A longer one may give any 32-bit
            // value, seats outside 0..3 included, and the result must still be 7448.
            if (record.size() >= 8) {
                std::memcpy(&viewer, record.data(), 4);
                std::memcpy(&lookerOn, record.data() + 4, 4);
            }
            Require(logic.BuildTableSnapshot(snapshot.data(), static_cast<int>(snapshot.size()), viewer,
                                             lookerOn) == 7448);
            const int listed =
                logic.BuildStartInfo(snapshot.data(), static_cast<int>(sizeof(StartInfo)), viewer, 0);
            // 162 cards over four seats is 40 each with two left over, so an even deal gives a
            // seat 41 at most.
            Require(listed >= 0 && listed <= 41);
            break;
        }
        default: {
            // A throw of whatever the seat to act holds first, so the deal moves on.
            const int seat = logic.GetCurrentSeat();
            int32_t hand[kRecordHandCards];
            FillMinusOne(hand, kRecordHandCards);
            const int n = logic.ListHand(seat, hand, kRecordHandCards);
            // With tableSeat at -1 the trick is open, so the throw has nothing to beat.
            if (n == 0 || logic.GetStatus()->tableSeat != -1)
                break;
            CombinationList list;
            // The count of 1 offers just hand[0] to the search. What it finds must then pass
            // ValidateThrow, so the two have to agree on the rules.
            if (!logic.FindCombinations(seat, hand, 1, list, EmptyCombination(), kGameAllTypes))
                break;
            ThrowRequest request;
            std::memset(&request, 0, sizeof(request));
            request.seat = seat;
            request.combination = list.records[0];
            Require(logic.ValidateThrow(&request));
            logic.ApplyThrow(&request);
            over = logic.AfterThrow(&request) != 0;
            break;
        }
        }
        CheckDeal(logic);
    }
    if (over) {
        GameResult result;
        logic.FinishGame(&result.base, sizeof(result), 0, 0, nullptr);
        for (int seat = 0; seat < 4; ++seat)
            Require(result.cardsLeftCount[seat] >= 0 && result.cardsLeftCount[seat] <= 41);
    }
    return 0;
}
