#pragma once
// CScoreBoard: the side bar's "ScoreBar", the games of the current round as a small table: a
// header with the rule tip and the two teams' players, one line per game with each team's
// points, and a totals line. Read from the table snapshot at every refresh.

#include <cstdint>

#include "engine/core/LmEvent.h"
#include "engine/objects/LmWidget.h"

class CScoreBoard : public CLmWidget {
public:
    CScoreBoard() = default;
    ~CScoreBoard() override = default;

    void OnCreate() override;
    int OnEvent(LmEvent* event) override;
    // Header, totals and game list redrawn (nothing before the board is created).
    virtual void Refresh();
    // To the latest games when the list scrolls, else to the top.
    void ScrollToLatest();
};
