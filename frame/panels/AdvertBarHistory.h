#pragma once
// The advert bar's arithmetic: the score-history table's columns and round labels, its
// scrolling steps, and the auto-return from the score page to the web page (a delay and a
// limited number of returns, one pending at a time).

#include <vector>

constexpr int kHistoryNameWidth = 110;  // the name column
constexpr int kHistoryMaxRounds = 30;   // the ring of last rounds
constexpr int kHistoryScrollSnap = 100;

// Total plus one column per recorded round (at most 30); two when none was played.
int ScoreHistoryColumns(int rounds);
// The rounds shown, newest first: rounds, rounds - 1, ... at most 30 of them.
std::vector<int> ScoreHistoryRounds(int rounds);
// The canvas width: the columns after the name column, at least the bar's width.
int ScoreHistoryWidth(int rounds, int columnWidth, int barWidth);
// One step right (a result of 1..99 snaps to 100, capped at canvas minus bar) or left (below
// 100 snaps to 0).
int ScrollHistoryRightFrom(int position, int columnWidth, int canvasWidth, int barWidth);
int ScrollHistoryLeftFrom(int position, int columnWidth);

class CAdvertAutoReturn {
public:
    static constexpr int kDefaultDelay = 10;
    static constexpr int kDefaultCount = 3;
    static constexpr int kMaxDelay = 3600;

    // The delay is clamped to 1..3600 seconds; a negative count reads 0.
    CAdvertAutoReturn(int delaySeconds = kDefaultDelay, int count = kDefaultCount);

    // The score page opens: the milliseconds after which to check, 0 for no check. A check
    // still pending is replaced (the caller stops it first).
    int OpenScorePage();
    // The advert page opens.
    void OpenAdvertPage() { m_scorePage = false; }
    enum class Check { Nothing, Again, Return };
    // The delay ended: nothing off the score page, again while the pointer rests on the bar
    // (the count stays), else back to the advert page.
    Check OnDelayEnded(bool pointerOverBar);
    // A click on the score canvas stops all further returns.
    void Stop() { m_countLeft = 0; }

    int DelayMs() const { return m_delaySeconds * 1000; }
    int CountLeft() const { return m_countLeft; }
    bool ScorePageShowing() const { return m_scorePage; }

private:
    int m_delaySeconds;
    int m_countLeft;
    bool m_scorePage = false;
};
