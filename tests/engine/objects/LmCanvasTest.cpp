// The canvas on the control fixture: the drawing rules as one table of cases, pictures drawn
// from strips and sheets against the blitter, the line layout with its dots, reads and writes
// outside, the 0 x 0 canvas, resizing, and the picture's hand-over when the canvas goes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/LmBlit.h"
#include "engine/objects/LmCanvas.h"
#include "tests/support/ControlTestSupport.h"

namespace {

using lmtest::ControlFixture;

// Records the centred lines the line layout draws.
class LineCanvas : public CLmCanvas {
public:
    // Hooks the virtual call the line layout makes for a finished line, then passes it on to the
    // base class so that the normal drawing code still runs.
    void DrawTextCentred(int cx, int cy, const char* text) override
    {
        // Stored as a string of its own, so the list stays valid whatever the caller does with its
        // buffer afterwards.
        lines.push_back(text);
        centres.push_back(cy);
        (void)cx;
        CLmCanvas::DrawTextCentred(cx, cy, text);
    }
    std::vector<std::string> lines;
    std::vector<int> centres;
};

class CanvasTest : public ControlFixture {
protected:
    // The expectation does not stop the test, so a null result would still be returned to the
    // caller. The canvas belongs to the root object: tests remove it through DeleteObject or leave
    // it to the teardown.
    CLmCanvas* Make(int w, int h, uint32_t key = kLmNoColourKey)
    {
        CLmCanvas* c = root->CreateCanvas(w, h, key);
        EXPECT_NE(c, nullptr);
        return c;
    }
};

// One pixel to check after drawing. Alpha runs from 0 for clear to 255 for opaque and is checked
// apart from the colour, because a clear pixel may still hold one.
struct Probe {
    int x, y;
    uint32_t colour;  // 0x00BBGGRR
    int alpha;
};

// One row: a canvas of w x h created with the colour key, a drawing step and the pixels to check.
// The step also receives the fixture, for rows that need pictures made.
struct DrawCase {
    const char* name;
    int w, h;
    uint32_t key;
    std::function<void(CLmCanvas*, CanvasTest*)> draw;
    std::vector<Probe> probes;
};

TEST_F(CanvasTest, DrawingRulesTable)
{
    // Red is in the lowest byte here, unlike the pictures' 0xAARRGGBB pixels, where red is
    // 0xFFFF0000. Some lambdas below use these names without capturing them, which compiles only
    // while they are const integers with constant initialisers and are passed by value.
    const uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kWhite = 0xFFFFFF;
    // The slanted line from (0,0) to (3,1) sets x 0 to 2, all with y truncated to 0, and leaves
    // out (3,1). DrawRect includes its far edge, so -3..2 is clamped to 0..2 and outlined with
    // (1,1) empty, whereas ClearRect stops before its far edge and row 2 stays white. Alpha 0.5 is
    // 127.5, cut to 127, and a full tint to white gives (255 x 255) >> 8 = 254. Inverting the key
    // 0x00FF00 gives 0xFF00FF, which becomes clear.
    const std::vector<DrawCase> cases = {
        {"transparent key starts clear",
         4,
         4,
         kLmNoColourKey,
         [](CLmCanvas*, CanvasTest*) {},
         {{0, 0, 0, 0}, {3, 3, 0, 0}}},
        {"white key starts opaque white",
         4,
         4,
         kWhite,
         [](CLmCanvas*, CanvasTest*) {},
         {{0, 0, kWhite, 255}, {3, 3, kWhite, 255}}},
        {"the transparent colour erases",
         4,
         4,
         kWhite,
         [](CLmCanvas* c, CanvasTest*) { c->SetPixel(1, 1, kLmNoColourKey); },
         {{1, 1, kLmNoColourKey, 0}, {0, 1, kWhite, 255}}},
        {"slanted line stops before its end",
         5,
         5,
         kLmNoColourKey,
         [&](CLmCanvas* c, CanvasTest*) { c->SetTextColor(kRed, 1.0), c->DrawLine(0, 0, 3, 1); },
         {{0, 0, kRed, 255}, {1, 0, kRed, 255}, {2, 0, kRed, 255}, {3, 1, 0, 0}, {3, 0, 0, 0}}},
        {"straight line has both ends",
         5,
         5,
         kLmNoColourKey,
         [&](CLmCanvas* c, CanvasTest*) { c->SetTextColor(kRed, 1.0), c->DrawLine(3, 0, 0, 0); },
         {{0, 0, kRed, 255}, {3, 0, kRed, 255}, {4, 0, 0, 0}}},
        {"steep line steps along y",
         5,
         5,
         kLmNoColourKey,
         [&](CLmCanvas* c, CanvasTest*) { c->SetTextColor(kRed, 1.0), c->DrawLine(1, 3, 0, 0); },
         {{0, 0, kRed, 255}, {0, 1, kRed, 255}, {0, 2, kRed, 255}, {1, 3, 0, 0}}},
        {"rectangle without width draws nothing",
         10,
         10,
         kLmNoColourKey,
         [&](CLmCanvas* c, CanvasTest*) { c->SetTextColor(kRed, 1.0), c->DrawRect(5, 5, 5, 9, 1, 0); },
         {{5, 5, 0, 0}, {5, 7, 0, 0}}},
        {"rectangle clamped to the canvas",
         10,
         10,
         kLmNoColourKey,
         [&](CLmCanvas* c, CanvasTest*) { c->SetTextColor(kRed, 1.0), c->DrawRect(-3, -3, 2, 2, 0, 0); },
         {{0, 0, kRed, 255},
          {2, 0, kRed, 255},
          {0, 2, kRed, 255},
          {2, 2, kRed, 255},
          {1, 1, 0, 0},
          {3, 3, 0, 0}}},
        {"filled rectangle",
         10,
         10,
         kLmNoColourKey,
         [&](CLmCanvas* c, CanvasTest*) { c->SetTextColor(kBlue, 1.0), c->DrawRect(8, 8, 6, 6, 1, 0); },
         {{7, 7, kBlue, 255}, {6, 8, kBlue, 255}, {5, 7, 0, 0}, {9, 9, 0, 0}}},
        {"green becomes the transparent colour",
         4,
         4,
         kGreen,
         [](CLmCanvas* c, CanvasTest*) { c->SetPixel(0, 0, kRed), c->SetTransparentColour(0x00FF00); },
         {{1, 1, kGreen, 0}, {0, 0, kRed, 255}}},
        {"tint to white gives 254",
         2,
         2,
         kWhite,
         [](CLmCanvas* c, CanvasTest*) { c->Tint(kWhite, 1.0); },
         {{0, 0, 0xFEFEFE, 255}}},
        {"darken halves",
         2,
         2,
         0x808080,
         [](CLmCanvas* c, CanvasTest*) { c->Darken(); },
         {{1, 1, 0x404040, 255}}},
        {"invert makes the key transparent",
         2,
         1,
         0x00FF00,
         [](CLmCanvas* c, CanvasTest*) { c->SetPixel(1, 0, 0xFF00FF - 0x0000FF), c->InvertRect(0, 0, 1, 0); },
         {{0, 0, 0xFF00FF, 0}, {1, 0, 0x00FFFF, 255}}},
        {"border of thickness 2",
         6,
         6,
         kLmNoColourKey,
         [](CLmCanvas* c, CanvasTest*) { c->DrawBorder(kRed, 2); },
         {{0, 0, kRed, 255}, {1, 3, kRed, 255}, {4, 5, kRed, 255}, {2, 2, 0, 0}, {3, 3, 0, 0}}},
        {"dotted border on even places",
         6,
         6,
         kLmNoColourKey,
         [](CLmCanvas* c, CanvasTest*) { c->DrawDottedBorder(kRed); },
         {{0, 0, kRed, 255}, {1, 0, 0, 0}, {2, 5, kRed, 255}, {5, 2, kRed, 255}, {5, 1, 0, 0}}},
        {"clear rectangle clamps",
         4,
         4,
         kWhite,
         [](CLmCanvas* c, CanvasTest*) { c->SetBackColour(kBlue), c->ClearRect(2, -5, 99, 2); },
         {{2, 0, kBlue, 255}, {3, 1, kBlue, 255}, {1, 0, kWhite, 255}, {2, 2, kWhite, 255}}},
        {"pixel alpha",
         2,
         2,
         kWhite,
         [](CLmCanvas* c, CanvasTest*) { c->SetPixelAlpha(1, 1, 0.5); },
         {{1, 1, kWhite, 127}, {0, 0, kWhite, 255}}},
        {"three pieces on too small a canvas: halves",
         4,
         20,
         kLmNoColourKey,
         [](CLmCanvas* c, CanvasTest* t) {
             // Both end pieces are 15 high and together need 30 of the 20 rows. The canvas is
             // shared out in halves instead: rows 0 to 9 from the top piece, 10 to 19 from the
             // bottom piece, and no green anywhere.
             const LmFrameInfo top = t->AddSolidPicture("CapTop.pps", 4, 15, {0xFFFF0000});
             const LmFrameInfo mid = t->AddSolidPicture("CapMid.pps", 4, 15, {0xFF00FF00});
             const LmFrameInfo bottom = t->AddSolidPicture("CapBottom.pps", 4, 15, {0xFF0000FF});
             c->DrawThreePieces(&top, &mid, &bottom);
         },
         {{0, 0, kRed, 255}, {3, 9, kRed, 255}, {0, 10, kBlue, 255}, {3, 19, kBlue, 255}}},
        {"three pieces with room for the middle",
         4,
         20,
         kLmNoColourKey,
         [](CLmCanvas* c, CanvasTest* t) {
             // The end pieces take 5 rows each and leave rows 5 to 14 for the middle. That piece
             // is only 2 high, so green at both row 5 and row 14 shows that it fills the whole
             // gap.
             const LmFrameInfo top = t->AddSolidPicture("PieceTop.pps", 4, 5, {0xFFFF0000});
             const LmFrameInfo mid = t->AddSolidPicture("PieceMid.pps", 4, 2, {0xFF00FF00});
             const LmFrameInfo bottom = t->AddSolidPicture("PieceBottom.pps", 4, 5, {0xFF0000FF});
             c->DrawThreePieces(&top, &mid, &bottom);
         },
         {{0, 4, kRed, 255}, {0, 5, kGreen, 255}, {3, 14, kGreen, 255}, {0, 15, kBlue, 255}}},
    };
    for (const DrawCase& k : cases) {
        SCOPED_TRACE(k.name);
        // A fresh canvas for each row, deleted at the end, so no drawing or style setting leaks
        // into the next case.
        CLmCanvas* c = Make(k.w, k.h, k.key);
        k.draw(c, this);
        // A row can ask for a colour under alpha 0: the inverted key pixel still reads 0xFF00FF
        // although it is clear.
        for (const Probe& p : k.probes) {
            EXPECT_EQ(c->GetPixel(p.x, p.y), p.colour) << "at " << p.x << "," << p.y;
            EXPECT_EQ(c->GetPixelAlpha(p.x, p.y), p.alpha) << "at " << p.x << "," << p.y;
        }
        root->DeleteObject(c, 0);
    }
}

TEST_F(CanvasTest, CreatedThroughTheEngineObjectAndDrawnOnScreen)
{
    CLmCanvas* c = Make(20, 10, 0x0000FF);
    // Fatal, because showing and painting below make no sense for a canvas the root object does
    // not know.
    ASSERT_TRUE(c->IsRegistered());
    EXPECT_EQ(c->GetType(), 3);
    EXPECT_EQ(c->GetWidth(), 20);
    EXPECT_EQ(c->GetPixelWidth(), 20);
    EXPECT_EQ(c->GetTextRenderer(), &objects->GetTextRenderer());
    // No font was set on this canvas, so these are the defaults. The size follows from the canvas
    // height of 10.
    LmTextStyle style;
    c->GetTextStyle(&style);
    EXPECT_EQ(style.size, 5) << "half the height";
    EXPECT_EQ(style.weight, 400);
    EXPECT_EQ(style.alpha, 255);
    EXPECT_EQ(style.wrap, 1);
    // The position is the centre, so the 20 x 10 canvas has its top left corner at (90, 45), and
    // screen pixel (95, 48) is canvas pixel (5, 3), the one changed further down.
    c->SetPos(100, 50);
    c->Show();
    c->Update();
    RunFor(40);
    EXPECT_EQ(ScreenPixel(95, 48) & 0xFFFFFF, 0xFF0000u)
        << "red (0x00BBGGRR 0xFF) is 0x00RRGGBB 0xFF0000 on screen";
    c->SetPixel(5, 3, 0x00FF00);
    // The pixel is changed after the first paint, so this checks that an updated canvas is painted
    // again from its new contents.
    c->Update();
    RunFor(40);
    EXPECT_EQ(ScreenPixel(95, 48) & 0xFFFFFF, 0x00FF00u);
}

// The picture drawn the way the blitter draws it by itself, and at a known pixel.
TEST_F(CanvasTest, DrawFrameOfAStripAndASheetMatchesTheBlitter)
{
    // Two frames of 4 x 4: the first red, the second blue with a clear column at x 0.
    std::vector<uint32_t> px(32, 0xFFFF0000);
    // Indexes 16 to 31 are the second frame, and with 4 pixels to a row those divisible by 4 are
    // its column 0.
    for (int i = 16; i < 32; ++i)
        px[size_t(i)] = (i % 4 == 0) ? 0 : 0xFF0000FF;
    lmtest::TestPicture strip(4, 4, {100, 100});
    // Copies 32 pixels of 4 bytes over the generated ones, so px must match the picture's two
    // frames of 4 x 4 exactly.
    std::memcpy(strip.image.pixels, px.data(), px.size() * 4);
    lmtest::TestPicture sheet(4, 4, {100, 100});
    sheet.image.columns = 2;  // the two frames side by side: rows of 8 pixels
    // Rearranges the strip so that x / 4 picks the frame and x % 4 the column in it. For x 5, y 2
    // the target index is 2 x 8 + 5 = 21 and the source index is 16 + 8 + 1 = 25, column 1 of the
    // second frame.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            reinterpret_cast<uint32_t*>(sheet.image.pixels)[y * 8 + x] =
                px[size_t((x / 4) * 16 + y * 4 + x % 4)];

    for (lmtest::TestPicture* picture : {&strip, &sheet}) {
        SCOPED_TRACE(picture == &strip ? "strip" : "sheet");
        CLmCanvas* c = Make(12, 10);
        LmFrameInfo info = picture->Info(1);
        // Frame 1 goes to (2, 1) at 8 x 8, twice its size. Canvas pixel (5, 4) is 3 in and 3 down,
        // which is source pixel (1, 1) and blue; x 2 is source column 0, the clear one.
        c->DrawFrame(&info, 2, 1, 8, 8, 0, 1.0);
        EXPECT_EQ(c->GetPixel(5, 4), 0xFF0000u) << "blue, frame 1";
        EXPECT_EQ(c->GetPixelAlpha(2, 4), 0) << "its clear column, scaled to two";

        // 12 x 10 pixels, all starting at 0, the same size as the canvas, so that the two buffers
        // can be compared as a whole.
        std::vector<uint32_t> expected(120, 0);
        LmBlitTarget target{expected.data(), 12, 10, 4, kLmNoColourKey};
        LmBlitParams params{};
        // The blitter takes the centre of the target area, while DrawFrame took its top left
        // corner; half of the 8 is therefore added to each coordinate.
        params.centreX = 2 + 4, params.centreY = 1 + 4, params.width = 8, params.height = 8,
        params.radius = 5;
        LmImage frame{};
        ASSERT_EQ(ExtractFrameImage(&frame, &picture->image, 1), 1);
        // In the sheet the second frame lies beside the first, so the reference blit reads the
        // extracted copy from (0, 0). In the strip it starts 4 rows down, and the whole picture
        // can be used with a source y of 4.
        if (picture == &sheet)
            BlitImage(target, params, frame, 0, 0, 4, 4, 1.0, kLmNoColourKey);
        else
            BlitImage(target, params, picture->image, 0, 4, 4, 4, 1.0, kLmNoColourKey);
        // The extracted frame is a record of its own and must be freed here, after the blit has
        // read it.
        FreeImageRecord(&frame);
        // A byte comparison of all 120 pixels, so alpha and the area around the frame have to
        // agree as well as the visible colours.
        EXPECT_EQ(std::memcmp(c->GetPixels(), expected.data(), expected.size() * 4), 0);
        root->DeleteObject(c, 0);
    }
}

TEST_F(CanvasTest, DrawFrameSizesAndMissingPictures)
{
    CLmCanvas* c = Make(6, 4);
    // A zeroed record names no picture. Drawing it, or a null pointer, must leave the canvas
    // clear.
    LmFrameInfo none{};
    c->DrawFrame(&none, 0, 0, 0, 0, 0, 1.0);
    c->DrawFrame(nullptr, 0, 0, 0, 0, 0, 1.0);
    EXPECT_EQ(c->GetPixelAlpha(0, 0), 0);
    const LmFrameInfo green = AddSolidPicture("Green.pps", 2, 2, {0xFF00FF00});
    // A size of -1 x -1 draws the 2 x 2 picture unscaled, so (1, 1) is its last pixel and (2, 2)
    // lies outside it.
    c->DrawFrame(&green, 0, 0, -1, -1, 0, 1.0);  // the frame's own size
    EXPECT_EQ(c->GetPixelAlpha(1, 1), 255);
    EXPECT_EQ(c->GetPixelAlpha(2, 2), 0);
    c->Clear();
    // A size of 0 x 0 stretches the picture over the 6 x 4 canvas, so even the last pixel (5, 3)
    // is covered.
    c->DrawFrame(&green, 0, 0, 0, 0, 0, 1.0);  // the canvas's size
    EXPECT_EQ(c->GetPixelAlpha(5, 3), 255);
}

TEST_F(CanvasTest, StretchVerticalKeepsTheCaps)
{
    // 4 x 6 frame: rows 0-1 red, 2-3 green, 4-5 blue; slice margin -2 keeps caps of 1 row.
    std::vector<uint32_t> px;
    // Each colour is one row of 4 equal pixels, which makes 24 pixels for the 4 x 6 frame.
    for (uint32_t c : {0xFFFF0000u, 0xFFFF0000u, 0xFF00FF00u, 0xFF00FF00u, 0xFF0000FFu, 0xFF0000FFu})
        px.insert(px.end(), 4, c);
    lmtest::TestPicture picture(4, 6, {0});
    std::memcpy(picture.image.pixels, px.data(), px.size() * 4);
    picture.image.sliceY = -2;
    // Twice the frame's height. The one-row caps land on rows 0 and 11, and the ten rows between
    // them come from source rows 1 to 4, about 2.5 each, so row 5 falls on a green one.
    CLmCanvas* c = Make(4, 12);
    c->StretchFrameVertical(picture.Info());
    EXPECT_EQ(c->GetPixel(0, 0), 0x0000FFu) << "top cap red";
    EXPECT_EQ(c->GetPixel(0, 5), 0x00FF00u) << "middle green";
    EXPECT_EQ(c->GetPixel(0, 11), 0xFF0000u) << "bottom cap blue";
}

TEST_F(CanvasTest, TextLinesTable)
{
    // size 10: a single-byte character advances 5, a double-byte one 10; the canvas is 50
    // wide and 20 high, so two lines, the second the last that fits.
    struct LineCase {
        const char* name;
        std::string text;
        int width;
        std::vector<std::string> lines;
    };
    // Joined with + because a hex escape takes in every hex digit after it: written straight into
    // a literal, "\xD0" followed by b or c would become one overlong escape.
    const std::string wide = "\xD6\xD0";  // one GBK character
    // Ten bytes fill a 50 wide line. Dots appear only when text is left over, and they replace the
    // last three bytes unless that would split a character. After 8 b the final pair goes as a
    // unit and gets two dots; after 6 b the pair stays and the two b behind it become dots; after
    // 7 b the pair and the last b make room for three. The tag row costs 5 + 9 x 5 = 50 and just
    // fits. At width 8 the first character needs 10, so nothing is drawn, not even the "a" after
    // it.
    const std::vector<LineCase> cases = {
        {"one line", "abc", 50, {"abc"}},
        {"wrap, last line dotted", "aaaaaaaaaabbbbbbbbbbc", 50, {"aaaaaaaaaa", "bbbbbbb..."}},
        {"a double-byte end becomes two dots",
         "aaaaaaaaaabbbbbbbb" + wide + "c",
         50,
         {"aaaaaaaaaa", "bbbbbbbb.."}},
        {"a double-byte character before the end stays whole",
         "aaaaaaaaaabbbbbb" + wide + "bbc",
         50,
         {"aaaaaaaaaa", "bbbbbb" + wide + ".."}},
        {"a double-byte character three from the end goes",
         "aaaaaaaaaabbbbbbb" + wide + "bc",
         50,
         {"aaaaaaaaaa", "bbbbbbb..."}},
        {"the text ends on the last line: no dots", "aaaaaaaaaabbbbbbbbbb", 50, {"aaaaaaaaaa", "bbbbbbbbbb"}},
        {"a lead byte at the end is one byte", "ab\xD6", 50, {"ab\xD6"}},
        {"a style tag costs one character", "<c=255>aaaaaaaaa", 50, {"<c=255>aaaaaaaaa"}},
        {"a character wider than the room ends the drawing", wide + "a", 8, {}},
    };
    for (const LineCase& k : cases) {
        SCOPED_TRACE(k.name);
        // CreateCanvas would make a plain CLmCanvas, so the recording class is created by hand
        // with the shared text renderer and then registered. From there it is deleted through the
        // root object like the others.
        auto* c = new LineCanvas;
        c->Create(k.width, 20, kLmNoColourKey, &objects->GetTextRenderer());
        root->AddObject(c);
        c->SetFont(10, 400, "宋体");
        c->DrawTextLines(k.text.c_str(), 0);
        EXPECT_EQ(c->lines, k.lines);
        // Only rows with two lines are checked for position, which also keeps both indexes valid.
        // The second centre is one line of 10 below the first.
        if (c->centres.size() == 2) {
            EXPECT_EQ(c->centres[0], 5) << "the first line centred on y + size / 2";
            EXPECT_EQ(c->centres[1], 15);
        }
        root->DeleteObject(c, 0);
    }
}

TEST_F(CanvasTest, CentredTextStartsHalfItsEstimateLeft)
{
    CLmCanvas* c = Make(40, 20);
    c->SetFont(12, 400, "宋体");
    c->SetTextColor(0x0000FF, 1.0);
    // At size 12 a single byte counts 6, so two letters and one double-byte character are
    // estimated alike.
    EXPECT_EQ(c->EstimateTextWidth("ab"), 12);
    EXPECT_EQ(c->EstimateTextWidth("\xD6\xD0"), 12);
    // The extra 1 counts for every byte, not every character: the "a" is 6 + 1 = 7 and the
    // double-byte character 2 x (6 + 1) = 14.
    c->SetSpacing(1, -1);
    EXPECT_EQ(c->EstimateTextWidth("a\xD6\xD0"), 7 + 14);
    // The spacing must be back at 0 before drawing, or the text would be estimated wider than 12
    // and start further left than the pixels checked below.
    c->SetSpacing(0, -1);
    c->DrawTextCentred(20, 10, "ab");
    // The estimate of 12 is halved and taken from the centre at 20, so the text starts at 14 and
    // column 13 must stay clear.
    EXPECT_EQ(c->GetPixelAlpha(13, 10), 0);
    EXPECT_EQ(c->GetPixelAlpha(14, 10), 255) << "drawn from cx - 6";
    EXPECT_EQ(c->GetPixel(14, 10), 0x0000FFu);
}

TEST_F(CanvasTest, FontFaceIsCutOnAWholeCharacter)
{
    CLmCanvas* c = Make(4, 4);
    // The name is 32 bytes long, one more than fits. Cutting it after 31 bytes would leave a lone
    // lead byte at the end, so the cut has to drop that one too and keep the 30 letters.
    std::string face(30, 'a');
    face += "\xD6\xD0";  // bytes 30 and 31: the character would lose its trail byte
    c->SetFont(12, 700, face.c_str());
    LmTextStyle style;
    c->GetTextStyle(&style);
    EXPECT_EQ(std::string(style.face), std::string(30, 'a'));
    EXPECT_EQ(style.weight, 700);
}

TEST_F(CanvasTest, ReadsAndWritesOutsideAreIgnored)
{
    // White and 3 x 3, so a stray write of colour 0 or alpha 0 would show up against the
    // background.
    CLmCanvas* c = Make(3, 3, 0xFFFFFF);
    // Just past each of the four edges, plus the extreme integers, where computing a pixel index
    // before checking the range would overflow.
    for (auto [x, y] :
         std::vector<std::pair<int, int>>{{-1, 0}, {3, 0}, {0, -1}, {0, 3}, {INT32_MIN, INT32_MAX}}) {
        EXPECT_EQ(c->GetPixel(x, y), 0u);
        EXPECT_EQ(c->GetPixelAlpha(x, y), 0);
        c->SetPixel(x, y, 0);
        c->SetPixelAlpha(x, y, 0.0);
    }
    // Both rectangles reach far outside and must be clamped to the whole canvas. Inverting turns
    // the white to 0, the background the two lines are then drawn on.
    c->ClearRect(-100, -100, 100, 100);
    c->InvertRect(-100, -100, 100, 100);
    c->SetTextColor(0x0000FF, 1.0);
    c->DrawLine(-1000000, 1, 1000000, 1);
    // At y 0 this line is at x = -5 + 50 x 12 / 140, about -0.7, which truncates towards zero to
    // column 0. Rows 1 and 2 also give column 0, so (2, 2) keeps the inverted background.
    c->DrawLine(-5, -50, 7, 90);
    EXPECT_EQ(c->GetPixel(1, 1), 0x0000FFu) << "the line crossed the canvas";
    EXPECT_EQ(c->GetPixel(0, 0), 0x0000FFu) << "the steep line truncates to column 0";
    EXPECT_EQ(c->GetPixel(2, 2), 0x000000u) << "inverted white";
}

TEST_F(CanvasTest, RefusedSizesGiveAnEmptyCanvas)
{
    // A zero side, a negative side, one very long side and a very large area. All of them still
    // give a canvas object, but one without a pixel buffer.
    for (auto [w, h] : std::vector<std::pair<int, int>>{{0, 5}, {5, -1}, {70000, 1}, {10000, 10000}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        CLmCanvas* c = Make(w, h, 0xFFFFFF);
        EXPECT_EQ(c->GetPixelWidth(), 0);
        EXPECT_EQ(c->GetPixelHeight(), 0);
        EXPECT_EQ(c->GetPixels(), nullptr);
        // From here to RunFor the canvas has a null pixel buffer. The calls have no result to
        // compare; they must simply return without reading or writing through it, in drawing as
        // well as in painting.
        c->SetFont(10, 400, "宋体");
        c->DrawTextLines("abc", 0);
        c->DrawText(0, 0, "abc");
        c->DrawFittedText("abc", 0, 0, 0);
        c->DrawRect(0, 0, 5, 5, 1, 0);
        c->Tint(0, 0.5);
        c->ApplyColourKey();
        c->Show();
        c->Update();
        RunFor(22);
        // An oversized request must leave the canvas empty, while the next call with a valid size
        // gives it its first buffer. That buffer starts opaque white, so the colour from creation
        // was kept although the first size was refused.
        c->ResizeBuffer(100000, 100000);
        EXPECT_EQ(c->GetPixelWidth(), 0) << "the limit holds for resizing too";
        c->ResizeBuffer(3, 2);
        EXPECT_EQ(c->GetPixelWidth(), 3);
        EXPECT_EQ(c->GetPixel(2, 1), 0xFFFFFFu) << "a cleared buffer";
        EXPECT_EQ(c->GetPixelAlpha(2, 1), 255);
        root->DeleteObject(c, 0);
    }
}

TEST_F(CanvasTest, ResizeBufferResamplesAndKeepsTheObjectSize)
{
    CLmCanvas* c = Make(2, 2);
    c->SetPixel(0, 0, 0x0000FF);
    c->SetPixel(1, 1, 0x00FF00);
    // Doubling makes each old pixel a 2 x 2 block: (1, 1) comes from the red (0, 0), (3, 3) from
    // the green (1, 1), and (3, 0) from (1, 0), which was never set and stays clear. The object's
    // own width of 2 is a separate value and does not follow.
    c->ResizeBuffer(4, 4);
    EXPECT_EQ(c->GetPixelWidth(), 4);
    EXPECT_EQ(c->GetWidth(), 2);
    EXPECT_EQ(c->GetPixel(1, 1), 0x0000FFu);
    EXPECT_EQ(c->GetPixel(3, 3), 0x00FF00u);
    EXPECT_EQ(c->GetPixelAlpha(3, 0), 0);
    LmFrameInfo info;
    c->GetFrameInfo(&info);
    EXPECT_EQ(info.width, 4);
    EXPECT_EQ(info.imageSerial, 1u);
    // A zero side is refused, and the existing 4 x 4 buffer has to survive the refusal.
    c->ResizeBuffer(0, 4);
    EXPECT_EQ(c->GetPixelWidth(), 4);

    c->SetFont(10, 400, "宋体");
    // Unlike ResizeBuffer, this changes the object size along with the buffer. The height is
    // whatever the text measures at the given width.
    c->FitToText("abc", 30);
    EXPECT_EQ(c->GetWidth(), 30);
    EXPECT_EQ(c->GetPixelWidth(), 30);
    EXPECT_EQ(c->GetPixelHeight(), c->MeasureTextHeight("abc", 30));
    EXPECT_GT(c->GetPixelHeight(), 0);
}

TEST_F(CanvasTest, MaskByFrame)
{
    lmtest::TestPicture mask(4, 2, {10, 10});  // left half opaque in both frames
    CLmCanvas* c = Make(4, 2, 0xFFFFFF);
    // The mask has only frames 0 and 1, so frame 5 must be ignored instead of reading past its
    // pixels.
    LmFrameInfo outside = mask.Info(5);
    c->MaskByFrame(&outside);
    EXPECT_EQ(c->GetPixelAlpha(3, 0), 255) << "a frame the picture lacks changes nothing";
    LmFrameInfo frame1 = mask.Info(1);
    // Columns 0 and 1 of the mask are opaque and keep the canvas as it was; columns 2 and 3 are
    // clear and set its alpha to 0.
    c->MaskByFrame(&frame1);
    EXPECT_EQ(c->GetPixelAlpha(1, 1), 255);
    EXPECT_EQ(c->GetPixelAlpha(2, 1), 0);
    lmtest::TestPicture other(3, 2, {10});
    // Makes the masked half opaque again. Without it the last check could not tell an ignored mask
    // from the effect of the earlier one.
    c->Clear();
    LmFrameInfo wrongSize = other.Info();
    // The mask is 3 wide and the canvas 4, and a mask of another size must change nothing.
    c->MaskByFrame(&wrongSize);
    EXPECT_EQ(c->GetPixelAlpha(3, 1), 255);
}

TEST_F(CanvasTest, FittedTextUsesTheFittedStyle)
{
    CLmCanvas* c = Make(100, 30);
    c->SetTextColor(0x00FF00, 1.0);
    c->DrawFittedText("abcd", 0, 0, 0);
    // The fitted style remains set on the canvas after drawing, so it can be read back here. Its
    // size may not exceed the canvas height of 30.
    LmTextStyle style;
    c->GetTextStyle(&style);
    EXPECT_GT(style.size, 0);
    EXPECT_LE(style.size, 30);
    // Counts pixels with any alpha, which shows that something was drawn without tying the test to
    // glyph shapes.
    int lit = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 100; ++x)
            lit += c->GetPixelAlpha(x, y) != 0;
    EXPECT_GT(lit, 0);
    // A text far longer than any working copy is drawn whole with the fitted style.
    c->Clear();
    c->DrawFittedText(std::string(600, 'a').c_str(), 0, 0, 0);
}

TEST_F(CanvasTest, DestructionHandsThePictureToThePaintModule)
{
    // Shown and painted, then deleted between two paints: ASan checks the picture is released
    // once and nothing reads it afterwards.
    CLmCanvas* c = Make(30, 30, 0xFF0000);
    c->SetPos(50, 50);
    c->Show();
    c->Update();
    RunFor(33);
    // The pointer is invalid after the deletion, so the check goes by the id. The run that follows
    // gives the paint module time to work with the canvas already gone.
    const int32_t id = c->GetId();
    root->DeleteObject(c, 0);
    EXPECT_FALSE(Exists(id));
    RunFor(33);
    // A canvas that never got registered frees its picture itself.
    auto* loose = new CLmCanvas;
    // Never passed to AddObject, so the root object does not own it and the test has to delete it
    // directly.
    loose->Create(8, 8, 0, &objects->GetTextRenderer());
    delete loose;
    // And one still alive when the modules unload goes with the object module.
    Make(8, 8)->Show();
}

}  // namespace

namespace {

TEST_F(CanvasTest, MirrorColumnsSwapsColourAndAlphaInEveryRow)
{
    // Odd and even widths: the middle column of an odd width stays.
    for (int w : {1, 4, 5}) {
        // Width 1 has nothing to swap, 4 swaps every column and 5 keeps column 2 in place.
        CLmCanvas* c = Make(w, 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < w; ++x) {
                // The column goes into the second byte and the row into the lowest, so no two
                // pixels are alike and one from a wrong row or column is noticed. Column 0 also
                // gets half alpha, to show that alpha moves with the colour.
                c->SetPixel(x, y, uint32_t(x) << 8 | uint32_t(y));
                c->SetPixelAlpha(x, y, x == 0 ? 0.5 : 1.0);
            }
        // A copy, because the mirroring works in place on the buffer these pointers refer to.
        std::vector<uint32_t> before(c->GetPixels(), c->GetPixels() + w * 3);
        // The SetPixel calls above may have marked the image as changed. The mark is cleared so
        // that the later check sees only what MirrorColumns does.
        c->GetSurface()->ClearImageChanged();
        c->MirrorColumns();
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < w; ++x)
                EXPECT_EQ(c->GetPixels()[y * w + x], before[size_t(y * w + w - 1 - x)])
                    << "w " << w << " at " << x << "," << y;
        LmFrameInfo info;
        // With one column no pixel moves, so the mark is required only for wider canvases.
        if (w > 1) {
            EXPECT_NE(c->GetFrameInfo(&info)->image->flags & LM_IMG_CHANGED, 0u)
                << "the image is marked changed";
        }
        // Mirroring twice must restore every pixel, including the half alpha in column 0.
        c->MirrorColumns();
        EXPECT_EQ(std::vector<uint32_t>(c->GetPixels(), c->GetPixels() + w * 3), before);
    }
}

}  // namespace
