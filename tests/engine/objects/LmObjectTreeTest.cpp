/*
 * Checks how an object passes its operations down to attached children, how children join and
 * leave a parent, and how event bindings spread and events are forwarded. The plain tests build
 * objects on the stack and read results through getters. The tests on the module fixture create
 * objects through the module, because finding by id, deleting and owned children go through it.
 * Several tests change the tree from inside a running walk, through an override, a destructor or
 * an event handler, and then check that the remaining children are still reached or that no
 * deleted one is used.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/objects/LmObject.h"
#include "engine/objects/LmObjectModule.h"
#include "tests/support/ObjectTestSupport.h"

namespace {

using lmtest::EventRecorder;
using lmtest::ObjectFixture;

// Each mask bit: what the parent's operation does to a child with it and to one without it.
TEST(LmObjectTree, ChildMaskPropagationTable)
{
    // One case: apply acts on the parent, reached reads from a child whether the effect arrived.
    // Both children are asked the same question, so reached has to be false for a child still in
    // its starting state.
    struct Row {
        uint32_t bit;
        std::function<void(CLmObject&)> apply;
        std::function<bool(CLmObject&)> reached;
    };
    // MOVE and DEPTH have two rows each, since the relative and the absolute call must both pass
    // down. Starting from 0,0 and a size of 10 x 10, MoveBy(5, 7) ends at 5,7 and ScaleBy(2, 2)
    // makes the width 20.
    const Row rows[] = {
        {LM_CHILD_MOVE, [](CLmObject& p) { p.MoveBy(5, 7); },
         [](CLmObject& c) { return c.GetX() == 5 && c.GetY() == 7; }},
        {LM_CHILD_MOVE, [](CLmObject& p) { p.SetPos(3, 4); },
         [](CLmObject& c) { return c.GetX() == 3 && c.GetY() == 4; }},
        {LM_CHILD_SIZE, [](CLmObject& p) { p.SetSize(9, 8); },
         [](CLmObject& c) { return c.GetWidth() == 9; }},
        {LM_CHILD_SCALE, [](CLmObject& p) { p.ScaleBy(2, 2); },
         [](CLmObject& c) { return c.GetWidth() == 20; }},
        {LM_CHILD_DEPTH, [](CLmObject& p) { p.DepthBy(3); }, [](CLmObject& c) { return c.GetDepth() == 3; }},
        {LM_CHILD_DEPTH, [](CLmObject& p) { p.SetDepth(4); }, [](CLmObject& c) { return c.GetDepth() == 4; }},
        {LM_CHILD_ALPHA, [](CLmObject& p) { p.SetAlpha(0.25); },
         [](CLmObject& c) { return c.GetAlpha() == 0.25; }},
        {LM_CHILD_ENABLE, [](CLmObject& p) { p.Enable(1); }, [](CLmObject& c) { return c.IsEnabled(); }},
        {LM_CHILD_CLIP, [](CLmObject& p) { p.SetClipRect(1, 2, 3, 4); },
         [](CLmObject& c) { return (c.GetFlags() & LM_OBJ_CLIP) != 0; }},
        {LM_CHILD_ROTATE, [](CLmObject& p) { p.RotateBy(30); },
         [](CLmObject& c) { return c.GetAngle() == 30; }},
        {LM_CHILD_SHOW, [](CLmObject& p) { p.Show(); }, [](CLmObject& c) { return c.IsShown() == 1; }},
        {LM_CHILD_HIDE, [](CLmObject& p) { p.Hide(); }, [](CLmObject& c) { return c.IsShown() == 0; }},
    };
    for (const Row& row : rows) {
        // Fresh objects for each row keep one row's effects out of the next. The parent is
        // declared first, so the children are destroyed before it.
        CLmObject parent, with, without;
        // An object that was never placed reads -99999 as its X (see AttachRefusesACycle), so the
        // move rows need an explicit zero on the parent and on both children.
        parent.SetPos(0, 0);
        for (CLmObject* c : {&with, &without}) {
            c->SetPos(0, 0);
            c->SetSize(10, 10);
            // A new object is hidden. Without this Show the child lacking the bit would already
            // look hidden and the row would prove nothing.
            if (row.bit == LM_CHILD_HIDE)
                c->Show();
        }
        parent.AttachChild(&with, row.bit);
        // This child gets the opposite mask, so an effect that leaks through some other bit shows
        // up. FOLLOW_VISIBILITY is left out because it is a second way for Show and Hide to reach
        // a child, and OWNED because the parent would then delete an object that lives on the
        // stack.
        parent.AttachChild(&without, ~row.bit & ~(LM_CHILD_FOLLOW_VISIBILITY | LM_CHILD_OWNED));
        row.apply(parent);
        EXPECT_TRUE(row.reached(with)) << std::hex << row.bit;
        EXPECT_FALSE(row.reached(without)) << std::hex << row.bit;
    }
}

// AttachChild answers 1 when the child is new to this parent and 0 when nothing was added. An
// object has one parent at a time, so attaching c to b also takes it out of a. Null and the object
// itself are refused.
TEST(LmObjectTree, AttachMovesBetweenParentsAndChangesMasks)
{
    CLmObject a, b, c;
    EXPECT_EQ(a.AttachChild(&c, 1), 1);
    EXPECT_EQ(a.AttachChild(&c, 0x20), 0) << "already a child: new mask, answer 0";
    EXPECT_EQ(a.GetOwnChildMask(&c), 0x20u);
    EXPECT_EQ(b.AttachChild(&c, 0x10000), 1);
    EXPECT_FALSE(a.HasOwnChild(&c));
    EXPECT_EQ(c.GetParent(), &b);
    EXPECT_EQ(a.AttachChild(nullptr, 0), 0);
    EXPECT_EQ(a.AttachChild(&a, 0), 0);
}

TEST(LmObjectTree, AttachRefusesACycle)
{
    CLmObject a, b, c;
    a.AttachChild(&b, 0x10000);
    b.AttachChild(&c, 0x10000);
    // Here a is the grandparent of c, so the refusal has to look up the whole chain of parents.
    // The attempt through b below is the direct case.
    EXPECT_EQ(c.AttachChild(&a, 0x10000), 0);
    EXPECT_EQ(a.GetParent(), nullptr);
    EXPECT_EQ(b.AttachChild(&a, 0), 0);
    a.MoveBy(1, 1);  // would never end with a cycle
    EXPECT_EQ(c.GetX(), -99999.0);
}

// Both attaches use mask 0, so the layer passes down without any mask bit. The order matters: top
// is raised before child joins, so AttachChild itself has to give the layer, and to the grandchild
// that child already has.
TEST(LmObjectTree, TopLayerParentPutsNewChildrenOnTop)
{
    CLmObject top, child, grandchild;
    child.AttachChild(&grandchild, 0);
    top.SetTopLayer();
    top.AttachChild(&child, 0);
    EXPECT_EQ(child.GetLayer(), 1000100u);
    EXPECT_EQ(grandchild.GetLayer(), 1000100u) << "SetTopLayer reaches every child";
}

// Hide marks a following child as remembered when it was shown at that moment; the next Show
// brings back the marked ones and clears the mark. A child that was hidden before stays hidden, so
// a parent's Hide and Show restore the earlier picture.
TEST(LmObjectTree, FollowVisibilityRemembersOnlyShownChildren)
{
    CLmObject parent, shown, hidden;
    shown.Show();
    parent.AttachChild(&shown, LM_CHILD_FOLLOW_VISIBILITY);
    parent.AttachChild(&hidden, LM_CHILD_FOLLOW_VISIBILITY);
    parent.Show();
    parent.Hide();
    EXPECT_EQ(shown.IsShown(), 0);
    EXPECT_TRUE(parent.GetOwnChildMask(&shown) & LM_CHILD_REMEMBERED);
    EXPECT_FALSE(parent.GetOwnChildMask(&hidden) & LM_CHILD_REMEMBERED);
    parent.Show();
    EXPECT_EQ(shown.IsShown(), 1);
    EXPECT_EQ(hidden.IsShown(), 0);
    EXPECT_FALSE(parent.GetOwnChildMask(&shown) & LM_CHILD_REMEMBERED);
}

// A child that leaves its parent when it is shown or hidden (a pop-up that re-parents itself).
class LeavesOnShowHide : public CLmObject {
public:
    // The base call comes first, so the new state is set before the object leaves. SetParent then
    // changes the parent's child list while the parent is still walking it.
    void Show() override
    {
        CLmObject::Show();
        SetParent(nullptr);
    }
    void Hide() override
    {
        CLmObject::Hide();
        SetParent(nullptr);
    }
};

// The walk of Show and Hide goes on after a child that left the list: no sibling is skipped.
TEST(LmObjectTree, ShowAndHideReachEveryChildWhenOneLeavesDuringTheWalk)
{
    // Visibility reaches a child in two ways, by the SHOW and HIDE bits or by FOLLOW_VISIBILITY,
    // and both walks must cope with a shrinking list.
    for (uint32_t mask : {LM_CHILD_SHOW | LM_CHILD_HIDE, LM_CHILD_FOLLOW_VISIBILITY}) {
        {
            CLmObject parent, after;
            LeavesOnShowHide leaving;
            // Shown before the attach: this Show also calls SetParent(nullptr), which would take
            // the object out of the parent again.
            leaving.Show();
            after.Show();
            // The leaving child goes first. When it drops out, the next one moves from index 1 to
            // 0, and a walk that simply counted on would miss it.
            parent.AttachChild(&leaving, mask);
            parent.AttachChild(&after, mask);
            parent.Hide();
            EXPECT_EQ(leaving.GetParent(), nullptr);
            EXPECT_EQ(leaving.IsShown(), 0) << std::hex << mask;
            EXPECT_EQ(after.IsShown(), 0) << std::hex << mask;
        }
        {
            CLmObject parent, after;
            LeavesOnShowHide leaving;
            // With FOLLOW_VISIBILITY, Show brings back only remembered children. No Hide ran in
            // this block, so the mark is set by hand.
            const uint32_t marked = (mask & LM_CHILD_FOLLOW_VISIBILITY) ? mask | LM_CHILD_REMEMBERED : mask;
            parent.AttachChild(&leaving, marked);
            parent.AttachChild(&after, marked);
            parent.Show();
            EXPECT_EQ(leaving.GetParent(), nullptr);
            EXPECT_EQ(leaving.IsShown(), 1) << std::hex << mask;
            EXPECT_EQ(after.IsShown(), 1) << std::hex << mask;
            EXPECT_EQ(parent.GetOwnChildMask(&after), mask) << "the mark is cleared on the right child";
        }
    }
}

TEST(LmObjectTree, DetachAndDescendants)
{
    CLmObject a, b, c;
    a.AttachChild(&b, 0);
    b.AttachChild(&c, 0);
    // These objects were never given to a module, and a answers to the id 0.
    EXPECT_TRUE(a.IsSelfOrDescendant(0));
    // Only the direct links are cut: b loses its parent but keeps its own child c.
    a.DetachAllChildren();
    EXPECT_EQ(b.GetParent(), nullptr);
    EXPECT_TRUE(a.GetChildren().empty());
    EXPECT_EQ(c.GetParent(), &b);
}

// A parent that hears when a child leaves (a widget forgets its content so).
class Listening : public CLmObject {
public:
    // The pointer is stored just to be counted. The child may be on its way to deletion, so it
    // must not be used later.
    void OnChildDetached(CLmObject* child) override { left.push_back(child); }
    std::vector<CLmObject*> left;
};

class LmObjectTreeModule : public ObjectFixture {};

TEST_F(LmObjectTreeModule, IdsAndChildOperations)
{
    CLmObject* a = module->CreateObject(nullptr);
    CLmObject* b = module->CreateObject(nullptr);
    CLmObject* c = module->CreateObject(nullptr);
    a->AttachChild(b, 0x1);
    b->AttachChild(c, 0x2);
    // HasChild looks at direct children, IsSelfOrDescendant at any depth below. A mask of 0 is the
    // answer for an object that is no direct child, but a real child can have mask 0 too, so
    // membership is a question for HasChild.
    EXPECT_TRUE(a->HasChild(b->GetId()));
    EXPECT_FALSE(a->HasChild(c->GetId()));
    EXPECT_TRUE(a->IsSelfOrDescendant(c->GetId()));
    EXPECT_FALSE(c->IsSelfOrDescendant(a->GetId()));
    EXPECT_EQ(a->GetChildMask(b->GetId()), 1u);
    EXPECT_EQ(a->GetChildMask(c->GetId()), 0u);
    a->SetChildMask(b->GetId(), 0x30);
    EXPECT_EQ(a->GetChildMask(b->GetId()), 0x30u);
    a->DetachChild(b->GetId());
    EXPECT_EQ(b->GetParent(), nullptr);
    EXPECT_EQ(module->FindById(b->GetId()), b) << "detaching never deletes";
}

TEST_F(LmObjectTreeModule, DeletedChildLeavesItsParentAndTheParentHears)
{
    Listening* parent = new Listening;
    module->AddObject(parent, nullptr);
    CLmObject* child = module->CreateObject(nullptr);
    parent->AttachChild(child, 0x10000);
    module->DeleteObject(child->GetId());
    EXPECT_TRUE(parent->GetChildren().empty());
    ASSERT_EQ(parent->left.size(), 1u);
    parent->MoveBy(1, 1);  // no dangling pointer to walk
}

// A child whose destructor deletes its sibling while the parent walks its children.
class SiblingKiller : public CLmObject {
public:
    ~SiblingKiller() override
    {
        // Does nothing until a test has set both fields. The victim is kept as an id, not as a
        // pointer.
        if (module && victim)
            module->DeleteObject(victim);
    }
    CLmObjectModule* module = nullptr;
    int victim = 0;
};

TEST_F(LmObjectTreeModule, DestructorDeletingASiblingDoesNotBreakTheWalk)
{
    CLmObject* parent = module->CreateObject(nullptr);
    SiblingKiller* first = new SiblingKiller;
    module->AddObject(first, nullptr);
    CLmObject* second = module->CreateObject(nullptr);
    CLmObject* third = module->CreateObject(nullptr);
    parent->AttachChild(first, LM_CHILD_OWNED);
    parent->AttachChild(second, LM_CHILD_OWNED);
    parent->AttachChild(third, LM_CHILD_OWNED);
    first->module = module;
    first->victim = second->GetId();
    // Deleting the parent deletes first, whose destructor deletes second, the very next child of
    // the walk. The walk must not touch second again and must still reach third, which leaves 0
    // objects.
    module->DeleteObject(parent->GetId());
    EXPECT_EQ(module->ObjectCount(), 0);
}

// A binding is the same when trigger, target and event agree; its parameters do not count. The
// earlier one stays, so p1 of the click is still 1 after the repeat with 2.
TEST_F(LmObjectTreeModule, BindingsDeduplicateAndInputTriggersEnable)
{
    CLmObject* o = module->CreateObject(nullptr);
    o->BindEvent(80000091, 5, 6, 0, 0);
    EXPECT_FALSE(o->IsEnabled()) << "a non-input trigger does not enable";
    o->BindEvent(kLmEvClick, 5, 80000126, 1, 0);
    EXPECT_TRUE(o->IsEnabled());
    o->BindEvent(kLmEvMouseEnter, 5, 1, 0, 0);
    o->BindEvent(kLmEvClick, 5, 80000126, 2, 9);  // same trigger, target, event: dropped
    ASSERT_EQ(o->GetBindings().size(), 3u);
    EXPECT_EQ(o->FindBinding(kLmEvClick)->p1, 1);
    o->BindEvent(kLmEvClick, 6, 80000126, 2, 9);  // another target: kept
    EXPECT_EQ(o->GetBindings().size(), 4u);
    // Unbinding goes by trigger alone: both click bindings go, for targets 5 and 6, and 4 become
    // 2.
    o->UnbindEvent(kLmEvClick);
    EXPECT_EQ(o->FindBinding(kLmEvClick), nullptr);
    EXPECT_EQ(o->GetBindings().size(), 2u);
}

TEST_F(LmObjectTreeModule, FindNextBindingVisitsEachOnce)
{
    CLmObject* o = module->CreateObject(nullptr);
    o->BindEvent(kLmEvMouseEnter, 1, 10, 0, 0);
    o->BindEvent(kLmEvClick, 1, 11, 0, 0);
    o->BindEvent(kLmEvMouseEnter, 1, 12, 0, 0);
    // pos is the index where the search starts and comes back as one past the hit. The bindings
    // are enter, click, enter: the first call hits 0 and sets 1, the second skips the click, hits
    // 2 and sets 3, the third finds nothing.
    int pos = 0;
    LmEvent* e = o->FindNextBinding(kLmEvMouseEnter, &pos);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->eventId, 10);
    EXPECT_EQ(pos, 1);
    e = o->FindNextBinding(kLmEvMouseEnter, &pos);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->eventId, 12);
    EXPECT_EQ(pos, 3);
    EXPECT_EQ(o->FindNextBinding(kLmEvMouseEnter, &pos), nullptr);
}

TEST_F(LmObjectTreeModule, InputBindingsReachBindingChildrenRecursively)
{
    CLmObject* w = module->CreateObject(nullptr);
    CLmObject* content = module->CreateObject(nullptr);
    CLmObject* inner = module->CreateObject(nullptr);
    CLmObject* plain = module->CreateObject(nullptr);
    // Every link needs its own BINDINGS bit: w passes the click to content, and content passes it
    // on to inner. The bit is the one difference between content and plain.
    w->AttachChild(content, 0x1BC0EB | LM_CHILD_BINDINGS);
    content->AttachChild(inner, LM_CHILD_BINDINGS);
    w->AttachChild(plain, 0x1BC0EB);
    w->BindEvent(kLmEvClick, w->GetId(), 80000007, 0, 0);
    EXPECT_TRUE(content->FindBinding(kLmEvClick));
    EXPECT_TRUE(inner->FindBinding(kLmEvClick));
    EXPECT_TRUE(inner->IsEnabled());
    EXPECT_FALSE(plain->FindBinding(kLmEvClick));
    w->BindEvent(80000091, 1, 2, 0, 0);
    EXPECT_FALSE(content->FindBinding(80000091)) << "other triggers are not repeated";
}

TEST_F(LmObjectTreeModule, EnableDragBindsAndUnbindsOnlyTheDrag)
{
    CLmObject* o = module->CreateObject(nullptr);
    o->EnableDrag(1);
    ASSERT_TRUE(o->FindBinding(kLmEvLeftDrag));
    EXPECT_EQ(o->FindBinding(kLmEvLeftDrag)->eventId, kLmEvDragStep);
    EXPECT_EQ(o->FindBinding(kLmEvLeftDrag)->targetId, o->GetId());
    // Switching off removes the drag binding alone; the button-down and button-up bindings are
    // there afterwards.
    o->EnableDrag(0);
    EXPECT_TRUE(o->FindBinding(kLmEvLeftDown));
    EXPECT_TRUE(o->FindBinding(kLmEvLeftUp));
    EXPECT_EQ(o->FindBinding(kLmEvLeftDrag), nullptr);
}

TEST_F(LmObjectTreeModule, ForwardEventSurvivesAHandlerDeletingTheParent)
{
    CLmObject* parent = module->CreateObject(nullptr);
    EventRecorder* a = new EventRecorder;
    EventRecorder* b = new EventRecorder;
    module->AddObject(a, nullptr);
    module->AddObject(b, nullptr);
    parent->AttachChild(a, LM_CHILD_EVENTS);
    parent->AttachChild(b, LM_CHILD_EVENTS | LM_CHILD_OWNED);
    // The id is taken now because the pointer is dead once the handler has run.
    const int parentId = parent->GetId();
    a->onEvent = [this, parentId](const LmEvent&) { module->DeleteObject(parentId); };
    LmEvent e;
    MakeEvent(e, 0, 42, 0, 0);
    // a was attached first, so its handler deletes the parent while this call is still walking. b
    // is owned and goes too; a is not owned and remains as the one object. After this line parent
    // and b must not be used.
    parent->ForwardEvent(&e);
    EXPECT_EQ(a->received.size(), 1u);
    EXPECT_EQ(module->FindById(parentId), nullptr);
    EXPECT_EQ(module->ObjectCount(), 1) << "b went with its owner and was not called";
}

}  // namespace
