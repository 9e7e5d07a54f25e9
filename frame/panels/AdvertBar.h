#pragma once
// CAdvertBar: the side bar's top panel ("AdvertBar"): the advert web page (a child window over
// the engine drawing) and the score-history table, switched by two tabs. Opened by hand, the
// score page goes back to the web page by itself after a delay, a few times.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/LmEvent.h"
#include "engine/objects/LmWidget.h"
#include "frame/panels/AdvertBarHistory.h"

class CLmButton;
class CLmCanvas;
class CListScrollBar;
class CWebPageCtrl;

class CAdvertBar : public CLmWidget {
public:
    static constexpr int32_t kEvShowAdvert = 19840402;
    static constexpr int32_t kEvShowScore = 19840403;
    static constexpr int32_t kEvCheckReturn = 19840404;
    static constexpr int32_t kEvStopReturns = 19840405;
    // The page shown offline, where the advert server is out of reach: the game ini's
    // [GAMESET] AdvertShopHost, this when unset.
    static constexpr const char* kDefaultShopHost = "http://127.0.0.1/";

    CAdvertBar();
    ~CAdvertBar() override;

    void OnCreate() override;
    int OnEvent(LmEvent* event) override;
    // The side bar only places and sizes the panel: the parts follow.
    void SetPos(double x, double y) override;
    void Resize(double w, double h) override;

    virtual void LoadAdvertPage();
    virtual void Layout();
    virtual void NavigateTo(const char* url);
    virtual void RefreshPage();
    virtual void OpenUrl(const char* url);
    virtual void DrawScoreHistory();
    virtual void RefreshScoreHistory();
    virtual void OnScroll(const double* values);
    virtual void ScrollHistoryLeft();
    virtual void ScrollHistoryRight();
    virtual void ShowAdvertPage();
    virtual void ShowScorePage();
    virtual void CheckAutoReturn();
    virtual int IsAdvertShowing();
    virtual void HideWebPage();
    virtual void ShowWebPage();

    CLmButton* GetAdvertTab() { return advertTab_; }
    CLmButton* GetSecondTab() { return secondTab_; }
    CLmCanvas* GetScoreCanvas() { return canvas_; }
    CListScrollBar* GetScrollBar() { return scrollBar_; }
    CWebPageCtrl* GetWebPage() { return page_.get(); }
    const CAdvertAutoReturn& AutoReturn() const { return autoReturn_; }
    bool IsScorePageShowing() const { return autoReturn_.ScorePageShowing(); }

protected:
    // The title of a round's column in the score history ("第%d局").
    virtual std::string RoundColumnTitle(int round);
    // Only the web page at a random-seat table one sits at.
    bool AdvertOnly();
    int Players();
    void ScheduleCheck(int ms);

    CLmButton* secondTab_ = nullptr;
    CLmButton* advertTab_ = nullptr;
    CAdvertAutoReturn autoReturn_;
    std::unique_ptr<CWebPageCtrl> page_;
    CLmCanvas* canvas_ = nullptr;
    CListScrollBar* scrollBar_ = nullptr;
    uint64_t pendingCheck_ = 0;
    bool advertOnly_ = false;
};
