#pragma once
// COperateBar and CMatchListBar: the strips the side bar stacks at its top. The operate bar is a
// picture strip; the match list bar (match mode) shows the match title, the running match clock
// or the sign-up count, the own portrait, rank and players left as digits, and the ranking list.

#include <cstddef>
#include <cstdint>

#include "engine/core/LmEvent.h"
#include "engine/objects/LmWidget.h"

class CLmAnimation;
class CLmCanvas;
class CLmNumber;
class CMatchList;

class COperateBar : public CLmWidget {
public:
    void OnCreate() override;
    virtual void Layout();

protected:
    CLmObject* buttons_[3] = {};
};

class CMatchListBar : public CLmWidget {
public:
    static constexpr int32_t kEvClockTick = 80000001;
    static constexpr int32_t kEvPortrait = 19840401;  // to the side bar, p1 the own user id
    // The match state record's clock: below 0, minus the seconds the match has run.
    static constexpr std::size_t kClockValueAt = 40;

    void OnCreate() override;
    int OnEvent(LmEvent* event) override;

    virtual void Layout();
    virtual void RefreshRankList();
    virtual void PlaceRankDigits();
    virtual void DrawMatchTitle();
    virtual void DrawOwnPortrait();
    virtual void StartClock();
    virtual void StopClock();
    virtual void ResumeClock();
    virtual void ClockTick();
    virtual void ShowSignUpCount(int count);

    CMatchList* GetMatchList() { return list_; }
    CLmNumber* GetRankDigits() { return rankDigits_; }
    CLmNumber* GetRestDigits() { return restDigits_; }
    CLmAnimation* GetDivision() { return division_; }
    CLmCanvas* GetPortrait() { return portrait_; }
    CLmCanvas* GetTitleCanvas() { return title_; }
    CLmCanvas* GetClockCanvas() { return clock_; }
    uint32_t GetClockSeconds() const { return seconds_; }
    bool IsClockRunning() const { return clockAction_ != 0; }

protected:
    // The clock canvas's line (cleared first).
    virtual void DrawClockLine(const char* line);
    // The repeat of the clock, the kept one stopped first.
    void RunClock();

    CMatchList* list_ = nullptr;
    CLmNumber* rankDigits_ = nullptr;
    CLmNumber* restDigits_ = nullptr;
    CLmAnimation* division_ = nullptr;
    CLmCanvas* portrait_ = nullptr;
    CLmCanvas* title_ = nullptr;
    CLmCanvas* clock_ = nullptr;
    uint64_t clockAction_ = 0;
    uint32_t seconds_ = 0;
};
