// The dialog panel on the control fixture: the skin cut by its alpha, corners kept and edges
// stretched, the outer size kept across skins, plain and clear centres, skins without a hole or
// without ink, the client canvas and its replacement, and the caption's place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmDialogPanel.h"
#include "tests/support/ControlTestSupport.h"

namespace {

class DialogPanelTest : public lmtest::ControlFixture {
protected:
    // A size x size skin: a border of b opaque pixels, corners in their own colours, a clear hole.
    LmFrameInfo Skin(const std::string& name, int size, int b)
    {
        std::vector<uint32_t> px(size_t(size) * size_t(size), 0);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const bool left = x < b, right = x >= size - b, top = y < b, bottom = y >= size - b;
                uint32_t c = 0;
                if (top && left)
                    c = 0xFFFF0000;  // red corner
                else if (top && right)
                    c = 0xFF00FF00;
                else if (bottom && left)
                    c = 0xFF0000FF;
                else if (bottom && right)
                    c = 0xFFFFFF00;
                else if (left || right || top || bottom)
                    c = 0xFF808080 + uint32_t(x == size / 2 ? 1 : 0);  // edges grey
                px[size_t(y) * size_t(size) + size_t(x)] = c;
            }
        return AddPicture(name, size, size, px);
    }
    CLmDialogPanel* MakePlain(const LmFrameInfo& skin, uint32_t colour, int w, int h)
    {
        auto* panel = Add(new CLmDialogPanel);
        panel->CreatePlain(&skin, colour, w, h);
        return panel;
    }
};

TEST_F(DialogPanelTest, TenPixelBordersGiveA220By120PanelWithCornersUnscaled)
{
    const LmFrameInfo skin = Skin("Skin10.pps", 60, 10);
    CLmDialogPanel* panel = MakePlain(skin, 0x00FFFF, 200, 100);
    const host::RECT& hole = panel->GetSourceRect(5);
    EXPECT_EQ(hole.left, 10);
    EXPECT_EQ(hole.top, 10);
    EXPECT_EQ(hole.right, 50);
    EXPECT_EQ(hole.bottom, 50);
    host::RECT client;
    panel->GetClientRect(&client);
    EXPECT_EQ(client.left, 10);
    EXPECT_EQ(client.right, 210);
    EXPECT_EQ(client.bottom, 110);
    CLmCanvas* back = panel->GetBackgroundCanvas();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetPixelWidth(), 220);
    EXPECT_EQ(back->GetPixelHeight(), 120);
    // Corners pixel for pixel, edges stretched, the centre in the client colour.
    EXPECT_EQ(back->GetPixel(0, 0), 0x0000FFu) << "red corner (0x00BBGGRR)";
    EXPECT_EQ(back->GetPixel(9, 9), 0x0000FFu);
    EXPECT_EQ(back->GetPixel(10, 9), 0x808080u) << "top edge right after the corner";
    EXPECT_EQ(back->GetPixel(210, 0), 0x00FF00u) << "the green corner starts at 210";
    EXPECT_EQ(back->GetPixel(219, 119), 0x00FFFFu) << "yellow corner";
    EXPECT_EQ(back->GetPixel(0, 110), 0xFF0000u) << "blue corner";
    EXPECT_EQ(back->GetPixel(100, 50), 0x00FFFFu) << "the centre in the client colour";
    EXPECT_EQ(back->GetPixelAlpha(100, 50), 255);
}

TEST_F(DialogPanelTest, AnotherSkinKeepsTheOuterSize)
{
    CLmDialogPanel* panel = MakePlain(Skin("SkinA.pps", 60, 10), 0x00FFFF, 200, 100);
    const LmFrameInfo wider = Skin("SkinB.pps", 60, 20);
    panel->SetSkin(&wider);
    EXPECT_EQ(panel->GetBackgroundCanvas()->GetPixelWidth(), 220);
    EXPECT_EQ(panel->GetBackgroundCanvas()->GetPixelHeight(), 120);
    host::RECT client;
    panel->GetClientRect(&client);
    EXPECT_EQ(client.right - client.left, 180);
    EXPECT_EQ(client.bottom - client.top, 80);
    const LmFrameInfo huge = Skin("SkinC.pps", 300, 140);
    panel->SetSkin(&huge);
    panel->GetClientRect(&client);
    EXPECT_GE(client.right - client.left, 0) << "never a negative client";
    EXPECT_GE(client.bottom - client.top, 0);
}

TEST_F(DialogPanelTest, AClearColourLeavesTheCentreClear)
{
    CLmDialogPanel* panel = MakePlain(Skin("SkinD.pps", 60, 10), CLmDialogPanel::kNoClientColour, 50, 50);
    EXPECT_EQ(panel->GetBackgroundCanvas()->GetPixelAlpha(35, 35), 0);
    EXPECT_EQ(panel->GetBackgroundCanvas()->GetPixelAlpha(5, 5), 255);
}

TEST_F(DialogPanelTest, OpaqueAndEmptySkinsPaintNoStrayEdge)
{
    // Wholly opaque: four corners of half the skin, edges and centre of width 0.
    const LmFrameInfo opaque = AddSolidPicture("Opaque.pps", 20, 20, {0xFF0000FF});
    CLmDialogPanel* a = MakePlain(opaque, 0x00FF00, 30, 30);
    EXPECT_EQ(a->GetSourceRect(1).right, 10);
    EXPECT_EQ(a->GetSourceRect(1).bottom, 10);
    EXPECT_EQ(a->GetSourceRect(2).right - a->GetSourceRect(2).left, 0);
    CLmCanvas* back = a->GetBackgroundCanvas();
    EXPECT_EQ(back->GetPixelWidth(), 50);
    EXPECT_EQ(back->GetPixel(25, 5), 0x000000u) << "the empty top edge paints nothing";
    EXPECT_EQ(back->GetPixelAlpha(25, 5), 0);
    EXPECT_EQ(back->GetPixel(25, 25), 0x00FF00u) << "the centre";
    // Without ink: borders 0, the whole panel is the centre.
    const LmFrameInfo clear = AddSolidPicture("Clear.pps", 20, 20, {0x00000000});
    CLmDialogPanel* b = MakePlain(clear, 0x00FF00, 30, 40);
    EXPECT_EQ(b->GetBackgroundCanvas()->GetPixelWidth(), 30);
    EXPECT_EQ(b->GetBackgroundCanvas()->GetPixel(0, 0), 0x00FF00u);
    // Skin frames without an image read as clear.
    const LmFrameInfo none{};
    CLmDialogPanel* c = MakePlain(none, 0x00FF00, 10, 10);
    EXPECT_EQ(c->GetBackgroundCanvas()->GetPixelWidth(), 10);
}

TEST_F(DialogPanelTest, TheClientCanvasIsMadeOnceAndReplacedLater)
{
    CLmDialogPanel* panel = MakePlain(Skin("SkinE.pps", 60, 10), 0x00FFFF, 200, 100);
    panel->SetPos(300, 200);
    panel->Show();
    CLmCanvas* client = panel->GetClientCanvas();
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(panel->GetClientCanvas(), client);
    EXPECT_EQ(client->GetPixelWidth(), 200);
    EXPECT_DOUBLE_EQ(client->GetLeft(), panel->GetBackgroundCanvas()->GetLeft() + 10);
    EXPECT_DOUBLE_EQ(client->GetTop(), panel->GetBackgroundCanvas()->GetTop() + 10);
    panel->SetClientObject(client);  // the same object: nothing changes
    RunFor(30);
    ASSERT_TRUE(Exists(client->GetId()));
    const int32_t oldId = client->GetId();
    CLmCanvas* next = root->CreateCanvas(10, 10, 0xFF00FF);
    panel->SetClientObject(next);
    EXPECT_EQ(panel->GetClientCanvas(), next);
    EXPECT_EQ(next->GetPixelWidth(), 200) << "sized to the client area";
    RunFor(50);
    EXPECT_FALSE(Exists(oldId)) << "the old client went a tick later";
    // Deleted by someone else: forgotten, a new one is made on request.
    root->DeleteObject(next, 0);
    CLmCanvas* fresh = panel->GetClientCanvas();
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh->GetId(), oldId);
    const int32_t freshId = fresh->GetId();
    panel->SetClientObject(nullptr);
    RunFor(50);
    EXPECT_FALSE(Exists(freshId));
}

TEST_F(DialogPanelTest, TheCaptionSitsAtSevenFiveOfTheTopEdge)
{
    CLmDialogPanel* panel = MakePlain(Skin("SkinF.pps", 60, 30), 0x00FFFF, 200, 100);
    CLmCanvas* caption = panel->GetCaptionCanvas();
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->GetPixelWidth(), 200) << "between the top corners";
    EXPECT_EQ(caption->GetPixelHeight(), 30);
    EXPECT_DOUBLE_EQ(caption->GetLeft(), panel->GetBackgroundCanvas()->GetLeft() + 30);
    panel->SetCaption("Title");
    // The solid glyphs fill their cells: the first ink is at (7, 5) of the caption canvas.
    EXPECT_EQ(caption->GetPixelAlpha(6, 8), 0);
    EXPECT_NE(caption->GetPixelAlpha(7, 8), 0);
    bool inkAbove = false;
    for (int x = 0; x < 40; ++x)
        inkAbove |= caption->GetPixelAlpha(x, 4) != 0;
    EXPECT_FALSE(inkAbove);
}

TEST_F(DialogPanelTest, TheClientPictureCoversTheCentre)
{
    const LmFrameInfo picture = AddSolidPicture("Centre.pps", 8, 8, {0xFF123456});
    auto* panel = Add(new CLmDialogPanel);
    const LmFrameInfo skin = Skin("SkinG.pps", 60, 10);
    panel->Create(&skin, &picture, 40, 40);
    EXPECT_EQ(panel->GetBackgroundCanvas()->GetPixel(30, 30), 0x563412u);
}

}  // namespace
