#pragma once
// CLmRichEdit: the engine's text input box, a rich-text view in edit mode. It takes characters
// and editing keys from the input module, keeps a caret, limits its length in units (2 for a
// double-byte character, 1 for a single byte, 6 for an embedded object), can show a prompt
// that the first input removes, remembers submitted lines for Up and Down, and hands the
// finished text to a target object.
//
// Submit sends {target, event, p1 = a LmAllocEventBlock copy of the text, p2 = the box}: the
// receiver frees p1 with LmFreeEventBlock; when the target is not registered the box frees it.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/objects/LmRichText.h"

struct LmInputState;

class CLmRichEdit : public CLmRichText {
public:
    CLmRichEdit() = default;
    ~CLmRichEdit() override = default;

    int OnEvent(LmEvent* event) override;
    // Pictures, animations and buttons are never made in an edit box: their tags are text.
    int ApplyObjectTag(const std::string&) override { return 0; }
    int AppendText(const char* text) override;
    void OnLButtonDown(int x, int y) override;

    virtual void Create(int width, int height, uint32_t style);
    virtual void SetSubmitEvent(int32_t target, int32_t eventId, int hideAfterSubmit);
    // 1 when the key was handled.
    virtual int OnKey(uint32_t virtualKey);
    virtual void OnEnter();
    virtual void Submit();
    virtual void AddHistory(const std::string& text);
    virtual void OnChar(const LmInputState* state);
    virtual void OnKeyEvent(const LmInputState* state);
    virtual void Paste();
    virtual void OnTab();
    virtual void OnEscape();
    virtual void OnTextFull() {}
    virtual std::string GetText();
    virtual int GetTextLength();
    virtual void SetPassword(int flag);
    virtual void SetNextField(CLmRichEdit* box);
    virtual void TakeFocus();
    virtual void DisableInput();
    virtual void EnableInput();
    virtual void SetPrompt(const char* text, uint32_t colour);

    void SetMaxLength(int n) { maxLength_ = n < 1 ? -1 : n; }
    int GetMaxLength() const { return maxLength_; }
    bool IsPromptShown() const { return promptShown_ != 0; }
    const std::vector<std::string>& GetHistory() const { return history_; }

private:
    void RecallHistory(int step);

    int promptShown_ = 0;
    int hideAfterSubmit_ = 0;
    int32_t nextField_ = 0;  // by id: the other box may go first
    int32_t submitTarget_ = 0;
    int32_t submitEvent_ = 0;
    std::vector<std::string> history_;
    int historyIndex_ = 0;
    int maxLength_ = -1;
};
