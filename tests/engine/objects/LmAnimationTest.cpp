/*
 * Checks the animation object in two settings: alone, for frame data, wrapping frame numbers,
 * delay sums and pixel hit tests, and inside a module, for creation, drawing and hit testing by
 * position. A test picture supplies the frame info that is handed to the animation, and the
 * expected numbers follow from its size, its delays and its opaque left half.
 */
#include "engine/objects/LmAnimation.h"

#include <gtest/gtest.h>

#include "engine/objects/LmObjectModule.h"
#include "tests/support/ObjectTestSupport.h"

namespace {

using lmtest::ObjectFixture;
using lmtest::TestPicture;

TEST(LmAnimation, TypeSurfaceAndFrameInfo)
{
    TestPicture picture(8, 6, {100, 50, 70, 30});
    const LmFrameInfo info = picture.Info();
    CLmAnimation a;
    EXPECT_EQ(a.GetType(), 2);
    EXPECT_FALSE(a.GetSurface()->IsImageCurrent()) << "created with no image";
    a.SetSize(40, 30);
    a.SetFrames(&info, 0);
    EXPECT_EQ(a.GetWidth(), 40.0) << "without resize the size stays (the frame is stretched)";
    a.SetFrames(&info, 1);
    EXPECT_EQ(a.GetWidth(), 8.0);
    EXPECT_EQ(a.GetHeight(), 6.0);
    LmFrameInfo out;
    EXPECT_EQ(a.GetFrameInfo(&out), &out);
    EXPECT_EQ(out.image, &picture.image);
    EXPECT_EQ(a.GetFrameCount(), 4);
    EXPECT_EQ(a.GetTotalDelay(), 250);
    a.SetColourKey(0x123456);
    a.GetFrameInfo(&out);
    // The key is set on the animation and not on the picture, and reading the frame info back
    // shows that it has become part of it.
    EXPECT_EQ(out.colourKey, 0x123456u);
}

TEST(LmAnimation, FramesAndDelaysWrap)
{
    TestPicture picture(8, 6, {100, 50, 70, 30});
    const LmFrameInfo info = picture.Info();
    CLmAnimation a;
    a.SetFrames(&info, 1);
    // Frame numbers wrap at the four frames: 5 is frame 1 with 50 ms, and 6 below is frame 2 with
    // 70. Setting or advancing a frame returns the delay of the frame now shown.
    EXPECT_EQ(a.GetFrameDelay(5), 50);
    EXPECT_EQ(a.SetFrame(6), 70);
    EXPECT_EQ(a.GetCurrentFrame(), 2);
    EXPECT_EQ(a.NextFrame(), 30);
    EXPECT_EQ(a.GetCurrentFrame(), 3);
    // DelayBetween(2, 1) sums frames 2, 3 and 0.
    EXPECT_EQ(a.DelayBetween(2, 1), 70 + 30 + 100);
    // The end frame is not counted, so equal ends give 0 and not a whole turn.
    EXPECT_EQ(a.DelayBetween(1, 3), 50 + 70);
    EXPECT_EQ(a.DelayBetween(2, 2), 0);
    EXPECT_EQ(a.DelayBetween(0, 4 * 1000 + 1), 250 * 1000 + 100) << "whole turns at once";
}

TEST(LmAnimation, PixelHitTestUsesTheSurfaceScaledToTheObject)
{
    TestPicture picture(8, 6, {0});  // left half opaque
    const LmFrameInfo info = picture.Info();
    CLmAnimation a;
    a.SetFrames(&info, 1);
    a.SetSize(16, 12);   // stretched twice
    a.SetPos(100, 100);  // bounds [92, 108) x [94, 106)
    a.AddFlags(LM_OBJ_PIXEL_HIT);
    // 93 lies 1 from the left edge, which is column 0 of the 8 wide picture after halving. 106
    // lies 14 from it, column 7, in the clear half.
    EXPECT_TRUE(a.ContainsPoint(93, 100));
    EXPECT_FALSE(a.ContainsPoint(106, 100)) << "the clear half";
    EXPECT_FALSE(a.ContainsPoint(80, 100)) << "outside the bounds";
    a.RemoveFlags(LM_OBJ_PIXEL_HIT);
    EXPECT_TRUE(a.ContainsPoint(106, 100)) << "a plain rectangle test";
    a.AddFlags(LM_OBJ_PIXEL_HIT);
    a.SetAngle(180);  // the opaque half is now on the right
    // The point is turned back around the centre before the lookup: 105 becomes 95, column 1, and
    // 94 becomes 106, column 7.
    EXPECT_TRUE(a.ContainsPoint(105, 100));
    EXPECT_FALSE(a.ContainsPoint(94, 100));
}

// A suite of its own, because googletest does not allow TEST and TEST_F to share a suite name.
class LmAnimationModule : public ObjectFixture {};

TEST_F(LmAnimationModule, CreateAnimationTakesTheFrameSizeAndIsDrawn)
{
    TestPicture picture(30, 20, {0});
    const LmFrameInfo info = picture.Info();
    CLmAnimation* a = module->CreateAnimation(&info, nullptr);
    ASSERT_TRUE(a);
    surfaces.push_back({a->GetSurface(), a->GetId()});
    EXPECT_EQ(a->GetWidth(), 30.0);
    a->SetPos(100, 100);
    a->Show();
    a->Update();
    Tick();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].itemIds, (std::vector<int32_t>{a->GetId()}));
    a->Enable(1);
    a->AddFlags(LM_OBJ_PIXEL_HIT);
    // The object spans 85 to 115, so 90 is column 5 of 30 and 110 is column 25, past the opaque
    // half.
    EXPECT_EQ(module->HitTest(90, 100), a);
    EXPECT_EQ(module->HitTest(110, 100), nullptr) << "the clear half is not hit";
}

}  // namespace
