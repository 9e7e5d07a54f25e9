// The tooltip on the control fixture: shown above its target and faded in on enter, hidden at
// once on leave, pulled inside the view at its edges, sized by its text, and safe when the
// target goes between the enter and its delivery.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmToolTip.h"
#include "tests/support/ControlTestSupport.h"

namespace {

// The tests drive the tip in two ways: through Attach and pointer moves for the whole enter and
// leave path, or through SetText and PlaceNear to check size and position alone.
class ToolTipTest : public lmtest::ControlFixture {
protected:
    CLmCanvas* MakeTarget(int x, int y, int w = 40, int h = 20)
    {
        CLmCanvas* target = root->CreateCanvas(w, h, 0x0000FF);
        target->SetPos(x, y);
        target->Show();
        target->Update();
        return target;
    }
    // The tip is registered through Add before anything else is asked of it, because its canvas is
    // expected to exist from that moment on and the tests read its pixels.
    CLmToolTip* MakeTip()
    {
        CLmToolTip* tip = Add(new CLmToolTip);
        EXPECT_NE(tip->GetCanvas(), nullptr) << "made on registration";
        return tip;
    }
};

TEST_F(ToolTipTest, SizedByTheTextLength)
{
    CLmToolTip* tip = MakeTip();
    tip->SetText("0123456789", 120);
    EXPECT_EQ(tip->GetWidth(), 66) << "min(120, 10 * 12 / 2) + 6";
    EXPECT_EQ(tip->GetCanvas()->GetPixelWidth(), 66);
    // Forty characters would need 40 * 12 / 2 = 240, so the limit of 120 applies and the width is
    // 120 + 6 = 126.
    tip->SetText(std::string(40, 'a').c_str(), 120);
    EXPECT_EQ(tip->GetWidth(), 126) << "held to the maximum";
    EXPECT_EQ(tip->GetCanvas()->GetPixel(0, 0), CLmToolTip::kBorderColour) << "the border";
    EXPECT_EQ(tip->GetCanvas()->GetPixel(2, 1), 0xFFFFFFu) << "white inside";
}

TEST_F(ToolTipTest, EnterShowsAboveAndFadesInFiveStepsLeaveHidesAtOnce)
{
    CLmCanvas* target = MakeTarget(300, 300);
    CLmToolTip* tip = MakeTip();
    tip->Attach(target, "0123456789", 120);
    EXPECT_FALSE(tip->IsShown());
    MoveTo(300, 300);
    std::vector<double> alphas;
    uint32_t last = tip->GetTime();
    // The bound of 60 rounds lets a fade that never starts or never ends fail at the asserts below
    // instead of hanging the test.
    for (int i = 0; i < 60 && tip->GetAlpha() < 1.0; ++i) {
        const double before = tip->GetAlpha();
        Tick(5);
        // Only changes seen while the tip is shown are recorded, so alphas holds one entry for
        // each fade step.
        if (tip->IsShown() && tip->GetAlpha() != before) {
            alphas.push_back(tip->GetAlpha());
            // The first step has no step before it to measure from; until then last still holds
            // the tip's time from before the fade.
            if (alphas.size() > 1) {
                EXPECT_GE(tip->GetTime() - last, 30u) << "steps at least 30 ms apart";
            }
            last = tip->GetTime();
        }
    }
    ASSERT_TRUE(tip->IsShown());
    // The tip is 66 wide, so its centre lies 33 to the right of the target's centre and its left
    // edge starts at x = 300.
    EXPECT_DOUBLE_EQ(tip->GetX(), int(300 + 33));
    EXPECT_DOUBLE_EQ(tip->GetBottom(), target->GetTop()) << "its bottom on the target's top";

    ASSERT_EQ(alphas.size(), 5u);
    EXPECT_NEAR(alphas[0], 0.2, 1e-9);
    EXPECT_DOUBLE_EQ(alphas.back(), 1.0);

    MoveTo(600, 500);
    // 22 is shorter than the 30 ms between fade steps, so a tip that faded out step by step would
    // still be showing.
    RunFor(22);
    EXPECT_FALSE(tip->IsShown());
}

TEST_F(ToolTipTest, LeavingDuringTheFadeStopsItAndHides)
{
    CLmCanvas* target = MakeTarget(300, 300);
    CLmToolTip* tip = MakeTip();
    tip->Attach(target, "tip", 120);
    MoveTo(300, 300);
    // Long enough for the tip to appear but too short for five steps 30 ms apart; the two asserts
    // confirm that the fade is halfway.
    RunFor(50);
    ASSERT_TRUE(tip->IsShown());
    ASSERT_LT(tip->GetAlpha(), 1.0);
    MoveTo(600, 500);
    RunFor(22);
    EXPECT_FALSE(tip->IsShown());
    const double alpha = tip->GetAlpha();
    // Five steps take about 150 ms, so a fade that was still running would have changed the alpha
    // by now.
    RunFor(300);
    EXPECT_FALSE(tip->IsShown());
    EXPECT_DOUBLE_EQ(tip->GetAlpha(), alpha) << "the fade was stopped";
}

TEST_F(ToolTipTest, PulledInsideTheViewAtTheRightAndTopEdges)
{
    CLmToolTip* tip = MakeTip();
    tip->SetText("0123456789", 120);  // 66 wide
    // Unclamped, the tip would reach from 790 to 856.
    CLmCanvas* right = MakeTarget(790, 300, 20, 20);
    tip->PlaceNear(right);
    EXPECT_DOUBLE_EQ(tip->GetRight(), kViewWidth);
    CLmCanvas* top = MakeTarget(100, 5, 20, 10);
    tip->PlaceNear(top);
    EXPECT_DOUBLE_EQ(tip->GetTop(), 0.0);
    // Here the tip's left edge would start at -50, the target's own centre.
    CLmCanvas* left = MakeTarget(-50, 300, 20, 20);
    tip->PlaceNear(left);
    EXPECT_DOUBLE_EQ(tip->GetLeft(), 0.0);
}

TEST_F(ToolTipTest, TargetDeletedBetweenTheEnterAndItsDeliveryShowsNothing)
{
    CLmCanvas* target = MakeTarget(300, 300);
    CLmToolTip* tip = MakeTip();
    tip->Attach(target, "tip", 120);
    // The enter binding's record, posted as the input module posts it, then the target goes.
    LmEvent enter;
    root->PostEvent(&MakeEvent(enter, tip->GetId(), kLmEvShow, target->GetId(), 0));
    // The record is posted but not yet delivered, so on delivery it names a target id that no
    // longer exists.
    root->DeleteObject(target, 0);
    RunFor(50);
    EXPECT_FALSE(tip->IsShown());
    // And through the input module: the pointer enters, the target goes before the tick.
    CLmCanvas* second = MakeTarget(300, 300);
    tip->Attach(second, "tip", 120);
    input->OnMouseMove(300, 300, 0);
    root->DeleteObject(second, 0);
    RunFor(250);
    EXPECT_FALSE(tip->IsShown());
}

}  // namespace
