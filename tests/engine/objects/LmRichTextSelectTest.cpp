// Selection, copy, the caret and links of the rich-text view, through real input where the
// path matters and through the view's handlers elsewhere.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmLinkLabel.h"
#include "engine/objects/LmSprite.h"
#include "host/Display.h"
#include "tests/engine/objects/RichTextTestSupport.h"

namespace {

using lmtest::RichTextFixture;

// Drives selection, copying, link hovering, link pressing and the caret, then reads back the node
// list, the clipboard and the events that other objects received. Most tests call the view's mouse
// handlers directly with points worked out from node positions. The ones about a full drag with a
// key press and about opening links inject real input, after letting the engine run so that it
// knows the view is under the pointer. Node lists taken with Nodes are snapshots of pointers, so
// they are fetched again after nodes have been removed.
class RichTextSelection : public RichTextFixture {
public:
    // The picture is 10 pixels high like the text, so embedding it does not make its line any
    // taller.
    void SetUp() override { AddSolidPicture("Pic.pps", 6, 10, {0xFF000001}); }
    // Screen point inside node n, at its left quarter (or right with right).
    int X(CLmRichText* v, LmGlyphNode* n, bool right = false)
    {
        // The side matters for a drag's end point: in its right part the node is selected too, in
        // its left part the selection stops before it.
        return ScreenX(v, n->x + (right ? n->width - 1 : 1));
    }
    // Measured from the top of the line, not of the node. A small glyph on a tall line hangs
    // lower, but this point still lies on its line.
    int Y(CLmRichText* v, LmGlyphNode* n) { return ScreenY(v, n->lineTop + 2); }
    void Drag(CLmRichText* v, int x0, int y0, int x1, int y1)
    {
        // The three handlers must run in this order, as the press sets the fixed end of the
        // selection and the drag moves the other one.
        v->OnLButtonDown(x0, y0);
        v->OnDrag(x1, y1);
        v->OnLButtonUp(x1, y1);
    }
};

TEST_F(RichTextSelection, DoubleClicksSelectACharacterOrAWord)
{
    CLmRichText* view = MakeView(300, 100, kLmRichSelectable);
    view->AppendText("ab 中文 cd\nef");
    const auto n = Nodes(view);
    struct ClickCase {
        const char* name;
        size_t node;
        bool right;
        std::string selected;
    };
    // Nodes count the blanks and the line feed: a 0, b 1, blank 2, 中 3, 文 4, blank 5, c 6, d 7,
    // line feed 8, e 9, f 10. A Chinese character is selected alone, while Latin letters extend to
    // the nearest blank, line feed or end of text.
    const std::vector<ClickCase> cases = {
        {"left half of a Chinese character", 3, false, "中"},
        {"right half of a Chinese character", 3, true, "中"},
        {"inside a Latin word, up to the space", 1, false, "ab"},
        {"a word ended by a line feed", 7, false, "cd"},
        {"the last word runs to the end", 10, true, "ef"},
    };
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(c.name);
        view->OnDoubleClick(X(view, n[c.node], c.right), Y(view, n[c.node]));
        ASSERT_TRUE(view->HasSelection());
        EXPECT_EQ(view->TextOf(view->GetSelectionFirst(), view->GetSelectionEnd()), c.selected);
        // CopySelection both returns the text and puts it on the clipboard, so both are compared.
        EXPECT_EQ(view->CopySelection(), c.selected);
        EXPECT_EQ(host::GetClipboardText(), c.selected);
    }
    // Without this the selection of the last case would still be there and hide the result of the
    // click on empty space.
    view->ClearSelection();
    view->OnDoubleClick(ScreenX(view, 250), ScreenY(view, 90));
    EXPECT_FALSE(view->HasSelection()) << "nothing under the point";
}

TEST_F(RichTextSelection, CopyGivesKindTextsAndRunsToTheEndOfTheEndPointsLine)
{
    CLmRichText* view = MakeView(300, 100, kLmRichSelectable);
    view->AppendText("ab<z=Pic>cd\nef\ngh");
    const auto n = Nodes(view);
    ASSERT_EQ(n.size(), 11u);
    // The end point is in the right part of 'd', so 'd' is copied, but the line feed after it is
    // not.
    Drag(view, X(view, n[0]), Y(view, n[0]), X(view, n[4], true), Y(view, n[4]));
    EXPECT_EQ(view->CopySelection(), "ab[图片]cd");
    // End point right of the second line's text: up to the end of that line.
    Drag(view, X(view, n[0]), Y(view, n[0]), ScreenX(view, 200), Y(view, n[6]));
    EXPECT_EQ(view->CopySelection(), "ab[图片]cd\nef\n");
    // Backwards, from below the last line: the whole text from the start.
    Drag(view, ScreenX(view, 200), ScreenY(view, 95), X(view, n[0]), Y(view, n[0]));
    EXPECT_EQ(view->CopySelection(), "ab[图片]cd\nef\ngh");
}

TEST_F(RichTextSelection, CopyOrdersItsEndsByTheTextNotByGlyphHeights)
{
    // On a line with a taller glyph the later, taller nodes stand higher than the earlier ones.
    CLmRichText* view = MakeView(300, 100, kLmRichSelectable);
    view->AppendText("ab<size=20>CD<>ef");
    const auto n = Nodes(view);
    ASSERT_EQ(n.size(), 6u);
    // Guards the test's own premise: 'C' is 20 high and starts at the line's top, while 'a' is 10
    // high and starts 10 lower. Ordering the ends by y would put 'C' before 'a'.
    ASSERT_LT(n[2]->y, n[0]->y);
    Drag(view, X(view, n[0]), Y(view, n[0]), X(view, n[2]), Y(view, n[2]));
    // The end point is in the left part of 'C', which is therefore left out.
    EXPECT_EQ(view->CopySelection(), "ab");
    Drag(view, X(view, n[2]), Y(view, n[2]), X(view, n[0]), Y(view, n[0]));
    EXPECT_EQ(view->CopySelection(), "ab") << "backwards";
    Drag(view, X(view, n[1]), Y(view, n[1]), X(view, n[4]), Y(view, n[4]));
    EXPECT_EQ(view->CopySelection(), "bCD");
}

TEST_F(RichTextSelection, ARealDragAndCtrlCPutTheLineOnTheClipboard)
{
    CLmRichText* view = MakeView(300, 100, kLmRichSelectable);
    view->AppendText("hello world\nsecond");
    RunFor(200);  // the input module's hover state sees the view
    const auto n = Nodes(view);
    host::SetClipboardText("");
    Press(X(view, n[0]), Y(view, n[0]));
    // Node 10 is the 'd' of "world", the last one before the line feed.
    DragTo(X(view, n[10], true), Y(view, n[10]));
    Release(X(view, n[10], true), Y(view, n[10]));
    ASSERT_TRUE(view->HasSelection());
    // Control goes down before the C key and is let up only after it, since the copy depends on
    // its state at the moment C arrives.
    host::InjectKey(0x11, true);
    Key(0x43);
    host::InjectKey(0x11, false);
    EXPECT_EQ(host::GetClipboardText(), "hello world");
}

TEST_F(RichTextSelection, DropFirstLineUnderASelectionAndAHoverLeavesNothingDangling)
{
    CLmRichText* view = MakeView(300, 40, kLmRichSelectable | kLmRichLinks);
    view->SetMaxLines(2);
    view->AppendText("<url=http://a.com>\n");
    const auto n = Nodes(view);
    // Hovering a node inside the link makes the view remember the label's id. An id of 0 stands
    // for no link.
    view->OnMouseMove(X(view, n[1]), Y(view, n[1]));
    const int32_t label = view->GetHoveredLinkId();
    ASSERT_NE(label, 0);
    view->SelectAll();
    ASSERT_TRUE(view->HasSelection());
    // Hover, selection and caret now all refer to nodes of the first line, the one that is about
    // to be dropped.
    view->PlaceCaret(n[2]);
    // The view is not in edit mode, so the text is added at the end and the selection is not
    // replaced. That makes four lines with a limit of two: the link's line and "x" go, and n then
    // holds pointers to freed nodes.
    view->AppendText("x\ny\nz\n");  // the link's line goes
    EXPECT_EQ(view->GetHoveredLinkId(), 0);
    EXPECT_FALSE(view->HasSelection());
    RunFor(200);
    EXPECT_FALSE(Exists(label)) << "the label went with its line";
    // Touching what was hovered and selected must not reach freed nodes (ASan).
    view->OnMouseMove(ScreenX(view, 1), ScreenY(view, 1));
    view->CopySelection();
    view->Redraw(1);
    EXPECT_EQ(Text(view), "y\nz\n");
}

TEST_F(RichTextSelection, HoverMovesFromLinkToLinkAndBackToTheArrow)
{
    CLmRichText* view = MakeView(300, 100, kLmRichSelectable | kLmRichLinks);
    view->AppendText("<url=http://a.com> <url=http://b.com> plain");
    const auto n = Nodes(view);
    auto* cursor = MakeOwner();
    // The view's cursor events go to the object with this name, so an ordinary recording object
    // can take the cursor's place.
    cursor->SetName("object_cursor");
    view->OnMouseMove(X(view, n[1]), Y(view, n[1]));
    const int32_t first = view->GetHoveredLinkId();
    // The first link fills nodes 0 to 11, a blank is 12 and the second link fills 13 to 24, so
    // node 15 lies in the second. Node 30 is the last letter of "plain".
    view->OnMouseMove(X(view, n[15]), Y(view, n[15]));
    const int32_t second = view->GetHoveredLinkId();
    EXPECT_NE(first, 0);
    EXPECT_NE(second, 0);
    EXPECT_NE(first, second);
    view->OnMouseMove(X(view, n[30]), Y(view, n[30]));
    EXPECT_EQ(view->GetHoveredLinkId(), 0);
    ASSERT_FALSE(cursor->received.empty());
    EXPECT_EQ(cursor->received.back().eventId, kLmEvArrowCursor) << "plain text shows the arrow";
    // One hand event for each link that was entered.
    EXPECT_EQ(Received(cursor, kLmEvHandCursor), 2);
}

TEST_F(RichTextSelection, WhatIsLeftOfALinkWhoseFirstNodeWentBelongsToNoLabel)
{
    CLmRichText* view = MakeView(300, 100, kLmRichSelectable | kLmRichLinks);
    view->AppendText("<url=http://a.com> <url=http://b.com> plain");
    ASSERT_NE(view->LinkLabelOfNode(Nodes(view)[14]), nullptr);
    view->DeleteNodeAt(13);  // the second link's first node, and with it its label
    const auto n = Nodes(view);
    ASSERT_EQ(Text(view), "http://a.com ttp://b.com plain");
    EXPECT_NE(view->LinkLabelOfNode(n[1]), nullptr) << "the first link is whole";
    // Looking backwards from this node, the next label is that of the first link. The search must
    // not go past that link's end, or the leftover text would open the wrong address.
    EXPECT_EQ(view->LinkLabelOfNode(n[14]), nullptr) << "not the first link's label";
    view->OnMouseMove(X(view, n[14]), Y(view, n[14]));
    EXPECT_EQ(view->GetHoveredLinkId(), 0);
}

TEST_F(RichTextSelection, ALinkPressGivesXdgOpenOneArgument)
{
    lmtest::FakeXdgOpen xdg;
    CLmRichText* view = MakeView(300, 100, kLmRichSelectable | kLmRichLinks);
    view->AppendText("<url=http://e.com/a b>");
    // Ordinary markup accepts this as a link and gives it a label. It is turned down only when it
    // is opened.
    view->AppendText("<url=javascript:alert(1)>");
    RunFor(200);
    const auto n = Nodes(view);
    Click(X(view, n[2]), Y(view, n[2]));
    Deliver();
    Click(X(view, n.back()), Y(view, n.back()));
    Deliver();
    // No call is expected, so this wait has to run its course before the count means anything.
    const auto calls = xdg.WaitForCalls(1, 300);
    EXPECT_EQ(calls.size(), 0u) << "a blank and a script are no web links";
    view->Clear();
    view->AppendText("<url=http://e.com/?q=中>");
    Tick();
    const auto m = Nodes(view);
    Click(X(view, m[3]), Y(view, m[3]));
    Deliver();
    const auto opened = xdg.WaitForCalls(1);
    ASSERT_EQ(opened.size(), 1u);
    // The character is converted to UTF-8, E4 B8 AD, and each byte is percent-encoded. The address
    // stays a single argument.
    EXPECT_EQ(opened[0], std::vector<std::string>{"http://e.com/?q=%E4%B8%AD"});
}

TEST_F(RichTextSelection, TheCaretAfterAFinalLineFeedAndUp)
{
    CLmRichText* view = MakeView(300, 100, kLmRichSelectable | kLmRichEdit);
    view->AppendText("ab\ncd\n");
    // A null node puts the caret behind the last node, here on the empty line after the final line
    // feed.
    view->PlaceCaret(nullptr);
    CLmCanvas* caret = view->GetCaretCanvas();
    ASSERT_NE(caret, nullptr);
    EXPECT_TRUE(view->IsCaretShown());
    const int left = int(view->GetTextCanvas()->GetLeft()), top = int(view->GetTextCanvas()->GetTop());
    EXPECT_EQ(int(caret->GetLeft()), left + 1) << "start of the empty line";
    // The second line starts at 12 and its glyphs are 10 high, so the caret stands at 22, directly
    // under them and not at the next line's usual 24.
    EXPECT_EQ(int(caret->GetTop()), top + 12 + 10);
    view->CaretUp();
    const auto n = Nodes(view);
    EXPECT_EQ(view->GetCaretNode(), n[3]) << "start of the line holding the line feed";
    view->CaretUp();
    EXPECT_EQ(view->GetCaretNode(), n[0]);
    view->CaretRight();
    EXPECT_EQ(view->GetCaretNode(), n[1]);
    view->CaretLeft();
    EXPECT_EQ(view->GetCaretNode(), n[0]);
    view->CaretDown();
    EXPECT_EQ(view->GetCaretNode(), n[3]);

    CLmRichText* flat = MakeView(300, 100, kLmRichSelectable | kLmRichEdit);
    flat->AppendText("ab\ncd");
    flat->PlaceCaret(nullptr);
    flat->CaretUp();
    // With no final line feed the caret is still on the line of "cd", so going up moves it before
    // 'd' and not to the first line.
    EXPECT_EQ(flat->GetCaretNode(), Nodes(flat)[4]) << "before the last node of that line";
}

TEST_F(RichTextSelection, TypingInEditModeGoesBeforeTheCaretAndReplacesTheSelection)
{
    CLmRichText* view = MakeView(300, 100, kLmRichSelectable | kLmRichEdit);
    view->AppendText("ad");
    view->PlaceCaret(Nodes(view)[1]);
    view->AppendText("bc");
    EXPECT_EQ(Text(view), "abcd");
    // The node of 'd' moved from x 5 to 15, so the insertion laid out the rest of the line again.
    EXPECT_EQ(Nodes(view)[3]->x, 15);
    view->SelectAll();
    view->AppendText("x");
    EXPECT_EQ(Text(view), "x");
}

}  // namespace
