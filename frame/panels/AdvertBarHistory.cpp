/*
 * Works out the size and scrolling steps of the score-history table and decides when the score
 * page gives way to the web page; it touches no window or timer, so the caller has to act on the
 * results.
 */
#include "frame/panels/AdvertBarHistory.h"

#include <algorithm>

int ScoreHistoryColumns(int rounds)
{
    return rounds < 1 ? 2 : std::min(rounds, kHistoryMaxRounds) + 1;
}

std::vector<int> ScoreHistoryRounds(int rounds)
{
    std::vector<int> out;
    for (int r = rounds; r >= 1 && int(out.size()) < kHistoryMaxRounds; --r)
        out.push_back(r);
    return out;
}

int ScoreHistoryWidth(int rounds, int columnWidth, int barWidth)
{
    return std::max(ScoreHistoryColumns(rounds) * std::max(columnWidth, 0) + kHistoryNameWidth, barWidth);
}

int ScrollHistoryRightFrom(int position, int columnWidth, int canvasWidth, int barWidth)
{
    int p = position + columnWidth;
    // From 0 with 60 pixel columns p is 60 and becomes 100; if the canvas is only 40 pixels wider
    // than the bar, the cap below makes it 40.
    if (p >= 1 && p < kHistoryScrollSnap)
        p = kHistoryScrollSnap;
    return std::max(std::min(p, canvasWidth - barWidth), 0);
}

int ScrollHistoryLeftFrom(int position, int columnWidth)
{
    const int p = position - columnWidth;
    return p < kHistoryScrollSnap ? 0 : p;
}

CAdvertAutoReturn::CAdvertAutoReturn(int delaySeconds, int count)
    : m_delaySeconds(std::clamp(delaySeconds, 1, kMaxDelay)), m_countLeft(std::max(count, 0))
{
}

int CAdvertAutoReturn::OpenScorePage()
{
    m_scorePage = true;
    if (m_countLeft < 1)
        return 0;
    // A return is used up when the page opens, whether or not the delay later leads back.
    --m_countLeft;
    return DelayMs();
}

CAdvertAutoReturn::Check CAdvertAutoReturn::OnDelayEnded(bool pointerOverBar)
{
    if (!m_scorePage)
        return Check::Nothing;
    if (pointerOverBar)
        return Check::Again;
    m_scorePage = false;
    return Check::Return;
}
