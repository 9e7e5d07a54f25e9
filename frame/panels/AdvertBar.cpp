// The side bar's advert panel: tabs, web page and the score-history canvas.
#include "frame/panels/AdvertBar.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/GameCore.h"
#include "engine/core/LmFrameInfo.h"
#include "engine/core/LmIds.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmInputModule.h"
#include "frame/core/FrameIds.h"
#include "frame/core/FrameRecords.h"
#include "frame/core/FrameUtil.h"
#include "frame/core/GameFrameApp.h"
#include "frame/core/PlayerText.h"
#include "frame/core/WebPageCtrl.h"
#include "frame/panels/ListScrollBar.h"
#include "frame/panels/PanelChildren.h"
#include "host/Profile.h"
#include "host/WebView.h"
#include "host/Window.h"

namespace {

constexpr uint32_t kKey = 0xFF00FF;
constexpr int kSeats = 8;
constexpr uint32_t kFollowMask =
    LM_CHILD_ALPHA | LM_CHILD_UPDATE | LM_CHILD_DEPTH | LM_CHILD_SHOW | LM_CHILD_HIDE | LM_CHILD_MOVE;

LmFrameInfo Frame(CLmEngineObject* o, const char* name, int frame = 0)
{
    // A null or empty name skips the lookup and gives back the zeroed frame, so a caller that
    // needs a picture has to test image first.
    LmFrameInfo f{};
    if (name && *name)
        o->GetResFrame(&f, name, frame);
    return f;
}

}  // namespace

CAdvertBar::CAdvertBar() = default;

CAdvertBar::~CAdvertBar()
{
    // The window has to go while its control still exists: page_ frees the control right after
    // this body. A page whose creation failed has no window to destroy.
    if (page_ && page_->GetSafeHwnd())
        page_->DestroyWindow();
}

bool CAdvertBar::AdvertOnly()
{
    CGameFrameApp* app = GetFrameApp();
    return app && app->IsRandomSeatRoom() && !app->IsLookOn();
}

int CAdvertBar::Players()
{
    CGameFrameApp* app = GetFrameApp();
    // Never below 4, so a table with two chairs still gets four rows, while one with six gets six.
    // Layout and DrawScoreHistory both take the height of the score table from here and have to
    // stay in step.
    return std::max(app ? app->GetChairCount() : 0, 4);
}

void CAdvertBar::OnCreate()
{
    SetName("AdvertBar");
    CGameFrameApp* app = GetFrameApp();
    page_ = std::make_unique<CWebPageCtrl>();
    host::HWND parent = GetCore() ? GetCore()->GetWindowHandle() : 0;
    // The window starts hidden, as WS_VISIBLE is not asked for. Without a core window, or when
    // creation fails, page_ remains a control without a window, which is why the methods that
    // show, hide or move it test GetSafeHwnd too.
    if (parent &&
        page_->Create(parent, host::RECT{0, 0, 10, 10}, host::WS_CHILD | host::WS_CLIPCHILDREN, 0)) {
        page_->SetWhitelistFile(GetAdvertDomainFile());
        page_->SetFilterEnabled(1);
    }

    auto makeTab = [this](const char* picture, int32_t eventId) -> CLmButton* {
        LmFrameInfo frames = Frame(this, picture);
        auto* tab = AddOwnedChild(this, new CLmButton);
        if (!tab)
            return nullptr;
        LmEvent click;
        MakeEvent(click, GetId(), eventId, 0, 0);
        tab->Create(&frames, &click, 4, 0);
        // Pointing at a tab sends the same event as clicking it, so the pages switch on hover.
        tab->BindEvent(kLmEvMouseEnter, GetId(), eventId, 0, 0);
        tab->Show();
        tab->SetHeld(0);
        return tab;
    };
    advertTab_ = makeTab("btnAdvertTab", kEvShowAdvert);
    advertOnly_ = AdvertOnly();
    // Such a bar ends here with its second tab, scroll bar and canvas null and its auto-return
    // state at the defaults; the other methods test these pointers for that reason.
    if (advertOnly_)
        return;
    secondTab_ = makeTab(app && app->IsSilverRoom() ? "btnDepositTab" : "btnScoreTab", kEvShowScore);

    scrollBar_ = AddOwnedChild(this, new CListScrollBar);
    if (scrollBar_) {
        const int first = 27;
        // The string properties 27 to 31 name the pictures of track, thumb, pattern, left arrow
        // and right arrow, in this order. A missing track name gives height 0, which is raised to
        // 1.
        const int thickness = std::max(1, Frame(this, GetStringProperty(first)).height);
        scrollBar_->Create(GetId(), 100, thickness, CLmScrollBar::kHorizontal);
        scrollBar_->SetTrackFrames(Frame(this, GetStringProperty(first)));
        scrollBar_->SetThumbFrames(Frame(this, GetStringProperty(first + 1)));
        scrollBar_->SetPatternFrames(Frame(this, GetStringProperty(first + 2)));
        scrollBar_->CreateLeftArrow(Frame(this, GetStringProperty(first + 3)));
        scrollBar_->CreateRightArrow(Frame(this, GetStringProperty(first + 4)));
        scrollBar_->Show();
    }
    canvas_ = CreateCanvas(10, 10, kKey);
    if (canvas_) {
        DrawScoreHistory();
        if (scrollBar_)
            canvas_->AttachChild(scrollBar_, kFollowMask);
        canvas_->BindEvent(kLmEvLeftDown, GetId(), kEvStopReturns, 0, 0);
        canvas_->SetInputTarget(1);
    }
    const std::string ini = app ? app->GetGameIniPath() : std::string();
    const int delay = int(host::GetPrivateProfileInt("GAMESET", "AdvertACSencond",
                                                     CAdvertAutoReturn::kDefaultDelay, ini.c_str()));
    const int count = int(host::GetPrivateProfileInt("GAMESET", "AdvertACMaxCount",
                                                     CAdvertAutoReturn::kDefaultCount, ini.c_str()));
    // The constructor bounds what the ini holds: a delay of 0 becomes 1 second, a count of -2
    // becomes 0. This has to come before ShowScorePage, which starts the bar on the score page and
    // already takes one return off the count.
    autoReturn_ = CAdvertAutoReturn(delay, count);
    ShowScorePage();
}

void CAdvertBar::SetPos(double x, double y)
{
    CLmWidget::SetPos(x, y);
    Layout();
}

void CAdvertBar::Resize(double w, double h)
{
    CLmWidget::Resize(w, h);
    Layout();
}

void CAdvertBar::LoadAdvertPage()
{
    CGameFrameApp* app = GetFrameApp();
    if (!page_ || !app)
        return;
    if (!app->IsOfflineMode()) {
        page_->Navigate(app->GetAdvertUrl().c_str());
        return;
    }
    char shop[512] = {};
    host::GetPrivateProfileString("GAMESET", "AdvertShopHost", kDefaultShopHost, shop, sizeof shop,
                                  app->GetGameIniPath().c_str());
    // Covers a key that is present but empty, for which the default passed to the read above is
    // not used.
    page_->Navigate(shop[0] ? shop : kDefaultShopHost);
}

void CAdvertBar::NavigateTo(const char* url)
{
    if (page_ && page_->GetSafeHwnd() && url)
        page_->Navigate(url);
}

void CAdvertBar::RefreshPage()
{
    if (page_ && page_->GetWebView())
        page_->GetWebView()->Reload();
}

void CAdvertBar::OpenUrl(const char* url)
{
    // Through the page's own filter: a page off the advert domains is cancelled there.
    if (page_ && url && *url)
        page_->Navigate(url);
}

void CAdvertBar::Layout()
{
    const int L = int(GetLeft()), T = int(GetTop()), W = int(GetWidth()), H = int(GetHeight());
    const int tabs = GetIntProperty(50007), title = GetIntProperty(50008), row = GetIntProperty(50009);
    const int barH = GetIntProperty(50011);
    const int body = title + row * Players();
    // An odd body height lowers the tab line by one pixel: a title of 25 and four rows of 20 make
    // 105, so the tabs end at T + tabs + 1.
    const int line = T + tabs + (body % 2 ? 1 : 0);
    double x = L;
    for (CLmButton* tab : {advertTab_, secondTab_}) {
        if (!tab)
            continue;
        const double w = tab->GetWidth(), h = tab->GetHeight();
        // SetPos takes the centre, so this puts the tab's left edge at x and its bottom edge on
        // the line.
        tab->SetPos(x + w / 2, line - h / 2);
        tab->Update();
        x += w + 1;
    }
    if (page_ && page_->GetSafeHwnd()) {
        // A hidden page is not repainted: it paints when it is shown.
        const bool shown = host::IsWindowVisible(page_->GetSafeHwnd());
        host::MoveWindow(page_->GetSafeHwnd(), L, T + tabs, W, body + barH, shown ? host::TRUE : host::FALSE);
    }
    if (canvas_) {
        // The canvas can be wider than the bar; the clip keeps the part scrolled out from being
        // drawn beside the panel.
        canvas_->SetClipRect(L, T + tabs, L + W, T + H);
        canvas_->SetPos(L + canvas_->GetWidth() / 2, T + tabs + canvas_->GetHeight() / 2);
        canvas_->Update();
    }
    if (scrollBar_) {
        scrollBar_->Resize(std::max(W, 1), scrollBar_->GetHeight());
        scrollBar_->SetPos(L + W / 2.0, T + tabs + body + scrollBar_->GetHeight() / 2);
        scrollBar_->Update();
    }
    DrawScoreHistory();
}

void CAdvertBar::DrawScoreHistory()
{
    CGameFrameApp* app = GetFrameApp();
    if (!canvas_ || !app)
        return;
    const RoundScores& scores = app->GetRoundScores();
    const int rounds = std::max(scores.count, 0);
    const int colW = GetIntProperty(50010), title = GetIntProperty(50008), row = GetIntProperty(50009);
    const int n = Players();
    const int columns = ScoreHistoryColumns(rounds);
    // With three rounds and 50 pixel columns there are four columns and 110 + 4 * 50 = 310 pixels;
    // a bar 400 wide makes it 400.
    const int wc = ScoreHistoryWidth(rounds, colW, int(GetWidth()));
    const int hc = std::max(title + row * n, 1);
    canvas_->ResizeBuffer(wc, hc);
    canvas_->SetSize(wc, hc);
    canvas_->SetBackColour(app->GetAdvBkColor());
    canvas_->Clear();
    const LmFrameInfo head = Frame(this, "bitHistoryTitle");
    if (head.image)
        canvas_->DrawFrame(&head, 0, 0, wc, title, 0, 1.0);

    canvas_->SetTextColor(app->GetAdvGridColor(), 1.0);
    // With four columns of 50 pixels the lines stand at x = 110, 160, 210 and 260; the right edge
    // of the last column gets none.
    for (int k = -1; k < columns; ++k) {
        const int x = k < 0 ? kHistoryNameWidth : kHistoryNameWidth + k * colW;
        canvas_->DrawLine(x, 0, x, hc);
    }
    for (int i = 0; i < n; ++i)
        canvas_->DrawLine(0, title + i * row, wc, title + i * row);

    canvas_->SetTextColor(app->GetAdvHeaderColor(), 1.0);
    canvas_->SetFont(12, 400, "宋体");
    canvas_->DrawText(9, 5, "用户名");
    const LmFrameInfo divider = Frame(this, "jf_line");
    for (int k = -1; k < columns && divider.image; ++k) {
        const int x = k < 0 ? kHistoryNameWidth : kHistoryNameWidth + k * colW;
        canvas_->DrawFrame(&divider, x, (title - divider.height) / 2 + 1, divider.width, divider.height, 0,
                           1.0);
    }
    canvas_->DrawTextCentred(kHistoryNameWidth + colW / 2, row / 2 - 1,
                             app->IsSilverRoom() ? "总银子" : "总积分");
    const std::vector<int> shown = ScoreHistoryRounds(rounds);
    char text[32];
    // The total takes the first score column, hence i + 1: with 50 pixel columns the newest round
    // is centred at 110 + 50 + 25 = 185.
    for (std::size_t i = 0; i < shown.size(); ++i)
        canvas_->DrawTextCentred(kHistoryNameWidth + int(i + 1) * colW + colW / 2, row / 2 - 1,
                                 RoundColumnTitle(shown[i]).c_str());

    canvas_->SetTextColor(app->GetAdvTextColor(), 1.0);
    int line = 0;
    // Rows are handed out to occupied seats only: with seats 0, 2 and 5 taken, they fill rows 0, 1
    // and 2. The walk ends once n rows are used.
    for (int seat = 0; seat < kSeats && line < n; ++seat) {
        if (!app->IsSeatOccupied(seat))
            continue;
        const GamePlayerRecord* p = app->GetSeatRecord(seat);
        const int cy = title + row / 2 + line * row;
        if (p)
            canvas_->DrawText(
                9, title + 7 + line * row,
                PlainCanvasText(std::string(p->nickname, strnlen(p->nickname, sizeof p->nickname))).c_str());
        std::snprintf(text, sizeof text, "%d", scores.totals[seat]);
        canvas_->DrawTextCentred(kHistoryNameWidth + colW / 2, cy, text);
        for (std::size_t i = 0; i < shown.size(); ++i) {
            // The ring keeps round r at (r - 1) mod 30.
            const int slot = (shown[i] - 1) % kRoundScoreRing;
            // After 32 rounds, shown runs from 32 down to 3, which reads slots 1, 0, 29 and on
            // down to 2, each once.
            std::snprintf(text, sizeof text, "%d", scores.ring[seat][slot]);
            canvas_->DrawTextCentred(kHistoryNameWidth + int(i + 1) * colW + colW / 2, cy, text);
        }
        ++line;
    }
    canvas_->Update();
    if (scrollBar_)
        scrollBar_->SetScroll(scrollBar_->GetPosition(), GetWidth(), wc);
}

std::string CAdvertBar::RoundColumnTitle(int round)
{
    char text[32];
    std::snprintf(text, sizeof text, "第%d局", round);
    return text;
}

void CAdvertBar::RefreshScoreHistory()
{
    DrawScoreHistory();
    if (scrollBar_ && canvas_) {
        scrollBar_->SetScroll(scrollBar_->GetPosition(), GetWidth(), canvas_->GetWidth());
        // The canvas is placed by its centre, so a changed width needs a new position; the bar's
        // notice brings it through OnEvent to OnScroll.
        scrollBar_->NotifyOwner();
    }
}

void CAdvertBar::OnScroll(const double* values)
{
    if (!values || !canvas_)
        return;
    // values[0] is the scroll position in pixels. With the panel at 100, a position of 60 and a
    // canvas 310 wide, the centre goes to 195 and the left edge to 40.
    canvas_->SetPos(GetLeft() - values[0] + canvas_->GetWidth() / 2, canvas_->GetY());
    canvas_->Update();
}

void CAdvertBar::ScrollHistoryRight()
{
    if (!scrollBar_ || !canvas_)
        return;
    const int p = ScrollHistoryRightFrom(scrollBar_->GetPosition(), GetIntProperty(50010),
                                         int(canvas_->GetWidth()), int(GetWidth()));
    scrollBar_->SetScroll(p, scrollBar_->GetPage(), scrollBar_->GetTotal());
    scrollBar_->NotifyOwner();
}

void CAdvertBar::ScrollHistoryLeft()
{
    if (!scrollBar_)
        return;
    const int p = ScrollHistoryLeftFrom(scrollBar_->GetPosition(), GetIntProperty(50010));
    scrollBar_->SetScroll(p, scrollBar_->GetPage(), scrollBar_->GetTotal());
    scrollBar_->NotifyOwner();
}

void CAdvertBar::ShowAdvertPage()
{
    // There is no second page to switch from; the web page of such a bar is shown through
    // ShowWebPage.
    if (advertOnly_)
        return;
    if (advertTab_)
        advertTab_->SetHeld(1);
    if (secondTab_)
        secondTab_->SetHeld(0);
    // A check still pending is left to run: with the score page marked closed, it finds nothing to
    // do.
    autoReturn_.OpenAdvertPage();
    if (page_ && page_->GetSafeHwnd()) {
        page_->ShowWindow(host::SW_SHOW);
        page_->InvalidateRect(nullptr, host::TRUE);
    }
    if (canvas_) {
        canvas_->Hide();
        canvas_->Update();
    }
}

void CAdvertBar::ScheduleCheck(int ms)
{
    if (pendingCheck_)
        StopAction(pendingCheck_);
    // Cleared before the early return, so a call with 0 serves as a plain cancel and leaves no
    // stale number to stop again.
    pendingCheck_ = 0;
    if (ms < 1)
        return;
    LmEvent e;
    MakeEvent(e, GetId(), kEvCheckReturn, 0, 0);
    pendingCheck_ = DelayEvent(uint32_t(ms), &e);
}

void CAdvertBar::ShowScorePage()
{
    if (advertOnly_)
        return;  // there is no score page
    if (advertTab_)
        advertTab_->SetHeld(0);
    if (secondTab_)
        secondTab_->SetHeld(1);
    if (page_ && page_->GetSafeHwnd())
        page_->ShowWindow(host::SW_HIDE);
    if (canvas_) {
        canvas_->Show();
        canvas_->Update();
    }
    // One pending return at a time: a new opening replaces the kept one.
    const int ms = autoReturn_.OpenScorePage();
    // When the count is used up ms is 0, yet a check left over from an earlier opening has to be
    // cancelled, or it would close the page just opened.
    if (ms > 0 || pendingCheck_)
        ScheduleCheck(ms);
}

void CAdvertBar::CheckAutoReturn()
{
    // The event has fired, so its number must not reach StopAction when ScheduleCheck runs below.
    pendingCheck_ = 0;
    LmInputState input{};
    GetMouseState(&input);
    const bool over =
        input.x >= GetLeft() && input.x < GetRight() && input.y >= GetTop() && input.y < GetBottom();
    switch (autoReturn_.OnDelayEnded(over)) {
    case CAdvertAutoReturn::Check::Again:
        ScheduleCheck(autoReturn_.DelayMs());
        break;
    case CAdvertAutoReturn::Check::Return:
        ShowAdvertPage();
        break;
    case CAdvertAutoReturn::Check::Nothing:
        break;
    }
}

int CAdvertBar::IsAdvertShowing()
{
    return !autoReturn_.ScorePageShowing() ? 1 : 0;
}

void CAdvertBar::HideWebPage()
{
    if (page_ && page_->GetSafeHwnd())
        page_->ShowWindow(host::SW_HIDE);
}

void CAdvertBar::ShowWebPage()
{
    // HideWebPage leaves the page state alone, so the state still tells here which page is
    // current: while the score page is open, the window stays hidden.
    if (!page_ || !page_->GetSafeHwnd() || autoReturn_.ScorePageShowing())
        return;
    page_->ShowWindow(host::SW_SHOW);
    page_->InvalidateRect(nullptr, host::TRUE);
}

int CAdvertBar::OnEvent(LmEvent* event)
{
    if (!event)
        return 0;
    switch (event->eventId) {
    case kEvShowAdvert:
        ShowAdvertPage();
        break;
    case kEvShowScore:
        ShowScorePage();
        break;
    case kEvCheckReturn:
        CheckAutoReturn();
        break;
    case kEvStopReturns:
        autoReturn_.Stop();
        break;
    case kLmEvScrollPosition:
        OnScroll(reinterpret_cast<const double*>(event->p1));
        break;
    case kLmEvScrollRight:
        ScrollHistoryRight();
        break;
    case kLmEvScrollLeft:
        ScrollHistoryLeft();
        break;
    case kFrEvRefreshAdvertBar:
        RefreshScoreHistory();
        break;
    case kFrEvRoomNoticeUrl:
        OpenUrl(reinterpret_cast<const char*>(event->p1));
        break;
    default:
        break;
    }
    // Events handled above go on to the base as well, and its result is the one returned.
    return CLmWidget::OnEvent(event);
}
