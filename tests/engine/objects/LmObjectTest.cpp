/*
 * Checks a single object's geometry, depth, clip, hit test and default event handling, then what
 * it gains once a module has registered it. The first group uses objects on the stack with no
 * module, where changes act on the object directly and pass to a child only if its attach mask
 * asks for it. The second group gets objects from the module, which gives them ids, starting
 * depths and an inherited host. Positions are centres and y grows downward throughout.
 */
#include "engine/objects/LmObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/objects/LmObjectModule.h"
#include "host/Display.h"
#include "tests/support/ObjectTestSupport.h"

namespace {

using lmtest::ObjectFixture;

TEST(LmObject, FreshObjectLiesOffScreenUnregisteredNotShownNotEnabled)
{
    CLmObject o;
    EXPECT_EQ(o.GetX(), -100000.0);
    EXPECT_EQ(o.GetY(), -100000.0);
    EXPECT_EQ(o.GetAlpha(), 1.0);
    EXPECT_EQ(o.IsShown(), 0);
    EXPECT_FALSE(o.IsEnabled());
    // Shown and hidden are separate states: a fresh object is not shown yet, but it is not marked
    // hidden either.
    EXPECT_TRUE(o.IsNotHidden());
    EXPECT_EQ(o.GetLayer(), 0u);
    EXPECT_EQ(o.GetDepth(), 0.0);
    EXPECT_EQ(o.GetId(), 0);
    EXPECT_FALSE(o.IsRegistered());
    EXPECT_EQ(o.GetName(), nullptr);
    EXPECT_EQ(o.GetType(), 1);
    EXPECT_EQ(o.GetSurface(), nullptr);
    // Operations that need the module do nothing.
    o.Update();
    o.BringToFront();
    EXPECT_EQ(o.GetDepth(), 0.0);
    LmEvent e;
    MakeEvent(e, 1, 2, 0, 0);
    EXPECT_EQ(o.SendEvent(&e), 0);
    EXPECT_EQ(o.PostEvent(&e), 0);
}

TEST(LmObject, DepthAndLayerCaps)
{
    CLmObject parent, child;
    parent.AttachChild(&child, LM_CHILD_DEPTH);
    parent.SetDepth(1e6);
    EXPECT_EQ(parent.GetDepth(), 999989.0);
    EXPECT_EQ(child.GetDepth(), 999989.0);
    parent.DepthBy(5.0);  // capped on the parent, the requested delta on the child
    EXPECT_EQ(parent.GetDepth(), 999989.0);
    EXPECT_EQ(child.GetDepth(), 999989.0);
    CLmObject a, b;
    a.AttachChild(&b, LM_CHILD_DEPTH);
    a.SetDepth(999980.0);
    // a rises by only 9 before it meets the cap, but b is handed the full 100 and caps itself.
    a.DepthBy(100.0);
    EXPECT_EQ(a.GetDepth(), 999989.0);
    EXPECT_EQ(b.GetDepth(), 999989.0);  // capped by itself, got 100 more
    // Children are moved by the change in depth and not set to the parent's value, so giving a the
    // depth it already has leaves b at 0.
    b.SetDepth(0);
    a.SetDepth(999989.0);  // delta 0 passed on
    EXPECT_EQ(b.GetDepth(), 0.0);

    CLmObject l;
    l.SetLayer(2000000);
    EXPECT_EQ(l.GetLayer(), 1000000u);
    // As an unsigned value this is 4294967295, so it meets the upper cap and is not taken for a
    // negative layer.
    l.SetLayer(static_cast<uint32_t>(-1));
    EXPECT_EQ(l.GetLayer(), 1000000u);
    l.SetLayer(7);
    EXPECT_EQ(l.GetLayer(), 7u);
    // Lands above the cap of 1000000, out of reach of any SetLayer call.
    l.SetTopLayer();
    EXPECT_EQ(l.GetLayer(), 1000100u);
    EXPECT_TRUE(l.GetFlags() & LM_OBJ_TOP);
}

TEST(LmObject, ResizeClampsAndResizesOrScalesScaleChildren)
{
    CLmObject o;
    o.Resize(-5, 10);
    EXPECT_EQ(o.GetWidth(), 0.0);
    EXPECT_EQ(o.GetHeight(), 10.0);

    CLmObject p, c;
    p.AttachChild(&c, LM_CHILD_SCALE);
    c.SetSize(3, 4);
    // A parent size of 0 allows no ratio, so the child takes the new size and its 3 by 4 is lost.
    p.Resize(20, 20);  // 0 x 0 parent: the child is resized to the same size
    EXPECT_EQ(c.GetWidth(), 20.0);
    EXPECT_EQ(c.GetHeight(), 20.0);

    CLmObject q, d;
    q.SetSize(10, 10);
    q.AttachChild(&d, LM_CHILD_SCALE);
    d.SetSize(3, 4);
    // The factors are 20 / 10 = 2 and 30 / 10 = 3, so 3 by 4 becomes 6 by 12.
    q.Resize(20, 30);  // scaled by 2 and 3
    EXPECT_EQ(d.GetWidth(), 6.0);
    EXPECT_EQ(d.GetHeight(), 12.0);
}

TEST(LmObject, RotateAboutTurnsCounterClockwiseOnScreenWithTheEnginesFactor)
{
    CLmObject o;
    o.SetPos(10, 0);
    o.RotateAbout(0, 0, 90);
    // The factor is slightly below pi / 180, so 90 degrees falls short of a right angle by about
    // 0.0000013 radians and x ends at 0.0000133, not 0. Checks on turned positions need a
    // tolerance wider than that.
    const double r = 90 * 0.01745327777777778;
    EXPECT_NEAR(o.GetX(), 10 * std::cos(r), 1e-12);  // SetPos goes through MoveBy
    EXPECT_NEAR(o.GetX(), 0.0000133, 0.000001);
    // Counter-clockwise on a screen whose y grows downward takes a point on the right to the top,
    // hence the negative y.
    EXPECT_NEAR(o.GetY(), -10.0, 1e-9);
    EXPECT_EQ(o.GetAngle(), 90.0);

    // A rotated parent turns its rotate-children about its centre, after moving its move-children.
    CLmObject p, c;
    p.SetPos(0, 0);
    c.SetPos(10, 0);
    p.AttachChild(&c, LM_CHILD_ROTATE);
    p.RotateBy(90);
    EXPECT_NEAR(c.GetX(), 0.0, 1e-4);
    EXPECT_NEAR(c.GetY(), -10.0, 1e-9);
    EXPECT_EQ(c.GetAngle(), 90.0);
}

TEST(LmObject, MoveByMovesTheClipOnlyWithBothClipFlags)
{
    CLmObject o;
    o.SetClipRect(0, 0, 10, 10);
    o.AddFlags(LM_OBJ_CLIP_FOLLOWS);
    // Each edge is added first and truncated after: 10 - 1.5 = 8.5 gives 8 for the bottom.
    // Truncating the offset to -1 first would have given 9.
    o.MoveBy(2.7, -1.5);
    host::RECT r;
    o.GetClipRect(&r);
    EXPECT_EQ(r.left, 2);  // truncated toward zero
    EXPECT_EQ(r.right, 12);
    EXPECT_EQ(r.top, -1);
    EXPECT_EQ(r.bottom, 8);

    CLmObject f;
    f.SetClipRect(0, 0, 10, 10);
    // SetClipRect switches LM_OBJ_CLIP on by itself, so it has to be taken off again to test the
    // follow flag alone.
    f.RemoveFlags(LM_OBJ_CLIP);
    f.AddFlags(LM_OBJ_CLIP_FOLLOWS);
    f.MoveBy(5, 5);
    f.GetClipRect(&r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.bottom, 10);
}

TEST(LmObject, ContainsPointUnrotatedRotatedClippedAndEdges)
{
    CLmObject o;
    o.SetSize(5, 5);
    o.SetPos(10, 10);
    // Bounds [7, 12) x [7, 12).
    EXPECT_TRUE(o.ContainsPoint(7, 7));
    EXPECT_TRUE(o.ContainsPoint(11, 11));
    EXPECT_FALSE(o.ContainsPoint(12, 12));
    EXPECT_FALSE(o.ContainsPoint(6, 9));
    // With a clip a point must lie in both areas: (7, 7) is still within the bounds but outside
    // the clip.
    o.SetClipRect(9, 9, 20, 20);
    EXPECT_FALSE(o.ContainsPoint(7, 7));
    EXPECT_TRUE(o.ContainsPoint(10, 10));

    CLmObject r;
    r.SetSize(40, 4);
    r.SetPos(100, 100);
    // The 40 by 4 bar now covers about x 98 to 102 and y 80 to 120, so (100, 85) hits and (115,
    // 100), which the unturned bar would contain, does not.
    r.SetAngle(90);  // now tall and thin on screen
    EXPECT_TRUE(r.ContainsPoint(100, 85));
    EXPECT_FALSE(r.ContainsPoint(115, 100));
    r.SetAngle(45);
    EXPECT_TRUE(r.ContainsPoint(110, 90));  // along the turned long axis (up-right)
    EXPECT_FALSE(r.ContainsPoint(110, 110));

    // Pixel hit testing without a surface never hits.
    CLmObject p;
    p.SetSize(5, 5);
    p.SetPos(10, 10);
    p.AddFlags(LM_OBJ_PIXEL_HIT);
    EXPECT_FALSE(p.ContainsPoint(10, 10));
}

TEST(LmObject, OnEventDefaultHandler)
{
    CLmObject o;
    LmEvent e;
    EXPECT_EQ(o.OnEvent(&MakeEvent(e, 0, kLmEvLeftDrag, 0, 0)), 1);  // null p2: nothing
    EXPECT_EQ(o.GetX(), -100000.0);
    // The handler adds the third and fourth values to the position: -100000 + 3 and -100000 - 4.
    // The 50 and 60 in front are not used as a target position.
    int32_t state[13] = {50, 60, 3, -4};
    o.OnEvent(&MakeEvent(e, 0, kLmEvDragStep, 0, reinterpret_cast<intptr_t>(state)));
    EXPECT_EQ(o.GetX(), -99997.0);
    EXPECT_EQ(o.GetY(), -100004.0);
    o.OnEvent(&MakeEvent(e, 0, kLmEvShow, 0, 0));
    EXPECT_EQ(o.IsShown(), 1);
    o.OnEvent(&MakeEvent(e, 0, kLmEvHide, 0, 0));
    EXPECT_EQ(o.IsShown(), 0);
    // The heap block of kLmEvFreeBlock is freed (ASan would report a leak otherwise).
    void* block = LmAllocEventBlock(40);
    std::memset(block, 1, 40);
    // The handler frees the block whose address travels in the first parameter, so block must not
    // be used or freed after this call.
    EXPECT_EQ(o.OnEvent(&MakeEvent(e, 0, kLmEvFreeBlock, reinterpret_cast<intptr_t>(block), 0)), 1);
    EXPECT_EQ(o.OnEvent(&MakeEvent(e, 0, 12345, 0, 0)), 1);
}

TEST(LmObject, NameHostAndFocus)
{
    CLmObject o, h, c;
    o.SetName("btn_StartGame");
    // An empty or null name is ignored, so a name once set cannot be removed this way.
    o.SetName("");
    o.SetName(nullptr);
    EXPECT_STREQ(o.GetName(), "btn_StartGame");
    o.SetHost(&h);
    EXPECT_EQ(o.GetHost(), &h);
    EXPECT_FALSE(o.HasFocus());
    o.AttachChild(&c, 0);
    c.AddFlags(LM_OBJ_FOCUS);
    // The object itself has no focus flag; a child that has it is enough.
    EXPECT_TRUE(o.HasFocus());
    o.Enable(1);
    EXPECT_TRUE(o.IsEnabled());
    o.SetVisible(0);
    EXPECT_FALSE(o.IsNotHidden());
    o.SetVisible(1);
    EXPECT_TRUE(o.IsNotHidden());
}

class LmObjectRegistered : public ObjectFixture {};

TEST_F(LmObjectRegistered, IdsNamesAndStartingDepths)
{
    CLmObject* a = module->CreateObject(nullptr);
    CLmObject* b = module->CreateObject(a);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->GetId(), 1);
    // The starting depth is id - 10000, which places each new object in front of those registered
    // before it.
    EXPECT_EQ(a->GetDepth(), -9999.0);
    EXPECT_EQ(b->GetId(), 2);
    EXPECT_EQ(b->GetDepth(), -9998.0);
    a->SetName("MainGame");
    b->SetName("MainGame");
    EXPECT_EQ(module->FindByName("MainGame"), a);  // the first in registration order
    EXPECT_EQ(module->FindByName("maingame"), nullptr);
    EXPECT_EQ(module->FindById(2), b);
    EXPECT_EQ(module->FindById(3), nullptr);
    EXPECT_EQ(module->ObjectCount(), 2);
    // Ids are never reused.
    module->DeleteObject(2);
    EXPECT_EQ(module->CreateObject(nullptr)->GetId(), 3);
}

TEST_F(LmObjectRegistered, HostIsInheritedFromTheCreatorAndBringToFront)
{
    CLmObject* root = module->CreateObject(nullptr);
    CLmObject* host = module->CreateObject(nullptr);
    root->SetHost(host);
    CLmObject* made = module->CreateObject(root);
    // The new object takes over the creator's host, not the creator itself.
    EXPECT_EQ(made->GetHost(), host);
    root->SetDepth(50);
    // Goes one above the highest depth, here root's 50.
    made->BringToFront();
    EXPECT_EQ(made->GetDepth(), 51.0);
}

TEST_F(LmObjectRegistered, ConfinedDragKeepsTheCursorInTheClipUntilRelease)
{
    MakeMainWindow(30, 40);
    // Frees the cursor first, so that before holds the unconfined area the release must restore.
    host::ClipCursor(nullptr);
    host::RECT before;
    host::GetClipCursor(&before);
    CLmObject* o = module->CreateObject(nullptr);
    o->SetClipRect(10, 20, 110, 220);
    o->AddFlags(LM_OBJ_DRAG_CONFINE);
    LmEvent e;
    o->OnEvent(&MakeEvent(e, o->GetId(), kLmEvLeftDown, 0, 0));
    host::RECT during;
    host::GetClipCursor(&during);
    // ClipCursor works in screen coordinates, so the window position (30, 40) is added to the
    // clip: 10 + 30 = 40, 20 + 40 = 60, 110 + 30 = 140 and 220 + 40 = 260.
    EXPECT_EQ(during.left, 40);
    EXPECT_EQ(during.top, 60);
    EXPECT_EQ(during.right, 140);
    EXPECT_EQ(during.bottom, 260);
    o->OnEvent(&MakeEvent(e, o->GetId(), kLmEvLeftUp, 0, 0));
    host::RECT after;
    host::GetClipCursor(&after);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.right, before.right);
    // Without the confine flag nothing is clipped.
    CLmObject* free = module->CreateObject(nullptr);
    free->SetClipRect(10, 20, 110, 220);
    free->OnEvent(&MakeEvent(e, free->GetId(), kLmEvLeftDown, 0, 0));
    host::GetClipCursor(&during);
    EXPECT_EQ(during.left, before.left);
}

}  // namespace
