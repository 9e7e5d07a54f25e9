/*
 * Turns key and character events into edits of the glyph list that the rich-text base lays out and
 * draws. OnEvent takes key-down and character events itself and leaves the others to the base. A
 * key goes to OnKey, which edits, moves the caret or reports it unhandled so that the base gets
 * it; a character goes to AppendText, where the length limit is applied. Prompt and recalled lines
 * are ordinary content, so both clear the box before they are written. Submit hands a separate
 * copy of the text to the target.
 */
#include "engine/objects/LmRichEdit.h"

#include <cstring>

#include "engine/core/LmIds.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmInputModule.h"
#include "engine/objects/LmSprite.h"
#include "host/Display.h"
#include "host/Gbk.h"

namespace {

constexpr uint32_t kEditStyle = 0x24006;  // auto-scroll, selectable, edit mode, immediate redraw
constexpr int kVkBack = 8, kVkTab = 9, kVkReturn = 13, kVkEscape = 27;
constexpr int kVkLeft = 37, kVkUp = 38, kVkRight = 39, kVkDown = 40, kVkDelete = 46, kVkV = 86;
constexpr int kObjectUnits = 6;  // the length of "[控件]"

// The object flag is tested first because an object node's code bytes hold an id, not characters.
// "a", one double-byte character and one object together make 1 + 2 + 6 = 9 units.
int Units(const LmGlyphNode* n)
{
    if (n->flags & kLmNodeObject)
        return kObjectUnits;
    return (n->flags & kLmNodeDouble) ? 2 : 1;
}

}  // namespace

void CLmRichEdit::Create(int width, int height, uint32_t style)
{
    CLmRichText::Create(width, height, style | kEditStyle, 0x200);
    // The font follows the box: a height of 20 gives size 18.
    SetFontSize(height - 2);
    SetInputTarget(1);
    UnbindEvent(kLmEvChar);
    BindEventToSelf(kLmEvChar);
    RequestRedraw();
}

void CLmRichEdit::SetSubmitEvent(int32_t target, int32_t eventId, int hideAfterSubmit)
{
    submitTarget_ = target;
    submitEvent_ = eventId;
    hideAfterSubmit_ = hideAfterSubmit;
}

void CLmRichEdit::SetPassword(int flag)
{
    style_ = flag ? (style_ | kLmRichPassword) : (style_ & ~kLmRichPassword);
}

void CLmRichEdit::SetNextField(CLmRichEdit* box)
{
    nextField_ = box ? box->GetId() : 0;
}

// The prompt is stored as ordinary nodes, and promptShown_ alone tells it from typed text. A node
// takes the colour that is current when it is made, so the prompt's colour is set just for the
// append and the former one put back for later text.
void CLmRichEdit::SetPrompt(const char* text, uint32_t colour)
{
    Clear();
    const uint32_t before = GetTextColor();
    SetTextColor(colour);
    AppendText(text);
    promptShown_ = 1;
    SetTextColor(before);
}

void CLmRichEdit::TakeFocus()
{
    BringToFront();
    SetFocusObject(GetId());
    if (promptShown_) {
        promptShown_ = 0;
        Clear();
    }
    // Read after the Clear above, which empties the caret node, so that no released node is passed
    // on.
    PlaceCaret(GetCaretNode());
}

void CLmRichEdit::DisableInput()
{
    style_ &= ~kLmRichSelectable;
    UnbindEvent(kLmEvChar);
    UnbindEvent(kLmEvKeyDown);
}

// Both events are unbound before they are bound, so enabling a box that is already enabled starts
// from no binding.
void CLmRichEdit::EnableInput()
{
    style_ |= kLmRichSelectable;
    UnbindEvent(kLmEvChar);
    UnbindEvent(kLmEvKeyDown);
    BindEventToSelf(kLmEvChar);
    BindEventToSelf(kLmEvKeyDown);
}

int CLmRichEdit::GetTextLength()
{
    int units = 0;
    for (LmGlyphNode* n = GetHead(); n; n = n->next)
        units += Units(n);
    return units;
}

// Builds the text from the nodes on each call. The stored bytes are returned in password mode too,
// as the asterisks exist only in drawing.
std::string CLmRichEdit::GetText()
{
    std::string text;
    for (LmGlyphNode* n = GetHead(); n; n = n->next) {
        if (n->flags & kLmNodeObject)
            text += "[控件]";
        else if (n->flags & kLmNodeDouble)
            text.append(reinterpret_cast<const char*>(n->code), 2);
        else
            text += char(n->code[0]);
    }
    return text;
}

void CLmRichEdit::AddHistory(const std::string& text)
{
    if (!(style_ & kLmRichHistory))
        return;
    history_.push_back(text);
    historyIndex_ = int(history_.size()) - 1;
}

// The line enters the history before the receiver is looked up, so it is remembered even when
// nothing can be sent.
void CLmRichEdit::Submit()
{
    const std::string text = GetText();
    AddHistory(text);
    auto* copy = static_cast<char*>(LmAllocEventBlock(text.size() + 1));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    LmEvent e{};
    e.targetId = submitTarget_;
    e.eventId = submitEvent_;
    e.p1 = reinterpret_cast<intptr_t>(copy);
    e.p2 = reinterpret_cast<intptr_t>(this);
    // Without a receiver nobody would free the copy.
    if (!submitTarget_ || !submitEvent_ || !FindObjectById(submitTarget_)) {
        LmFreeEventBlock(copy);
        return;
    }
    SendEvent(&e);
}

// Adds first and cuts afterwards, since only the finished nodes tell how many units a text takes.
// With a maximum of 5 and "abcd" in the box, a double-byte character brings 6 units and is cut
// again, leaving 4. The count runs from the head, so the last nodes of the list go, also when the
// text went in at the caret.
int CLmRichEdit::AppendText(const char* text)
{
    if (maxLength_ < 1)
        return CLmRichText::AppendText(text);
    if (GetTextLength() >= maxLength_) {
        OnTextFull();
        return 0;
    }
    const int r = CLmRichText::AppendText(text);
    // One cut at the node where the units pass the maximum.
    int units = 0;
    for (LmGlyphNode* n = GetHead(); n; n = n->next) {
        units += Units(n);
        if (units > maxLength_) {
            DeleteRange(n, nullptr);
            break;
        }
    }
    RequestRedraw();
    return r;
}

void CLmRichEdit::OnChar(const LmInputState* state)
{
    if (!state || state->character[0] == 0)
        return;
    // The second byte is kept only after a lead byte; otherwise the text ends after the first.
    char text[3] = {char(state->character[0]), char(state->character[1]), 0};
    if (!host::IsGbkLead(uint8_t(text[0])))
        text[1] = 0;
    AppendText(text);
    if (style_ & kLmRichSubmitOnChange)
        Submit();
}

void CLmRichEdit::OnKeyEvent(const LmInputState* state)
{
    if (!state)
        return;
    if (promptShown_) {
        Clear();
        promptShown_ = 0;
    }
    if (!OnKey(state->keyDown))
        CLmRichText::OnKeyDown(state->keyDown, 0);
}

// Needs a non-empty history, which OnKey checks first: the count is a divisor here.
void CLmRichEdit::RecallHistory(int step)
{
    const int count = int(history_.size());
    Clear();
    // Stays within 0..count-1 in both directions: with 3 lines, index 0 and step -1 give 2, and
    // index 2 and step 1 give 0.
    historyIndex_ = ((historyIndex_ + count + step) % count + count) % count;
    AppendText(history_[size_t(historyIndex_)].c_str());
    // The base AppendText deletes a selection before it adds, so the text accepted next takes the
    // place of the recalled line.
    SelectAll();
}

int CLmRichEdit::OnKey(uint32_t virtualKey)
{
    // Up and Down recall lines only in a horizontal box that keeps a history and has one;
    // elsewhere they move the caret.
    const bool recall = (style_ & kLmRichHorizontal) && (style_ & kLmRichHistory) && !history_.empty();
    switch (virtualKey) {
    case kVkBack:
        DeleteBackward();
        if (style_ & kLmRichSubmitOnChange)
            Submit();
        return 1;
    case kVkTab:
        OnTab();
        return 1;
    case kVkReturn:
        OnEnter();
        return 1;
    case kVkEscape:
        OnEscape();
        return 1;
    case kVkLeft:
        CaretLeft();
        return 1;
    case kVkUp:
        if (recall)
            RecallHistory(-1);
        else
            CaretUp();
        return 1;
    case kVkRight:
        CaretRight();
        return 1;
    case kVkDown:
        if (recall)
            RecallHistory(1);
        else
            CaretDown();
        return 1;
    case kVkDelete:
        DeleteForward();
        if (style_ & kLmRichSubmitOnChange)
            Submit();
        return 1;
    case kVkV:
        // V without Ctrl is no command: 0 passes the key to the base, and the letter itself comes
        // as a character event.
        if (!CtrlHeld())
            return 0;
        Paste();
        return 1;
    default:
        return 0;
    }
}

void CLmRichEdit::Paste()
{
    CLmRichText::Paste();
    if (style_ & kLmRichSubmitOnChange)
        Submit();
}

void CLmRichEdit::OnTab()
{
    // The stored id may be unregistered by now or belong to another kind of object; both give null
    // and the focus stays where it is.
    if (auto* next = dynamic_cast<CLmRichEdit*>(nextField_ ? FindObjectById(nextField_) : nullptr))
        next->TakeFocus();
}

void CLmRichEdit::OnEscape()
{
    SetFocusObject(0);
}

// A box that is not horizontal, or has no submit target or event, takes Enter as a line break.
void CLmRichEdit::OnEnter()
{
    if (!(style_ & kLmRichHorizontal) || !submitTarget_ || !submitEvent_) {
        AppendText("\r\n");
        return;
    }
    Submit();
    if (hideAfterSubmit_) {
        Hide();
        Update();
    }
}

void CLmRichEdit::OnLButtonDown(int x, int y)
{
    CLmRichText::OnLButtonDown(x, y);
    if (promptShown_)
        Clear();
}

int CLmRichEdit::OnEvent(LmEvent* event)
{
    if (!event)
        return 0;
    // Only cast here; it is read as input state in the two branches below, since other events may
    // carry something else in p2.
    const auto* state = reinterpret_cast<const LmInputState*>(event->p2);
    if (event->eventId == kLmEvKeyDown) {
        // Comes before the handling so that the key state is current when OnKey asks CtrlHeld.
        NoteKey(state ? state->keyDown : 0, true);
        OnKeyEvent(state);
        return 1;
    }
    if (event->eventId == kLmEvChar) {
        OnChar(state);
        return 1;
    }
    return CLmRichText::OnEvent(event);
}
