#pragma once
// CSplitterBar: the "SplitterBar" strip between the table area and the side bar. Its arrow folds
// and unfolds the side bar: the frame scene ("GameFrame") takes the new shown width and lays
// the window out again.

#include <cstdint>

#include "engine/objects/LmWidget.h"

class CLmCanvas;

class CSplitterBar : public CLmWidget {
public:
    static constexpr int32_t kEvArrowEnter = 80000002;
    static constexpr int32_t kEvArrowLeave = 80000003;
    static constexpr int32_t kEvArrowPressed = 80000004;

    CSplitterBar() = default;
    ~CSplitterBar() override = default;

    void OnCreate() override;
    int OnEvent(LmEvent* event) override;
    // The bar's own size and centre (the scene places it); LayoutBar puts the pieces there.
    void SetSize(double w, double h) override;
    void SetPos(double x, double y) override;
    // The bar's own width: the layout must not depend on whether the strip is drawn yet.
    double GetWidth() override { return barW_; }
    double GetHeight() override { return barH_; }
    double GetX() override { return barX_; }
    double GetY() override { return barY_; }
    void Show() override;
    void Hide() override;

    virtual void LayoutBar();
    virtual void Redraw();
    virtual void SetFolded(int folded);
    virtual int IsUnfolded() { return folded_ ? 0 : 1; }

    CLmCanvas* GetArrowCanvas();
    CLmCanvas* GetBackground();

private:
    const char* ArrowPicture() const;
    void DrawArrow(int frame);

    int folded_ = 0;
    int32_t arrowId_ = 0;
    int32_t backgroundId_ = 0;
    double barX_ = 0;
    double barY_ = 0;
    int barW_ = 0;
    int barH_ = 0;
};
