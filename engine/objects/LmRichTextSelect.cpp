// The interactive side of the rich-text view: hit testing, selection, copy and paste, the
// edit-mode caret, caret movement, and the pointer over links.
#include <algorithm>
#include <cstring>
#include <string>

#include "engine/core/GameCore.h"
#include "engine/core/LmIds.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmControl.h"
#include "engine/objects/LmInputModule.h"
#include "engine/objects/LmLinkLabel.h"
#include "engine/objects/LmRichText.h"
#include "host/Display.h"
#include "host/Gbk.h"
#include "host/Window.h"

namespace {

constexpr int kVkControl = 0x11;
constexpr int kVkC = 0x43;
// One full pulse of the caret; PlaceCaret hands half of it to PulseAlpha as the length of the fade
// from 1.0 to 0.0.
constexpr uint32_t kCaretPulseMs = 500;
constexpr uint32_t kCaretMask = 0x1C0A3;

}  // namespace

// Subtracts the text canvas's corner and adds the scroll offset: with the canvas at left 100 and
// scrollX_ at 30, screen x 150 becomes document x 80. Without a canvas the point comes back
// unchanged.
CLmRichText::Point CLmRichText::ScreenToDocument(int x, int y)
{
    if (!textCanvas_)
        return {x, y};
    return {int(x - textCanvas_->GetLeft() + scrollX_), int(y - textCanvas_->GetTop() + scrollY_)};
}

// ---- hit testing ---------------------------------------------------------------------------------
LmGlyphNode* CLmRichText::NodeAtPoint(int x, int y)
{
    for (LmGlyphNode* n = head_; n; n = n->next) {
        if (n->flags & kLmNodeHidden)
            continue;
        if (x >= n->x && x < n->x + n->width + n->spacing && y >= n->lineTop &&
            y < n->y + n->height + LineGap(n))
            return n;
    }
    return nullptr;
}

// Finds the node a caret would stand in front of. For a glyph at x 10 with width 9, x 13 gives the
// glyph itself and x 14 the next node. Null means the end of the text or no match, and callers
// treat it as the end.
LmGlyphNode* CLmRichText::NodeNearPoint(int x, int y)
{
    for (LmGlyphNode* n = head_; n; n = n->next) {
        if (n->flags & kLmNodeHidden)
            continue;
        const bool inRow = y >= n->lineTop && y < n->y + n->height + LineGap(n);
        if (inRow && x >= n->x && x < n->x + n->width / 2)
            return n;
        if (inRow && x >= n->x + n->width / 2 && x < n->x + n->width + n->spacing)
            return n->next;
        // In multi-line mode a point that matched no box, such as one right of a short line,
        // settles on the first line feed whose bottom lies below it.
        if (!(style_ & kLmRichHorizontal) && (n->flags & kLmNodeLineFeed) && y < n->y + n->height)
            return n;
    }
    return nullptr;
}

// Differs from NodeNearPoint in the fallback: a point beyond the end of a line gives the first
// node that starts lower down. With lines at 0 and 20 and y at 5, that is the node at 20, which as
// an exclusive end takes in the rest of the upper line.
LmGlyphNode* CLmRichText::NodeNearPointOrBelow(int x, int y)
{
    for (LmGlyphNode* n = head_; n; n = n->next) {
        if (n->flags & kLmNodeHidden)
            continue;
        const bool inRow = y >= n->lineTop && y < n->y + n->height + LineGap(n);
        if (inRow && x >= n->x && x < n->x + n->width / 2)
            return n;
        if (inRow && x >= n->x + n->width / 2 && x < n->x + n->width + n->spacing)
            return n->next;
        if (n->next && n->next->lineTop > y)
            return n->next;
    }
    return nullptr;
}

// Nodes of one line share the same lineTop, so the walk stops at the first node where it changes.
// The given node need not be the first of its line.
LmGlyphNode* CLmRichText::LastNodeOfLine(LmGlyphNode* node)
{
    if (!node)
        return nullptr;
    LmGlyphNode* last = node;
    for (LmGlyphNode* n = node; n && n->lineTop == node->lineTop; n = n->next)
        last = n;
    return last;
}

// ---- selection -----------------------------------------------------------------------------------
void CLmRichText::SelectRange()
{
    LmGlyphNode* a = NodeNearPoint(anchor_.x, anchor_.y);
    LmGlyphNode* b = NodeNearPointOrBelow(end_.x, end_.y);
    if (a == b) {
        // An empty range: nothing highlighted, the selection is gone.
        if (selCanvas_) {
            selCanvas_->Clear();
            selCanvas_->Update();
        }
        selFirst_ = selEnd_ = nullptr;
        return;
    }
    // The user may drag backwards, while HighlightRange walks along next and needs the earlier
    // node first.
    if (Before(a, b))
        HighlightRange(a, b);
    else
        HighlightRange(b, a);
}

// Marks the nodes from first up to but not including end; a null end runs to the tail. The range
// is recorded before the canvas is checked, so it holds even when nothing can be drawn.
void CLmRichText::HighlightRange(LmGlyphNode* first, LmGlyphNode* end)
{
    HideCaret();
    selFirst_ = first;
    selEnd_ = end;
    if (!selCanvas_ || !first)
        return;
    selCanvas_->Clear();
    // ClearSelection hides this canvas, so a new highlight has to show it again.
    selCanvas_->Show();
    selCanvas_->SetTextColor(0x7CA781, 1.0);
    for (LmGlyphNode* n = first; n && n != end; n = n->next) {
        if (n->flags & kLmNodeHidden)
            continue;
        // Nodes are laid out in document coordinates and the canvas covers the view, so the scroll
        // offset comes off. The box includes spacing and line gap, which lets neighbouring boxes
        // meet without holes.
        const int x0 = n->x - scrollX_, y0 = n->lineTop - scrollY_;
        const int x1 = n->x + n->width + n->spacing - scrollX_, y1 = n->y + n->height + LineGap(n) - scrollY_;
        if (x1 > x0 && y1 > y0)
            selCanvas_->DrawRect(x0, y0, x1 - 1, y1 - 1, 1, 0);
    }
    selCanvas_->Update();
}

// Also ends a drag in progress, so a caller that starts a new one must set selecting_ afterwards.
// The points anchor_ and end_ are left as they are.
void CLmRichText::ClearSelection()
{
    if (selCanvas_) {
        selCanvas_->Hide();
        selCanvas_->Clear();
        selCanvas_->Update();
    }
    selFirst_ = selEnd_ = nullptr;
    selecting_ = 0;
}

// A word is a run of nodes between spaces and line feeds. In "ab cd" with the hit on d, the first
// walk starts at a, forgets it at the space and starts again at c, which becomes the left edge.
void CLmRichText::SelectWord(int x, int y)
{
    LmGlyphNode* hit = NodeAtPoint(x, y);
    if (!hit)
        return;
    const auto separator = [](const LmGlyphNode* n) {
        return (n->flags & kLmNodeLineFeed) || ((n->flags & kLmNodeSingle) && n->code[0] == ' ');
    };
    LmGlyphNode* first = nullptr;
    for (LmGlyphNode* n = head_; n; n = n->next) {
        if (separator(n)) {
            if (n == hit)
                break;
            first = nullptr;
            continue;
        }
        if (!first)
            first = n;
        if (n == hit)
            break;
    }
    // When the hit is itself a separator, the walk may stop with the previous word still in first,
    // so the hit is tested here as well.
    if (!first || separator(hit))
        return;
    LmGlyphNode* last = first;
    LmGlyphNode* end = nullptr;
    for (LmGlyphNode* n = first; n; n = n->next) {
        if (separator(n)) {
            end = n;
            break;
        }
        last = n;
    }
    // CopySelection works from these points and not from selFirst_ and selEnd_, so they have to
    // describe the same word as the highlight.
    anchor_ = {first->x, first->lineTop};
    end_ = {last->x + last->width, last->lineTop};
    HighlightRange(first, end);
}

// Returns the copied text, or an empty string for a password field, during a drag, for an empty
// range or when the clipboard refuses it. The nodes are looked up again from anchor_ and end_.
std::string CLmRichText::CopySelection()
{
    if ((style_ & kLmRichPassword) || selecting_)
        return {};
    LmGlyphNode* a = NodeNearPoint(anchor_.x, anchor_.y);
    LmGlyphNode* b = NodeNearPointOrBelow(end_.x, end_.y);
    int refY = end_.y;
    // Text order, not node y: a taller glyph later on a line stands higher than the ones before.
    const bool bFirst = b && (!a || (b != a && Before(b, a)));
    // A null node stands for the end of the text and must end up in b. After the swap the open end
    // belongs to the other point, so refY changes with it.
    if (!a || bFirst) {
        std::swap(a, b);
        refY = anchor_.y;
    }
    if (!a)
        return {};
    std::string text;
    if (b) {
        text = TextOf(a, b);
    } else {
        // With an open end the copy takes the lines that start at or above refY. With lines at 0,
        // 20 and 40 and refY at 25, stop ends on the first node of the line at 40, which is left
        // out.
        LmGlyphNode* stop = a;
        for (LmGlyphNode* n = a; n && n->lineTop <= refY; n = n->next)
            stop = n->next;
        text = TextOf(a, stop);
    }
    if (text.empty())
        return {};
    if (!host::SetClipboardText(text))
        return {};
    return text;
}

void CLmRichText::Paste()
{
    std::string text = host::GetClipboardText();
    // A paste is bounded; the cut never splits a character.
    if (text.size() > kMaxPasteBytes)
        text.resize(host::GbkCutLength(text, kMaxPasteBytes));
    if (!text.empty())
        AppendText(text.c_str());
}

// Either source is enough: the state NoteKey keeps from key messages, or the top bit of the key
// state, which marks a key that is down.
bool CLmRichText::CtrlHeld()
{
    return ctrlDown_ || (uint16_t(host::GetKeyState(kVkControl)) & 0x8000) != 0;
}

void CLmRichText::NoteKey(uint32_t virtualKey, bool down)
{
    if (virtualKey == uint32_t(kVkControl))
        ctrlDown_ = down;
}

// ---- pointer -------------------------------------------------------------------------------------
void CLmRichText::OnLButtonDown(int x, int y)
{
    SetFocusObject(GetId());
    const Point p = ScreenToDocument(x, y);
    LmGlyphNode* n = NodeNearPoint(p.x, p.y);
    LmGlyphNode* hit = NodeAtPoint(p.x, p.y);
    if (hit && (hit->flags & kLmNodeTextLink)) {
        OpenTextLink(hit);
    } else if (hit && (hit->flags & kLmNodeLabelLink)) {
        if (auto* label = dynamic_cast<CLmLinkLabel*>(LinkLabelOfNode(hit)))
            label->Click(x, y);
    }
    if (style_ & kLmRichSelectable) {
        // ClearSelection resets selecting_, so it has to run before the new drag is started below.
        if (selFirst_)
            ClearSelection();
        PlaceCaret(n);
        anchor_ = end_ = p;
        selecting_ = 1;
    }
}

// Ends just the drag; the highlight and both points stay for a later copy.
void CLmRichText::OnLButtonUp(int, int)
{
    selecting_ = 0;
}

void CLmRichText::OnDrag(int x, int y)
{
    if (!selecting_)
        return;
    const host::RECT r = GetTextRect();
    // A pointer above the view counts as its top left corner and one below as its bottom right
    // corner, so the selection reaches to the edge of the visible text and the edge tests below
    // start scrolling.
    if (y < r.top) {
        x = r.left;
        y = r.top;
    } else if (y >= r.bottom) {
        x = r.right - 1;
        y = r.bottom - 1;
    } else {
        x = std::clamp(x, int(r.left), int(r.right) - 1);
    }
    Point p = ScreenToDocument(x, y);
    const int half = fontSize_ / 2;
    if (y == r.top) {
        ScrollUpBy();
        // p was computed before the scroll, so its row is taken again from the new scrollY_;
        // otherwise the selection would end on a row that has moved.
        p.y = scrollY_;
    } else if (y == r.bottom - 1) {
        ScrollDownBy();
        p.y = scrollY_ + int(viewHeight_) - 1;
    }
    if (x == r.left && scrollX_ > 0) {
        scrollX_ = std::max(0, scrollX_ - half);
        RequestRedraw();
    } else if (x == r.right - 1 && scrollX_ + int(viewWidth_) < contentWidth_) {
        // Moves half a font size per drag event and stops at the end of the content: with content
        // 300, view 200, font size 16 and scrollX_ at 96, the step of 8 is cut to reach 100.
        scrollX_ = std::min(contentWidth_ - int(viewWidth_), scrollX_ + half);
        RequestRedraw();
    }
    end_ = p;
    SelectRange();
}

// A double-byte character is selected by itself, since such text has no spaces between words;
// anything else selects the word around it.
void CLmRichText::OnDoubleClick(int x, int y)
{
    if (!(style_ & kLmRichSelectable))
        return;
    if (selFirst_)
        ClearSelection();
    const Point p = ScreenToDocument(x, y);
    LmGlyphNode* n = NodeAtPoint(p.x, p.y);
    if (!n)
        return;
    selecting_ = 1;
    if (n->flags & kLmNodeDouble) {
        anchor_ = {n->x, n->lineTop};
        end_ = n->next ? Point{n->next->x, n->next->lineTop} : Point{n->x + n->width, n->lineTop};
        // When the next node starts another line, the end stays on this one, at the last pixel of
        // the glyph's box. For x 40, width 16 and spacing 2 that is 57, in the right half, so the
        // lookup still yields the next node.
        if (n->next && n->next->lineTop != n->lineTop)
            end_ = {n->x + n->width + n->spacing - 1, n->lineTop};
        HighlightRange(n, n->next);
    } else {
        SelectWord(p.x, p.y);
    }
    selecting_ = 0;
}

void CLmRichText::OnKeyDown(uint32_t virtualKey, uint32_t)
{
    if (virtualKey == kVkC && CtrlHeld() && !selecting_)
        CopySelection();
}

// Tracks which link label is under the pointer by its id, with 0 for none. The id is looked up
// again when needed, so a label deleted in the meantime is just not found.
void CLmRichText::OnMouseMove(int x, int y)
{
    const Point p = ScreenToDocument(x, y);
    LmGlyphNode* n = NodeAtPoint(p.x, p.y);
    if (n && (n->flags & kLmNodeTextLink)) {
        SetHandCursor();
        return;
    }
    if (n && (n->flags & kLmNodeLabelLink)) {
        auto* label = dynamic_cast<CLmLinkLabel*>(LinkLabelOfNode(n));
        if (!label)
            return;
        if (label->GetId() != hoveredLink_) {
            // The old label is told of the leave before the new one is told of the enter, and
            // moves within the same label send neither.
            if (auto* old =
                    dynamic_cast<CLmLinkLabel*>(hoveredLink_ ? FindObjectById(hoveredLink_) : nullptr))
                old->OnPointerLeave(x, y);
            label->OnPointerEnter(x, y);
            hoveredLink_ = label->GetId();
        }
        label->SetHandCursor(x, y);
        return;
    }
    SetArrowCursor();
    if (auto* old = dynamic_cast<CLmLinkLabel*>(hoveredLink_ ? FindObjectById(hoveredLink_) : nullptr))
        old->OnPointerLeave(x, y);
    hoveredLink_ = 0;
}

void CLmRichText::SetHandCursor()
{
    LmShowHandCursor(this);
}
void CLmRichText::SetArrowCursor()
{
    LmShowArrowCursor(this);
}

// ---- links ---------------------------------------------------------------------------------------
void CLmRichText::AddLink(LmGlyphNode* first, int32_t labelId)
{
    // emplace keeps an existing entry: a second id for the same first node is ignored.
    links_.emplace(first, labelId);
}

CLmObject* CLmRichText::LinkObjectOfNode(LmGlyphNode* first)
{
    const auto it = links_.find(first);
    return it == links_.end() ? nullptr : FindObjectById(it->second);
}

CLmObject* CLmRichText::LinkLabelOfNode(LmGlyphNode* node)
{
    // The label whose run holds the node: text before a link or between two is no link's.
    LmGlyphNode* start = nullptr;
    for (LmGlyphNode* n = head_; n; n = n->next) {
        if (n->flags & kLmNodeLabelFirst)
            start = n;
        if (n == node)
            return start ? LinkObjectOfNode(start) : nullptr;
        // The run is closed after the comparison above, so its last node still belongs to the
        // label, even when one node is both first and last.
        if (n->flags & kLmNodeLabelLast)
            start = nullptr;
    }
    return nullptr;
}

// Collects neighbouring text-link nodes into one string and opens it once the run that holds the
// node ends. Links with no other node between them therefore count as one.
void CLmRichText::OpenTextLink(LmGlyphNode* node)
{
    std::string run;
    bool holds = false;
    // The loop has no end test because null is handled like a node that ends a run: a link at the
    // very end of the text is opened in that pass, and either way the method returns before
    // n->next is read.
    for (LmGlyphNode* n = head_;; n = n->next) {
        if (n && (n->flags & kLmNodeTextLink)) {
            run += TextOf(n, n->next);
            holds = holds || n == node;
            continue;
        }
        if (holds) {
            OpenLink(run.c_str());
            return;
        }
        run.clear();
        if (!n)
            return;
    }
}

// ---- caret ---------------------------------------------------------------------------------------
bool CLmRichText::IsCaretShown()
{
    return caretCanvas_ && caretCanvas_->IsShown();
}

// Needs the selection canvas, which the caret is attached to and lies just above. The size given
// here is provisional, as PlaceCaret sets the height for each position.
void CLmRichText::CreateCaret()
{
    if (caretCanvas_ || !selCanvas_)
        return;
    caretCanvas_ = CreateCanvas(1, 10, 0);
    if (!caretCanvas_)
        return;
    caretCanvas_->SetDepth(selCanvas_->GetDepth() + 0.01);
    caretCanvas_->AddFlags(LM_OBJ_MOUSE_TRANSPARENT);
    const host::RECT r = GetTextRect();
    caretCanvas_->SetClipRect(r.left, r.top, r.right, r.bottom);
    selCanvas_->AttachChild(caretCanvas_, kCaretMask);
    caretCanvas_->SetTextColor(colour_, 1.0);
    caretCanvas_->Hide();
}

// Puts the caret in front of the node, or at the end of the text for null. caretNode_ is stored
// first, so the position is kept even while there is no canvas to show it.
void CLmRichText::PlaceCaret(LmGlyphNode* node)
{
    caretNode_ = node;
    if (!caretCanvas_ || !textCanvas_)
        return;
    const int L = int(textCanvas_->GetLeft()), T = int(textCanvas_->GetTop());
    int x = 0, h = 0, bottom = 0;
    if (node) {
        x = L + node->x - scrollX_;
        h = node->y + node->height - node->lineTop;
        bottom = T + node->lineTop - scrollY_ + h;
    } else if (tail_ && (tail_->flags & kLmNodeLineFeed) && !(style_ & kLmRichHorizontal)) {
        x = L + 1;
        h = tail_->y + tail_->height - tail_->lineTop;
        bottom = T + tail_->lineTop - scrollY_ + tail_->height + h;
    } else if (tail_) {
        x = L + tail_->x + tail_->width - scrollX_;
        h = tail_->y + tail_->height - tail_->lineTop;
        bottom = T + tail_->lineTop - scrollY_ + h;
    } else {
        x = L + 1;
        h = (style_ & kLmRichHorizontal) ? int(viewHeight_) : fontSize_;
        bottom = T + h;
    }
    h = std::max(1, h);
    caretCanvas_->ResizeBuffer(1, h);
    caretCanvas_->CLmObject::Resize(1, h);
    // Must follow the resize, since it paints as many rows as the buffer now has.
    FillCaret();
    caretCanvas_->Show();
    // SetPos takes the centre of the object, so half the height comes off the bottom edge.
    caretCanvas_->SetPos(x + 1, bottom - h / 2.0);
    caretCanvas_->Update();
    // Ends the earlier pulse first, so that repeated moves do not leave several running on the
    // same canvas.
    StopActionsOfObject(caretCanvas_->GetId());
    PulseAlpha(caretCanvas_, 1.0, -1, kCaretPulseMs / 2, 1.0, 0.0, nullptr);
    // The input method's candidates follow the caret (client coordinates = engine ones).
    host::RECT rect{};
    rect.left = x;
    rect.top = bottom - h;
    rect.right = x + 1;
    rect.bottom = bottom;
    if (GameCore* core = GetCore())
        host::SetTextInputRect(core->GetWindowHandle(), rect);
}

void CLmRichText::FillCaret()
{
    // One column: the rectangle drawing wants two, so the pixels are set one by one.
    const uint32_t colour = caretCanvas_->GetTextColor();
    for (int y = 0; y < caretCanvas_->GetPixelHeight(); ++y)
        caretCanvas_->SetPixel(0, y, colour);
    caretCanvas_->Update();
}

// Leaves caretNode_ alone, so the place is remembered while a selection hides the caret.
void CLmRichText::HideCaret()
{
    if (!caretCanvas_)
        return;
    StopActionsOfObject(caretCanvas_->GetId());
    caretCanvas_->Hide();
    caretCanvas_->Update();
}

void CLmRichText::OnFocusLost()
{
    caretNode_ = nullptr;
    HideCaret();
    if (style_ & kLmRichHideOnFocusLoss) {
        Hide();
        Update();
    }
}

// ---- caret movement ------------------------------------------------------------------------------
void CLmRichText::CaretLeft()
{
    if (selecting_)
        return;
    if (selFirst_) {
        LmGlyphNode* first = selFirst_;
        ClearSelection();
        PlaceCaret(first);
        return;
    }
    if (!IsCaretShown() || caretNode_ == head_ || !head_)
        return;
    LmGlyphNode* prev = caretNode_ ? PreviousNode(caretNode_) : tail_;
    if (!prev)
        return;
    // Set before any scrolling, because the scrolling branches do not call PlaceCaret themselves.
    caretNode_ = prev;
    if (prev->x < scrollX_) {
        scrollX_ = prev->x;
        RequestRedraw();
    } else if (prev->lineTop < scrollY_) {
        ScrollUpBy();
    } else {
        PlaceCaret(prev);
    }
}

void CLmRichText::CaretRight()
{
    if (selecting_)
        return;
    if (selFirst_) {
        LmGlyphNode* end = selEnd_;
        ClearSelection();
        PlaceCaret(end);
        return;
    }
    if (!IsCaretShown() || !caretNode_)
        return;
    LmGlyphNode* next = caretNode_->next;
    if (!next) {
        // Scrolls before placing, because PlaceCaret computes the position from the current scroll
        // offsets.
        ScrollToEnd();
        PlaceCaret(nullptr);
        return;
    }
    caretNode_ = next;
    const int right = next->x + next->width;
    if ((style_ & kLmRichHorizontal) && right + 2 > scrollX_ + int(viewWidth_)) {
        scrollX_ = right - int(viewWidth_) - 1;
        RequestRedraw();
    } else if (!(style_ & kLmRichHorizontal) && next->y + next->height > scrollY_ + int(viewHeight_)) {
        ScrollDownBy();
    } else {
        PlaceCaret(next);
    }
}

void CLmRichText::CaretUp()
{
    if (selecting_ || !head_)
        return;
    if (selFirst_) {
        LmGlyphNode* first = selFirst_;
        ClearSelection();
        PlaceCaret(first);
    }
    if (!IsCaretShown())
        return;
    int column = 0, y = 0;
    if (caretNode_) {
        if (caretNode_->lineTop == documentTop_)
            return;
        column = caretNode_->x;
        y = caretNode_->lineTop;
        // Steps up pixel by pixel until FindNodeAt answers with a different node, which gives a y
        // in the line above whatever the line heights are. documentTop_ bounds the walk.
        LmGlyphNode* at = FindNodeAt(y);
        while (y > documentTop_ && FindNodeAt(y) == at)
            --y;
    } else {
        column = (tail_->flags & kLmNodeLineFeed) ? 0 : tail_->x + tail_->width;
        y = tail_->lineTop;
    }
    LmGlyphNode* target = NodeNearPoint(column, y);
    if (!target)
        target = LastNodeOfLine(FindNodeAt(y));
    if (!target)
        return;
    if (target->lineTop < scrollY_) {
        caretNode_ = target;
        ScrollUpBy();
    } else {
        PlaceCaret(target);
    }
}

// A null caretNode_ is already the end of the text, so there is nothing below. It is tested again
// after a selection is dropped, because selEnd_ may be null too.
void CLmRichText::CaretDown()
{
    if (selecting_ || !head_ || !caretNode_)
        return;
    if (selFirst_) {
        LmGlyphNode* end = selEnd_;
        ClearSelection();
        PlaceCaret(end);
        if (!caretNode_)
            return;
    }
    if (!IsCaretShown())
        return;
    LmGlyphNode* line = caretNode_->next;
    // Finds the first node of the next line; if there is none, the caret goes to the end of the
    // text.
    while (line && line->lineTop == caretNode_->lineTop)
        line = line->next;
    if (!line) {
        ScrollToEnd();
        PlaceCaret(nullptr);
        return;
    }
    LmGlyphNode* target = NodeNearPoint(caretNode_->x, line->lineTop);
    if (!target)
        target = LastNodeOfLine(line);
    // The scroll comes first so that PlaceCaret works with the new scrollY_.
    if (target && target->y + target->height >= scrollY_ + int(viewHeight_))
        ScrollDownBy();
    PlaceCaret(target);
}
