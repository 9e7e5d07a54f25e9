// Widgets forward to their content by the content's child mask, become mouse-transparent, and
// never keep a pointer to a deleted content; areas lay out on every SetRect.
#include <gtest/gtest.h>

#include "engine/objects/LmArea.h"
#include "engine/objects/LmWidget.h"
#include "tests/support/ObjectTestSupport.h"

namespace {

using lmtest::ObjectFixture;

// The tests below rely on three of its bits: 0x80 for size, 0x40 for scale, and 0x10000, which has
// to be set together with one of those two before the content answers for an edge.
constexpr uint32_t kControlMask =
    0x1BC0EB;  // owned, rotate, alpha, update, scale, size, clip, depth, move, ...
constexpr uint32_t kNoScaleMask = 0x1BC0AB;  // the same without scale

// Records each event id before passing the event on, so the base class still does its work while
// the test sees what arrived and in which order.
class RecordingWidget : public CLmWidget {
public:
    std::vector<int32_t> events;
    int OnEvent(LmEvent* e) override
    {
        events.push_back(e->eventId);
        CLmWidget::OnEvent(e);
        // The base class's result is dropped for a fixed value, so a caller that gets 42 must have
        // received the answer of this override.
        return 42;
    }
};

class CountingArea : public CLmArea {
public:
    int layouts = 0;
    // The base Layout is not called; the test only needs to know how often SetRect asks for a
    // layout.
    void Layout() override { ++layouts; }
};

class WidgetTest : public ObjectFixture {
protected:
    // No size is set here, so a width or height above zero in a test comes from its content or
    // from its own SetSize call.
    RecordingWidget* MakeWidget()
    {
        auto* w = new RecordingWidget;
        module->AddObject(w, nullptr);
        w->SetPos(100, 100);
        w->Show();
        w->Update();
        return w;
    }
};

TEST_F(WidgetTest, ContentAnswersGeometryAndTakesThePointerHits)
{
    RecordingWidget* w = MakeWidget();
    CLmObject* content = MakeShown(100, 100, 30, 20);
    content->Enable(1);
    w->SetContent(content, kControlMask);
    EXPECT_EQ(w->GetType(), 4);
    EXPECT_EQ(w->GetWidth(), 30);
    EXPECT_EQ(w->GetHeight(), 20);
    // The content is 30 x 20 around (100, 100), so it covers x from 85 to 115 and y from 90 to
    // 110.
    EXPECT_TRUE(w->ContainsPoint(110, 105));
    // The qualified call asks for the flags of the widget itself, without going through an
    // override that could answer for the content.
    EXPECT_TRUE(w->CLmObject::GetFlags() & LM_OBJ_MOUSE_TRANSPARENT);
    EXPECT_EQ(w->GetContent(), content);
    Tick();
    EXPECT_EQ(module->HitTest(110, 105), content) << "the hit lands on the content, not the widget";
    w->MoveBy(10, 0);
    EXPECT_EQ(content->GetX(), 110) << "the content follows the widget's moves";
}

TEST_F(WidgetTest, MaskDecidesWhichQueriesGoToTheContent)
{
    RecordingWidget* w = MakeWidget();
    w->SetSize(4, 6);
    CLmObject* content = MakeShown(200, 150, 30, 20);
    // Only the size bit is cleared; with it set, the width would be the content's 30.
    w->SetContent(content, kControlMask & ~LM_CHILD_SIZE);
    EXPECT_EQ(w->GetWidth(), 4) << "without 0x80 the widget answers its own width";

    RecordingWidget* w2 = MakeWidget();
    w2->SetSize(4, 6);
    CLmObject* c2 = MakeShown(200, 150, 30, 20);
    w2->SetContent(c2, kNoScaleMask);
    // Without the scale bit the widget answers from its own place and size: 100 - 4 / 2 = 98 for
    // the left edge and 100 - 6 / 2 = 97 for the top.
    EXPECT_EQ(w2->GetLeft(), 100 - 2) << "left and top need 0x40 with 0x10000";
    EXPECT_EQ(w2->GetTop(), 100 - 3);
    // The size bit is still set, so these two edges come from the content: 200 + 30 / 2 = 215 and
    // 150 + 20 / 2 = 160. One widget can thus mix edges from two objects.
    EXPECT_EQ(w2->GetRight(), 215) << "right and bottom need 0x80 with 0x10000";
    EXPECT_EQ(w2->GetBottom(), 160);
    EXPECT_EQ(w2->GetX(), 200);
}

TEST_F(WidgetTest, SecondContentReplacesTheFirstWhichStaysRegistered)
{
    RecordingWidget* w = MakeWidget();
    CLmObject* first = MakeShown(100, 100, 10, 10);
    CLmObject* second = MakeShown(100, 100, 20, 20);
    w->SetContent(first, kControlMask);
    // The first content was attached with the owned bit, yet being replaced only detaches it: it
    // loses its parent but can still be found in the module by its id.
    w->SetContent(second, kControlMask);
    EXPECT_FALSE(w->HasOwnChild(first));
    EXPECT_EQ(first->GetParent(), nullptr);
    EXPECT_EQ(module->FindById(first->GetId()), first);
    w->MoveBy(5, 0);
    EXPECT_EQ(first->GetX(), 100) << "the old content no longer follows";
    EXPECT_EQ(second->GetX(), 105);
}

TEST_F(WidgetTest, SetEnabledChangesTheContentAndTellsTheWidget)
{
    RecordingWidget* w = MakeWidget();
    // Sets the widget's own flag past the forwarding, so that the later check starts from a known
    // value of 1.
    w->CLmObject::Enable(1);
    CLmObject* content = MakeShown(100, 100, 10, 10);
    content->Enable(1);
    w->SetContent(content, kControlMask);
    EXPECT_EQ(w->SetEnabled(0), 42) << "the widget's own OnEvent answer";
    EXPECT_FALSE(content->IsEnabled());
    EXPECT_TRUE(w->CLmObject::IsEnabled()) << "the widget's own flag is untouched";
    // Comparing the whole list also shows that attaching the content and enabling it beforehand
    // sent the widget no event.
    EXPECT_EQ(w->events, std::vector<int32_t>({kLmEvDisabled}));
    w->SetEnabled(1);
    EXPECT_TRUE(content->IsEnabled());
    EXPECT_EQ(w->events.back(), kLmEvEnabled);
}

TEST_F(WidgetTest, ChildMaskOfTheContentsChildComesFromTheContent)
{
    RecordingWidget* w = MakeWidget();
    CLmObject* content = MakeShown(100, 100, 10, 10);
    CLmObject* inner = MakeShown(100, 100, 5, 5);
    w->SetContent(content, kControlMask);
    // Once a content is set, a child attached to the widget becomes the content's child, and the
    // widget finds its mask by asking the content.
    w->AttachChild(inner, 0x30);  // goes to the content
    EXPECT_TRUE(content->HasChild(inner->GetId()));
    EXPECT_EQ(w->GetChildMask(inner->GetId()), 0x30u);
    // The content's own mask is kept by the widget, which adds the bindings bit to what the caller
    // passed.
    EXPECT_EQ(w->GetChildMask(content->GetId()), kControlMask | LM_CHILD_BINDINGS);
}

TEST_F(WidgetTest, InputBindingsOnTheWidgetReachTheContent)
{
    RecordingWidget* w = MakeWidget();
    CLmObject* content = MakeShown(100, 100, 10, 10);
    w->SetContent(content, kControlMask);
    // The widget is named as receiver, but the binding is stored on the content, since that is the
    // object the pointer hits.
    w->BindEvent(kLmEvClick, w->GetId(), 80000001, 0, 0);
    ASSERT_NE(content->FindBinding(kLmEvClick), nullptr);
    EXPECT_EQ(content->FindBinding(kLmEvClick)->eventId, 80000001);
    EXPECT_TRUE(content->IsEnabled()) << "an input trigger enables the object that receives the hits";
}

TEST_F(WidgetTest, WidgetForgetsAContentThatIsDeleted)
{
    RecordingWidget* w = MakeWidget();
    CLmObject* content = MakeShown(100, 100, 10, 10);
    // Without the owned bit the content is deleted on its own, behind the widget's back, while the
    // widget still refers to it.
    w->SetContent(content, kControlMask & ~LM_CHILD_OWNED);
    module->DeleteObject(content->GetId());
    // A widget without a content returns itself rather than null, so callers can use the result
    // without a check.
    EXPECT_EQ(w->GetContent(), w);
    EXPECT_EQ(w->GetWidth(), 0)
        << "queries fall back on the widget (ASan: nothing read from the dead content)";
    // No result is checked here; the calls only have to run without reaching for the deleted
    // content.
    w->MoveBy(1, 1);
    w->Update();
}

TEST_F(WidgetTest, OwnedContentGoesWithTheWidget)
{
    RecordingWidget* w = MakeWidget();
    CLmObject* content = MakeShown(100, 100, 10, 10);
    // The id is copied first, because the content must not be read once the widget has taken it
    // along.
    const int32_t id = content->GetId();
    w->SetContent(content, kControlMask);
    module->DeleteObject(w->GetId());
    EXPECT_EQ(module->FindById(id), nullptr);
}

TEST_F(WidgetTest, AreaLaysOutOnEverySetRect)
{
    auto* a = new CountingArea;
    module->AddObject(a, nullptr);
    const host::RECT r{1, 2, 30, 40};
    a->SetRect(&r);
    a->SetRect(&r);
    EXPECT_EQ(a->layouts, 2) << "also when the rectangle did not change";
    host::RECT out;
    a->GetRect(&out);
    EXPECT_EQ(out.right, 30);
    EXPECT_EQ(out.bottom, 40);
    EXPECT_EQ(a->GetType(), 1);
}

}  // namespace
