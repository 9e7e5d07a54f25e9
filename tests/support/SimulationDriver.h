#pragma once
// A table's host for the rules engine: four automatic seats that choose their throws and passes
// from the game's search, as the table view does, and send them the way the wire carries them
// (a throw as its 64 + 4 x count bytes, a pass as its 56 bytes), while the engine checks,
// applies and settles them. After every action it checks what a deal must keep: the 162 cards
// (each once, every in-hand card counted in its holder's hand) and the 300 points (captured, on
// the table or still in a hand). The simulation test and the rules benchmark both drive it.

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "rules/GameLogic.h"

namespace rulessim {

constexpr int kSeats = 4;
constexpr int kDeckPoints = 300;
constexpr int kMaxActionsPerDeal = 4000;
constexpr int kMaxDealsPerRound = 60;

struct Stats {
    int64_t deals = 0;
    int64_t throws = 0;
    int64_t passes = 0;
    int64_t tricks = 0;
    int64_t rounds = 0;
};

// The settled result of one deal with what the round looked like at its end.
struct DealOutcome {
    GameResult result;
    int teamA = 0;  // carried points of seats 0 and 2
    int teamB = 0;
    int seat750 = -1;
};

class Simulator {
public:
    explicit Simulator(uint32_t seed) : m_rng(seed)
    {
        m_logic.SetTickSource([this] { return m_now; });
        m_logic.SeedTableGenerator(seed);
        for (int seat = 0; seat < kSeats; ++seat)
            m_logic.AddSeatedUser(new TableUser(100 + seat, seat));
        for (int seat = 0; seat < kSeats; ++seat) {
            m_logic.SeatUser(seat)->words.score = 1000;
            m_logic.SeatUser(seat)->words.silver = 1000;
        }
    }

    CGameLogic& Logic() { return m_logic; }
    const Stats& GetStats() const { return m_stats; }
    const std::string& Error() const { return m_error; }
    const std::vector<DealOutcome>& Outcomes() const { return m_outcomes; }
    // The per-action checks of cards and points (on by default; the benchmark turns them off).
    void SetChecking(bool on) { m_checking = on; }

    // Plays deals until one ends the round; false (with Error()) on any broken rule.
    bool PlayRound()
    {
        m_outcomes.clear();
        for (int deal = 0; deal < kMaxDealsPerRound; ++deal) {
            if (!PlayDeal())
                return false;
            if (m_outcomes.back().result.roundOver) {
                ++m_stats.rounds;
                return true;
            }
        }
        return Fail("the round did not end");
    }

    bool PlayDeal()
    {
        if (!StartDeal())
            return false;
        for (int action = 0; action < kMaxActionsPerDeal; ++action) {
            int over = 0;
            if (!Act(&over))
                return false;
            if (over)
                return Settle();
        }
        return Fail("the deal did not end");
    }

private:
    bool Fail(const std::string& what)
    {
        if (m_error.empty())
            m_error = what + " (deal " + std::to_string(m_stats.deals) + ")";
        return false;
    }

    bool StartDeal()
    {
        int outSeat = -1;
        const int code = m_logic.CheckStartConditions(&outSeat, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, INT32_MIN,
                                                      INT32_MAX, INT32_MAX, INT32_MAX, 0, 0, 0);
        if (code != kStartOk)
            return Fail("start refused: " + std::to_string(code));
        ++m_stats.deals;
        // Seat word 0 belongs to the table's host.
        for (int seat = 0; seat < kSeats; ++seat)
            m_logic.SetSeatTurnSeconds(seat, m_logic.ThrowSeconds());
        // The first seat of the deal and the next one hold 41 cards, the others 40.
        const int first = m_logic.DealFirstSeat();
        const int next = m_logic.GetPrevSeat(first);
        for (int seat = 0; seat < kSeats; ++seat) {
            const int want = (seat == first || seat == next) ? 41 : 40;
            if (m_logic.HandSize(seat) != want)
                return Fail("dealt hand of " + std::to_string(m_logic.HandSize(seat)));
        }
        if (m_logic.NewRoundFlag() && !IsValidCardId(m_logic.TurnedCard()))
            return Fail("a new round without a turned card");
        return CheckInvariants();
    }

    bool CheckInvariants()
    {
        if (!m_checking)
            return true;
        if (!m_logic.CheckDeck())
            return Fail("the deck lost or doubled a card");
        const TableSnapshot& status = *m_logic.GetStatus();
        int inHand[kSeats] = {};
        int points = status.tablePoints;
        for (const CardEntry& entry : status.cards) {
            if (entry.state == kCardInHand) {
                if (entry.holder < 0 || entry.holder >= kSeats)
                    return Fail("a card in no seat's hand");
                ++inHand[entry.holder];
                points += CallCardScore(entry.id);
            }
            if (entry.state == kCardNotDealt)
                return Fail("a card left undealt");
        }
        for (int seat = 0; seat < kSeats; ++seat) {
            if (inHand[seat] != m_logic.HandSize(seat))
                return Fail("hand count out of step");
            points += status.seats[seat].captured;
        }
        if (points != kDeckPoints)
            return Fail("points not conserved: " + std::to_string(points));
        return true;
    }

    // The readings a seat may throw now, found with the search as the table view does.
    std::vector<CardCombination> Candidates(int seat, const CardCombination& table)
    {
        int32_t hand[kRecordHandCards];
        FillMinusOne(hand, kRecordHandCards);
        m_logic.ListHand(seat, hand, kRecordHandCards);
        int32_t buckets[kWeightBuckets] = {};
        m_logic.CountByOrderValue(hand, kRecordHandCards, buckets);
        const bool lead = table.type == 0;
        std::vector<CardCombination> found;
        auto bound = [&](uint32_t type) {
            CardCombination record = EmptyCombination();
            if (!lead && table.type == type)
                record = table;
            return record;
        };
        auto keep = [&](bool ok, const CardCombination& record) {
            if (ok && (lead || GameBeatsCombination(table, record)))
                found.push_back(record);
        };
        const int n = kRecordHandCards;
        CardCombination r = bound(kGameSingle);
        keep(m_logic.FindSingleAbove(hand, n, buckets, kWeightBuckets, r), r);
        r = bound(kGamePair);
        keep(m_logic.FindPairAbove(hand, n, buckets, kWeightBuckets, r), r);
        for (int len = 3; len <= 12; ++len) {
            if (!lead && table.type == kGameStraight && table.count != len)
                continue;
            r = bound(kGameStraight);
            keep(m_logic.FindStraightAbove(hand, n, buckets, kWeightBuckets, r, len), r);
        }
        for (int pairs = 3; pairs <= 12; ++pairs) {
            if (!lead && table.type == kGamePairRun && table.count != 2 * pairs)
                continue;
            r = bound(kGamePairRun);
            keep(m_logic.FindPairRunAbove(hand, n, buckets, kWeightBuckets, r, pairs), r);
        }
        for (int size = kMinGroupSize; size <= kMaxGroupSize; ++size) {
            r = bound(CGameLogic::GroupTypeBits(size, false));
            keep(m_logic.FindSameRankGroupAbove(hand, n, buckets, kWeightBuckets, r, size), r);
        }
        r = bound(kGame510K);
        keep(m_logic.Find510KAbove(hand, n, buckets, kWeightBuckets, r), r);
        for (int jokers = kMinJokerGroup; jokers <= kMaxJokerGroup; ++jokers) {
            r = bound(CGameLogic::JokerGroupTypeBits(jokers, false));
            keep(m_logic.FindJokerGroupAbove(hand, n, buckets, kWeightBuckets, r, jokers), r);
        }
        if (!lead) {
            r = table;
            keep(m_logic.FindDoubleBombAbove(hand, n, buckets, kWeightBuckets, r), r);
        }
        return found;
    }

    // The cards read back as the throw the table view would send: the selection's reading of
    // the type that beats the table (a double bomb's open split chosen as the player would).
    bool ReadAsThrow(const CardCombination& candidate, const CardCombination& table, CardCombination* out)
    {
        int32_t selection[kRecordHandCards];
        FillMinusOne(selection, kRecordHandCards);
        const int count = CombinationCardCount(candidate);
        if (count > kRecordHandCards)
            return false;
        std::memcpy(selection, candidate.ids, sizeof(int32_t) * static_cast<size_t>(count));
        CombinationList list;
        if (!m_logic.FindCombinations(0, selection, kRecordHandCards, list, table, candidate.type))
            return false;
        if (table.type == 0) {
            m_logic.PickStrongestCandidate(list);
        } else if (!m_logic.PickBeatingCandidate(table, list)) {
            return false;
        }
        CardCombination reading = list.records[0];
        if (reading.type == kGameDoubleBomb) {
            if (table.type == 0)
                return false;
            if (reading.value < kDoubleBombScale) {
                const int split = static_cast<int>(reading.value % 10);
                const int cards = CombinationCardCount(reading);
                if (cards == 6 && CallCardValue(reading.ids[0]) >= kSmallJokerValue)
                    reading.value = split == 2 ? 6500452u : 5520551u;
                else
                    reading.value =
                        static_cast<uint32_t>(cards * 1000000 - 999900 * split +
                                              10001 * CardWeightOf(reading.ids[0], m_logic.GetLevelValue()));
            }
            if (!GameBeatsCombination(table, reading))
                return false;
        }
        *out = reading;
        return true;
    }

    bool Act(int* dealOver)
    {
        *dealOver = 0;
        m_now += 700;
        const int seat = m_logic.GetCurrentSeat();
        if (seat < 0 || seat >= kSeats || m_logic.HandSize(seat) == 0)
            return Fail("the turn went to a seat without cards");
        const TableSnapshot& status = *m_logic.GetStatus();
        const CardCombination table = status.tableCombination;
        const bool lead = table.type == 0;
        const bool partnerHolds = !lead && status.tableSeat == m_logic.PartnerSeat(seat);

        std::vector<CardCombination> throws;
        for (const CardCombination& candidate : Candidates(seat, table)) {
            CardCombination reading;
            if (ReadAsThrow(candidate, table, &reading))
                throws.push_back(reading);
        }
        if (lead && throws.empty())
            return Fail("a leader found nothing to throw");
        const bool pass = !lead && (throws.empty() || m_rng() % 100 < (partnerHolds ? 80u : 25u));
        if (pass)
            return Pass(seat);

        // Mostly the first (weakest kinds come first), sometimes any.
        const size_t pick = m_rng() % 3 == 0 ? m_rng() % throws.size() : 0;
        return Throw(seat, throws[pick], dealOver);
    }

    bool Throw(int seat, const CardCombination& combination, int* dealOver)
    {
        ThrowRequest request;
        std::memset(&request, 0, sizeof(request));
        request.userId = 100 + seat;
        request.seat = seat;
        request.nextSeat = m_logic.GetPrevSeat(seat);
        request.combination = combination;
        // On the wire: the head and the cards only.
        std::vector<uint8_t> wire(ThrowRequestWireSize(request));
        std::memcpy(wire.data(), &request, wire.size());
        ThrowRequest padded;
        if (!CGameLogic::PadThrowRequest(wire.data(), static_cast<int>(wire.size()), padded))
            return Fail("a throw request was not taken from the wire");
        if (!m_logic.ValidateThrow(&padded))
            return Fail("the engine refused a throw the search offered");
        m_logic.ApplyThrow(&padded);
        m_logic.OnThrowBonus(&padded);
        ++m_stats.throws;
        *dealOver = m_logic.AfterThrow(&padded);
        return CheckInvariants();
    }

    bool Pass(int seat)
    {
        PassRequest pass;
        std::memset(&pass, 0, sizeof(pass));
        pass.userId = 100 + seat;
        pass.chair = seat;
        pass.leadSeat = m_logic.GetStatus()->tableSeat;
        if (!m_logic.IsTurnRequest(&pass, sizeof(pass)))
            return Fail("a pass in turn was refused");
        m_logic.AfterPass(&pass, sizeof(pass));
        ++m_stats.passes;
        if (pass.trickWon)
            ++m_stats.tricks;
        return CheckInvariants();
    }

    bool Settle()
    {
        ++m_stats.tricks;
        DealOutcome outcome;
        std::memset(&outcome.result, 0, sizeof(outcome.result));
        const int settled = m_logic.FinishGame(&outcome.result.base, sizeof(GameResult), 0, 0, nullptr);
        const GameResult& result = outcome.result;
        outcome.teamA = result.carried[0] + result.carried[2];
        outcome.teamB = result.carried[1] + result.carried[3];
        outcome.seat750 = m_logic.Seat750();
        if (!settled)
            return Fail("the settlement failed");
        // Places 1..4, each once.
        int seen = 0;
        for (int seat = 0; seat < kSeats; ++seat) {
            const int place = result.place[seat];
            if (place < 1 || place > 4 || (seen & (1 << place)))
                return Fail("places are not 1 to 4");
            seen |= 1 << place;
        }
        m_outcomes.push_back(outcome);
        m_logic.ResetRound(0);
        return true;
    }

    uint32_t m_now = 1000;  // declared first: the engine reads it until it is destroyed
    CGameLogic m_logic;
    std::mt19937 m_rng;
    Stats m_stats;
    bool m_checking = true;
    std::string m_error;
    std::vector<DealOutcome> m_outcomes;
};

}  // namespace rulessim
