#pragma once
// CInputEdit: the frame's small entry box, a rich edit that can take digits only, can mark
// the text appended to it bold, and can keep at most a number of lines.

#include <cstdint>
#include <string>

#include "engine/objects/LmRichEdit.h"

constexpr int kInputEditDigits = 0x1;  // typing allowed, digits only
constexpr int kInputEditBold = 0x2;    // appended text is bold

class CInputEdit : public CLmRichEdit {
public:
    CInputEdit() = default;
    ~CInputEdit() override = default;

    // Typed characters: with input enabled only '0'-'9' reach the edit.
    void OnChar(const LmInputState* state) override;
    // Caret keys move the caret only with input enabled; Enter without a submit target does
    // nothing.
    int OnKey(uint32_t virtualKey) override;
    // Refused when the edit already holds its line limit; then the oldest lines go until the
    // limit holds.
    int AppendText(const char* text) override;
    // A paste keeps only the digits.
    void Paste() override;
    // Focus, the caret at the end.
    void TakeFocus() override;

    virtual void SetEditFlags(int flags) { m_editFlags = flags; }
    virtual int GetEditFlags() { return m_editFlags; }
    // 0: no limit.
    void SetLineLimit(int lines);
    int GetLineLimit() const { return m_lineLimit; }
    // Line breaks + 1; 0 when empty (layout may not have run yet).
    int CountLines();
    void SetSubmitTarget(int32_t target, int32_t eventId)
    {
        m_hasSubmit = target != 0 && eventId != 0;
        SetSubmitEvent(target, eventId, 0);
    }

private:
    static bool IsLineBreak(const LmGlyphNode* node);

    int m_editFlags = 7;
    int m_lineLimit = 0;
    bool m_hasSubmit = false;
};
