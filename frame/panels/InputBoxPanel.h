#pragma once
// CInputBoxPanel: a CInputEdit inside a framed box drawn from the picture "InputBoxBkg" at any
// size (the preset boxes and the keypad display).

#include <cstdint>
#include <string>

#include "engine/objects/LmWidget.h"

class CInputEdit;
class CLmCanvas;

class CInputBoxPanel : public CLmWidget {
public:
    static constexpr uint32_t kEditBackground = 0xDCF0E6;

    CInputBoxPanel() = default;
    ~CInputBoxPanel() override = default;

    void OnCreate() override;

    using CLmWidget::SetSize;
    // Ignored when either is negative; 0 means the picture's.
    virtual void SetSize(int w, int h);
    virtual void SetWidth(int w);
    virtual void SetHeight(int h);
    virtual void LayoutBox();
    virtual void FocusEdit();
    virtual void ClearEdit();
    // Appends, then focuses.
    virtual void InsertText(const char* text);
    virtual std::string GetText();
    // Box pixels with x0 <= x < x1, y0 <= y < y1; nothing for the transparent 0xFF00FF.
    virtual void FillRect(int x0, int y0, int x1, int y1, uint32_t colour);
    virtual void SetMaxLength(int n);
    virtual void SetEditFlags(int flags);
    virtual int GetEditFlags();

    CInputEdit* GetEdit();
    CLmCanvas* GetBox();
    int GetBoxWidth();
    int GetBoxHeight();

private:
    void FillInterior();

    int m_width = 0;
    int m_height = 0;
    int32_t m_edit = 0;  // by id: the module may delete children first
    int32_t m_box = 0;
};
