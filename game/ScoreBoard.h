#pragma once
// CScoreBoard: the side bar's "ScoreBar", the games of the current round as a small table: a
// header with the rule tip and the two teams' players, one line per game with each team's
// points, and a totals line. Read from the table snapshot at every refresh.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/LmEvent.h"
#include "engine/objects/LmWidget.h"

class CLmCanvas;
class CListScrollBar;

// A nickname fitted into a team column of `space` pixels at 6 pixels a byte: whole when it fits
// (drawn centred), else cut on a whole GBK character with room kept for ".." (drawn from the left).
struct ScoreBoardName {
    std::string text;
    bool centred = false;
};
ScoreBoardName FitScoreBoardName(std::string_view name, int space);

class CScoreBoard : public CLmWidget {
public:
    static constexpr int kFirstColumn = 52;
    static constexpr int kLineHeight = 18;
    static constexpr int kScrollWidth = 14;
    static constexpr int kMaxGames = 30;  // the table keeps 30 games of a round
    static constexpr int kHeaderHeight = 60;
    static constexpr int kTotalsHeight = 20;
    static constexpr uint32_t kBackColour = 0xDDEFE9;
    static constexpr uint32_t kGridColour = 0xCEE5DD;
    static constexpr uint32_t kTotalsColour = 0x0F4B96;

    CScoreBoard() = default;
    ~CScoreBoard() override = default;

    void OnCreate() override;
    int OnEvent(LmEvent* event) override;
    // Header, totals and game list redrawn (nothing before the board is created).
    virtual void Refresh();
    // To the latest games when the list scrolls, else to the top.
    void ScrollToLatest();

    virtual void DrawHeader();
    virtual void DrawTotals();
    virtual void DrawGameList();
    // values: {position, visible, total} as the scroll bar reports them.
    virtual void OnScroll(const double* values);
    virtual void ScrollUp();
    virtual void ScrollDown();

    // What the last refresh read: games of the round (0 to 30) and each team's total.
    int GetGames() const { return games_; }
    int64_t GetTotal(int team) const { return team == 0 || team == 1 ? totals_[team] : 0; }
    // The scroll bar's width taken from the columns (14 with six games or more, else 0) and the
    // width of a team's column.
    int GetScrollWidth() const;
    int GetTeamColumnWidth();

    CLmCanvas* GetHeaderCanvas() { return header_; }
    CLmCanvas* GetTotalsCanvas() { return totalsCanvas_; }
    CLmCanvas* GetListCanvas() { return list_; }
    CListScrollBar* GetScrollBar() { return scrollBar_; }

private:
    // Games and points from the table snapshot, g limited to the table's 30.
    void ReadRound();
    // Moves the bar to position (clamped to its range) and tells the board; false when unchanged.
    bool ScrollTo(int position, bool always);
    int HeaderHeight();
    int TotalsHeight();
    int VisibleHeight();
    void DrawGrid(CLmCanvas* canvas, int top);
    void DrawName(int chair, int x, int y);

    CLmCanvas* header_ = nullptr;
    CLmCanvas* totalsCanvas_ = nullptr;
    CLmCanvas* list_ = nullptr;
    CListScrollBar* scrollBar_ = nullptr;
    int games_ = 0;
    int32_t points_[2][kMaxGames] = {};
    int64_t totals_[2] = {};
};
