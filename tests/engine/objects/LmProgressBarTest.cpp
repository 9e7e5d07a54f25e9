// The progress bar on the control fixture: clamped values, the animated change and its one
// record, a change taking over, dragging and pressing with their notifications, the text size,
// a fill without width, and one marker loop however often the bar is shown.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/objects/LmAnimation.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmProgressBar.h"
#include "engine/objects/LmTextStyle.h"
#include "tests/support/ControlTestSupport.h"

namespace {

// The owner: keeps the doubles the notifications point at while they are delivered.
class BarOwner : public lmtest::EventRecorder {
public:
    // p1 is the address of doubles that are good only during the delivery, so they are copied
    // here: one for a chosen value, three for a scroll position. The base call then records the
    // event itself, which Count relies on; p1 in those records must not be read later.
    int OnEvent(LmEvent* event) override
    {
        if (event->eventId == kLmEvValueChosen)
            chosen.push_back(*reinterpret_cast<const double*>(event->p1));
        if (event->eventId == kLmEvScrollPosition) {
            const double* p = reinterpret_cast<const double*>(event->p1);
            positions.push_back({p[0], p[1], p[2]});
        }
        return EventRecorder::OnEvent(event);
    }
    std::vector<double> chosen;
    std::vector<std::vector<double>> positions;
};

class ProgressBarTest : public lmtest::ControlFixture {
protected:
    void SetUp() override
    {
        background = AddSolidPicture("BarBack.pps", 120, 30, {0xFF202020});
        fill = AddSolidPicture("BarFill.pps", 100, 30, {0xFF00FF00});
        markerFrames = AddSolidPicture("BarMark.pps", 8, 8, {0xFFFF0000, 0xFF0000FF});
        owner = new BarOwner;
        objects->AddObject(owner, root);
        bar = Add(new CLmProgressBar);
        bar->Create(background, fill, 0.0);
        // The position is the middle of the bar: 400 less and plus half of 100. The pointer
        // positions in the tests are worked out from this, for example x 375 for 0.25.
        bar->SetPos(400, 300);  // the fill runs from x 350 to 450
        bar->Show();
        bar->Update();
        RunFor(30);
    }
    // Kept out of SetUp, so the tests of plain values and animation run without a marker and its
    // loop.
    void WithMarker()
    {
        bar->SetMarker(markerFrames, owner->GetId());
        bar->SetDraggable(1);
        RunFor(30);
    }
    // Values seen while ticking ms.
    std::vector<double> Watch(uint32_t ms)
    {
        std::vector<double> seen;
        // Steps of 5 ms are finer than the 30 and 50 ms intervals used below, so no change is
        // missed. Repeats are dropped, and the first entry is the value after the first tick,
        // usually the one before any step.
        for (uint32_t t = 0; t < ms; t += 5) {
            Tick(5);
            if (seen.empty() || seen.back() != bar->GetValue())
                seen.push_back(bar->GetValue());
        }
        return seen;
    }
    size_t Count(int32_t id)
    {
        size_t n = 0;
        for (const LmEvent& e : owner->received)
            n += e.eventId == id;
        return n;
    }
    int FillEnd()
    {
        CLmCanvas* c = bar->GetFillCanvas();
        int x = 0;
        // Measures the filled width along row 10, from the left to the first transparent pixel:
        // 0.25 gives 25 and an empty fill 0. The width is tested first, so a full fill ends at 100
        // without a read past the edge.
        while (x < c->GetPixelWidth() && c->GetPixelAlpha(x, 10) != 0)
            ++x;
        return x;
    }

    LmFrameInfo background{}, fill{}, markerFrames{};
    BarOwner* owner = nullptr;
    CLmProgressBar* bar = nullptr;
};

TEST_F(ProgressBarTest, ValuesAreHeldInsideZeroToOne)
{
    bar->SetValue(1.5);
    EXPECT_DOUBLE_EQ(bar->GetValue(), 1.0);
    EXPECT_EQ(FillEnd(), 100);
    bar->SetValue(-2);
    EXPECT_DOUBLE_EQ(bar->GetValue(), 0.0);
    EXPECT_EQ(FillEnd(), 0);
    bar->SetValue(0.25);
    EXPECT_EQ(FillEnd(), 25);
    // NaN compares false with both limits, so holding the value between 0 and 1 is not enough to
    // keep it out.
    bar->SetValue(std::numeric_limits<double>::quiet_NaN());
    EXPECT_DOUBLE_EQ(bar->GetValue(), 0.25) << "a non-finite value changes nothing";
}

TEST_F(ProgressBarTest, AnimateToStepsAndSendsItsRecordOnce)
{
    LmEvent done;
    // The arguments are target, step, milliseconds per step and the record to send at the end. The
    // values are 0, 0.3, 0.6, 0.9, and then 1.2 is held at 1.0, which makes five. The run needs
    // about 200 ms; the rest of the 1000 shows that the record is not sent again.
    bar->AnimateTo(1.0, 0.3, 50, &MakeEvent(done, owner->GetId(), 901, 0, 0));
    const std::vector<double> seen = Watch(1000);
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_NEAR(seen[1], 0.3, 1e-9);
    EXPECT_NEAR(seen[2], 0.6, 1e-9);
    EXPECT_NEAR(seen[3], 0.9, 1e-9);
    EXPECT_DOUBLE_EQ(seen[4], 1.0);
    EXPECT_EQ(Count(901), 1u);
}

TEST_F(ProgressBarTest, ASecondAnimateToTakesOverAndTheFirstRecordNeverComes)
{
    LmEvent first, second;
    bar->AnimateTo(1.0, 0.1, 30, &MakeEvent(first, owner->GetId(), 902, 0, 0));
    // Long enough for about three steps of 0.1, far from the target, so the first change is still
    // running when the second begins.
    RunFor(100);
    bar->AnimateTo(0.0, 0.1, 30, &MakeEvent(second, owner->GetId(), 903, 0, 0));
    Watch(1500);
    EXPECT_DOUBLE_EQ(bar->GetValue(), 0.0);
    EXPECT_EQ(Count(902), 0u);
    EXPECT_EQ(Count(903), 1u);
}

TEST_F(ProgressBarTest, ATargetBeyondOneEndsAtOneWithItsRecord)
{
    LmEvent done;
    // The target has to be held at 1 as well. A value that stops at 1.0 would never arrive at 1.5,
    // and the record would never be sent.
    bar->AnimateTo(1.5, 0.25, 30, &MakeEvent(done, owner->GetId(), 904, 0, 0));
    Watch(1000);
    EXPECT_DOUBLE_EQ(bar->GetValue(), 1.0);
    EXPECT_EQ(Count(904), 1u);
    bar->AnimateTo(std::numeric_limits<double>::infinity(), 0.1, 30, &done);
    Watch(300);
    EXPECT_EQ(Count(904), 1u) << "a non-finite target starts nothing";
}

TEST_F(ProgressBarTest, SetValueDropsTheRunningRecord)
{
    LmEvent done;
    bar->AnimateTo(0.5, 0.1, 30, &MakeEvent(done, owner->GetId(), 905, 0, 0));
    RunFor(60);
    // The record is dropped but the running change is not: it goes on from 0.2 through 0.3 and 0.4
    // to 0.5.
    bar->SetValue(0.2);
    Watch(800);
    EXPECT_NEAR(bar->GetValue(), 0.5, 1e-9) << "the ticks go on from the new value";
    EXPECT_EQ(Count(905), 0u);
}

TEST_F(ProgressBarTest, DraggingTheMarkerPastTheEndGivesOneAndItsReleaseChoosesIt)
{
    WithMarker();
    CLmAnimation* marker = bar->GetMarker();
    ASSERT_NE(marker, nullptr);
    EXPECT_DOUBLE_EQ(marker->GetX(), 350) << "at the fill's left edge for 0";
    Press(350, 300);
    // Drags in several moves to 70 pixels beyond the right end at 450, so the value has to be held
    // at 1.
    for (int x = 360; x <= 520; x += 20)
        DragTo(x, 300);
    RunFor(30);
    EXPECT_DOUBLE_EQ(bar->GetValue(), 1.0);
    EXPECT_TRUE(bar->IsDragging());
    ASSERT_FALSE(owner->positions.empty());
    EXPECT_DOUBLE_EQ(owner->positions.back()[0], 100);
    EXPECT_DOUBLE_EQ(owner->positions.back()[2], 100);
    bar->SetValue(0.1);
    EXPECT_DOUBLE_EQ(bar->GetValue(), 1.0) << "ignored while dragging";
    // Forgets anything chosen so far, so the count below belongs to the release alone.
    owner->chosen.clear();
    Release(520, 300);  // where the pointer is: past the end, off the marker
    RunFor(30);
    EXPECT_FALSE(bar->IsDragging()) << "a release off the marker ends the drag too";
    ASSERT_EQ(owner->chosen.size(), 1u);
    EXPECT_DOUBLE_EQ(owner->chosen.back(), 1.0);
    bar->SetValue(0.1);
    EXPECT_DOUBLE_EQ(bar->GetValue(), 0.1) << "heard again after the drag";
}

TEST_F(ProgressBarTest, AReleaseOnTheMarkerChoosesOnce)
{
    WithMarker();
    Press(350, 300);
    DragTo(370, 300);
    DragTo(390, 300);
    RunFor(30);
    // The marker went from 350 to 390, 40 of 100 pixels.
    EXPECT_NEAR(bar->GetValue(), 0.4, 1e-9);
    Release(390, 300);
    RunFor(30);
    ASSERT_EQ(owner->chosen.size(), 1u) << "the button-up and the click are one release";
    EXPECT_NEAR(owner->chosen[0], 0.4, 1e-9);
    // A click on the marker without a drag chooses too.
    owner->chosen.clear();
    Click(390, 300);
    RunFor(30);
    EXPECT_EQ(owner->chosen.size(), 1u);
}

TEST_F(ProgressBarTest, APressOnTheBarChoosesThatValue)
{
    WithMarker();
    // 25 pixels into the fill is 0.25. The marker is 8 wide and stands at 350, so this press
    // misses it and lands on the bar itself.
    Press(375, 300);
    Release(375, 300);
    RunFor(30);
    EXPECT_DOUBLE_EQ(bar->GetValue(), 0.25);
    ASSERT_FALSE(owner->chosen.empty());
    EXPECT_DOUBLE_EQ(owner->chosen.front(), 0.25);
    bar->SetDraggable(0);
    owner->chosen.clear();
    // This would be 0.75 if the bar still took presses.
    Press(425, 300);
    Release(425, 300);
    RunFor(30);
    EXPECT_TRUE(owner->chosen.empty()) << "not draggable any more";
    EXPECT_DOUBLE_EQ(bar->GetValue(), 0.25);
}

TEST_F(ProgressBarTest, TextSizeFollowsTheFillHeight)
{
    struct Case {
        int fillHeight, size;
    };
    // The size of 14 fits a fill 30 high, while a fill of 18 brings it down to 12. The height is
    // part of the picture's name, so each case has its own picture.
    for (const Case& k : {Case{30, 14}, Case{18, 12}}) {
        SCOPED_TRACE(k.fillHeight);
        const LmFrameInfo f =
            AddSolidPicture("Fill" + std::to_string(k.fillHeight) + ".pps", 60, k.fillHeight, {0xFF00FF00});
        auto* b = Add(new CLmProgressBar);
        b->Create(background, f, 0.5);
        b->SetIntProperty(5, 14);
        LmTextStyle style{};
        b->GetTextCanvas()->GetTextStyle(&style);
        EXPECT_EQ(style.size, k.size);
        EXPECT_EQ(b->GetTextCanvas(), b->GetTextCanvas()) << "made once";
        // Draws with a size of its own, 20, on the same canvas; the canvas must be back at its
        // former size afterwards.
        b->SetText("50%", 0xFFFFFF, 20);
        b->GetTextCanvas()->GetTextStyle(&style);
        EXPECT_EQ(style.size, k.size) << "the size is restored after the text";
        root->DeleteObject(b, 0);
    }
}

TEST_F(ProgressBarTest, AFillWithoutWidthGivesZero)
{
    // An empty frame gives a width of 0. A pointer distance divided by it would be infinite or
    // NaN, so the value has to become 0 instead, even though the bar was created with 0.5.
    const LmFrameInfo none{};
    auto* b = Add(new CLmProgressBar);
    b->Create(background, none, 0.5);
    b->SetMarker(markerFrames, owner->GetId());
    b->SetDraggable(1);
    b->SetPos(200, 100);
    b->Show();
    b->Update();
    RunFor(30);
    Press(230, 100);  // on the background, right of the marker
    Release(230, 100);
    RunFor(30);
    EXPECT_DOUBLE_EQ(b->GetValue(), 0.0);
    EXPECT_TRUE(std::isfinite(b->GetValue()));
}

TEST_F(ProgressBarTest, ShowHideShowKeepsOneMarkerLoop)
{
    WithMarker();
    // Taken with the marker's loop already running. A Show that started another loop without
    // ending the old one would raise the count, and so would a second SetMarker that left the
    // first marker's loop behind.
    const int base = objects->ActionCount();
    bar->Show();
    bar->Show();
    bar->Hide();
    bar->Show();
    RunFor(30);
    EXPECT_EQ(objects->ActionCount(), base) << "one endless loop";
    bar->SetMarker(markerFrames, owner->GetId());
    RunFor(30);
    EXPECT_EQ(objects->ActionCount(), base);
}

}  // namespace
