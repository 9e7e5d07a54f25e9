// CSplitterBar: background strip, arrow, fold and unfold.
#include "frame/panels/SplitterBar.h"

#include "engine/core/LmFrameInfo.h"
#include "engine/core/LmIds.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmControl.h"
#include "frame/panels/GameFrameScene.h"

namespace {

// The fallback size, used side by side with the picture's: a width or height below 1 is replaced
// on its own, the other is kept.
constexpr int kDefaultArrowWidth = 6;
constexpr int kDefaultArrowHeight = 85;
constexpr double kArrowDepthAbove = 0.001;

const char* const kBackgroundPicture = "左右分隔条_bg";
const char* const kArrowRight = "箭头右";  // unfolded: the arrow points where the bar goes
const char* const kArrowLeft = "箭头左";

// Makes the canvas's buffer w x h again (a size below 1 leaves it 0 x 0).
void Reallocate(CLmCanvas* canvas, int w, int h)
{
    canvas->Create(w, h, canvas->GetBackColour(), canvas->GetTextRenderer());
}

}  // namespace

CLmCanvas* CSplitterBar::GetArrowCanvas()
{
    return dynamic_cast<CLmCanvas*>(FindObjectById(arrowId_));
}

CLmCanvas* CSplitterBar::GetBackground()
{
    return dynamic_cast<CLmCanvas*>(FindObjectById(backgroundId_));
}

const char* CSplitterBar::ArrowPicture() const
{
    return folded_ ? kArrowLeft : kArrowRight;
}

void CSplitterBar::OnCreate()
{
    SetName("SplitterBar");
    LmFrameInfo arrow{};
    GetResFrame(&arrow, kArrowRight, 0);
    // The arrow's width also becomes the width of the strip, so both canvases and barW_ start from
    // the same value.
    const int a = arrow.width < 1 ? kDefaultArrowWidth : arrow.width;
    const int b = arrow.height < 1 ? kDefaultArrowHeight : arrow.height;
    // The height of 10 only holds until the scene calls SetSize and LayoutBar.
    if (CLmCanvas* background = CreateCanvas(a, 10, kLmNoColourKey)) {
        backgroundId_ = background->GetId();
        SetContent(background, kLmControlContentMask);
    }
    if (CLmCanvas* canvas = CreateCanvas(a, b, kLmNoColourKey)) {
        arrowId_ = canvas->GetId();
        // The canvas receives the mouse, but the events are bound to this bar's id under its own
        // numbers, so OnEvent below handles them.
        canvas->BindEvent(kLmEvLeftDown, GetId(), kEvArrowPressed, 0, 0);
        canvas->BindEvent(kLmEvMouseEnter, GetId(), kEvArrowEnter, 0, 0);
        canvas->BindEvent(kLmEvMouseLeave, GetId(), kEvArrowLeave, 0, 0);
        canvas->Enable(1);
    }
    barW_ = a;
    barH_ = 10;
}

void CSplitterBar::SetSize(double w, double h)
{
    // Fractions are cut and negative sizes become 0: 6.9 gives 6, -3 gives 0. Nothing on screen
    // changes until LayoutBar.
    barW_ = w > 0 ? int(w) : 0;
    barH_ = h > 0 ? int(h) : 0;
}

void CSplitterBar::SetPos(double x, double y)
{
    barX_ = x;
    barY_ = y;
}

void CSplitterBar::Show()
{
    CLmWidget::Show();
    // The arrow is not part of the content set in OnCreate, only the background is, so it has to
    // be shown and hidden separately.
    if (CLmCanvas* arrow = GetArrowCanvas()) {
        arrow->Show();
        arrow->Update();
    }
}

void CSplitterBar::Hide()
{
    CLmWidget::Hide();
    if (CLmCanvas* arrow = GetArrowCanvas())
        arrow->Hide();
}

void CSplitterBar::LayoutBar()
{
    if (CLmCanvas* background = GetBackground()) {
        // The buffer is made anew at the current size, so its picture must be painted again; the
        // Redraw at the end does that.
        Reallocate(background, barW_, barH_);
        background->SetPos(barX_, barY_);
        background->Update();
    }
    if (CLmCanvas* arrow = GetArrowCanvas()) {
        arrow->SetPos(barX_, barY_);
        // Follows the bar's depth at each layout, so the arrow stays just above the strip.
        arrow->SetDepth(GetDepth() + kArrowDepthAbove);
        arrow->Update();
    }
    Redraw();
}

void CSplitterBar::Redraw()
{
    if (CLmCanvas* background = GetBackground()) {
        background->Clear();
        LmFrameInfo info{};
        GetResFrame(&info, kBackgroundPicture, 0);
        background->DrawFrame(&info, 0, 0, 0, 0, 0.0, 1.0);
        background->Update();
    }
    DrawArrow(0);
}

void CSplitterBar::DrawArrow(int frame)
{
    CLmCanvas* arrow = GetArrowCanvas();
    if (!arrow)
        return;
    arrow->Clear();
    LmFrameInfo info{};
    // Frame 0 is the resting arrow and frame 1 the one under the pointer; the direction comes from
    // folded_.
    GetResFrame(&info, ArrowPicture(), frame);
    arrow->DrawFrame(&info, 0, 0, -1, -1, 0.0, 1.0);
    arrow->Update();
}

void CSplitterBar::SetFolded(int folded)
{
    // Changes the state and the arrow only. The scene is not told, unlike on a press, so the
    // caller looks after the shown width.
    folded_ = folded ? 1 : 0;
    DrawArrow(0);
}

int CSplitterBar::OnEvent(LmEvent* event)
{
    switch (event->eventId) {
    case kEvArrowEnter:
        DrawArrow(1);
        PlaySound("SndTouchButton", 1, nullptr);
        return 1;
    case kEvArrowLeave:
        DrawArrow(0);
        return 1;
    case kEvArrowPressed: {
        PlaySound("SndHitButton", 1, nullptr);
        auto* scene = dynamic_cast<CGameFrameScene*>(FindObjectByName("GameFrame"));
        // Flipped before the scene is asked, because the width passed on and the arrow drawn both
        // depend on the new state.
        folded_ = folded_ ? 0 : 1;
        if (scene) {
            // Unfolding takes the width the scene computes now, not the one before folding.
            scene->SetSideBarShownWidth(folded_ ? 0 : scene->GetSideBarWidth());
            scene->Layout();
        }
        // Needed even without a scene, since the arrow has turned. It returns to frame 0 until the
        // pointer enters again.
        Redraw();
        return 1;
    }
    default:
        return CLmWidget::OnEvent(event);
    }
}
