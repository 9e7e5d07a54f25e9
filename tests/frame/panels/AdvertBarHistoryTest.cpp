// The advert bar's score table and auto-return: columns and round labels for 0, 1, 30 and 35
// rounds, the scrolling snaps, and the returns with the pointer over and away, a count of 0,
// a canvas click and the clamped settings.
#include <gtest/gtest.h>

#include <vector>

#include "frame/panels/AdvertBarHistory.h"

namespace {

TEST(AdvertBarHistory, ColumnsAndRounds)
{
    // Columns are the rounds shown plus one, never fewer than 2. At most 30 rounds are shown,
    // newest first: 35 rounds give labels 35 down to 6 in 31 columns. A negative count is treated
    // as 0.
    const struct {
        int rounds, columns, first, last, shown;
    } cases[] = {
        {0, 2, 0, 0, 0}, {-3, 2, 0, 0, 0}, {1, 2, 1, 1, 1}, {30, 31, 30, 1, 30}, {35, 31, 35, 6, 30}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.rounds);
        EXPECT_EQ(ScoreHistoryColumns(k.rounds), k.columns);
        const std::vector<int> r = ScoreHistoryRounds(k.rounds);
        ASSERT_EQ(int(r.size()), k.shown);
        if (!r.empty()) {
            EXPECT_EQ(r.front(), k.first);
            EXPECT_EQ(r.back(), k.last);
        }
    }
    // 31 * 70 + 110 is 2280. With no rounds, 2 * 70 + 110 is only 250, so the bar's 400 wins.
    EXPECT_EQ(ScoreHistoryWidth(35, 70, 200), 31 * 70 + 110);
    EXPECT_EQ(ScoreHistoryWidth(0, 70, 400), 400) << "at least the bar's width";
}

TEST(AdvertBarHistory, ScrollSteps)
{
    // Canvas 2280 wide in a 240-pixel bar: the right end is 2040.
    const struct {
        // A step is 70, but no stop lies between 0 and 100. Right from 20 would be 90 and becomes
        // 100; left from 169 would be 99 and becomes 0. Right from 2000 is held at 2040.
        int from, right, left;
    } cases[] = {{0, 100, 0},   {20, 100, 0},    {100, 170, 0},
                 {169, 239, 0}, {200, 270, 130}, {2000, 2040, 1930}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.from);
        EXPECT_EQ(ScrollHistoryRightFrom(k.from, 70, 2280, 240), k.right);
        EXPECT_EQ(ScrollHistoryLeftFrom(k.from, 70), k.left);
    }
    EXPECT_EQ(ScrollHistoryRightFrom(0, 70, 100, 240), 0) << "nothing to scroll";
}

TEST(AdvertBarHistory, AutoReturn)
{
    CAdvertAutoReturn a;  // 10 s, three returns
    using Check = CAdvertAutoReturn::Check;
    for (int opening = 0; opening < 3; ++opening) {
        SCOPED_TRACE(opening);
        // Opening the page uses up a return and gives the delay in milliseconds; 0 means no delay
        // is started.
        EXPECT_EQ(a.OpenScorePage(), 10000);
        EXPECT_EQ(a.OnDelayEnded(true), Check::Again) << "the pointer rests on the bar";
        EXPECT_EQ(a.CountLeft(), 2 - opening) << "a repeat costs nothing";
        EXPECT_EQ(a.OnDelayEnded(false), Check::Return);
        EXPECT_FALSE(a.ScorePageShowing());
        EXPECT_EQ(a.OnDelayEnded(false), Check::Nothing) << "already back";
    }
    EXPECT_EQ(a.OpenScorePage(), 0) << "the fourth opening stays";

    CAdvertAutoReturn clicked;
    EXPECT_EQ(clicked.OpenScorePage(), 10000);
    // Stop drops the returns that are left, so later openings stay too.
    clicked.Stop();
    clicked.OpenAdvertPage();
    EXPECT_EQ(clicked.OpenScorePage(), 0) << "a canvas click ends the returns";

    // The delay is in seconds and held to 0 to 3600, so 5000 gives 3600000 ms. Negative values
    // become 0.
    const struct {
        int delay, count, ms, left;
    } settings[] = {{0, 0, 0, 0}, {-5, -2, 0, 0}, {5000, 1, 3600000, 0}, {1, 2, 1000, 1}};
    for (const auto& k : settings) {
        SCOPED_TRACE(k.delay);
        CAdvertAutoReturn s(k.delay, k.count);
        EXPECT_EQ(s.OpenScorePage(), k.ms);
        EXPECT_EQ(s.CountLeft(), k.left);
    }
}

}  // namespace
