// The emoticon picker on the control fixture: page counts at the page boundary, one entry
// numbering in drawing, hovering and both clicks, the page buttons, the preview's corners and
// the clicks as the events the side bar receives.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/objects/LmAnimation.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "frame/panels/EmoticonPages.h"
#include "tests/frame/panels/PanelTestSupport.h"

namespace {

using lmtest::EventRecorder;
using paneltest::PanelFixture;

constexpr int kPitch = 36;  // cell 32, margin 2

// Entry n's cell picture is solid 2 (n + 1) in blue (n below 127; the blit may round one
// down); its preview is red.
uint32_t CellColour(int n)
{
    return 0xFF000000u | uint32_t(2 * (n % 127) + 2);
}

class EmoticonPagesTest : public PanelFixture {
public:
    struct Pick {
        int32_t event;
        std::string code;
        int number;
    };

    EmoticonPagesTest()
    {
        side = MakeNamedOwner("SubSystem");
        // p1 and p2 are valid only while the event is delivered.
        side->onEvent = [this](const LmEvent& e) {
            if (e.eventId == kEmoticonLeftPick || e.eventId == kEmoticonRightPick)
                picks.push_back(
                    {e.eventId, reinterpret_cast<const char*>(e.p1), *reinterpret_cast<int*>(e.p2)});
        };
        AddSolidPicture("zvf向前翻页.pps", 30, 30, {0xFF404040, 0xFF505050, 0xFF606060, 0xFF707070});
        AddSolidPicture("zvf向后翻页.pps", 30, 30, {0xFF404040, 0xFF505050, 0xFF606060, 0xFF707070});
    }
    CEmoticonPages* MakePicker(int entries, int columns = 10, int rows = 8)
    {
        auto* picker = Add(new CEmoticonPages);
        picker->Create(columns, rows, 32, 2);
        for (int n = 0; n < entries; ++n) {
            char key[16];
            std::snprintf(key, sizeof(key), "e%02d", n);
            if (pictures <= n) {
                AddSolidPicture(std::string("zvfs") + key + ".pps", 32, 32, {CellColour(n)});
                AddSolidPicture(std::string("zvf") + key + ".pps", 20, 20, {0xFFFF0000, 0xFFFE0000});
                pictures = n + 1;
            }
            picker->AddEmoticon(key, (std::string("#") + key).c_str(), n);
        }
        picker->SetPos(400, 300);
        picker->Show();
        picker->SetGrid(columns, rows);
        picker->Update();
        RunFor(22);
        return picker;
    }
    EventRecorder* side = nullptr;
    std::vector<Pick> picks;
    int pictures = 0;
};

// The entry whose picture a cell of the page shows, -1 for none.
int Drawn(CEmoticonPages* picker, int column, int row)
{
    const uint32_t px = picker->GetGrid()->GetPixel(column * kPitch + 18, row * kPitch + 18);
    const int blue = int(px >> 16) & 0xFF;
    return (px & 0xFFFF) == 0 && blue > 0 ? (blue + 1) / 2 - 1 : -1;
}

TEST_F(EmoticonPagesTest, PageCountsAtTheBoundary)
{
    struct CountCase {
        int entries;
        int pages;
    };
    // 80 cells, two of them the page buttons: 78 emoticons a page.
    const std::vector<CountCase> cases = {{0, 1}, {1, 1}, {78, 1}, {79, 2}, {156, 2}, {157, 3}};
    for (const CountCase& k : cases) {
        SCOPED_TRACE(k.entries);
        CEmoticonPages* picker = MakePicker(k.entries);
        EXPECT_EQ(picker->GetPageCount(), k.pages);
        EXPECT_EQ(picker->PerPage(), 78);
    }
    CEmoticonPages* tiny = MakePicker(5, 2, 1);
    EXPECT_EQ(tiny->GetPageCount(), 0) << "no room beside the page buttons";
    EXPECT_FALSE(tiny->IsShown());
}

TEST_F(EmoticonPagesTest, OneNumberingInDrawingHoverAndBothClicks)
{
    CEmoticonPages* picker = MakePicker(90);
    ASSERT_EQ(picker->GetPageCount(), 2);
    CLmButton* prev = picker->GetPageButton(false);
    CLmButton* next = picker->GetPageButton(true);
    ASSERT_NE(prev, nullptr);
    ASSERT_NE(next, nullptr);
    EXPECT_FALSE(prev->IsEnabled());
    EXPECT_TRUE(next->IsEnabled());
    // The buttons stand in the last two cells.
    const double left = picker->GetGrid()->GetLeft(), top = picker->GetGrid()->GetTop();
    EXPECT_DOUBLE_EQ(prev->GetX(), left + 8 * kPitch + kPitch / 2.0);
    EXPECT_DOUBLE_EQ(next->GetX(), left + 9 * kPitch + kPitch / 2.0);
    EXPECT_DOUBLE_EQ(next->GetY(), top + 7 * kPitch + kPitch / 2.0);
    EXPECT_EQ(Drawn(picker, 7, 7), 77);
    EXPECT_EQ(Drawn(picker, 8, 7), -1) << "a button cell shows no emoticon";

    LmEvent nextPage;
    MakeEvent(nextPage, picker->GetId(), kEmoticonNextPage, 0, 0);
    picker->OnEvent(&nextPage);
    picker->OnEvent(&nextPage);
    ASSERT_EQ(picker->GetPage(), 1) << "not past the last page";
    EXPECT_TRUE(prev->IsEnabled());
    EXPECT_FALSE(next->IsEnabled());

    struct CellCase {
        int column, row;
        int entry;  // -1: nothing there
    };
    const std::vector<CellCase> cells = {{0, 0, 78}, {5, 0, 78 + 5}, {1, 1, 89}, {2, 1, -1}, {9, 7, -1}};
    for (const CellCase& k : cells) {
        SCOPED_TRACE(k.entry);
        const int x = k.column * kPitch + 5, y = k.row * kPitch + 5;
        EXPECT_EQ(Drawn(picker, k.column, k.row), k.entry);
        EXPECT_EQ(picker->EntryAt(x, y), k.entry);
        picker->OnHover(x, y);
        EXPECT_EQ(picker->GetHovered() >= 0 ? picker->GetHovered() : -1, k.entry);
        for (bool right : {false, true}) {
            picks.clear();
            picker->Show();
            if (right)
                picker->OnRightClick(x, y);
            else
                picker->OnLeftClick(x, y);
            if (k.entry < 0) {
                EXPECT_TRUE(picks.empty());
                continue;
            }
            ASSERT_EQ(picks.size(), 1u);
            EXPECT_EQ(picks[0].event, right ? kEmoticonRightPick : kEmoticonLeftPick);
            EXPECT_EQ(picks[0].number, k.entry);
            char code[8];
            std::snprintf(code, sizeof(code), "#e%02d", k.entry);
            EXPECT_EQ(picks[0].code, code);
            EXPECT_FALSE(picker->IsShown()) << "a pick closes the picker";
        }
    }
}

TEST_F(EmoticonPagesTest, PreviewCornersMovesAndEmptyCells)
{
    CEmoticonPages* picker = MakePicker(30);
    const double left = picker->GetGrid()->GetLeft(), top = picker->GetGrid()->GetTop();
    const double right = picker->GetGrid()->GetRight();
    struct CornerCase {
        int column, row;
        double x, y;
    };
    const std::vector<CornerCase> corners = {
        {0, 0, right - kPitch, top + kPitch},  // pointer in the first three columns: top right
        {2, 1, right - kPitch, top + kPitch},
        {3, 0, left + kPitch, top + kPitch},  // further right: top left
        {9, 2, left + kPitch, top + kPitch},
    };
    for (const CornerCase& k : corners) {
        SCOPED_TRACE(k.column);
        picker->OnHover(k.column * kPitch + 3, k.row * kPitch + 3);
        CLmCanvas* box = picker->GetPreviewBox();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->IsShown());
        EXPECT_DOUBLE_EQ(box->GetX(), k.x);
        EXPECT_DOUBLE_EQ(box->GetY(), k.y);
        ASSERT_NE(picker->GetPreview(), nullptr);
        EXPECT_DOUBLE_EQ(picker->GetPreview()->GetWidth(), 48);
        EXPECT_TRUE(picker->GetHighlight()->IsShown());
    }

    // A grid of fewer than three columns shows it bottom left over the first two rows.
    CEmoticonPages* narrow = MakePicker(6, 2, 4);
    CLmCanvas* grid = narrow->GetGrid();
    struct NarrowCase {
        int row;
        double y;
    };
    for (const NarrowCase& k :
         {NarrowCase{0, grid->GetBottom() - kPitch}, NarrowCase{1, grid->GetBottom() - kPitch},
          NarrowCase{2, grid->GetTop() + kPitch}}) {
        SCOPED_TRACE(k.row);
        narrow->OnHover(3, k.row * kPitch + 3);
        EXPECT_DOUBLE_EQ(narrow->GetPreviewBox()->GetX(), grid->GetLeft() + kPitch);
        EXPECT_DOUBLE_EQ(narrow->GetPreviewBox()->GetY(), k.y);
    }

    // A move inside the same cell draws nothing again.
    picker->OnHover(5, 5);
    CLmCanvas* box = picker->GetPreviewBox();
    box->SetPixel(30, 30, 0x00FF00);
    picker->OnHover(20, 20);
    EXPECT_EQ(box->GetPixel(30, 30), 0x00FF00u);
    picker->OnHover(kPitch + 5, 5);
    EXPECT_NE(box->GetPixel(30, 30), 0x00FF00u) << "another cell redraws the box";

    // An empty cell hides the preview and the highlight.
    picker->OnHover(5 * kPitch + 5, 4 * kPitch + 5);
    EXPECT_FALSE(box->IsShown());
    EXPECT_FALSE(picker->GetHighlight()->IsShown());
    EXPECT_FALSE(picker->GetPreview()->IsShown());

    // Real pointer input reaches the picker through the grid.
    const int sx = int(left) + 4 * kPitch + 10, sy = int(top) + 10;
    MoveTo(sx, sy);
    RunFor(30);
    EXPECT_EQ(picker->GetHovered(), 4);
    Press(sx, sy);
    RunFor(30);
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks[0].number, 4);
}

}  // namespace
