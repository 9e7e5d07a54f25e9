// The bitmap text on the control fixture: widths and glyph places as a table, GBK character
// rules, proportional glyphs centred in the cell, missing glyphs as gaps, and the alignments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/objects/LmBitmapText.h"
#include "engine/objects/LmCanvas.h"
#include "tests/support/ControlTestSupport.h"

namespace {

// A canvas that records where the glyphs are drawn.
class RecordingCanvas : public CLmCanvas {
public:
    struct Draw {
        int frame, x, y, w, h;
    };
    // Notes the call and then passes it on, so the canvas is still painted and a test can check
    // places and pixels alike.
    void DrawFrame(const LmFrameInfo* info, int x, int y, int w, int h, double angle, double alpha) override
    {
        draws.push_back({info->frame, x, y, w, h});
        CLmCanvas::DrawFrame(info, x, y, w, h, angle, alpha);
    }
    std::vector<Draw> draws;
};

class BitmapTextTest : public lmtest::ControlFixture {
protected:
    // Ten 10 x 20 frames, frame i filled with colour 0xFF0000nn + i.
    LmFrameInfo Digits()
    {
        std::vector<uint32_t> colours;
        for (uint32_t i = 0; i < 10; ++i)
            colours.push_back(0xFF102030 + i);
        // The picture is registered with its extension, while the tests load it as "Digits".
        return AddSolidPicture("Digits.pps", 10, 20, colours);
    }
    // The probe is added to the fixture's tree, so tests that make one per case delete it through
    // root before the next.
    RecordingCanvas& MakeProbe(int w)
    {
        auto* probe = Add(new RecordingCanvas);
        probe->Create(w, 20, kLmNoColourKey, &objects->GetTextRenderer());
        return *probe;
    }
    CLmBitmapText* Make(int cell, int height, uint32_t flags, int spacing)
    {
        CLmBitmapText* t = Add(new CLmBitmapText);
        t->Create(cell, height, flags);
        t->SetSpacing(spacing);
        return t;
    }
};

TEST_F(BitmapTextTest, WidthsAndGlyphPlaces)
{
    Digits();
    // In a fixed cell a one-byte character advances by half the cell plus half the spacing, 10 + 1
    // = 11, and a two-byte one by 20 + 2 = 22. The gap after the last character is not part of the
    // width, so "12" is 21 wide. Proportional glyphs use their own width and the full spacing: 10
    // + 2 + 10 = 22.
    struct Case {
        const char* name;
        const char* text;
        int cell, spacing;
        uint32_t flags;
        int width;
        std::vector<int> xs;  // where each found glyph is drawn
        std::vector<int> ws;
    };
    // The literals are split after the hex escapes because an escape takes in all hex digits that
    // follow. Written in one piece, the "1" would become part of the character code.
    const std::vector<Case> cases = {
        {"12 in cell 20 with spacing 2", "12", 20, 2, 0, 21, {0, 11}, {10, 10}},
        {"one digit has no spacing", "7", 20, 2, 0, 10, {0}, {10}},
        {"odd spacing halves down", "11", 20, 3, 0, 21, {0, 11}, {10, 10}},
        {"0x80 is a one-byte character",
         "\x80"
         "1",
         20,
         2,
         0,
         21,
         {11},
         {10}},
        {"0xFF is a one-byte character",
         "\xFF"
         "1",
         20,
         2,
         0,
         21,
         {11},
         {10}},
        {"0x81 starts a two-byte character",
         "\x81\x40"
         "1",
         20,
         2,
         0,
         32,
         {22},
         {10}},
        {"a lead at the end is one byte", "1\x81", 20, 2, 0, 21, {0}, {10}},
        {"missing glyphs leave their gap", "1x1", 20, 2, 0, 32, {0, 22}, {10, 10}},
        {"proportional glyphs advance by their own width",
         "12",
         20,
         2,
         kLmBitmapTextProportional,
         22,
         {0, 12},
         {10, 10}},
        {"proportional missing one-byte glyph: half a cell",
         "1x",
         20,
         2,
         kLmBitmapTextProportional,
         22,
         {0},
         {10}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto* t = Add(new CLmBitmapText);
        t->Create(k.cell, 20, k.flags);
        t->SetSpacing(k.spacing);
        t->LoadGlyphs("0123456789", "Digits");
        t->SetText(k.text);
        EXPECT_EQ(t->GetCanvas()->GetPixelWidth(), k.width);
        EXPECT_EQ(t->GetCanvas()->GetWidth(), k.width);
        RecordingCanvas& probe = MakeProbe(200);
        // Drawn a second time on a canvas wide enough for each case, starting at x 0, so the
        // recorded places can be compared directly with the table.
        t->DrawString(&probe, 0, 0, k.text, kLmDrawStringFromX);
        ASSERT_EQ(probe.draws.size(), k.xs.size());
        for (size_t i = 0; i < k.xs.size(); ++i) {
            EXPECT_EQ(probe.draws[i].x, k.xs[i]) << i;
            EXPECT_EQ(probe.draws[i].w, k.ws[i]) << i;
        }
        root->DeleteObject(&probe, 0);
        root->DeleteObject(t, 0);
    }
}

// Loading and drawing read characters alike: each loaded character draws its own frame.
TEST_F(BitmapTextTest, LoadedCharactersDrawTheirOwnFrames)
{
    Digits();
    // The same bytes serve as the list to load and as the text to draw. If the two readers split
    // them differently, glyph count or frame order would shift: "\x81\x40" with "1" is two
    // characters, but three when read byte by byte.
    struct Case {
        const char* name;
        const char* characters;
        std::vector<int> frames;  // drawn for the same text, in order
    };
    const std::vector<Case> cases = {
        {"0xFF is one byte",
         "\xFF"
         "1",
         {0, 1}},
        {"0xFF between digits",
         "1\xFF"
         "2",
         {0, 1, 2}},
        {"0x80 is one byte",
         "\x80"
         "1",
         {0, 1}},
        {"0x81 starts two bytes",
         "\x81\x40"
         "1",
         {0, 1}},
        {"0xFE starts two bytes",
         "\xFE\xFE"
         "1",
         {0, 1}},
        {"a lead at the end is one byte", "1\x81", {0, 1}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CLmBitmapText* t = Make(20, 20, 0, 2);
        t->LoadGlyphs(k.characters, "Digits");
        EXPECT_EQ(t->GetGlyphCount(), k.frames.size());
        RecordingCanvas& probe = MakeProbe(200);
        t->DrawString(&probe, 0, 0, k.characters, kLmDrawStringFromX);
        std::vector<int> drawn;
        for (const RecordingCanvas::Draw& d : probe.draws)
            drawn.push_back(d.frame);
        EXPECT_EQ(drawn, k.frames);
        root->DeleteObject(&probe, 0);
        root->DeleteObject(t, 0);
    }
}

TEST_F(BitmapTextTest, TheDigitsArePaintedOnTheCanvas)
{
    Digits();
    CLmBitmapText* t = Make(20, 20, kLmBitmapTextLeft, 2);
    t->LoadGlyphs("0123456789", "Digits");
    t->SetText("12");
    CLmCanvas* c = t->GetCanvas();
    // Frame 1 is filled with 0xFF102031. GetPixel returns the channels in reverse order, so red
    // 0x10 ends up lowest and blue 0x31 highest. Column 10 below is the single clear column that
    // half of the spacing leaves.
    EXPECT_EQ(c->GetPixel(5, 5), 0x312010u) << "frame 1 at 0 (0x00BBGGRR)";
    EXPECT_EQ(c->GetPixelAlpha(10, 5), 0) << "the spacing stays clear";
    EXPECT_EQ(c->GetPixel(15, 5), 0x322010u) << "frame 2 at 11";
}

TEST_F(BitmapTextTest, ProportionalGlyphsAreCentredInTheCell)
{
    const LmFrameInfo small = AddSolidPicture("Small.pps", 6, 8, {0xFF0000FF});
    CLmBitmapText* t = Make(20, 20, kLmBitmapTextProportional, 0);
    t->SetGlyph("a", &small);
    RecordingCanvas& probe = MakeProbe(50);
    t->DrawString(&probe, 3, 0, "aa", kLmDrawStringFromX);
    ASSERT_EQ(probe.draws.size(), 2u);
    EXPECT_EQ(probe.draws[0].x, 3);
    EXPECT_EQ(probe.draws[0].y, 6) << "20 / 2 - 8 / 2";
    EXPECT_EQ(probe.draws[0].h, 8);
    // The second glyph starts at 3 + 6, directly behind the first. The cell width of 20 has no
    // part in the advance of a proportional glyph that was found.
    EXPECT_EQ(probe.draws[1].x, 9);
}

TEST_F(BitmapTextTest, DrawStringCentresWithoutFromX)
{
    Digits();
    CLmBitmapText* t = Make(20, 20, 0, 2);
    t->LoadGlyphs("0123456789", "Digits");
    RecordingCanvas& probe = MakeProbe(200);
    t->DrawString(&probe, 100, 0, "12", 0);
    t->DrawString(&probe, 100, 0, "12", kLmDrawStringQuarter);
    ASSERT_EQ(probe.draws.size(), 4u);
    // The offset comes from the byte count times cell plus spacing, 2 * 22 = 44, and not from the
    // drawn width of 21. Half of it gives 78, a quarter gives 89. Index 2 is the first glyph of
    // the second call.
    EXPECT_EQ(probe.draws[0].x, 100 - 2 * 22 / 2);
    EXPECT_EQ(probe.draws[2].x, 100 - 2 * 22 / 4);
}

TEST_F(BitmapTextTest, AlignmentsFollowTheWidgetsOwnPosition)
{
    Digits();
    // The text is 21 wide, so right alignment puts the left edge at 200 - 21 = 179 and centring at
    // 200 - 10.5 = 189.5. The half is kept, which is why the positions are compared as doubles.
    struct Case {
        uint32_t flags;
        double left;  // canvas left edge for "12" (21 wide) at x 200
    };
    for (const Case& k : {Case{kLmBitmapTextLeft, 200}, Case{kLmBitmapTextRight, 179}, Case{0, 189.5}}) {
        SCOPED_TRACE(k.flags);
        CLmBitmapText* t = Make(20, 20, k.flags, 2);
        t->LoadGlyphs("0123456789", "Digits");
        t->SetPos(200, 100);
        t->SetText("12");
        EXPECT_DOUBLE_EQ(t->GetCanvas()->GetLeft(), k.left);
        EXPECT_DOUBLE_EQ(t->GetCanvas()->GetY(), 100);
        // The canvas has to follow when the widget moves, with no new SetText to place it again.
        t->MoveBy(10, 5);
        EXPECT_DOUBLE_EQ(t->GetCanvas()->GetLeft(), k.left + 10);
        EXPECT_DOUBLE_EQ(t->GetCanvas()->GetY(), 105);
        root->DeleteObject(t, 0);
    }
}

TEST_F(BitmapTextTest, RightAlignmentKeepsTheRightEdgeAsTheTextGrows)
{
    Digits();
    CLmBitmapText* t = Make(20, 20, kLmBitmapTextRight, 2);
    t->LoadGlyphs("0123456789", "Digits");
    t->SetPos(300, 100);
    // The widths are 10, 21, 32 and 54, so the left edge goes from 290 to 246 while the right edge
    // must stay at 300.
    for (const char* text : {"9", "98", "987", "98765"}) {
        t->SetText(text);
        EXPECT_DOUBLE_EQ(t->GetCanvas()->GetRight(), 300) << text;
    }
}

TEST_F(BitmapTextTest, GlyphsReplaceAndAMissingPictureLoadsNone)
{
    CLmBitmapText* t = Make(20, 20, 0, 0);
    t->LoadGlyphs("0123", "NoSuchPicture");
    EXPECT_EQ(t->GetGlyphCount(), 0u);
    const LmFrameInfo a = AddSolidPicture("A.pps", 4, 4, {0xFFFFFFFF});
    t->SetGlyph("x", &a);
    t->SetGlyph("xyz", &a);  // bytes after the second are ignored: a two-byte code "xy"
    // Setting "x" again replaces its glyph. Together with the code "xy" that makes two glyphs from
    // three calls.
    t->SetGlyph("x", &a);
    EXPECT_EQ(t->GetGlyphCount(), 2u);
    // More characters than frames: the walk stops at the frame count.
    Digits();
    CLmBitmapText* u = Make(20, 20, 0, 0);
    u->LoadGlyphs("0123456789abcdef", "Digits");
    EXPECT_EQ(u->GetGlyphCount(), 10u);
}

}  // namespace
