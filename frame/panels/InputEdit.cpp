/*
 * Filters what typing, keys, pastes and program text may put into a rich edit, then hands what
 * passes to the base class. The digit flag opens typing and the caret keys; the line limit acts in
 * AppendText, which Paste also goes through. Lines are counted from the break nodes of the glyph
 * list, so the limit does not wait for layout.
 */
#include "frame/panels/InputEdit.h"

#include <string>

#include "engine/objects/LmInputModule.h"
#include "host/Display.h"

namespace {

constexpr uint32_t kVkReturn = 13, kVkLeft = 37, kVkDown = 40;

// A plain range test, since isdigit is undefined for the negative char values of multi-byte text.
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

}  // namespace

void CInputEdit::OnChar(const LmInputState* state)
{
    if (!state || !(m_editFlags & kInputEditDigits))
        return;
    if (!IsDigit(char(state->character[0])))
        return;
    CLmRichEdit::OnChar(state);
}

int CInputEdit::OnKey(uint32_t virtualKey)
{
    // 37 to 40 are left, up, right and down; returning 1 here keeps them from the base edit.
    if (virtualKey >= kVkLeft && virtualKey <= kVkDown && !(m_editFlags & kInputEditDigits))
        return 1;
    if (virtualKey == kVkReturn && !m_hasSubmit)
        return 1;
    return CLmRichEdit::OnKey(virtualKey);
}

int CInputEdit::AppendText(const char* text)
{
    if (!text)
        return 0;
    if (m_lineLimit > 0 && CountLines() >= m_lineLimit)
        return 0;
    const std::string formatted = (m_editFlags & kInputEditBold) ? "<e=b>" + std::string(text) + "<>" : text;
    const int r = CLmRichEdit::AppendText(formatted.c_str());
    // With a limit of 3, an append that leaves 4 lines runs this once: the first line goes
    // together with its break.
    while (m_lineLimit > 0 && CountLines() > m_lineLimit) {
        LmGlyphNode* end = GetHead();
        while (end && !IsLineBreak(end))
            end = end->next;
        if (!end)
            break;
        DeleteRange(GetHead(), end->next);
    }
    return r;
}

bool CInputEdit::IsLineBreak(const LmGlyphNode* node)
{
    // Object nodes are ruled out before the code is read as text.
    return !(node->flags & kLmNodeObject) && node->code[0] == '\n';
}

int CInputEdit::CountLines()
{
    LmGlyphNode* n = GetHead();
    if (!n)
        return 0;
    int lines = 1;
    for (; n; n = n->next)
        lines += IsLineBreak(n);
    return lines;
}

void CInputEdit::Paste()
{
    const std::string text = host::GetClipboardText();
    std::string digits;
    for (char c : text)
        if (IsDigit(c))
            digits += c;
    if (!digits.empty())
        AppendText(digits.c_str());
}

void CInputEdit::TakeFocus()
{
    CLmRichEdit::TakeFocus();
    PlaceCaret(nullptr);
}

void CInputEdit::SetLineLimit(int lines)
{
    m_lineLimit = lines < 0 ? 0 : lines;
}
