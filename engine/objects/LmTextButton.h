#pragma once
// CLmTextButton: a button drawn entirely on its own canvas: a text fitted into a background
// colour with a one-pixel border, redrawn for four looks (0 normal, 1 hover, 2 pressed,
// 3 disabled), sending its click record on a click. CLmMenuItem is the same as a line of a popup
// menu: no border at rest, bold and tinted when hovered.

#include <cstdint>
#include <string>

#include "engine/core/LmEvent.h"
#include "engine/objects/LmWidget.h"

class CLmCanvas;

class CLmTextButton : public CLmWidget {
public:
    static constexpr int kLookNormal = 0;
    static constexpr int kLookHover = 1;
    static constexpr int kLookPressed = 2;
    static constexpr int kLookDisabled = 3;

    CLmTextButton() = default;
    ~CLmTextButton() override = default;

    int OnEvent(LmEvent* event) override;
    void OnChildDetached(CLmObject* child) override;

    // size 0 lets the box choose the font size. Answers the canvas.
    virtual CLmCanvas* Create(const char* text, int width, int height, int size, uint32_t background,
                              uint32_t border, const LmEvent* record);
    virtual CLmCanvas* GetCanvas() { return canvas_; }
    virtual void OnHover();
    virtual void OnLeave();
    virtual void OnPress();
    virtual void OnClick();
    virtual void OnStateChanged(int look);
    virtual void SetClickEvent(const LmEvent* record);
    virtual bool HitTest(int x, int y);
    virtual void SetTextColor(uint32_t colour);
    virtual std::string GetText() { return text_; }
    virtual void SetText(const char* text);
    virtual uint32_t GetUserData() { return userData_; }
    virtual void SetUserData(uint32_t value) { userData_ = value; }
    virtual void SetHandCursor();
    virtual void SetArrowCursor();

    const LmEvent& GetClickRecord() const { return click_; }
    uint32_t GetBackground() const { return background_; }
    uint32_t GetBorder() const { return border_; }
    int GetFontSize() const { return size_; }

protected:
    const std::string& Text() const { return text_; }

private:
    CLmCanvas* canvas_ = nullptr;
    LmEvent click_{};
    uint32_t background_ = 0;
    uint32_t border_ = 0;
    std::string text_;
    int size_ = 0;
    uint32_t userData_ = 0;
};

class CLmMenuItem : public CLmTextButton {
public:
    void OnStateChanged(int look) override;
};
