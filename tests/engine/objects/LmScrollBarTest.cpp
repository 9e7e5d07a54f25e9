// The scroll bar on the control fixture: the thumb's layout as a table of (height, total, page,
// position), presses on the track and drags of the thumb through real input with the three
// doubles of 19840362, arrows, resizing, skins, and the pattern going with the bar.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/objects/LmAnimation.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmScrollBar.h"
#include "tests/support/ControlTestSupport.h"

namespace {

using lmtest::ControlFixture;
using lmtest::EventRecorder;

constexpr int kX = 200, kY = 200;  // the bar's centre

class ScrollBarTest : public ControlFixture {
public:
    // Makes a new owner and a bar that reports to it. The height argument is the length along the
    // bar, so a horizontal bar gets it as its width. A second call replaces owner but leaves the
    // earlier bar and the recorded notifications in place.
    CLmScrollBar* MakeBar(int height = 100, int orientation = CLmScrollBar::kVertical)
    {
        owner = MakeOwner();
        owner->onEvent = [this](const LmEvent& e) {
            if (e.eventId == kLmEvScrollPosition) {
                // p1 is the address of three doubles: position, page and total. They are copied
                // while the event is being handled, so the test does not depend on how long that
                // memory lasts.
                const double* v = reinterpret_cast<const double*>(e.p1);
                notified.push_back({v[0], v[1], v[2]});
            }
        };
        auto* bar = Add(new CLmScrollBar);
        if (orientation == CLmScrollBar::kVertical)
            bar->Create(owner->GetId(), 12, height, orientation, 0);
        else
            bar->Create(owner->GetId(), height, 12, orientation, 0);
        bar->SetPos(kX, kY);
        bar->Show();
        bar->Update();
        RunFor(22);
        return bar;
    }
    EventRecorder* owner = nullptr;
    std::vector<std::vector<double>> notified;
};

// One row of the layout table. The fields run total, page, position, while SetScrollInfo takes
// position, page, total and then the step.
struct LayoutCase {
    const char* name;
    int height;
    double total, page, position;
    double thumbLength, thumbTop;  // thumbTop relative to the bar's top
};

TEST_F(ScrollBarTest, ThumbLayoutTable)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The length is height x page / total, at least 15 and at most the bar: 100 x 50 / 200 = 25,
    // but 100 x 10 / 1000 = 1 becomes 15. The top is the share of the range times the free track:
    // 75 / 150 x (100 - 25) = 37.5, and 990 / 990 x 85 = 85. At position 0 a thumb with room to
    // move sits at 1, while one that fills the bar sits at 0.
    const std::vector<LayoutCase> cases = {
        {"minimum thumb length", 100, 1000, 10, 0, 15, 1},
        {"position 0: one pixel inside the top", 100, 200, 50, 0, 25, 1},
        {"last position: flush with the bottom", 100, 1000, 10, 990, 15, 85},
        {"middle", 100, 200, 50, 75, 25, 37.5},
        {"page = total: the whole bar", 100, 100, 100, 50, 100, 0},
        {"page > total: never longer than the bar", 100, 50, 80, 10, 100, 0},
        {"total 0 keeps the creation size and place", 100, 0, 10, 5, 100, 0},
        {"NaN total counts as 0", 100, nan, 10, 5, 100, 0},
        {"NaN page counts as 0", 100, 1000, nan, 0, 15, 1},
        {"infinite position counts as 0", 100, 200, 50, inf, 25, 1},
        {"a bar shorter than the minimum thumb", 10, 1000, 10, 0, 10, 0},
    };
    for (const LayoutCase& k : cases) {
        SCOPED_TRACE(k.name);
        CLmScrollBar* bar = MakeBar(k.height);
        bar->SetScrollInfo(k.position, k.page, k.total, -1.0);
        CLmCanvas* thumb = bar->GetThumb();
        ASSERT_NE(thumb, nullptr);
        EXPECT_DOUBLE_EQ(bar->GetThumbLength(), k.thumbLength);
        EXPECT_DOUBLE_EQ(thumb->GetTop() - bar->GetTop(), k.thumbTop);
        // The lengths in the table are whole numbers, so the cast loses nothing.
        EXPECT_EQ(thumb->GetPixelHeight(), int(k.thumbLength));
        EXPECT_EQ(thumb->GetX(), kX);
        // Matters for the row with the infinite position, which must not be stored as it came.
        EXPECT_TRUE(std::isfinite(bar->GetPosition()));
        // Each case removes its bar and owner, or the bars would pile up at the same centre.
        root->DeleteObject(bar, 0);
        root->DeleteObject(owner, 0);
    }
}

TEST_F(ScrollBarTest, PressOnTheTrackJumpsAndNotifiesTheThreeDoubles)
{
    CLmScrollBar* bar = MakeBar();
    // The range is 200 - 50 = 150 and the thumb of 25 leaves 75 pixels free, so one pixel stands
    // for two units of position.
    bar->SetScrollInfo(0, 50, 200, 5);
    EXPECT_EQ(bar->GetStep(), 5);
    Press(kX, kY);  // the track's middle; the thumb is at the top
    EXPECT_EQ(notified, (std::vector<std::vector<double>>{{100, 50, 200}}));
    Release(kX, kY);
    // 95 pixels below the bar's top would be 190, so the position is held at 200 - 50 = 150 and
    // the thumb ends flush with the bottom.
    Press(kX, kY + 45);
    EXPECT_EQ(notified.back(), (std::vector<double>{150, 50, 200})) << "total - page at most";
    Release(kX, kY + 45);
    EXPECT_DOUBLE_EQ(bar->GetThumb()->GetBottom(), bar->GetBottom());
}

TEST_F(ScrollBarTest, DraggingTheThumb)
{
    CLmScrollBar* bar = MakeBar();
    bar->SetScrollInfo(0, 50, 200, -1);  // thumb 25 long, top at 151
    // Read before the drag, because the drag moves the thumb and the expected value is reckoned
    // from where it started.
    const double top = bar->GetThumb()->GetTop();
    Press(kX, int(bar->GetThumb()->GetY()));
    // Ten pixels down from the press: (151 + 10 - 150) x 150 / 75 = 22.
    DragTo(kX, int(bar->GetThumb()->GetY()) + 10);
    ASSERT_FALSE(notified.empty());
    // (thumb top + 10 - bar top) x 150 / 75
    EXPECT_DOUBLE_EQ(notified.back()[0], (top + 10 - bar->GetTop()) * 150 / 75);
    EXPECT_DOUBLE_EQ(bar->GetPosition(), notified.back()[0]);
    const size_t before = notified.size();
    // The bar starts at y 150, so 20 is far outside. The test asks that no notification comes,
    // rather than one for position 0.
    DragTo(kX, 20);  // above the track
    EXPECT_EQ(notified.size(), before) << "a drag outside the track does nothing";
    Release(kX, 20);

    // The thumb's looks follow the pointer.
    LmFrameInfo skin = AddSolidPicture("Thumb.pps", 12, 10, {0xFF111111, 0xFF222222, 0xFF333333});
    // The three frames are the looks at rest, under the pointer and pressed, in that order. Their
    // greys have equal channels, so the order of red and blue does not affect the checks.
    bar->SetThumbFrames(skin);
    MoveTo(kX, int(bar->GetThumb()->GetY()));
    EXPECT_EQ(bar->GetThumb()->GetPixel(6, 2), 0x222222u) << "hover look, in the top cap";
    Press(kX, int(bar->GetThumb()->GetY()));
    EXPECT_EQ(bar->GetThumb()->GetPixel(6, 2), 0x333333u) << "pressed look";
    // Let go away from the bar and then moved there, so neither the press nor the hover may keep
    // its look.
    Release(600, 500);
    MoveTo(600, 500);
    EXPECT_EQ(bar->GetThumb()->GetPixel(6, 2), 0x111111u);
}

TEST_F(ScrollBarTest, DegenerateBarsGivePositionZero)
{
    // Page equal to the total and page above it: the range total - page is 0 or -100, and the
    // thumb leaves no free track to divide by. The position must still come out as 0.
    for (double page : {200.0, 300.0}) {
        CLmScrollBar* bar = MakeBar();
        bar->SetScrollInfo(0, page, 200, -1);
        // The vector outlives each pass of the loop, and the count of one below needs it empty.
        notified.clear();
        // The thumb covers the whole track: the press comes from code.
        LmInputState s{};
        s.x = kX;
        s.y = kY + 30;
        s.dy = 40;
        LmEvent press;
        // The input state travels as an address in p1. A local one will do because OnEvent is
        // called directly and not through the queue.
        MakeEvent(press, bar->GetId(), kLmEvTrackPress, 0, reinterpret_cast<intptr_t>(&s));
        EXPECT_EQ(bar->OnEvent(&press), 1);
        ASSERT_EQ(notified.size(), 1u);
        EXPECT_EQ(notified[0][0], 0);
        s.y = kY;
        LmEvent drag;
        MakeEvent(drag, bar->GetId(), kLmEvThumbDrag, 0, reinterpret_cast<intptr_t>(&s));
        EXPECT_EQ(bar->OnEvent(&drag), 1);
        EXPECT_EQ(notified.back()[0], 0);
        // An event whose p1 is null still counts as handled, but there is no pointer position to
        // work from.
        MakeEvent(drag, bar->GetId(), kLmEvThumbDrag, 0, 0);
        EXPECT_EQ(bar->OnEvent(&drag), 1) << "no input state: nothing";
        root->DeleteObject(bar, 0);
        root->DeleteObject(owner, 0);
    }
}

TEST_F(ScrollBarTest, ArrowsResizeAndNotify)
{
    CLmScrollBar* bar = MakeBar();
    const LmFrameInfo arrow = AddSolidPicture("Arrow.pps", 12, 16, {0xFF0000FF});
    // The left and right creators leave a vertical bar without arrows; only the up and down ones
    // fill the two slots. The horizontal bar below shows the reverse.
    bar->CreateLeftArrow(arrow);
    bar->CreateRightArrow(arrow);
    EXPECT_EQ(bar->GetFirstArrow(), nullptr) << "horizontal arrows on a vertical bar";
    EXPECT_EQ(bar->GetSecondArrow(), nullptr);
    bar->CreateUpArrow(arrow);
    bar->CreateDownArrow(arrow);
    ASSERT_NE(bar->GetFirstArrow(), nullptr);
    ASSERT_NE(bar->GetSecondArrow(), nullptr);
    // Resize takes the length with the arrows included: 100 - 2 x 16 leaves 68 for the track.
    // GetHeight reports the track, GetTotalLength the whole.
    bar->Resize(12, 100);
    EXPECT_EQ(bar->GetHeight(), 68);
    EXPECT_EQ(bar->GetTrack()->GetPixelHeight(), 68);
    EXPECT_EQ(bar->GetTotalLength(), 100);
    bar->SetScrollInfo(0, 10, 100, -1);
    // The arrows lie outside the bar's own rectangle and touch its ends.
    EXPECT_DOUBLE_EQ(bar->GetFirstArrow()->GetBottom(), bar->GetTop());
    EXPECT_DOUBLE_EQ(bar->GetSecondArrow()->GetTop(), bar->GetBottom());
    Click(kX, int(bar->GetSecondArrow()->GetY()));
    ASSERT_FALSE(owner->received.empty());
    EXPECT_EQ(owner->received.back().eventId, kLmEvScrollDown);
    // 20 - 32 is negative, so the request is refused and the earlier size stays.
    bar->Resize(12, 20);
    EXPECT_EQ(bar->GetHeight(), 68) << "no room for a track: unchanged";

    CLmScrollBar* horizontal = MakeBar(100, CLmScrollBar::kHorizontal);
    horizontal->CreateUpArrow(arrow);
    EXPECT_EQ(horizontal->GetFirstArrow(), nullptr);
    horizontal->CreateLeftArrow(arrow);
    // No Resize follows the arrow, so the track is still 100 long: the thumb is 100 x 20 / 100 =
    // 20, and its offset 40 / 80 x 80 = 40.
    horizontal->SetScrollInfo(40, 20, 100, -1);
    EXPECT_DOUBLE_EQ(horizontal->GetFirstArrow()->GetRight(), horizontal->GetLeft());
    EXPECT_DOUBLE_EQ(horizontal->GetThumbLength(), 20);
    EXPECT_DOUBLE_EQ(horizontal->GetThumb()->GetLeft() - horizontal->GetLeft(), 40);
}

TEST_F(ScrollBarTest, PatternAndPartsGoWithTheBar)
{
    CLmScrollBar* bar = MakeBar();
    // The picture is 30 high on a track of 100, so the rows sampled at 5 and 95 come from its two
    // ends. GetPixel returns red and blue swapped against the picture's value: 0x445566 reads as
    // 0x665544.
    bar->SetTrackFrames(AddSolidPicture("Track.pps", 12, 30, {0xFF445566}));
    EXPECT_EQ(bar->GetTrack()->GetPixel(6, 5), 0x665544u) << "the skin's top cap";
    EXPECT_EQ(bar->GetTrack()->GetPixel(6, 95), 0x665544u) << "and its bottom cap";
    bar->SetPatternFrames(AddSolidPicture("Pattern.pps", 6, 6, {0xFFFFFFFF}));
    CLmAnimation* pattern = bar->GetPattern();
    ASSERT_NE(pattern, nullptr);
    EXPECT_EQ(pattern->GetX(), bar->GetThumb()->GetX());
    EXPECT_GT(pattern->GetDepth(), bar->GetThumb()->GetDepth());
    // The pattern object is reused, so a pointer taken earlier stays valid, and its size follows
    // the new frames.
    bar->SetPatternFrames(AddSolidPicture("Pattern2.pps", 4, 8, {0xFF000000}));
    EXPECT_EQ(bar->GetPattern(), pattern) << "new frames, same object";
    EXPECT_EQ(pattern->GetWidth(), 4);
    // The ids are taken while the parts exist. After the deletion the pointers must not be used,
    // but an id can still be looked up.
    const std::vector<int32_t> ids = {pattern->GetId(), bar->GetThumb()->GetId(), bar->GetTrack()->GetId()};
    root->DeleteObject(bar, 0);
    for (int32_t id : ids)
        EXPECT_FALSE(Exists(id)) << id;
    // Runs on after the deletion, so that work still aimed at the removed parts would show itself.
    RunFor(22);
}

}  // namespace
