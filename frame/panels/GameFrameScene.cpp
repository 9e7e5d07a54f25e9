// CGameFrameScene: the window's own frame, the layout of the two children and the splitter,
// moving, fitting and minimising the window, the fan-outs and the scene's events.
//
// Index: helpers - creation - frame pieces - table and layout - window - shop and settings -
// fan-outs - events - rectangle functions.
#include "frame/panels/GameFrameScene.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/GameCore.h"
#include "engine/core/LmFrameInfo.h"
#include "engine/core/LmIds.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmInputModule.h"
#include "frame/core/FrameIds.h"
#include "frame/core/FrameRecords.h"
#include "frame/core/GameFrameApp.h"
#include "frame/panels/AdvertBar.h"
#include "frame/panels/MainGame.h"
#include "frame/panels/SplitterBar.h"
#include "frame/panels/SubSystem.h"
#include "host/Display.h"
#include "host/Profile.h"
#include "host/Window.h"
#include "host/WindowPlacement.h"
#include "util/KvxLog.h"

namespace {

constexpr uint32_t kFrameKey = kLmNoColourKey;
constexpr uint32_t kMissingPictureGreen = 0x4CB122;  // a missing frame picture shows plain green
// The depths stack the frame: the bottom border lies over the side borders, since it paints their
// pictures into its own corners, and the caption bar lies over all three.
constexpr double kSideBorderDepth = 100000.0;
constexpr double kBottomBorderDepth = 100001.0;
constexpr double kCaptionDepth = 100100.0;
// Just enough to lift the title over the caption bar. The step survives only in double precision;
// a float near 100100 would round it away.
constexpr double kTitleAbove = 0.0000001;
constexpr uint32_t kTitleChildMask = 0x1980A3;
constexpr int kRestoredSideBar = 250;
constexpr int kWideSideBar = 282;
constexpr int kWideWorkArea = 1280;
constexpr int kSmallWorkArea = 800;
constexpr int kButtonInset = 4;
constexpr int kTitleWidth = 200;

const char* const kTitleFace = "宋体";

int WidthOf(const LmFrameInfo& info)
{
    // A picture without an image counts as 0 wide, whatever its other fields say, so a test for
    // "greater than 0" also tells whether the picture is there.
    return info.image ? info.width : 0;
}

int HeightOf(const LmFrameInfo& info)
{
    return info.image ? info.height : 0;
}

int ButtonWidth(CLmButton* button)
{
    return button ? int(button->GetWidth()) : 0;
}

// A child's rectangle, else the scene's own.
void ChildRect(CLmEngineObject* scene, const char* name, host::RECT* out)
{
    if (!out)
        return;
    *out = host::RECT{0, 0, 0, 0};
    // The result is already empty at this point, so a caller without a scene gets a rectangle of
    // zeros rather than stale values.
    if (!scene)
        return;
    if (auto* child = dynamic_cast<CLmArea*>(scene->FindObjectByName(name))) {
        child->GetRect(out);
        return;
    }
    if (auto* area = dynamic_cast<CLmArea*>(scene))
        area->GetRect(out);
}

}  // namespace

// ---- helpers ---------------------------------------------------------------------------------

CGameFrameScene::CGameFrameScene()
{
    // Both widths after the fit flag got its first value.
    sideBarWidth_ = GetSideBarWidth();
    // sideBarWidth_ is the bar's real width; the shown width is the part that Layout takes from
    // the view, and it becomes 0 when the splitter is folded here.
    sideBarShownWidth_ = sideBarWidth_;
}

CGameFrameScene::~CGameFrameScene() = default;

host::HWND CGameFrameScene::MainWindow()
{
    return GetCore() ? GetCore()->GetWindowHandle() : 0;
}

host::RECT CGameFrameScene::WorkArea()
{
    // If the query fails the zeros remain, and the width tests treat that as a very small work
    // area.
    host::RECT work{0, 0, 0, 0};
    host::SystemParametersInfo(host::SPI_GETWORKAREA, 0, &work, 0);
    return work;
}

CLmCanvas* CGameFrameScene::FramePiece(CLmCanvas* canvas, int w, int h, bool pictureThere)
{
    // Without a canvas a new one is made, which may fail and give null. An existing one is set up
    // again in place, so the member pointing to it stays valid; callers clear and repaint it
    // afterwards.
    const uint32_t back = pictureThere ? kFrameKey : kMissingPictureGreen;
    if (!canvas)
        return CreateCanvas(w, h, back);
    canvas->Create(w, h, back, canvas->GetTextRenderer());
    return canvas;
}

void CGameFrameScene::FoldSplitterForSmallWorkArea()
{
    const host::RECT work = WorkArea();
    if (host::RectWidth(work) <= kSmallWorkArea && splitter_ && splitter_->IsUnfolded()) {
        splitter_->SetFolded(1);
        sideBarShownWidth_ = 0;
    }
}

CLmButton* CGameFrameScene::MakeCaptionButton(const char* picture, int32_t eventId)
{
    auto* button = new CLmButton;
    AddObject(button);
    // Without registration the button is still owned here and would leak. A null result is
    // allowed: the caption layout gives a missing button no width.
    if (!button->IsRegistered()) {
        delete button;
        return nullptr;
    }
    LmFrameInfo frames{};
    GetResFrame(&frames, picture, 0);
    LmEvent record;
    // The record sends the click to this scene, where OnEvent tells the buttons apart by eventId.
    MakeEvent(record, GetId(), eventId, 0, 0);
    button->Create(&frames, &record, 0, 0);
    button->SetSound(CLmButton::kSoundHover, "SndTouchButton");
    button->SetSound(CLmButton::kSoundPress, "SndHitButton");
    return button;
}

// ---- creation --------------------------------------------------------------------------------

void CGameFrameScene::OnCreate()
{
    SetName("GameFrame");
    LoadResources();
    InitMetrics();
    // The frame pieces come before the decoration, because each draw method skips a piece that
    // does not exist yet. While no child is named "MainGame" the decoration leaves out the halo
    // and the corners; Layout runs it again after placing the children.
    CreateFrame();
    CreateTableDecoration();
    CreateChildren();
    CreateMatchWidgets();
}

void CGameFrameScene::InitMetrics()
{
    SetIntProperty(50007, 28);
    SetIntProperty(50008, 22);
    SetIntProperty(50009, 26);
    SetIntProperty(50010, 70);
    LmFrameInfo header{};
    const char* headerName = GetStringProperty(27);
    if (headerName)
        GetResFrame(&header, headerName, 0);
    // Becomes 0 when property 27 names no picture or the picture has no image.
    SetIntProperty(50011, HeightOf(header));
    SetIntProperty(50012, 1);
    SetIntProperty(50013, 0x147800);
    SetIntProperty(50014, 0xE6641E);
}

void CGameFrameScene::CreateFrame()
{
    LmFrameInfo top{}, bottom{}, left{}, right{};
    GetResFrame(&top, "Frame_Top", 0);
    GetResFrame(&bottom, "Frame_Bottom", 0);
    GetResFrame(&left, "Frame_Left", 0);
    GetResFrame(&right, "Frame_Right", 0);
    // Each measure comes from its picture, or from the default member when that picture is
    // missing, so the frame keeps a usable size without resources.
    const int hc = HeightOf(top) > 0 ? HeightOf(top) : captionHeightDefault_;
    const int hb = HeightOf(bottom) > 0 ? HeightOf(bottom) : bottomHeightDefault_;
    const int wl = WidthOf(left) > 0 ? WidthOf(left) : borderWidthDefault_;
    const int wr = WidthOf(right) > 0 ? WidthOf(right) : borderWidthDefault_;
    const int W = GetEngineViewWidth();
    const int H = GetEngineViewHeight();

    // Every piece is made only while its pointer is null, so another call fills in what failed
    // before and doubles nothing.
    if (!captionBar_) {
        captionBar_ = FramePiece(nullptr, W, hc, WidthOf(top) > 0);
        if (captionBar_) {
            const int32_t me = GetId();
            captionBar_->BindEvent(kLmEvDoubleClick, me, kEvToggleFit, 0, 0);
            captionBar_->BindEvent(kLmEvLeftDrag, me, kEvDragStep, 0, 0);
            captionBar_->BindEvent(kLmEvLeftDown, me, kEvDragBegin, 0, 0);
            captionBar_->BindEvent(kLmEvLeftUp, me, kEvDragEnd, 0, 0);
            // Losing the focus ends the drag as well, since the button may then be released where
            // the caption bar does not see it.
            captionBar_->BindEvent(kLmEvLostFocus, me, kEvDragEnd, 0, 0);
            captionBar_->Enable(1);
        }
    }
    if (!leftBorder_)
        leftBorder_ = FramePiece(nullptr, wl, H, WidthOf(left) > 0);
    if (!rightBorder_)
        rightBorder_ = FramePiece(nullptr, wr, H, WidthOf(right) > 0);
    if (!bottomBorder_)
        bottomBorder_ = FramePiece(nullptr, W, hb, WidthOf(bottom) > 0);

    if (!closeButton_)
        closeButton_ = MakeCaptionButton("btnFrameClose", kEvCloseButton);
    if (!fitButton_)
        fitButton_ = MakeCaptionButton("btnFrameFit", kEvToggleFit);
    if (!minimiseButton_)
        minimiseButton_ = MakeCaptionButton("btnFrameMin", kEvMinimise);
    if (!settingsButton_)
        settingsButton_ = MakeCaptionButton("btnSet2", kEvOpenSettings);
    if (!helpButton_)
        helpButton_ = MakeCaptionButton("btnHelp2", kEvOpenHelp);
    if (!shopButton_)
        shopButton_ = MakeCaptionButton("btnShop2", kEvOpenShop);

    if (!splitter_) {
        auto* splitter = new CSplitterBar;
        AddObject(splitter);
        if (splitter->IsRegistered())
            splitter_ = splitter;
        else
            delete splitter;
    }
    // Needs the splitter made above; without one it changes nothing.
    FoldSplitterForSmallWorkArea();
}

// ---- frame pieces ----------------------------------------------------------------------------

void CGameFrameScene::DrawCaptionBar()
{
    if (!captionBar_)
        return;
    const int W = GetEngineViewWidth();
    LmFrameInfo top{};
    GetResFrame(&top, "Frame_Top", 0);
    const int hc = HeightOf(top) > 0 ? HeightOf(top) : captionHeightDefault_;
    FramePiece(captionBar_, W, hc, WidthOf(top) > 0);
    captionBar_->Clear();
    const int tw = WidthOf(top);
    // The strip is repeated from the left. With a bar of 1000 pixels and a picture of 300 it
    // starts at 0, 300, 600 and 900, the last copy running over the right edge. The width test
    // also keeps the loop from standing still.
    if (tw > 0)
        for (int x = 0; x < captionBar_->GetPixelWidth(); x += tw)
            captionBar_->DrawFrame(&top, x, 0, -1, -1, 0.0, 1.0);
    LmFrameInfo patternLeft{}, patternRight{}, patternMiddle{};
    GetResFrame(&patternLeft, "FramePatternLeft", 0);
    GetResFrame(&patternRight, "FramePatternRight", 0);
    GetResFrame(&patternMiddle, "FramePatternMiddle", 0);
    if (WidthOf(patternLeft) > 0)
        captionBar_->DrawFrame(&patternLeft, 0, 0, -1, -1, 0.0, 1.0);
    if (WidthOf(patternRight) > 0)
        captionBar_->DrawFrame(&patternRight, W - WidthOf(patternRight), 0, -1, -1, 0.0, 1.0);
    if (WidthOf(patternMiddle) > 0)
        captionBar_->DrawFrame(&patternMiddle, W / 2 - WidthOf(patternMiddle) / 2, 0, -1, -1, 0.0, 1.0);
    // Half the caption height, rounded up: 35 gives 18. The bar, its buttons and the title text
    // are all placed around this line.
    const int cy = (hc + 1) / 2;
    captionBar_->SetDepth(kCaptionDepth);
    captionBar_->SetPos(W / 2, cy);
    captionBar_->Show();
    captionBar_->Update();

    const int wClose = ButtonWidth(closeButton_);
    const int wFit = ButtonWidth(fitButton_);
    const int wMin = ButtonWidth(minimiseButton_);
    auto place = [cy](CLmButton* button, int x) {
        if (!button)
            return;
        button->SetPos(x, cy);
        button->Show();
        button->Update();
    };
    // The buttons are set from the right by their centres. With W 1000, an inset of 4 and three
    // buttons 30 wide, the centres are 981, 951 and 921 and edge starts at 906. The help button
    // then goes to 891 and moves edge to 876. A missing button counts 0, so the others close up.
    place(closeButton_, W - wClose / 2 - kButtonInset);
    place(fitButton_, W - wClose - wFit / 2 - kButtonInset);
    place(minimiseButton_, W - wClose - wFit - wMin / 2 - kButtonInset);
    int edge = W - wClose - wFit - wMin - kButtonInset;
    for (CLmButton* button : {helpButton_, settingsButton_, shopButton_}) {
        if (!button)
            continue;
        const int w = ButtonWidth(button);
        place(button, edge - w / 2);
        edge -= w;
    }
    // Where the desktop places windows itself, it moves the window by the strip left of the
    // buttons; elsewhere the drag events below do.
    host::SetWindowDragArea(MainWindow(), kCaptionStrip, std::max(0, W - edge));

    if (titleCanvas_) {
        // The caption bar's new size reached its children too: the title keeps its own.
        titleCanvas_->SetSize(titleCanvas_->GetPixelWidth(), titleCanvas_->GetPixelHeight());
        titleCanvas_->SetPos(captionBar_->GetLeft() + titleCanvas_->GetWidth() / 2, captionBar_->GetY());
        titleCanvas_->Update();
        return;
    }
    // Reached on the first successful pass only. Later passes move the finished canvas and return
    // above, so a change of game name, icon or text colour would not show without painting it
    // again.
    titleCanvas_ = CreateCanvas(kTitleWidth, hc, kFrameKey);
    if (!titleCanvas_)
        return;
    CGameFrameApp* app = GetFrameApp();
    titleCanvas_->Clear();
    titleCanvas_->SetFont(12, 400, kTitleFace);
    titleCanvas_->SetTextColor(app ? app->GetTitleTextColor() : 0, 1.0);
    LmFrameInfo icon{};
    GetResFrame(&icon, "GameIcon", 0);
    if (WidthOf(icon) > 0)
        titleCanvas_->DrawFrame(&icon, 10, cy - HeightOf(icon) / 2, -1, -1, 0.0, 1.0);
    const std::string name = app ? app->GetGameName() : std::string();
    titleCanvas_->DrawText(WidthOf(icon) + 15, cy - 7, name.c_str());
    titleCanvas_->SetPos(captionBar_->GetLeft() + titleCanvas_->GetWidth() / 2, captionBar_->GetY());
    titleCanvas_->Show();
    titleCanvas_->SetDepth(captionBar_->GetDepth() + kTitleAbove);
    titleCanvas_->Update();
    captionBar_->AttachChild(titleCanvas_, kTitleChildMask);
}

void CGameFrameScene::DrawSideBorder(CLmCanvas* border, const char* picture, bool right)
{
    if (!border)
        return;
    LmFrameInfo info{};
    GetResFrame(&info, picture, 0);
    const int w = WidthOf(info) > 0 ? WidthOf(info) : borderWidthDefault_;
    const int H = GetEngineViewHeight();
    FramePiece(border, w, H, WidthOf(info) > 0);
    border->Clear();
    if (WidthOf(info) > 0)
        border->DrawFrame(&info, 0, 0, 0, 0, 0.0, 1.0);
    border->SetDepth(kSideBorderDepth);
    // SetPos takes the centre. In a view 1000 wide a right border of 6 pixels is centred at 997
    // and so covers 994 to 1000.
    border->SetPos(right ? GetEngineViewWidth() - w / 2 : w / 2, H / 2);
    border->Show();
    border->Update();
}

void CGameFrameScene::DrawLeftBorder()
{
    DrawSideBorder(leftBorder_, "Frame_Left", false);
}

void CGameFrameScene::DrawRightBorder()
{
    DrawSideBorder(rightBorder_, "Frame_Right", true);
}

void CGameFrameScene::DrawBottomBorder()
{
    if (!bottomBorder_)
        return;
    LmFrameInfo bottom{}, left{}, right{};
    GetResFrame(&bottom, "Frame_Bottom", 0);
    GetResFrame(&left, "Frame_Left", 0);
    GetResFrame(&right, "Frame_Right", 0);
    const int hb = HeightOf(bottom) > 0 ? HeightOf(bottom) : bottomHeightDefault_;
    const int W = GetEngineViewWidth();
    const int H = GetEngineViewHeight();
    FramePiece(bottomBorder_, W, hb, WidthOf(bottom) > 0);
    bottomBorder_->Clear();
    if (WidthOf(bottom) > 0)
        bottomBorder_->DrawFrame(&bottom, 0, 0, 0, 0, 0.0, 1.0);
    // The side pieces run into the corners, one row short of the bottom.
    if (HeightOf(left) > 0 && hb > 1)
        bottomBorder_->DrawFrame(&left, 0, 0, WidthOf(left), hb - 1, 0.0, 1.0);
    // The height test keeps the size handed over at 1 or more. The pieces are painted after the
    // bottom picture, so they cover its ends.
    if (HeightOf(right) > 0 && hb > 1)
        bottomBorder_->DrawFrame(&right, W - WidthOf(right), 0, WidthOf(right), hb - 1, 0.0, 1.0);
    bottomBorder_->SetDepth(kBottomBorderDepth);
    bottomBorder_->SetPos(W / 2, H - hb / 2);
    bottomBorder_->Show();
    bottomBorder_->Update();
}

// ---- table and layout ------------------------------------------------------------------------

void CGameFrameScene::CreateTableDecoration()
{
    const int W = GetEngineViewWidth();
    const int H = GetEngineViewHeight();
    LmFrameInfo pattern{};
    GetResFrame(&pattern, "TablePatten", 0);
    const int pw = WidthOf(pattern);
    const int ph = HeightOf(pattern);
    // Both sizes must be positive, or the loops would never reach the edge of the view.
    if (pw > 0 && ph > 0)
        for (int x = 0; x < W; x += pw)
            for (int y = 0; y < H; y += ph)
                DrawImage(&pattern, x, y, pw, ph, 0.0);

    if (FindObjectByName("MainGame")) {
        host::RECT r{};
        ChildRect(this, "MainGame", &r);
        const int rw = host::RectWidth(r);
        const int rh = host::RectHeight(r);
        // The halo is a square on the shorter side, centred in the table area: for 800 by 600 it
        // is 600 wide and starts 100 pixels in from the left.
        const int s = std::min(rw, rh);
        LmFrameInfo halo{};
        GetResFrame(&halo, "TableHalo", 0);
        // DrawImage takes a size below 1 as the whole view's: such pieces are left out.
        if (s > 0 && WidthOf(halo) > 0)
            DrawImage(&halo, r.left + (rw - s) / 2, r.top + (rh - s) / 2, s, s, 0.0);
        DrawTableCorners(r);
    }
    DrawCaptionBar();
    DrawLeftBorder();
    DrawRightBorder();
    DrawBottomBorder();
    // Last, and like the halo and the corners it reads the table's rectangle back from the child,
    // so a new layout has to set that rectangle before this method runs.
    LayoutSplitter();
}

void CGameFrameScene::DrawTableCorners(const host::RECT& r)
{
    const struct {
        const char* name;
        bool right;
        bool bottom;
    } corners[] = {{"TableCornerLT", false, false},
                   {"TableCornerRT", true, false},
                   {"TableCornerLB", false, true},
                   {"TableCornerRB", true, true}};
    for (const auto& c : corners) {
        LmFrameInfo info{};
        GetResFrame(&info, c.name, 0);
        const int w = WidthOf(info);
        const int h = HeightOf(info);
        // DrawImage takes a size below 1 as the whole view's: a missing corner is left out.
        if (w < 1 || h < 1)
            continue;
        // The flags choose the edge the picture is aligned to: with r.right 900 and a corner 40
        // wide, the right-hand pictures start at 860.
        DrawImage(&info, c.right ? r.right - w : r.left, c.bottom ? r.bottom - h : r.top, w, h, 0.0);
    }
}

void CGameFrameScene::LayoutSplitter()
{
    if (!splitter_)
        return;
    LmFrameInfo background{};
    GetResFrame(&background, "左右分隔条_bg", 0);
    const int wb = WidthOf(background);
    host::RECT r{};
    ChildRect(this, "MainGame", &r);
    const int rh = host::RectHeight(r);
    // The splitter takes its width from the background picture and stands directly right of the
    // table. Layout subtracts this same width when it works out where the table ends.
    splitter_->SetSize(wb, rh);
    splitter_->SetPos(r.right + wb / 2, r.top + (rh + 1) / 2);
    splitter_->Show();
    splitter_->Update();
    splitter_->LayoutBar();
}

bool CGameFrameScene::BeginAdvertLayout()
{
    auto* bar = dynamic_cast<CAdvertBar*>(FindObjectByName("AdvertBar"));
    if (!bar || !bar->IsAdvertShowing())
        return false;
    // The page is taken away while the areas around it move, and EndAdvertLayout brings it back.
    // Layout therefore has to call the two as a pair.
    bar->HideWebPage();
    return true;
}

void CGameFrameScene::EndAdvertLayout(bool /*wasHidden*/)
{
    // Also the first showing of a page that was created hidden.
    auto* bar = dynamic_cast<CAdvertBar*>(FindObjectByName("AdvertBar"));
    if (bar && bar->IsAdvertShowing())
        bar->ShowWebPage();
}

void CGameFrameScene::Layout()
{
    const int W = GetEngineViewWidth();
    const int H = GetEngineViewHeight();
    // Tested before the advert page is hidden, as this return would otherwise leave it hidden.
    if (W < 1 || H < 1)
        return;
    const bool advertHidden = BeginAdvertLayout();

    const bool unfolded = !splitter_ || splitter_->IsUnfolded();
    const int splitterWidth = splitter_ ? int(splitter_->GetWidth()) : 0;
    host::RECT side{};
    // With W 1000, a shown width of 250, an edge of 5 and a splitter of 8, the side bar runs from
    // 745 to 995 and the table ends at 737. Folded, the side bar keeps its width but starts at
    // 1000, outside the view, and the table ends at 987.
    side.left = unfolded ? W - sideBarShownWidth_ - kEdge : W;
    side.right = side.left + std::max(0, sideBarWidth_);
    side.top = kCaptionStrip;
    side.bottom = std::max<int>(side.top, H - kEdge);
    host::RECT main{};
    main.left = kEdge;
    main.top = kCaptionStrip;
    // A view narrower than the side bar leaves the table area empty, never negative.
    main.right = std::max<int>(main.left, (unfolded ? side.left : W - kEdge) - splitterWidth);
    main.bottom = std::max<int>(main.top, H - kEdge);

    if (auto* sideBar = dynamic_cast<CLmArea*>(FindObjectByName("SubSystem")))
        sideBar->SetRect(&side);
    if (auto* table = dynamic_cast<CLmArea*>(FindObjectByName("MainGame")))
        table->SetRect(&main);
    // After both SetRect calls, because the decoration and the splitter are placed from the
    // table's new rectangle.
    CreateTableDecoration();
    LayoutMatchWidgets(main);

    EndAdvertLayout(advertHidden);
}

void CGameFrameScene::AddMainGame(CMainGame* object)
{
    if (!object)
        return;
    mainGame_ = object;
    // Layout, the fan-outs and the rectangle functions find the child by this name, so it is set
    // before the object is added.
    object->SetName("MainGame");
    AddObject(object);
}

void CGameFrameScene::AddSubSystem(CSubSystem* object)
{
    if (!object)
        return;
    subSystem_ = object;
    object->SetName("SubSystem");
    AddObject(object);
}

int CGameFrameScene::GetSideBarWidth()
{
    // Depends on the fit flag, which must be up to date before the call. A fitted window gets 282
    // from a work area of 1280 on; below that two ninths of it, but at least 250: 1200 gives 266,
    // while 1024 would give 227 and so gets 250.
    if (fitToWorkArea_ == 0)
        return kRestoredSideBar;
    const int area = host::RectWidth(WorkArea());
    if (area >= kWideWorkArea)
        return kWideSideBar;
    return std::max(kRestoredSideBar, area * 2 / 9);
}

int CGameFrameScene::GetMinWindowWidth()
{
    // Also the width a restored window gets in ToggleFitToWorkArea.
    return host::RectWidth(WorkArea()) < kWideWorkArea ? 800 : 1050;
}

int CGameFrameScene::GetMinWindowHeight()
{
    return 600;
}

// ---- window ----------------------------------------------------------------------------------

int CGameFrameScene::IsFitToWorkArea()
{
    // The place counts too: on a screen whose work area is the smallest window's size, the
    // restored window differs from the fitted one only by where it is.
    host::RECT window{};
    const host::RECT work = WorkArea();
    // Compares the window's real rectangle with the work area and stores the answer, so asking
    // also refreshes the flag that GetSideBarWidth reads. A failed query counts as not fitted.
    fitToWorkArea_ = host::GetWindowRect(MainWindow(), &window) && window.left == work.left &&
                             window.top == work.top && window.right == work.right &&
                             window.bottom == work.bottom
                         ? 1
                         : 0;
    return fitToWorkArea_;
}

void CGameFrameScene::ToggleFitToWorkArea()
{
    const host::HWND window = MainWindow();
    LmFrameInfo look{};
    if (IsFitToWorkArea()) {
        // The flag, the widths and the fold state are settled before the window changes size, so
        // that a layout caused by the new size already finds them.
        fitToWorkArea_ = 0;
        sideBarWidth_ = sideBarShownWidth_ = kRestoredSideBar;
        const int w = GetMinWindowWidth();
        // Below a work area of 1280 the restored window is 800 wide, which leaves too little
        // beside the side bar, so the splitter is folded.
        if (w <= kSmallWorkArea && splitter_ && splitter_->IsUnfolded()) {
            splitter_->SetFolded(1);
            sideBarShownWidth_ = 0;
        }
        host::SetWindowPos(window, host::HWND_NOTOPMOST, restoreX_, restoreY_, w, GetMinWindowHeight(), 0);
        GetResFrame(&look, "btnFrameMax", 0);
        maximisedFlag_ = 0;
    } else {
        fitToWorkArea_ = 1;
        // GetSideBarWidth reads the flag set just above. The fold comes after it, because it may
        // put the shown width back to 0.
        sideBarWidth_ = sideBarShownWidth_ = GetSideBarWidth();
        FoldSplitterForSmallWorkArea();
        const host::RECT work = WorkArea();
        host::SetWindowPos(window, host::HWND_NOTOPMOST, work.left, work.top, host::RectWidth(work),
                           host::RectHeight(work), 0);
        GetResFrame(&look, "btnFrameFit", 0);
        maximisedFlag_ = 1;
    }
    if (fitButton_)
        fitButton_->SetFrames(&look, 1);
}

void CGameFrameScene::MinimiseWindow()
{
    const host::HWND window = MainWindow();
    host::ShowWindow(window, host::SW_SHOWMINIMIZED);
    host::UpdateWindow(window);
}

void CGameFrameScene::DragWindow()
{
    // An anchor of -1 means that no drag is under way, so stray drag steps are ignored.
    if (dragAnchorX_ == -1 || dragAnchorY_ == -1)
        return;
    const host::HWND window = MainWindow();
    host::POINT cursor{};
    host::RECT rect{};
    if (!host::GetCursorPos(&cursor) || !host::GetWindowRect(window, &rect))
        return;
    const int ww = host::RectWidth(rect);
    const int wh = host::RectHeight(rect);
    // Dragging a fitted window restores it first. With a width of 1920, a restored width of 1050
    // and the pointer at 960, restoreX_ becomes 870 * 960 / 1920 = 435, and the pointer is 525
    // pixels in, again halfway. The 64-bit product cannot overflow, and the size test guards the
    // division.
    if (IsFitToWorkArea()) {
        if (ww < 1 || wh < 1)
            return;
        // The restored window keeps the pointer at the same share of its width.
        restoreX_ = int((int64_t(ww) - GetMinWindowWidth()) * cursor.x / ww);
        restoreY_ = int((int64_t(wh) - GetEngineViewHeight()) * cursor.y / wh);
        ToggleFitToWorkArea();
        // The drag goes on from here: the movement before the restore is already in place.
        dragAnchorX_ = cursor.x;
        dragAnchorY_ = cursor.y;
        return;
    }
    // Only the movement since the last step is added: an anchor of 500 and a cursor at 512 give
    // 12. The anchor is then moved to the cursor, or the next step would count those 12 again. The
    // sums are also the place ToggleFitToWorkArea restores to.
    restoreX_ += cursor.x - dragAnchorX_;
    restoreY_ += cursor.y - dragAnchorY_;
    host::MoveWindow(window, restoreX_, restoreY_, ww, wh, host::TRUE);
    host::UpdateWindow(window);
    dragAnchorX_ = cursor.x;
    dragAnchorY_ = cursor.y;
}

void CGameFrameScene::BeginWindowDrag(int x, int y)
{
    host::RECT rect{};
    host::GetWindowRect(MainWindow(), &rect);
    // The event gives coordinates inside the window while DragWindow reads the cursor on the
    // screen, so the window's corner is added: 100 in a window at 200 becomes 300.
    dragAnchorX_ = x + rect.left;
    dragAnchorY_ = y + rect.top;
}

void CGameFrameScene::EndWindowDrag()
{
    dragAnchorX_ = -1;
    dragAnchorY_ = -1;
}

// ---- shop and settings -----------------------------------------------------------------------

std::string CGameFrameScene::GetShopAddress()
{
    CGameFrameApp* app = GetFrameApp();
    if (!app)
        return std::string();
    char value[260] = {};
    // A missing file, section or key gives the empty default, which the shop methods report as "no
    // address". A value too long for the buffer is cut to fit.
    host::GetPrivateProfileString("FRAME", "Shop", "", value, sizeof(value), app->GetGameIniPath().c_str());
    return value;
}

void CGameFrameScene::OpenSettings()
{
    if (CLmObject* table = FindObjectByName("MainGame")) {
        LmEvent event;
        // The event is handed over by a direct call, so a local record is enough and the receiver
        // id stays 0.
        table->OnEvent(&MakeEvent(event, 0, kEvOpenSettingsBoard, 0, 0));
    }
}

void CGameFrameScene::OpenShop()
{
    CGameFrameApp* app = GetFrameApp();
    const std::string address = GetShopAddress();
    if (!app || address.empty()) {
        KvxLog("frame: no shop address ([FRAME] Shop)");
        return;
    }
    app->OpenPageInHall(address, 1);
}

void CGameFrameScene::OpenShopForClothes(int clothesId)
{
    if (clothesId < 0)
        return;
    CGameFrameApp* app = GetFrameApp();
    const std::string address = GetShopAddress();
    if (!app || address.empty()) {
        KvxLog("frame: no shop address ([FRAME] Shop)");
        return;
    }
    char query[32];
    // The text before the number has 12 characters and an int that is not negative has at most 10
    // digits, so 23 with the terminating zero fit into the buffer.
    std::snprintf(query, sizeof(query), "/?clothesid=%d", clothesId);
    const std::string url = address + query;
    if (app->IsOfflineMode())
        app->OpenWebPage(url, 0);
    else
        app->OpenPageInHall(url, 1);
}

void CGameFrameScene::StartSession()
{
    // Both children start before the scene's own base part; a child that does not exist is passed
    // over.
    if (auto* table = dynamic_cast<CLmArea*>(FindObjectByName("MainGame")))
        table->StartSession();
    if (auto* sideBar = dynamic_cast<CLmArea*>(FindObjectByName("SubSystem")))
        sideBar->StartSession();
    CFrameSceneBase::StartSession();
}

// ---- fan-outs --------------------------------------------------------------------------------

void CGameFrameScene::FanOut(int32_t id, intptr_t arg, bool refreshUsers)
{
    // Delivers one event to the table, then to the side bar, and last, if asked, tells the side
    // bar to refresh its players, by which time both have handled the change. These are direct
    // calls, so all of them are finished when the method returns.
    LmEvent event;
    if (CLmObject* table = FindObjectByName("MainGame"))
        table->OnEvent(&MakeEvent(event, 0, id, arg, 0));
    CLmObject* sideBar = FindObjectByName("SubSystem");
    if (!sideBar)
        return;
    sideBar->OnEvent(&MakeEvent(event, 0, id, arg, 0));
    // The side bar may have gone meanwhile: look again.
    if (refreshUsers && (sideBar = FindObjectByName("SubSystem")) != nullptr)
        sideBar->OnEvent(&MakeEvent(event, 0, kFrEvPlayersChanged, 0, 0));
}

void CGameFrameScene::NotifyRandomTable()
{
    FanOut(kFrEvRandomTable, 0, true);
}

void CGameFrameScene::NotifyUserEntered(GamePlayerRecord* record)
{
    FanOut(kFrEvUserEntered, reinterpret_cast<intptr_t>(record), true);
}

void CGameFrameScene::NotifyUserLeft(GamePlayerRecord* record)
{
    FanOut(kFrEvUserLeft, reinterpret_cast<intptr_t>(record), true);
}

void CGameFrameScene::NotifyUserEnteredLookOn(GamePlayerRecord* record)
{
    FanOut(kFrEvUserEnteredLookOn, reinterpret_cast<intptr_t>(record), true);
}

void CGameFrameScene::NotifyUserLeftLookOn(GamePlayerRecord* record)
{
    // No refresh is asked for here, because the record is wiped first. Both children have read it
    // by the time FanOut returns; the caller's record is all zeros afterwards.
    FanOut(kFrEvUserLeftLookOn, reinterpret_cast<intptr_t>(record), false);
    // The side bar's user list must not find the onlooker any more when it refreshes.
    if (record)
        std::memset(record, 0, sizeof(*record));
    if (CLmObject* sideBar = FindObjectByName("SubSystem")) {
        LmEvent event;
        sideBar->OnEvent(&MakeEvent(event, 0, kFrEvPlayersChanged, 0, 0));
    }
}

void CGameFrameScene::NotifyTableChanged()
{
    FanOut(kFrEvTableChanged, 0, true);
}

void CGameFrameScene::NotifySeatSilver(const void* data)
{
    FanOut(kFrEvSeatSilver, reinterpret_cast<intptr_t>(data), false);
}

void CGameFrameScene::NotifyWealthChange(const void* data)
{
    // Sent to the side bar alone; the table does not get this event.
    if (CLmObject* sideBar = FindObjectByName("SubSystem")) {
        LmEvent event;
        sideBar->OnEvent(&MakeEvent(event, 0, kFrEvWealthChange, reinterpret_cast<intptr_t>(data), 0));
    }
}

void CGameFrameScene::NotifySeatNames(const void* data)
{
    FanOut(kFrEvSeatNames, reinterpret_cast<intptr_t>(data), false);
}

void CGameFrameScene::NotifyMatchPanel()
{
    if (CLmObject* table = FindObjectByName("MainGame")) {
        LmEvent event;
        table->OnEvent(&MakeEvent(event, 0, kFrEvRearrangeTable, 0, 0));
    }
}

// ---- events ----------------------------------------------------------------------------------

int CGameFrameScene::OnEvent(LmEvent* event)
{
    if (!event)
        return 0;
    // The leaving events first: the match board's OK comes as a marked close.
    if (OnLeavingEvent(event) || OnMatchEvent(event))
        return 1;
    // p2 carries the input state for mouse events only. It is read just in the cases that expect
    // one, and tested for null there.
    const auto* input = reinterpret_cast<const LmInputState*>(event->p2);
    switch (event->eventId) {
    case kEvBuyCharacter:
        OpenShopForClothes(detailsClothesId_);
        return 1;
    case kEvDetailsAction:
        OnDetailsAction(detailsUserId_);
        return 1;
    case kEvBoardPressed:
        ShowUserDetails(int(event->p1));
        return 1;
    case kEvBoardRightPressed:
        // A right click on the open panel itself is the panel's own business.
        if (!(input && detailsPanel_ && input->hover == detailsPanel_->GetId()))
            HideUserDetails(int(event->p1));
        return 1;
    case kEvOpenSettings:
        OpenSettings();
        return 1;
    case kEvOpenHelp:
        OpenHelp();
        return 1;
    case kEvOpenShop:
        OpenShop();
        return 1;
    case kEvCloseButton:
    case kFrEvCloseWindow:
        // Posted, not called: the close is handled from the message loop after this event has
        // returned, not in the middle of the button's own click.
        host::PostMessage(MainWindow(), host::WM_CLOSE, 0, 0);
        return 1;
    case kFrEvForceQuit:
        ForceQuit();
        return 1;
    case kEvToggleFit:
        ToggleFitToWorkArea();
        return 1;
    case kEvMinimise:
        MinimiseWindow();
        return 1;
    case kEvDragStep:
        DragWindow();
        return 1;
    case kEvDragBegin:
        if (input)
            BeginWindowDrag(input->x, input->y);
        return 1;
    case kEvDragEnd:
        EndWindowDrag();
        return 1;
    default:
        // Ids not listed above are offered to the details panel first, and the base class gets
        // what is left.
        if (OnDetailsEvent(event))
            return 1;
        return CFrameSceneBase::OnEvent(event);
    }
}

// ---- rectangle functions ---------------------------------------------------------------------

void GetMainGameRect(host::RECT* out)
{
    // Without an app or a scene the result is an empty rectangle; while the child is missing it is
    // the scene's own.
    CGameFrameApp* app = GetFrameApp();
    ChildRect(app ? app->GetFrameScene() : nullptr, "MainGame", out);
}

void GetSubSystemRect(host::RECT* out)
{
    CGameFrameApp* app = GetFrameApp();
    ChildRect(app ? app->GetFrameScene() : nullptr, "SubSystem", out);
}
