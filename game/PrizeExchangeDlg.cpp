/*
 * Runs a draggable panel painted on a canvas, with a web page in a real window laid over it.
 * PostPage queues a heap copy of the address to the panel's hidden window, whose WindowProc takes
 * it over and calls OnOpenPage to replace the page. The close button's event and the page's
 * member-close link both end in OnCloseButton, which hides the panel and destroys the page. Build
 * has to make the hidden window first, since PostPage and OnOpenPage do nothing without it.
 */
#include "game/PrizeExchangeDlg.h"

#include <cstdio>

#include "engine/core/GameCore.h"
#include "engine/core/LmEvent.h"
#include "engine/core/LmFiles.h"
#include "engine/core/LmIds.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmControl.h"
#include "engine/objects/LmObjectModule.h"
#include "frame/core/FrameIds.h"
#include "frame/core/FrameUtil.h"
#include "frame/core/GameFrameApp.h"
#include "frame/core/WebPageCtrl.h"
#include "host/Window.h"
#include "util/KvxLog.h"

namespace {

constexpr uint32_t kColourKey = 0xFF00FF;
// The dialog face the frame bitmaps surround.
constexpr uint32_t kFaceColour = 0xF0F0F0;
constexpr uint32_t kTitleColour = 0x000000;
constexpr uint32_t kPartMask = LM_CHILD_OWNED | LM_CHILD_MOVE | LM_CHILD_DEPTH | LM_CHILD_SHOW |
                               LM_CHILD_HIDE | LM_CHILD_UPDATE | LM_CHILD_ALPHA;

// The four bitmaps, where they are drawn (panel coordinates, {left, top, right, bottom}); the
// sides run past the bottom edge as the dialog drew them, and are cut by the panel.
struct FramePiece {
    const char* name;
    host::RECT at;
};
const FramePiece kFramePieces[] = {
    {"ExchAct_Top", {0, 0, 580, 30}},
    {"ExchAct_Left", {0, 0, 5, 480}},
    {"ExchAct_Right", {575, 0, 580, 480}},
    {"ExchAct_Bottom", {0, 456, 580, 460}},
};

// Frees the address of a post that is never delivered; a delivered one is freed by WindowProc. The
// cast must match the std::string that PostPage allocates.
void DeleteOpenPagePost(host::UINT /*message*/, host::WPARAM wParam, host::LPARAM /*lParam*/)
{
    delete reinterpret_cast<std::string*>(wParam);
}

// LoadFrames appends "skins/skin1/" directly, so the folder has to end with a separator.
std::string ProgramFolder()
{
    CGameFrameApp* app = GetFrameApp();
    return app ? app->GetModuleDir() : GetExeDir();
}

}  // namespace

// ---- parts -------------------------------------------------------------------------------------
// The panel's own window: hidden, a child of the engine window, it takes what is posted to the
// panel and hands it over.
class CPrizeExchangeDlg::MessageWindow : public host::Window {
public:
    explicit MessageWindow(CPrizeExchangeDlg* panel) : panel_(panel) {}

    host::LRESULT WindowProc(host::UINT message, host::WPARAM wParam, host::LPARAM lParam) override
    {
        if (message == kMsgOpenPage) {
            // Ownership passes to this unique_ptr, so the string is freed when the branch ends. A
            // null wParam is swallowed without opening anything.
            std::unique_ptr<std::string> url(reinterpret_cast<std::string*>(wParam));
            if (url)
                panel_->OnOpenPage(*url);
            return 0;
        }
        if (message == kMsgWebLink) {
            std::unique_ptr<CWebLinkHandler> handler(reinterpret_cast<CWebLinkHandler*>(wParam));
            if (handler)
                panel_->OnLinkCommand(*handler);
            return 0;
        }
        return host::Window::WindowProc(message, wParam, lParam);
    }

private:
    CPrizeExchangeDlg* panel_;
};

// The page control sits on the engine window, where its view can draw, so its parent is not the
// panel's window: the member-close link goes to the panel's window instead.
class CPrizeExchangeDlg::PageCtrl : public CWebPageCtrl {
public:
    explicit PageCtrl(host::HWND panelWindow) : panelWindow_(panelWindow) {}

    bool OnBeforeNavigate2(const std::string& url) override
    {
        // The close link is posted, not acted on here, so the page is not destroyed inside its own
        // navigation callback. The link is kept from the base class even if the post fails; the
        // unique_ptr then frees the handler.
        if (GetPostCommandLinks()) {
            auto handler = std::make_unique<CWebLinkHandler>(url, this);
            if (handler->IsMemberCloseLink()) {
                if (host::PostMessage(panelWindow_, kMsgWebLink,
                                      reinterpret_cast<host::WPARAM>(handler.get()), 0, DeleteWebLinkPost))
                    handler.release();  // the panel's window deletes it
                return true;
            }
        }
        return CWebPageCtrl::OnBeforeNavigate2(url);
    }

private:
    host::HWND panelWindow_;
};

// ---- the panel ---------------------------------------------------------------------------------
CPrizeExchangeDlg::CPrizeExchangeDlg() = default;

CPrizeExchangeDlg::~CPrizeExchangeDlg()
{
    // The page goes before the window because it holds that window's handle for its posts.
    DestroyPage();
    // Posts still queued for the window are dropped with it, their deleters freeing them.
    if (window_ && window_->GetSafeHwnd())
        window_->DestroyWindow();
}

// A false result does not mean nothing was built: with a frame bitmap missing, the panel is still
// drawn and its button and window are still made.
bool CPrizeExchangeDlg::Build()
{
    CLmObjectModule* module = GetObjectModule();
    GameCore* core = GetCore();
    if (module == nullptr || core == nullptr)
        return false;
    Create(kWidth, kHeight, kColourKey, &module->GetTextRenderer());
    SetTopLayer();
    SetDepth(kDepth);
    Enable(1);
    EnableDrag(1);

    const host::HWND main = core->GetWindowHandle();
    host::RECT m{};
    host::GetClientRect(main, &m);
    // For a client area of 1024 by 768 this gives left 512 - 290 = 222 and top 384 - 301 = 83.
    // SetPos takes the centre, hence the added halves of the panel's size.
    const int left = (m.right - m.left) / 2 - 290;
    const int top = (m.bottom - m.top) / 2 - 301;
    SetPos(left + kWidth / 2.0, top + kHeight / 2.0);

    const bool framed = LoadFrames();
    Draw();

    LmFrameInfo frames{};
    GetResFrame(&frames, "ExchAct_Close", 0);
    auto* close = new CLmButton;
    AddObject(close);
    if (close->IsRegistered()) {
        LmEvent click{};
        // The click is addressed to this panel's own id, so it arrives in OnEvent as kEvClose.
        MakeEvent(click, GetId(), kEvClose, 0, 0);
        close->Create(&frames, &click, 0, 0);
        const double w = kCloseRect.right - kCloseRect.left, h = kCloseRect.bottom - kCloseRect.top;
        close->SetPos(GetLeft() + kCloseRect.left + w / 2, GetTop() + kCloseRect.top + h / 2);
        close->SetDepth(GetDepth() + 0.1);
        AttachChild(close, kPartMask);
        closeButton_ = close;
    } else {
        delete close;
    }

    window_ = std::make_unique<MessageWindow>(this);
    if (!window_->CreateEx(0, host::AfxRegisterWndClass(0), "", host::WS_CHILD, host::RECT{0, 0, 0, 0},
                           main)) {
        KvxLog("prize exchange: the panel's window could not be made");
        window_.reset();
    }
    // The base's Hide is enough, as there is no page yet.
    CLmCanvas::Hide();
    Update();
    return framed && closeButton_ != nullptr && window_ != nullptr;
}

bool CPrizeExchangeDlg::LoadFrames()
{
    bool all = true;
    // Pieces already loaded are skipped, and a missing one does not stop the rest from being
    // tried.
    for (const FramePiece& piece : kFramePieces) {
        if (IsResLoaded(piece.name))
            continue;
        const std::string path = ProgramFolder() + "skins/skin1/" + piece.name + ".bmp";
        if (AddResourceFile(path.c_str(), piece.name) == 0) {
            KvxLog("prize exchange: %s is missing", path.c_str());
            all = false;
        }
    }
    return all;
}

void CPrizeExchangeDlg::Draw()
{
    // The face is painted over the whole panel first, so the frame pieces and the title have to
    // follow it. A piece without an image is skipped and leaves the face visible there.
    SetTextColor(kFaceColour, 1.0);
    DrawRect(0, 0, kWidth - 1, kHeight - 1, 1, 0);
    for (const FramePiece& piece : kFramePieces) {
        LmFrameInfo frame{};
        GetResFrame(&frame, piece.name, 0);
        if (frame.image == nullptr)
            continue;
        DrawFrame(&frame, piece.at.left, piece.at.top, piece.at.right - piece.at.left,
                  piece.at.bottom - piece.at.top, 0, 1.0);
    }
    SetFont(13, 400, "宋体");
    SetTextColor(kTitleColour, 1.0);
    DrawText(kTitleX, kTitleY, "奖品兑换");
}

void CPrizeExchangeDlg::ShowAndRedraw()
{
    Show();
    Draw();
    Update();
}

// True means only that the address is queued; the page is made when the message is handled. If
// posting fails, the unique_ptr still owns the copy and frees it.
bool CPrizeExchangeDlg::PostPage(const std::string& url)
{
    if (!window_)
        return false;
    auto copy = std::make_unique<std::string>(url);
    if (!host::PostMessage(window_->GetSafeHwnd(), kMsgOpenPage, reinterpret_cast<host::WPARAM>(copy.get()),
                           0, DeleteOpenPagePost)) {
        KvxLog("prize exchange: the page address could not be posted");
        return false;
    }
    copy.release();  // the window frees it
    return true;
}

void CPrizeExchangeDlg::OnCloseButton()
{
    Hide();
    Update();
    DestroyPage();
}

int CPrizeExchangeDlg::OnEvent(LmEvent* event)
{
    if (event && event->eventId == kEvClose) {
        OnCloseButton();
        return 1;
    }
    return CLmCanvas::OnEvent(event);
}

// The page is a separate window that does not follow the canvas, so it is moved after each step of
// the panel.
void CPrizeExchangeDlg::MoveBy(double dx, double dy)
{
    CLmCanvas::MoveBy(dx, dy);
    PlacePage();
}

void CPrizeExchangeDlg::Show()
{
    CLmCanvas::Show();
    if (page_ && page_->GetSafeHwnd())
        page_->ShowWindow(host::SW_SHOW);
}

void CPrizeExchangeDlg::Hide()
{
    CLmCanvas::Hide();
    if (page_ && page_->GetSafeHwnd())
        page_->ShowWindow(host::SW_HIDE);
}

// ---- what its window hears ---------------------------------------------------------------------
void CPrizeExchangeDlg::OnOpenPage(const std::string& url)
{
    GameCore* core = GetCore();
    if (core == nullptr || !window_)
        return;
    // Only one page exists at a time; the old one goes before its successor is made.
    DestroyPage();
    page_ = std::make_unique<PageCtrl>(window_->GetSafeHwnd());
    if (!page_->Create(core->GetWindowHandle(), host::RECT{0, 0, 1, 1}, host::WS_CLIPCHILDREN, 0)) {
        KvxLog("prize exchange: the page control could not be made");
        page_.reset();
        return;
    }
    // The whitelist, the filter and the posting of command links are set before the navigation
    // starts, so they already apply to the first address.
    page_->SetWhitelistFile(GetAdvertDomainFile());
    page_->SetFilterEnabled(1);
    page_->SetPostCommandLinks(1);
    page_->NavigatePost(url.c_str(), 0, nullptr, nullptr, 0, nullptr);
    // The control was created 1 by 1, and PlacePage gives it its real size. If the panel is hidden
    // now, its Show brings up the page later.
    PlacePage();
    if (IsShown())
        page_->ShowWindow(host::SW_SHOW);
}

void CPrizeExchangeDlg::OnLinkCommand(const CWebLinkHandler& handler)
{
    if (handler.IsMemberCloseLink())
        OnCloseButton();
}

// ---- parts -------------------------------------------------------------------------------------
CWebPageCtrl* CPrizeExchangeDlg::GetPage() const
{
    return page_.get();
}

host::HWND CPrizeExchangeDlg::GetWindowHandle() const
{
    return window_ ? window_->GetSafeHwnd() : 0;
}

void CPrizeExchangeDlg::PlacePage()
{
    if (!page_ || !page_->GetSafeHwnd())
        return;
    // kPageRect is relative to the panel, so the panel's corner is added. The cast drops
    // fractions: 222.5 becomes 222.
    const int left = static_cast<int>(GetLeft()) + kPageRect.left;
    const int top = static_cast<int>(GetTop()) + kPageRect.top;
    host::MoveWindow(page_->GetSafeHwnd(), left, top, kPageRect.right - kPageRect.left,
                     kPageRect.bottom - kPageRect.top, host::TRUE);
}

void CPrizeExchangeDlg::DestroyPage()
{
    if (!page_)
        return;
    if (page_->GetSafeHwnd())
        page_->DestroyWindow();
    page_.reset();
}
