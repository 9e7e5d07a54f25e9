// The list scroll bar: presses on the track as a table (position, range, orientation in p2),
// the minimum thumb, a total of 0 and bars that cannot move.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/LmIds.h"
#include "engine/objects/LmCanvas.h"
#include "frame/panels/ListScrollBar.h"
#include "tests/frame/panels/PanelTestSupport.h"

namespace {

constexpr int kX = 200, kY = 200;

struct Notice {
    double position, visible, total;
    intptr_t orientation;
};

class ListScrollBarTest : public paneltest::PanelFixture {
public:
    CListScrollBar* MakeBar(int length, int orientation)
    {
        owner = MakeOwner();
        owner->onEvent = [this](const LmEvent& e) {
            if (e.eventId == kLmEvScrollPosition) {
                const double* v = reinterpret_cast<const double*>(e.p1);
                notices.push_back({v[0], v[1], v[2], e.p2});
            }
        };
        auto* bar = Add(new CListScrollBar);
        if (orientation == CLmScrollBar::kVertical)
            bar->Create(owner->GetId(), 12, length, orientation);
        else
            bar->Create(owner->GetId(), length, 12, orientation);
        bar->SetPos(kX, kY);
        bar->Show();
        bar->Update();
        RunFor(22);
        return bar;
    }
    lmtest::EventRecorder* owner = nullptr;
    std::vector<Notice> notices;
};

TEST_F(ListScrollBarTest, TrackPressesReportPositionRangeAndOrientation)
{
    const struct {
        const char* name;
        int orientation;
        int offset;  // from the track's start
        double position;
    } cases[] = {
        {"vertical, 100 px into a 200 px track", CLmScrollBar::kVertical, 100, 350},
        {"vertical, at the end: total - visible", CLmScrollBar::kVertical, 199, 600},
        {"horizontal, 100 px in", CLmScrollBar::kHorizontal, 100, 350},
        {"horizontal, at the start", CLmScrollBar::kHorizontal, 0, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        notices.clear();
        CListScrollBar* bar = MakeBar(200, k.orientation);
        bar->SetScroll(0, 100, 700);
        EXPECT_EQ(bar->GetRange(), 600);
        const bool vertical = k.orientation == CLmScrollBar::kVertical;
        // Press well away from the thumb, which sits at the start.
        const int x = vertical ? kX : int(bar->GetLeft()) + k.offset;
        const int y = vertical ? int(bar->GetTop()) + k.offset : kY;
        if (k.offset == 0)
            bar->SetScroll(300, 100, 700);  // move the thumb off the start
        Press(x, y);
        Release(x, y);
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_DOUBLE_EQ(notices[0].position, k.position);
        EXPECT_EQ(notices[0].visible, 100);
        EXPECT_EQ(notices[0].total, 700);
        EXPECT_EQ(notices[0].orientation, vertical ? 1 : 0);
        EXPECT_EQ(bar->GetPosition(), int(k.position));
        root->DeleteObject(bar, 0);
        root->DeleteObject(owner, 0);
    }
}

TEST_F(ListScrollBarTest, ThumbLengthAndBarsThatCannotMove)
{
    CListScrollBar* bar = MakeBar(100, CLmScrollBar::kVertical);
    bar->SetScroll(0, 100, 1000);
    EXPECT_DOUBLE_EQ(bar->GetThumbLength(), 15) << "the minimum, not 10";
    bar->SetMinThumbLength(30);
    bar->SetScroll(0, 100, 1000);
    EXPECT_DOUBLE_EQ(bar->GetThumbLength(), 30);

    // Total 0 only stores the values; the thumb keeps its length and place.
    const double top = bar->GetThumb()->GetTop();
    bar->SetScroll(5, 10, 0);
    EXPECT_EQ(bar->GetPosition(), 5);
    EXPECT_EQ(bar->GetRange(), -10);
    EXPECT_DOUBLE_EQ(bar->GetThumbLength(), 30);
    EXPECT_DOUBLE_EQ(bar->GetThumb()->GetTop(), top);

    // Everything visible: the thumb fills the track from its start.
    bar->SetScroll(0, 300, 200);
    EXPECT_DOUBLE_EQ(bar->GetThumbLength(), 100) << "never longer than the track";
    EXPECT_DOUBLE_EQ(bar->GetThumb()->GetTop(), bar->GetTop());
    EXPECT_EQ(bar->GetRange(), -100);
}

}  // namespace
