// The rich-text view: line layout, line limit, drawing, scrolling and freeing nodes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmScrollBar.h"
#include "tests/engine/objects/RichTextTestSupport.h"

namespace {

using lmtest::RichTextFixture;

// Fills views with text and checks where the nodes land, what is drawn, how far the view scrolls
// and what is left after lines, ranges or embedded objects are removed. Most expected numbers rest
// on the default size of 10: a single-byte glyph is 5 wide, a double-byte one 10, and lines are 12
// apart. Positions are in document coordinates, which do not start again at 0 when the first lines
// are dropped, so scrolling is measured from the document top. Bars and embedded objects are
// brought up to date by a deferred redraw, for which the tests let the engine run.
class RichTextLayout : public RichTextFixture {};

struct Place {
    // x and y are the glyph's own corner, while lineTop is shared by the whole line. The two
    // heights differ wherever a glyph is shorter than the tallest one on its line.
    int x, y, lineTop;
};

TEST_F(RichTextLayout, NodesArePlacedByTheLineRules)
{
    struct LayoutCase {
        const char* name;
        int viewWidth;
        uint32_t style;
        // Fills the view in the test's own steps, since several cases change the size or spacing
        // between two appends.
        std::function<void(CLmRichText*)> fill;
        std::vector<Place> places;
    };
    // Glyphs stand on the bottom of their line: once a 20 high 'C' joins, "ab" drops to y 10. The
    // distance to the next line grows with the tallest glyph, 12 for size 10 and 48 for size 40.
    // At size 15 a single glyph is 7 wide and a double one 15, so 'b' starts at 22. A spacing of 1
    // adds 1 and 2 to them, 8 + 17 = 25. In horizontal mode a line feed does not end the line but
    // takes 5 pixels like any glyph.
    const std::vector<LayoutCase> cases = {
        {"two appends continue the line",
         200,
         0,
         [](CLmRichText* v) {
             v->AppendText("ab");
             v->AppendText("cd");
         },
         {{0, 0, 0}, {5, 0, 0}, {10, 0, 0}, {15, 0, 0}}},
        {"a taller glyph re-places the line on its bottom",
         200,
         0,
         [](CLmRichText* v) {
             v->AppendText("ab");
             v->SetFontSize(20);
             v->AppendText("C");
         },
         {{0, 10, 0}, {5, 10, 0}, {10, 0, 0}}},
        {"a line feed ends the line, a CR is no node",
         200,
         0,
         [](CLmRichText* v) { v->AppendText("a\r\nb"); },
         {{0, 0, 0}, {5, 0, 0}, {0, 12, 12}}},
        {"wrapping at the view width",
         20,
         0,
         [](CLmRichText* v) { v->AppendText("abcde"); },
         {{0, 0, 0}, {5, 0, 0}, {10, 0, 0}, {15, 0, 0}, {0, 12, 12}}},
        {"a glyph wider than the view starts the next line alone",
         30,
         0,
         [](CLmRichText* v) {
             v->AppendText("a");
             v->SetFontSize(40);
             v->AppendText("中");
             v->SetFontSize(10);
             v->AppendText("b");
         },
         {{0, 0, 0}, {0, 12, 12}, {0, 12 + 48 + 10 - 10, 12 + 48}}},
        {"odd size: single glyphs are size / 2 wide",
         200,
         0,
         [](CLmRichText* v) {
             v->SetFontSize(15);
             v->AppendText("a中b");
         },
         {{0, 0, 0}, {7, 0, 0}, {22, 0, 0}}},
        {"character spacing, doubled for double-byte glyphs",
         200,
         0,
         [](CLmRichText* v) {
             v->SetFontSize(15);
             v->SetCharSpacing(1);
             v->AppendText("a中b");
         },
         {{0, 0, 0}, {8, 0, 0}, {25, 0, 0}}},
        {"horizontal mode sits on the bottom row",
         200,
         kLmRichHorizontal,
         [](CLmRichText* v) {
             v->AppendText("a\nb");
             v->SetFontSize(20);
             v->AppendText("c");
         },
         {{0, 100 - 10 - 1, 0}, {5, 100 - 10 - 1, 0}, {10, 100 - 10 - 1, 0}, {15, 100 - 20 - 1, 0}}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        CLmRichText* view = MakeView(c.viewWidth, 100, c.style);
        c.fill(view);
        const auto nodes = Nodes(view);
        // Stops the test on a different node count, because the loop indexes the expected places
        // with the node's number.
        ASSERT_EQ(nodes.size(), c.places.size());
        for (size_t i = 0; i < nodes.size(); ++i) {
            EXPECT_EQ(nodes[i]->x, c.places[i].x) << "node " << i;
            EXPECT_EQ(nodes[i]->y, c.places[i].y) << "node " << i;
            EXPECT_EQ(nodes[i]->lineTop, c.places[i].lineTop) << "node " << i;
        }
        root->DeleteObject(view, 0);
    }
}

TEST_F(RichTextLayout, TheLineLimitDropsTheFirstLines)
{
    CLmRichText* view = MakeView(200, 30, 0);
    view->SetMaxLines(3);
    // Five lines for a limit of three: "a" and "b" are dropped as the later ones arrive. The empty
    // line after the last line feed is not counted.
    for (int i = 0; i < 5; ++i)
        view->AppendText((std::string(1, char('a' + i)) + "\n").c_str());
    EXPECT_EQ(view->GetLineCount(), 3);
    EXPECT_EQ(Text(view), "c\nd\ne\n");
    // Two dropped lines of 12 pixels each. The lines that stay keep their positions, and the top
    // of the document moves down instead.
    EXPECT_EQ(view->GetDocumentTop(), 24);
    EXPECT_GE(view->GetScrollY(), view->GetDocumentTop()) << "scroll y is raised to the new top";
    view->ScrollToEnd();
    // The last page ends at the document's bottom, so the dropped height has to be part of the
    // sum. Counting from 0 would stop 24 pixels short.
    EXPECT_EQ(view->GetScrollY(), view->GetDocumentTop() + view->GetContentHeight() - 30);
    const int end = view->GetScrollY();
    view->ScrollUp();
    // One step up and one down must cancel out. A lower bound or an upper bound that ignored the
    // document top would leave the view somewhere else.
    view->ScrollDown();
    EXPECT_EQ(view->GetScrollY(), end) << "scrolling down still reaches the last page";
}

TEST_F(RichTextLayout, ClearKeepsTwoFacesAndUnregisteredFacesShareOneEntry)
{
    CLmRichText* view = MakeView(200, 100, 0);
    EXPECT_EQ(view->GetFaceCount(), 2) << "Create ends with Clear";
    // Sans and Serif are not registered, 黑体 is.
    view->AppendText("<face=Sans>a<face=Serif>b<face=黑体>c");
    const auto nodes = Nodes(view);
    ASSERT_EQ(nodes.size(), 3u);
    // Nodes point to a face entry and hold no name of their own. Both unregistered names were
    // written into the same spare entry, so the first node now reads Serif as well.
    EXPECT_EQ(nodes[0]->face, nodes[1]->face) << "one spare entry";
    EXPECT_STREQ(nodes[1]->face, "Serif");
    EXPECT_STREQ(nodes[2]->face, "黑体");
    EXPECT_NE(nodes[2]->face, nodes[0]->face);
    // Thirty calls are more than the table can hold, whatever was in it before.
    for (int i = 0; i < 30; ++i)
        view->AddFace("x");
    EXPECT_EQ(view->GetFaceCount(), CLmRichText::kFaceCount) << "AddFace beyond 20 does nothing";
    EXPECT_EQ(view->FindFace("unknown"), nullptr);
}

TEST_F(RichTextLayout, DrawingPutsEachGlyphInItsColourAndScrollingReusesTheCache)
{
    CLmRichText* view = MakeView(100, 36, 0);
    view->AppendText("<c=255>a\n<c=65280>b\nc\nd\ne\nf\n");
    view->Redraw(0);
    CLmCanvas* text = view->GetTextCanvas();
    // The sample point lies inside the first 5 by 10 glyph cell. The second line is the same point
    // 12 pixels further down.
    EXPECT_EQ(text->GetPixel(2, 5), 0x0000FFu) << "red a";
    EXPECT_EQ(text->GetPixel(2, 12 + 5), 0x00FF00u) << "green b";
    EXPECT_EQ(text->GetPixelAlpha(50, 5), 0) << "nothing right of the glyphs";
    // Scrolling by exactly one line keeps two of the three visible rows, so their pixels can be
    // moved and only the new row has to be drawn.
    view->ScrollTo(view->GetDocumentTop() + 12);
    view->Redraw(1);
    EXPECT_EQ(text->GetPixel(2, 5), 0x00FF00u) << "b is now on the first row";
    // Row 35 is in the gap below the third line, whose glyphs end at row 33. Pixels left over from
    // before the scroll would show up here.
    EXPECT_EQ(text->GetPixelAlpha(2, 12 * 3 - 1), 0);
}

TEST_F(RichTextLayout, PasswordViewsNeverCopy)
{
    host::SetClipboardText("before");
    CLmRichText* view = MakeView(100, 20, kLmRichPassword | kLmRichSelectable);
    view->AppendText("secret");
    view->SelectAll();
    EXPECT_EQ(view->CopySelection(), "");
    // The copy event is a second way to the clipboard, apart from the direct call, and has to
    // respect the password style too.
    LmEvent copy{};
    copy.targetId = view->GetId();
    copy.eventId = kLmEvRichCopy;
    view->OnEvent(&copy);
    EXPECT_EQ(host::GetClipboardText(), "before") << "a password view never copies";
}

TEST_F(RichTextLayout, EventsThatCarryBlocksAndPositions)
{
    CLmRichText* view = MakeView(100, 24, 0);
    // The block must come from the engine's event allocator because the view frees it after use.
    // Four bytes hold "a", the line feed, "b" and the terminating zero.
    auto* block = static_cast<char*>(LmAllocEventBlock(4));
    std::memcpy(block, "a\nb", 4);
    LmEvent append{};
    append.targetId = view->GetId();
    append.eventId = kLmEvRichAppend;
    append.p1 = reinterpret_cast<intptr_t>(block);
    view->OnEvent(&append);  // freed by the view (ASan)
    EXPECT_EQ(Text(view), "a\nb");
    // The first "x" continues the line of "b", so this makes seven lines, far more than the 24
    // pixels of the view can show.
    for (int i = 0; i < 6; ++i)
        view->AppendText("x\n");
    struct ScrollCase {
        double value;
        int expected;
    };
    // The highest scroll position, at which the last page ends with the text.
    const int last = view->GetDocumentTop() + view->GetContentHeight() - 24;
    for (const ScrollCase& c : std::vector<ScrollCase>{{12, 12}, {-50, 0}, {1e9, last}}) {
        double value = c.value;
        LmEvent e{};
        e.targetId = view->GetId();
        e.eventId = kLmEvScrollPosition;
        // The event carries the address of a double, not the number itself, so the variable has to
        // live until OnEvent returns.
        e.p1 = reinterpret_cast<intptr_t>(&value);
        view->OnEvent(&e);
        EXPECT_EQ(view->GetScrollY(), c.expected) << c.value;
    }
    // Neither a NaN nor an infinity can be turned into a pixel position. They are dropped and not
    // clamped, unlike 1e9, which ends up at the last page.
    for (double bad : {std::nan(""), HUGE_VAL}) {
        LmEvent e{};
        e.targetId = view->GetId();
        e.eventId = kLmEvScrollPosition;
        e.p1 = reinterpret_cast<intptr_t>(&bad);
        view->OnEvent(&e);
        EXPECT_EQ(view->GetScrollY(), last) << "ignored";
    }
    LmEvent none{};
    none.targetId = view->GetId();
    none.eventId = kLmEvScrollPosition;
    // The position is null here. The view has to test it before reading the number, and it stays
    // where it was.
    view->OnEvent(&none);
    EXPECT_EQ(view->GetScrollY(), last);
    LmEvent clear{};
    clear.targetId = view->GetId();
    clear.eventId = kLmEvRichClear;
    view->OnEvent(&clear);
    EXPECT_EQ(view->GetNodeCount(), 0);
    view->ScrollUp();
    view->ScrollDown();
    EXPECT_EQ(view->GetScrollY(), 0) << "nothing to scroll";
}

TEST_F(RichTextLayout, DeletingKeepsTheListAndItsLayoutSound)
{
    CLmRichText* view = MakeView(20, 100, 0);
    view->AppendText("abcdefgh");  // two lines of four
    view->DeleteNodeAt(1);
    EXPECT_EQ(Text(view), "acdefgh");
    const auto nodes = Nodes(view);
    // The view takes four glyphs of 5 pixels to a line. With 'b' gone, 'e' moves up to the end of
    // the first line and 'f' starts the second.
    EXPECT_EQ(nodes[3]->x, 15);
    EXPECT_EQ(nodes[4]->lineTop, 12) << "relaid out after the deletion";
    // An index past the end changes nothing.
    view->DeleteNodeAt(100);
    EXPECT_EQ(view->GetNodeCount(), 7);
    // The end node belongs to the range, so giving the same node twice deletes exactly that one.
    view->DeleteRange(nodes[0], nodes[0]);
    EXPECT_EQ(Text(view), "cdefgh");
    const auto rest = Nodes(view);
    view->DeleteRange(rest[3], rest[1]);  // an end before first: refused
    LmGlyphNode stranger{};
    view->DeleteRange(&stranger, nullptr);  // not a node of this view: refused
    EXPECT_EQ(Text(view), "cdefgh");
    // A null end stands for the end of the list. After it the list must be fit for new text, so
    // its ends may not point at freed nodes.
    view->DeleteRange(view->GetHead(), nullptr);
    EXPECT_EQ(view->GetNodeCount(), 0);
    EXPECT_EQ(view->GetHead(), nullptr);
    view->AppendText("again");
    EXPECT_EQ(Text(view), "again");
}

TEST_F(RichTextLayout, TheScrollBarAppearsWithTheContentAndTakesItsWidth)
{
    AddSolidPicture("BarBack.pps", 8, 30, {0xFF101010});
    AddSolidPicture("BarThumb.pps", 8, 10, {0xFF202020});
    // The views read the names of the bar's pictures from these properties of the root, so they
    // have to be set before the view is created.
    root->SetStringProperty(22, "BarBack");
    root->SetStringProperty(23, "BarThumb");
    CLmRichText* view = MakeView(200, 36, kLmRichScrollBars);
    ASSERT_NE(view->GetScrollBar(false), nullptr);
    EXPECT_FALSE(view->IsScrollBarShown(false));
    EXPECT_EQ(view->GetViewWidth(), 200);
    // Two lines fit into the height of 36, so the bar exists but stays hidden and the text keeps
    // the full width.
    view->AppendText("a\nb\n");
    RunFor(30);  // the deferred redraw updates the bars
    EXPECT_FALSE(view->IsScrollBarShown(false));
    view->AppendText("c\nd\ne\nf\n");
    RunFor(30);
    EXPECT_TRUE(view->IsScrollBarShown(false));
    EXPECT_EQ(view->GetViewWidth(), 200 - 8) << "the bar is as wide as its picture";
    // Both x values are centres. The text is 192 wide and the bar 8, so half of each, 96 + 4,
    // places the bar directly against the text's right edge.
    EXPECT_EQ(int(view->GetScrollBar(false)->GetX()), int(view->GetTextCanvas()->GetX()) + 96 + 4);
    view->SetTextOrigin(0, 0);
    // Laying out again must start from the original 200. Starting from the reduced 192 would take
    // off another 8 pixels each time.
    EXPECT_EQ(view->GetViewWidth(), 200 - 8) << "laid out again from the size given";
    double top = 0;
    LmEvent position{};
    position.targetId = view->GetId();
    position.eventId = kLmEvScrollPosition;
    position.p1 = reinterpret_cast<intptr_t>(&top);
    view->OnEvent(&position);
    EXPECT_EQ(view->GetScrollY(), 0) << "the bar's position moves the view";
    view->Clear();
    EXPECT_FALSE(view->IsScrollBarShown(false));
    // Clear hides the bar and gives its width back at once, with no wait for the deferred redraw.
    EXPECT_EQ(view->GetViewWidth(), 200);
    root->SetStringProperty(22, "");
    CLmRichText* bare = MakeView(200, 36, kLmRichScrollBars);
    bare->AppendText("a\nb\nc\nd\ne\nf\n");
    RunFor(30);
    EXPECT_EQ(bare->GetViewWidth(), 200) << "no picture: an invisible bar takes no room";
}

TEST_F(RichTextLayout, AGrowingViewTakesTheContentsHeightAndKeepsItsTop)
{
    CLmRichText* view = MakeView(200, 100, kLmRichGrow);
    const double top = view->GetTop();
    view->AppendText("a\nb");
    // The last line counts only its glyph height without the gap below it, so a third line adds 12
    // and makes 34.
    EXPECT_EQ(view->GetViewHeight(), 22) << "two lines: 12 + 10";
    EXPECT_DOUBLE_EQ(view->GetTop(), top);
    view->AppendText("\nc");
    EXPECT_EQ(view->GetViewHeight(), 34);
    EXPECT_DOUBLE_EQ(view->GetTop(), top);
    EXPECT_EQ(Text(view), "a\nb\nc") << "the relayout keeps every node";
}

TEST_F(RichTextLayout, AKeptObjectLeavesTheTextWithItsNode)
{
    AddSolidPicture("Pic.pps", 6, 4, {0xFF000001});
    CLmRichText* view = MakeView(200, 100, 0);
    view->AppendText("a<z=Pic>b");
    RunFor(200);
    int32_t id = 0;
    // An object node keeps the id of its object in the first four bytes of its code. They are
    // copied out because the character array need not be aligned for an int32.
    std::memcpy(&id, Nodes(view)[1]->code, 4);
    CLmObject* kept = view->FindObjectById(id);
    ASSERT_NE(kept, nullptr);
    ASSERT_TRUE(view->GetTextCanvas()->HasChild(id)) << "drawn: attached to the text";
    // The 0 keeps the object alive. Only its node goes, and the next redraw has to detach the
    // object from the text canvas, where it would otherwise still be drawn.
    view->RemoveEmbeddedObject(id, 0);
    RunFor(200);
    ASSERT_TRUE(Exists(id));
    EXPECT_FALSE(view->GetTextCanvas()->HasChild(id)) << "no longer drawn over the text";
    EXPECT_EQ(kept->IsShown(), 0);
}

TEST_F(RichTextLayout, EngineServicesRunOnAViewSeeTheEngineViewNotTheTextArea)
{
    CLmRichText* view = MakeView(200, 100, 0);
    EXPECT_EQ(view->GetViewWidth(), 200) << "the text area";
    EXPECT_EQ(view->GetEngineViewWidth(), kViewWidth);
    EXPECT_EQ(view->GetEngineViewHeight(), kViewHeight);
    // The qualified call reaches the base class directly and must still give the engine's width,
    // as shared services ask for it by this name.
    EXPECT_EQ(view->CLmEngineObject::GetViewWidth(), kViewWidth);
    // The board is centred on the engine view and at most half its width wide, whoever shows it.
    view->ShowSystemBoard(std::string(100, 'x').c_str(), 0);
    CLmCanvas* board = view->FindSystemBoard();
    ASSERT_NE(board, nullptr);
    EXPECT_DOUBLE_EQ(board->GetX(), kViewWidth / 2);
    EXPECT_DOUBLE_EQ(board->GetY(), kViewHeight / 2);
    // A text of 100 characters is wide enough to hit the limit of half the engine view, and the
    // board adds 20 pixels to it.
    EXPECT_EQ(board->GetPixelWidth(), kViewWidth / 2 + 20);
}

TEST_F(RichTextLayout, RemovingAnEmbeddedObjectMayKeepIt)
{
    AddSolidPicture("Pic.pps", 6, 4, {0xFF000001});
    CLmRichText* view = MakeView(200, 100, 0);
    view->AppendText("a<z=Pic>b<z=Pic>");
    auto n = Nodes(view);
    int32_t kept = 0, dropped = 0;
    std::memcpy(&kept, n[1]->code, 4);
    std::memcpy(&dropped, n[3]->code, 4);
    view->RemoveEmbeddedObject(kept, 0);
    // A second argument of 1 deletes the object together with its node.
    view->RemoveEmbeddedObject(dropped, 1);
    // No node holds this id, so the call must leave the text alone.
    view->RemoveEmbeddedObject(12345, 1);
    RunFor(200);
    EXPECT_EQ(Text(view), "ab");
    EXPECT_TRUE(Exists(kept));
    EXPECT_FALSE(Exists(dropped));
    view->Redraw(0);
    // 'a' is 5 wide, and the 6 pixels of the picture that stood between the two letters are closed
    // up.
    EXPECT_EQ(Nodes(view)[1]->x, 5) << "b moved into the picture's place";
}

}  // namespace
