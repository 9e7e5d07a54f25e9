/*
 * Exercises the object module on an 800 by 600 view: its draw list, dirty rectangles, paint jobs,
 * hit testing, ownership and messages. An object placed by its centre reports its changes through
 * Update, which renews its place in the draw list and adds dirty rectangles; Tick or BuildPaintJob
 * then uses up those rectangles, and the fixture keeps the finished jobs in jobs. Posted messages
 * also wait for a Tick, while SendEvent delivers at once. Because jobs and the list of destroyed
 * ids collect across steps, tests clear them before the step they check.
 */
#include "engine/objects/LmObjectModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>
#include <vector>

#include "engine/objects/LmAnimation.h"
#include "host/Window.h"
#include "tests/support/ObjectTestSupport.h"

namespace {

using lmtest::EventRecorder;
using lmtest::ObjectFixture;

host::RECT Rect(int l, int t, int r, int b)
{
    host::RECT x;
    x.left = l;
    x.top = t;
    x.right = r;
    x.bottom = b;
    return x;
}

bool Same(const host::RECT& a, const host::RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class LmObjectModuleTest : public ObjectFixture {};

TEST_F(LmObjectModuleTest, ModuleIdentity)
{
    EXPECT_EQ(module->GetID(), 1002);
    EXPECT_STREQ(module->GetName(), "ObjectModule");
    EXPECT_EQ(module->GetQueueLimit(), 1048576);
    EXPECT_EQ(CLmObjectModule::Of(&core), module);
}

TEST_F(LmObjectModuleTest, ViewSizeRoundsTheLeftAndTopHalf)
{
    // Half of 801 is 400.5; the left half is rounded up to 401, so with the centre at x = 400 the
    // view runs from -1 to 800. Moving the centre to 500 shifts both edges by 100.
    module->SetViewSize(801, 600);
    EXPECT_TRUE(Same(module->GetViewRect(), Rect(-1, 0, 800, 600)));
    module->SetViewCentre(500, 300);
    EXPECT_TRUE(Same(module->GetViewRect(), Rect(99, 0, 900, 600)));
}

// The merge table: covering, covered, same left and right or same top and bottom (even apart),
// otherwise appended.
TEST_F(LmObjectModuleTest, DirtyRectangleMergeTable)
{
    struct Case {
        std::vector<host::RECT> added;
        std::vector<host::RECT> expected;
    };
    // The first case joins two rectangles with equal left and right edges into one that also
    // covers the gap from 50 down to 10. The last shows that only a first rectangle is cut to the
    // view: a later one that crosses the edge is kept whole.
    const Case cases[] = {
        {{Rect(0, 0, 10, 10), Rect(0, 50, 10, 60)}, {Rect(0, 0, 10, 60)}},
        {{Rect(0, 0, 10, 10), Rect(5, 5, 8, 8)}, {Rect(0, 0, 10, 10)}},
        {{Rect(5, 5, 8, 8), Rect(0, 0, 10, 10)}, {Rect(0, 0, 10, 10)}},
        {{Rect(0, 0, 10, 10), Rect(40, 0, 50, 10)}, {Rect(0, 0, 50, 10)}},
        {{Rect(0, 0, 10, 10), Rect(5, 5, 20, 20)}, {Rect(0, 0, 10, 10), Rect(5, 5, 20, 20)}},
        {{Rect(-50, -50, 10, 10)}, {Rect(0, 0, 10, 10)}},                        // first one cut to the view
        {{Rect(0, 0, 10, 10), Rect(-50, 100, -40, 120)}, {Rect(0, 0, 10, 10)}},  // outside: dropped
        {{Rect(0, 0, 10, 10), Rect(790, 590, 900, 700)}, {Rect(0, 0, 10, 10), Rect(790, 590, 900, 700)}},
    };
    for (const Case& c : cases) {
        module->BuildPaintJob();  // empties the list
        jobs.clear();
        for (const host::RECT& r : c.added)
            module->AddDirtyRect(r);
        const auto& got = module->GetDirtyRects();
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(Same(got[i], c.expected[i]))
                << got[i].left << "," << got[i].top << "," << got[i].right << "," << got[i].bottom;
    }
}

TEST_F(LmObjectModuleTest, DirtyListCollapsesToItsBoundingBoxBeyond64)
{
    // The left edges are 11 apart with a width of 5, and no two tops are equal, so nothing merges
    // and the 65th rectangle passes the limit. The right edge comes from i = 64 (704 + 5), the
    // bottom from i = 55 (495 + 5).
    for (int i = 0; i < 65; ++i)
        module->AddDirtyRect(Rect(i * 11, i * 9 % 500, i * 11 + 5, i * 9 % 500 + 5));
    ASSERT_EQ(module->GetDirtyRects().size(), 1u);
    EXPECT_TRUE(Same(module->GetDirtyRects()[0], Rect(0, 0, 64 * 11 + 5, 500)));
}

TEST_F(LmObjectModuleTest, HiddenObjectEntersTheDrawListOnItsFirstShowAndUpdate)
{
    CLmObject* o = module->CreateObject(nullptr);
    o->SetSize(10, 10);
    o->SetPos(100, 100);
    EXPECT_EQ(module->DrawIndexOf(o->GetId()), -1);
    o->Show();
    EXPECT_EQ(module->DrawIndexOf(o->GetId()), -1) << "the list changes only on Update";
    o->Update();
    EXPECT_EQ(module->DrawIndexOf(o->GetId()), 0);
    // Hiding takes the object out of the list at once, without the Update that showing needs. An
    // unknown id gives the same -1 as an object that is not in the list.
    o->SetVisible(0);
    EXPECT_EQ(module->DrawIndexOf(o->GetId()), -1);
    EXPECT_EQ(module->DrawIndexOf(999), -1);
}

// Random moves in depth and layer, updates only sometimes: the list is always sorted and an
// object changes place only after its Update.
TEST_F(LmObjectModuleTest, DrawListStaysSortedUnderRandomUpdates)
{
    // The fixed seed makes each run repeat the same moves, so a failing round can be reproduced.
    std::mt19937 rng(7);
    std::vector<CLmObject*> objects;
    for (int i = 0; i < 200; ++i)
        objects.push_back(MakeShown(rng() % 800, rng() % 600, 10, 10));
    std::vector<int> before(objects.size());
    for (int round = 0; round < 3000; ++round) {
        CLmObject* o = objects[rng() % objects.size()];
        const int kind = rng() % 4;
        // Whole depths from -25 to 24 shared by 200 objects force ties inside a layer. The
        // positions further down reach beyond the view on purpose, so objects also leave the list
        // and come back.
        if (kind == 0)
            o->SetDepth(double(int(rng() % 50)) - 25);  // many ties
        else if (kind == 1)
            o->SetLayer(rng() % 3);
        else if (kind == 2)
            o->SetVisible(rng() % 5 != 0);
        else
            o->SetPos(rng() % 1000 - 100, rng() % 800 - 100);
        const bool update = rng() % 2 == 0;
        std::vector<int> indexes;
        for (CLmObject* x : objects)
            indexes.push_back(module->DrawIndexOf(x->GetId()));
        if (update) {
            o->Update();
        } else {
            std::vector<int> after;
            for (CLmObject* x : objects)
                after.push_back(module->DrawIndexOf(x->GetId()));
            ASSERT_EQ(after, indexes) << "no Update, no change";
        }
        ASSERT_TRUE(module->IsDrawListSorted());
    }
    // Ties keep id order: rebuild the expected order and compare.
    std::vector<std::tuple<uint32_t, double, int>> expected;
    // The last Update of each object brings in changes still waiting from the rounds. Index 0 is
    // then the lowest layer, and within it the lowest depth, and the smaller id on a tie; objects
    // that are hidden or off the view have no index and are left out.
    for (CLmObject* x : objects) {
        x->Update();
        if (module->DrawIndexOf(x->GetId()) >= 0)
            expected.emplace_back(x->GetLayer(), x->GetDepth(), x->GetId());
    }
    std::sort(expected.begin(), expected.end());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(module->DrawIndexOf(std::get<2>(expected[i])), int(i));
}

TEST_F(LmObjectModuleTest, HitTestTiesTopLayerTransparencyAndMinDepth)
{
    CLmObject* a = MakeShown(100, 100, 50, 50);
    CLmObject* b = MakeShown(100, 100, 50, 50);
    a->Enable(1);
    b->Enable(1);
    a->SetDepth(5);
    b->SetDepth(5);
    a->Update();
    b->Update();
    // The draw list puts b after a on this tie, so b is painted later, yet the hit goes to a.
    EXPECT_EQ(module->HitTest(100, 100), a) << "equal layer and depth: the smaller id wins";
    // No Update follows: hit testing reads the current depth, flags and enabled state of the
    // objects, not what the last Update saw.
    b->SetDepth(6);
    EXPECT_EQ(module->HitTest(100, 100), b);
    b->AddFlags(LM_OBJ_MOUSE_TRANSPARENT);
    EXPECT_EQ(module->HitTest(100, 100), a);
    b->RemoveFlags(LM_OBJ_MOUSE_TRANSPARENT);
    b->Enable(0);
    EXPECT_EQ(module->HitTest(100, 100), a);

    CLmObject* top = MakeShown(100, 100, 10, 10);
    top->Enable(1);
    top->SetDepth(-500000);
    top->SetTopLayer();
    top->Update();
    // These are the largest layer and depth that SetLayer and SetDepth let through. SetTopLayer
    // uses a layer above that cap, so top wins even at depth -500000.
    a->SetLayer(1000000);
    a->SetDepth(999989);
    a->Update();
    EXPECT_EQ(module->HitTest(100, 100), top) << "the top layer beats any depth";
    // top covers 95 to 105 and a covers 75 to 125, so this point belongs to a alone.
    EXPECT_EQ(module->HitTest(120, 120), a);
    EXPECT_EQ(module->HitTest(300, 300), nullptr);

    // Below the minimum hit depth in layer 0 nothing wins.
    CLmObject* low = MakeShown(500, 500, 10, 10);
    low->Enable(1);
    module->SetMinHitDepth(0);
    low->SetDepth(-1);
    low->Update();
    EXPECT_EQ(module->HitTest(500, 500), nullptr);
    low->SetLayer(1);
    low->Update();
    EXPECT_EQ(module->HitTest(500, 500), low) << "a higher layer wins below the minimum depth";
}

TEST_F(LmObjectModuleTest, HitTestUsesWindowCoordinates)
{
    module->SetViewCentre(500, 400);  // view left 100, top 100
    CLmObject* o = MakeShown(150, 150, 10, 10);
    o->Enable(1);
    // The view's left and top are added to the point: (50, 50) becomes (150, 150), the centre of
    // o, while (150, 150) becomes (250, 250), well outside its 145 to 155.
    EXPECT_EQ(module->HitTest(50, 50), o);
    EXPECT_EQ(module->HitTest(150, 150), nullptr);
}

// A plain CLmObject answers GetSurface with null and is left out of paint jobs; this one gives out
// its own frames. The pointer is good only as long as the object lives.
class Pictured : public CLmObject {
public:
    CLmPictureFrames* GetSurface() override { return &frames; }
    CLmPictureFrames frames;
};

TEST_F(LmObjectModuleTest, PaintJobHoldsTheObjectsMeetingTheDirtyRectsBackToFront)
{
    Pictured* far = new Pictured;
    Pictured* near = new Pictured;
    Pictured* away = new Pictured;
    module->AddObject(far, nullptr);
    module->AddObject(near, nullptr);
    module->AddObject(away, nullptr);
    // Lets the fixture turn the surfaces in a job back into object ids. It has to come after
    // AddObject, which hands out the id.
    for (Pictured* p : {far, near, away})
        surfaces.push_back({&p->frames, p->GetId()});
    CLmObject* plain = MakeShown(100, 100, 40, 40);  // no surface: never an item
    (void)plain;
    for (Pictured* p : {far, near, away}) {
        p->SetSize(20, 20);
        p->Show();
    }
    far->SetPos(100, 100);
    near->SetPos(105, 105);
    away->SetPos(600, 500);
    // The higher depth is nearer the viewer, so far with depth 2 is painted last, over near with
    // depth 1, whatever the variable names suggest.
    far->SetDepth(2);
    near->SetDepth(1);
    for (Pictured* p : {far, near, away})
        p->Update();
    Tick();
    ASSERT_EQ(jobs.size(), 1u);
    // away keeps its starting depth (id - 10000), the farthest back.
    EXPECT_EQ(jobs[0].itemIds, (std::vector<int32_t>{away->GetId(), near->GetId(), far->GetId()}));

    jobs.clear();
    // far covers 90 to 110 and near 95 to 115, so near meets the dirty rectangle and must be
    // painted again beneath far; away does not. states runs parallel to the items, which makes
    // states[1] the state of far.
    far->SetAlpha(0.5);
    far->Update();  // the same shape: one rectangle
    Tick();
    ASSERT_EQ(jobs.size(), 1u);
    ASSERT_EQ(jobs[0].rects.size(), 1u);
    EXPECT_TRUE(Same(jobs[0].rects[0], Rect(90, 90, 110, 110)));
    EXPECT_EQ(jobs[0].itemIds, (std::vector<int32_t>{near->GetId(), far->GetId()}));
    EXPECT_EQ(jobs[0].states[1].alpha, 0.5);

    jobs.clear();
    Tick();
    EXPECT_TRUE(jobs.empty()) << "nothing changed, no job";

    // Full repaint: the whole view and every object with a surface.
    module->SetFullRepaint(1);
    // None of the objects touches this one pixel, yet the job covers the whole view and holds all
    // three pictured objects. plain is still missing, having no surface.
    module->AddDirtyRect(Rect(0, 0, 1, 1));
    Tick();
    ASSERT_EQ(jobs.size(), 1u);
    ASSERT_EQ(jobs[0].rects.size(), 1u);
    EXPECT_TRUE(Same(jobs[0].rects[0], Rect(0, 0, 800, 600)));
    EXPECT_EQ(jobs[0].itemIds.size(), 3u);
}

TEST_F(LmObjectModuleTest, PaintJobIsWindowRelative)
{
    module->SetViewCentre(500, 400);  // left 100, top 100
    // Uses up whatever the change of view made dirty, so the job checked below holds only the
    // rectangle of p.
    Tick();
    jobs.clear();
    Pictured* p = new Pictured;
    module->AddObject(p, nullptr);
    surfaces.push_back({&p->frames, p->GetId()});
    p->SetSize(20, 20);
    p->SetPos(200, 200);
    // The bounds 190 to 210 are cut by the clip to 195 to 205, then the view offset of 100 is
    // taken off: 95 to 105. Whoever paints must convert the clip in the state itself, as only x
    // and y have been shifted.
    p->SetClipRect(195, 195, 205, 205);
    p->Show();
    p->Update();
    Tick();
    ASSERT_EQ(jobs.size(), 1u);
    ASSERT_EQ(jobs[0].states.size(), 1u);
    EXPECT_EQ(jobs[0].states[0].x, 100.0);
    EXPECT_EQ(jobs[0].states[0].y, 100.0);
    EXPECT_EQ(jobs[0].states[0].clip.left, 195) << "the clip stays as the object holds it";
    ASSERT_EQ(jobs[0].rects.size(), 1u);
    EXPECT_TRUE(Same(jobs[0].rects[0], Rect(95, 95, 105, 105)));
}

TEST_F(LmObjectModuleTest, NoPaintJobWhileMinimisedRectanglesWaitMerged)
{
    const host::HWND hwnd = MakeMainWindow();
    host::ShowWindow(hwnd, host::SW_MINIMIZE);
    ASSERT_TRUE(host::IsIconic(hwnd));
    module->AddDirtyRect(Rect(0, 0, 10, 10));
    Tick();
    // Equal left and right edges let this join the rectangle kept from the tick before. Nothing
    // may be thrown away while the window is minimised, or the area would stay unpainted after the
    // restore.
    module->AddDirtyRect(Rect(0, 50, 10, 60));
    Tick();
    EXPECT_TRUE(jobs.empty());
    ASSERT_EQ(module->GetDirtyRects().size(), 1u);
    host::ShowWindow(hwnd, host::SW_RESTORE);
    Tick();
    ASSERT_EQ(jobs.size(), 1u);
    ASSERT_EQ(jobs[0].rects.size(), 1u);
    EXPECT_TRUE(Same(jobs[0].rects[0], Rect(0, 0, 10, 60)));
}

TEST_F(LmObjectModuleTest, ClipOnlyChangeDirtiesTheOldVisibleRectToo)
{
    CLmObject* o = MakeShown(100, 100, 40, 40);
    o->SetClipRect(80, 80, 90, 90);
    o->Update();
    module->BuildPaintJob();
    jobs.clear();
    // The bounds stay at 80 to 120 and only the visible part moves. The old part has to be
    // repainted as well, or its pixels would stay on screen.
    o->SetClipRect(110, 110, 120, 120);
    o->Update();
    const auto& dirty = module->GetDirtyRects();
    ASSERT_EQ(dirty.size(), 2u);
    EXPECT_TRUE(Same(dirty[0], Rect(80, 80, 90, 90)));
    EXPECT_TRUE(Same(dirty[1], Rect(110, 110, 120, 120)));
}

TEST_F(LmObjectModuleTest, DeletedObjectDirtiesWhereItWasLastDrawn)
{
    CLmObject* o = MakeShown(100, 100, 20, 20);
    module->BuildPaintJob();
    // The last Update left the object drawn at 90 to 110, while its position now gives 290 to 310.
    // Deleting dirties both places, so the old picture is wiped although no Update reported the
    // move.
    o->SetPos(300, 300);  // moved without Update
    module->DeleteObject(o->GetId());
    const auto& dirty = module->GetDirtyRects();
    ASSERT_EQ(dirty.size(), 2u);
    EXPECT_TRUE(Same(dirty[0], Rect(90, 90, 110, 110)));
    EXPECT_TRUE(Same(dirty[1], Rect(290, 290, 310, 310)));
    EXPECT_EQ(module->FindById(1), nullptr);
}

// The destructor's records, kept by id.
std::vector<int>& DestroyedIds()
{
    static std::vector<int> ids;
    return ids;
}
// The list outlives a single test, so each test that uses it clears it first. The expected ids
// count from 1 because every test gets a fresh module.
class Tracked : public CLmObject {
public:
    ~Tracked() override { DestroyedIds().push_back(GetId()); }
};

TEST_F(LmObjectModuleTest, OwnedChildrenGoWithTheirParentUnownedOnesSurvive)
{
    DestroyedIds().clear();
    Tracked* parent = new Tracked;
    Tracked* owned = new Tracked;
    Tracked* grandchild = new Tracked;
    Tracked* free = new Tracked;
    for (Tracked* t : {parent, owned, grandchild, free})
        module->AddObject(t, nullptr);
    // The two odd masks differ only in their lowest bit, the one that makes the parent the owner;
    // the other bits have no say in deletion.
    parent->AttachChild(owned, 0x1BC0EB);
    owned->AttachChild(grandchild, LM_CHILD_OWNED);
    parent->AttachChild(free, 0x1BC0EA);
    const int freeId = free->GetId();
    module->DeleteObject(parent->GetId());
    // Deletion runs from the top down: the parent, its owned child, then that child's own. The
    // unowned child lives on with its parent pointer cleared, so it never points at a deleted
    // object.
    EXPECT_EQ(DestroyedIds(), (std::vector<int>{1, 2, 3}));
    ASSERT_EQ(module->FindById(freeId), free);
    EXPECT_EQ(free->GetParent(), nullptr);
    EXPECT_EQ(module->ObjectCount(), 1);
}

TEST_F(LmObjectModuleTest, OnlyMask1MakesAParentTheOwnerNotTheCreator)
{
    CLmObject* creator = module->CreateObject(nullptr);
    CLmObject* made = new CLmObject;
    // Registers made through its creator without making it a child, so no owned bit ties the two
    // together.
    creator->AddObject(made);
    ASSERT_TRUE(made->IsRegistered());
    const int madeId = made->GetId();
    module->DeleteObject(creator->GetId());
    EXPECT_EQ(module->FindById(madeId), made) << "creating is not owning";
}

TEST_F(LmObjectModuleTest, ShutdownDeletesEveryObjectOnceWithoutChildDeletes)
{
    DestroyedIds().clear();
    Tracked* a = new Tracked;
    Tracked* b = new Tracked;
    module->AddObject(a, nullptr);
    module->AddObject(b, nullptr);
    // Shutdown goes by registration and reaches a before its owner b. If deleting b also deleted
    // its owned children, a would be destroyed twice.
    b->AttachChild(a, LM_CHILD_OWNED);  // a child registered before its parent
    core.UnloadModule(1002);
    EXPECT_EQ(DestroyedIds(), (std::vector<int>{1, 2}));
}

TEST_F(LmObjectModuleTest, MessagesDeliverQueueAndDelete)
{
    EventRecorder* r = new EventRecorder;
    module->AddObject(r, nullptr);
    r->answer = 7;
    LmEvent e;
    MakeEvent(e, r->GetId(), 80000007, 11, 22);
    EXPECT_EQ(r->SendEvent(&e), 7) << "SendEvent answers the target's OnEvent";
    ASSERT_EQ(r->received.size(), 1u);
    EXPECT_EQ(r->PostEvent(&e), 1);
    EXPECT_EQ(r->received.size(), 1u) << "posted: not yet";
    Tick();
    ASSERT_EQ(r->received.size(), 2u);
    EXPECT_EQ(r->received[1], e);
    MakeEvent(e, 0, 80000007, 0, 0);
    // Target 0 answers 0, the same as an unknown id, so a caller cannot tell a missing target from
    // an OnEvent that answered 0.
    EXPECT_EQ(r->SendEvent(&e), 0);
    MakeEvent(e, 9999, 80000007, 0, 0);
    EXPECT_EQ(r->SendEvent(&e), 0) << "a target that does not exist";

    // A posted event whose target is deleted before the next run is dropped.
    MakeEvent(e, r->GetId(), 80000008, 0, 0);
    r->PostEvent(&e);
    core.PostModuleMessage(1002, kLmMsgDeleteObject, r->GetId(), 0);
    Tick();
    // r has been deleted by now, so its received list can no longer be read and the object count
    // is what is left to check.
    EXPECT_EQ(module->ObjectCount(), 0);
}

// A release function takes over the event and has to delete it. The module calls it with zeros on
// both sides of the pointer.
void CountingRelease(int32_t zero, LmEvent* event, int32_t zero2)
{
    EXPECT_EQ(zero, 0);
    EXPECT_EQ(zero2, 0);
    static int calls = 0;
    ++calls;
    event->eventId = -calls;
    delete event;
}

TEST_F(LmObjectModuleTest, HeapEventsOf1019And1020AreReleasedOrHandedBack)
{
    EventRecorder* r = new EventRecorder;
    module->AddObject(r, nullptr);
    LmEvent e;
    MakeEvent(e, r->GetId(), kLmEvFreeBlock, 0, 0);
    // 1019 without a release function: delivered and freed (ASan checks the free).
    core.PostModuleMessage(1002, kLmMsgHeapEvent, reinterpret_cast<intptr_t>(NewHeapEvent(e)), 0);
    // 1019 with one: called with (0, event, 0).
    core.PostModuleMessage(1002, kLmMsgHeapEvent, reinterpret_cast<intptr_t>(NewHeapEvent(e)),
                           reinterpret_cast<intptr_t>(&CountingRelease));
    // 1020: delivered, then handed back to the input module with 1044.
    MakeEvent(e, r->GetId(), kLmEvClick, 5, 0);
    // The message carries a separate copy made with new, so e stays valid for the comparison with
    // handedBack. Posting gives the copy away; the test must not delete it.
    core.PostModuleMessage(1002, kLmMsgInputEvent, reinterpret_cast<intptr_t>(new LmEvent(e)), 0);
    Tick();
    Tick();  // the hand-back reaches the input module
    ASSERT_EQ(r->received.size(), 3u);
    EXPECT_EQ(r->received[2].eventId, kLmEvClick);
    ASSERT_EQ(handedBack.size(), 1u);
    EXPECT_EQ(handedBack[0], e);
    // A heap event for a target that is gone is still released.
    MakeEvent(e, 4242, 1, 0, 0);
    // Nothing is asserted here: an event left unreleased would show up only as a leak under ASan.
    core.PostModuleMessage(1002, kLmMsgHeapEvent, reinterpret_cast<intptr_t>(NewHeapEvent(e)), 0);
    Tick();
}

TEST_F(LmObjectModuleTest, FindInputTargetWalksUpThroughParents)
{
    CLmObject* box = module->CreateObject(nullptr);
    CLmObject* inner = module->CreateObject(nullptr);
    CLmObject* leaf = module->CreateObject(nullptr);
    box->AttachChild(inner, 0);
    inner->AttachChild(leaf, 0);
    EXPECT_EQ(module->FindInputTarget(leaf->GetId()), 0);
    box->SetInputTarget(1);
    // The nearest marked object on the way up wins: box while it is alone, inner as soon as it is
    // marked too. 0 stands for both no marked object and an unknown id.
    EXPECT_EQ(module->FindInputTarget(leaf->GetId()), box->GetId());
    inner->SetInputTarget(1);
    EXPECT_EQ(module->FindInputTarget(leaf->GetId()), inner->GetId());
    EXPECT_EQ(module->FindInputTarget(777), 0);
}

TEST_F(LmObjectModuleTest, MaxDepthOfLayerIsNeverBelowZeroAndRelayoutReinsertsAll)
{
    CLmObject* a = MakeShown(100, 100, 10, 10);
    // Registered objects start at id - 10000, so a layer of fresh objects has only negative depths
    // and the answer stays at 0. An empty layer gives 0 too.
    EXPECT_EQ(module->MaxDepthOfLayer(0), 0.0);
    a->SetDepth(12.5);
    EXPECT_EQ(module->MaxDepthOfLayer(0), 12.5);
    EXPECT_EQ(module->MaxDepthOfLayer(3), 0.0);
    CLmObject* b = MakeShown(2000, 100, 10, 10);  // off the view
    EXPECT_EQ(module->DrawIndexOf(b->GetId()), -1);
    // The view now spans x 1600 to 2400. Changing it rebuilds the draw list by itself: b comes in
    // and a drops out with no Update on either.
    module->SetViewCentre(2000, 300);
    EXPECT_EQ(module->DrawIndexOf(b->GetId()), 0);
    EXPECT_EQ(module->DrawIndexOf(a->GetId()), -1);
}

}  // namespace
