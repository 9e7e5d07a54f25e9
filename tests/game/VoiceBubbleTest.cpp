/*
 * Draws a text link in its four looks and compares the canvas pixels, then builds menus with a
 * known number of items and checks the canvas size, the item centres and the hiding of an empty
 * menu. The fixture makes both kinds of object on top of the card fixture. Pixels are taken as
 * copies, so one look can still be compared after the next has been drawn on the same canvas.
 */
#include "game/VoiceBubble.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/objects/LmCanvas.h"
#include "game/LinkLabel.h"
#include "tests/game/base/CardTestSupport.h"

namespace {

class VoiceBubbleTest : public cardtest::CardFixture {
public:
    CVoiceBubble* MakeMenu(int items, int h = 20)
    {
        auto* menu = Add(new CVoiceBubble);
        menu->Create(160, h, 12, 0xFF00FF);
        menu->SetPos(300, 300);
        for (int i = 0; i < items; ++i) {
            LmEvent click{};
            MakeEvent(click, mainGame->GetId(), 80000300, i, 0);
            // User data starts at 100 so that it cannot be mistaken for the item index, which
            // travels in the click event.
            menu->AddItem(("phrase " + std::to_string(i)).c_str(), &click, 0, 100 + i);
        }
        return menu;
    }
    CLinkLabel* MakeLabel()
    {
        auto* label = Add(new CLinkLabel);
        LmEvent click{};
        MakeEvent(click, mainGame->GetId(), 80000300, 0, 0);
        label->Create("W", 60, 20, 12, 0xFFFFFF, 0, &click);
        label->SetTextColor(CVoiceBubble::kItemColour);
        return label;
    }
    static std::vector<uint32_t> Pixels(CLmCanvas* c)
    {
        return std::vector<uint32_t>(c->GetPixels(),
                                     c->GetPixels() + c->GetPixelWidth() * c->GetPixelHeight());
    }
};

TEST_F(VoiceBubbleTest, LinkLabelLooks)
{
    CLinkLabel* label = MakeLabel();
    CLmCanvas* c = label->GetCanvas();
    label->OnStateChanged(CLmTextButton::kLookNormal);
    const std::vector<uint32_t> normal = Pixels(c);
    EXPECT_DOUBLE_EQ(c->GetAlpha(), 1.0);
    // Text starts at the left edge, three rows down: nothing above row 3, something near x 0.
    const uint32_t back = c->GetPixel(59, 19);
    int drawnTop = 0, drawnLeft = 0;
    for (int x = 0; x < c->GetPixelWidth(); ++x)
        for (int y = 0; y < 3; ++y)
            drawnTop += c->GetPixel(x, y) != back;
    for (int y = 0; y < c->GetPixelHeight(); ++y)
        for (int x = 0; x < 4; ++x)
            drawnLeft += c->GetPixel(x, y) != back;
    EXPECT_EQ(drawnTop, 0);
    EXPECT_GT(drawnLeft, 0);

    label->OnStateChanged(CLmTextButton::kLookHover);
    const std::vector<uint32_t> hover = Pixels(c);
    EXPECT_EQ(c->GetPixel(0, 0), CLinkLabel::kHoverBorder);
    EXPECT_EQ(c->GetPixel(59, 19), CLinkLabel::kHoverBorder);
    EXPECT_NE(hover, normal);

    label->OnStateChanged(CLmTextButton::kLookPressed);
    const std::vector<uint32_t> pressed = Pixels(c);
    int inverted = 0, drawn = 0;
    // Pixels with alpha 0 are skipped. For the rest the mask drops the alpha byte, so a hover
    // colour 0x123456 must become 0xEDCBA9 when pressed.
    for (size_t i = 0; i < hover.size(); ++i) {
        if ((hover[i] >> 24) == 0)
            continue;
        ++drawn;
        inverted += (pressed[i] & 0xFFFFFF) == (~hover[i] & 0xFFFFFF);
    }
    // Without this, a fully transparent canvas would pass the next check as 0 == 0.
    EXPECT_GT(drawn, 0);
    EXPECT_EQ(inverted, drawn);

    label->OnStateChanged(CLmTextButton::kLookDisabled);
    // Disabled fades the canvas as a whole; the pixels must be those of the normal look.
    EXPECT_DOUBLE_EQ(c->GetAlpha(), 0.3);
    EXPECT_EQ(Pixels(c), normal);
}

TEST_F(VoiceBubbleTest, MenuSizeAndItemCentres)
{
    for (int h : {20, 25}) {
        CVoiceBubble* menu = MakeMenu(11, h);
        auto* canvas = dynamic_cast<CLmCanvas*>(menu->GetContent());
        ASSERT_NE(canvas, nullptr);
        EXPECT_EQ(canvas->GetPixelWidth(), 200);
        // Each item adds h rows to 62 fixed ones: 282 for h 20, 337 for h 25.
        EXPECT_EQ(canvas->GetPixelHeight(), 11 * h + 62);
        EXPECT_EQ(int(canvas->GetWidth()), 200);
        EXPECT_EQ(int(canvas->GetHeight()), 11 * h + 62);
        const int left = int(canvas->GetLeft()), top = int(canvas->GetTop());
        for (int k : {0, 1, 10}) {
            CLmMenuItem* item = menu->GetItemAt(k);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(int(item->GetX()), left + 161 / 2 + 14) << k;
            // Half the item height is rounded up, 13 for h 25, so item 10 sits at top + 13 + 47 +
            // 250 = top + 310.
            EXPECT_EQ(int(item->GetY()), top + (h + 1) / 2 + 47 + k * h) << k;
            EXPECT_EQ(item->GetUserData(), uint32_t(100 + k));
        }
        EXPECT_EQ(menu->GetItemAt(11), nullptr);
        EXPECT_EQ(menu->GetItemText(3), "phrase 3");
        EXPECT_EQ(menu->GetItemText(-1), "");
        // The top piece is drawn at the top-left corner, the bottom piece last.
        EXPECT_NE(canvas->GetPixelAlpha(0, 0), 0);
        EXPECT_NE(canvas->GetPixelAlpha(100, 11 * h + 61), 0);
    }
}

TEST_F(VoiceBubbleTest, EmptyMenuHides)
{
    CVoiceBubble* menu = MakeMenu(0);
    menu->Show();
    // Show was called first, so the menu must end hidden although it was asked to appear.
    menu->Layout();
    EXPECT_EQ(menu->IsShown(), 0);
}

}  // namespace
