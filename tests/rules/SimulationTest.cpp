// Whole rounds played by four automatic seats on fixed seeds: every deal keeps its 162 cards
// and 300 points, every trick and deal ends, the places are 1 to 4, and a round ends exactly
// when a team's carried points reach 750, with the scores of the team rule.
#include <gtest/gtest.h>

#include "tests/support/SimulationDriver.h"

namespace {

// The team change for seat 0's side: +20 when only it reached 750, -20 when only the other
// side did; when both did, the side of the seat whose capture first passed 749 wins.
int ExpectedTeamChange(const rulessim::DealOutcome& outcome)
{
    const bool a = outcome.teamA >= kRoundEndPoints;
    const bool b = outcome.teamB >= kRoundEndPoints;
    if (a && b)
        return (outcome.seat750 == 0 || outcome.seat750 == 2) ? 20 : -20;
    if (a)
        return 20;
    if (b)
        return -20;
    return 0;
}

void PlayRounds(uint32_t seed, int rounds)
{
    rulessim::Simulator sim(seed);
    for (int round = 0; round < rounds; ++round) {
        ASSERT_TRUE(sim.PlayRound()) << sim.Error() << " seed " << seed;
        const auto& outcomes = sim.Outcomes();
        ASSERT_FALSE(outcomes.empty());
        for (size_t i = 0; i < outcomes.size(); ++i) {
            const rulessim::DealOutcome& o = outcomes[i];
            const bool last = i + 1 == outcomes.size();
            // The round ends on the deal that takes a team to 750, and only then.
            EXPECT_EQ(o.result.roundOver, last ? 1 : 0) << "deal " << i;
            EXPECT_EQ(o.teamA >= kRoundEndPoints || o.teamB >= kRoundEndPoints, last)
                << "deal " << i << ": " << o.teamA << " / " << o.teamB;
            EXPECT_EQ(o.result.nextStepSeconds, last ? 0 : 10);
            const int d = ExpectedTeamChange(o);
            for (int seat = 0; seat < rulessim::kSeats; ++seat) {
                const int want = seat % 2 == 0 ? d : -d;
                EXPECT_EQ(o.result.base.seatWords[seat], want) << "deal " << i;
                // Base silver 1: the score change is the team change.
                EXPECT_EQ(o.result.base.scoreChange[seat], want) << "deal " << i;
            }
            // Carried points grow by each deal's captures and restart with the round.
            if (i > 0) {
                const rulessim::DealOutcome& prev = outcomes[i - 1];
                for (int seat = 0; seat < rulessim::kSeats; ++seat)
                    EXPECT_EQ(o.result.carried[seat], prev.result.carried[seat] + o.result.captured[seat]);
            } else {
                for (int seat = 0; seat < rulessim::kSeats; ++seat)
                    EXPECT_EQ(o.result.carried[seat], o.result.captured[seat]);
            }
        }
        // The new round starts from nothing, with the round number moved on.
        EXPECT_EQ(sim.Logic().RoundNumber(), round + 2);
        EXPECT_TRUE(sim.Logic().NewRoundFlag());
        for (int seat = 0; seat < rulessim::kSeats; ++seat)
            EXPECT_EQ(sim.Logic().SavedCarried(seat), 0);
        // The finished round's changes are in the history.
        const GameResult& last = outcomes.back().result;
        for (int seat = 0; seat < rulessim::kSeats; ++seat)
            EXPECT_EQ(sim.Logic().History(seat, round % kHistoryRounds), last.base.scoreChange[seat]);
    }
    const rulessim::Stats& stats = sim.GetStats();
    EXPECT_GE(stats.deals, 3 * rounds);  // 300 points a deal, 750 to end a round
    EXPECT_GT(stats.throws, stats.deals * 20);
    EXPECT_GT(stats.tricks, 0);
}

TEST(RulesSimulationSlow, RoundsOnFixedSeedsKeepCardsAndPointsAndEndAt750)
{
    for (uint32_t seed : {1u, 7u, 2024u, 31337u})
        PlayRounds(seed, 2);
}

TEST(RulesSimulation, OneRoundOnAFixedSeed)
{
    PlayRounds(99, 1);
}

}  // namespace
