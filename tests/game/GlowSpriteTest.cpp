/*
 * Drives a picture button and its halo through the glow switch, showing and hiding, enabling and
 * pointer events. The halo is judged by behaviour: it must be shown and its frame must change
 * while the fixture's time runs. A Tick follows the state changes before the halo is checked, and
 * the button's own frame index is checked beside it.
 */
#include "game/GlowSprite.h"

#include <gtest/gtest.h>

#include "engine/core/LmIds.h"
#include "engine/objects/LmAnimation.h"
#include "tests/game/base/CardTestSupport.h"

namespace {

class GlowSpriteTest : public cardtest::CardFixture {
public:
    CGlowSprite* MakeButton()
    {
        auto* b = Add(new CGlowSprite);
        const LmFrameInfo frames = Frame("btn_StartGame");
        LmEvent click{};
        MakeEvent(click, mainGame->GetId(), 80000200, 0, 0);
        b->Create(&frames, &click, 0, 0);
        b->SetPos(400, 300);
        b->Update();
        Tick();
        return b;
    }
    // Replays a copy of the event that the button's animation has bound to the trigger, so the
    // test follows the real binding. A missing binding ends only this helper, not the calling
    // test.
    void Pointer(CGlowSprite* b, int32_t trigger)
    {
        const LmEvent* bound = b->GetAnimation()->FindBinding(trigger);
        ASSERT_NE(bound, nullptr);
        LmEvent e = *bound;
        b->SendEvent(&e);
        Tick();
    }
    // Whether the halo is shown and its frames move on.
    bool Glowing(CGlowSprite* b)
    {
        CLmAnimation* halo = b->GetHalo();
        if (!halo->IsShown())
            return false;
        // The halo has to stay shown for the whole check and end on another frame, so one that is
        // visible but stopped counts as not glowing.
        const int before = halo->GetCurrentFrame();
        RunFor(400);
        return halo->IsShown() && halo->GetCurrentFrame() != before;
    }
};

TEST_F(GlowSpriteTest, HaloNeedsTheSwitch)
{
    CGlowSprite* b = MakeButton();
    ASSERT_NE(b->GetHalo(), nullptr);
    EXPECT_EQ(b->GetType(), 8);
    EXPECT_EQ(int(b->GetHalo()->GetX()), int(b->GetX()));
    b->StartGlow();
    b->Show();
    Tick();
    EXPECT_FALSE(Glowing(b));
    b->SetGlowEnabled(1);
    b->StartGlow();
    Tick();
    EXPECT_TRUE(Glowing(b));
    b->Hide();
    Tick();
    EXPECT_FALSE(Glowing(b));
    b->Show();
    Tick();
    EXPECT_TRUE(Glowing(b));
}

TEST_F(GlowSpriteTest, DisabledShowsNoHaloUntilEnabled)
{
    CGlowSprite* b = MakeButton();
    b->SetGlowEnabled(1);
    b->Show();
    Tick();
    ASSERT_TRUE(Glowing(b));
    b->SetEnabled(0);
    Tick();
    EXPECT_FALSE(Glowing(b));
    EXPECT_EQ(b->GetFrameIndex(), 3);
    // Neither call may bring the halo back while the button is disabled; SetEnabled(1) below does
    // so without another StartGlow.
    b->Show();
    b->StartGlow();
    Tick();
    EXPECT_FALSE(Glowing(b));
    b->SetEnabled(1);
    Tick();
    EXPECT_TRUE(Glowing(b));
    EXPECT_EQ(b->GetFrameIndex(), 0);
}

TEST_F(GlowSpriteTest, HoverStopsTheHaloAndLeavingRestartsIt)
{
    CGlowSprite* b = MakeButton();
    b->SetGlowEnabled(1);
    b->Show();
    Tick();
    ASSERT_TRUE(Glowing(b));
    // The picture's pointer bindings, as the input module sends them.
    Pointer(b, kLmEvMouseEnter);
    EXPECT_EQ(b->GetFrameIndex(), 1);
    EXPECT_FALSE(Glowing(b));
    Pointer(b, kLmEvMouseLeave);
    EXPECT_EQ(b->GetFrameIndex(), 0);
    EXPECT_TRUE(Glowing(b));
}

}  // namespace
