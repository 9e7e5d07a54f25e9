#pragma once
// CCardSprite: the game's view of one card. Four fixed seats, two deal stacks of 81 cards in
// the middle of the table, its own hand spacing and margins, thrown cards stacked so that the
// own seat's lie on top, and mouse bindings that the table view switches on and off.

#include <cstdint>

#include "game/base/CardGroupView.h"

class CCardSprite : public CCardGroupView {
public:
    CCardSprite();
    ~CCardSprite() override = default;

    void Redraw() override;
    void Reset() override;
    void GetTablePosition(int* x, int* y) override;
    void GetHandPosition(int* x, int* y) override;
    void GetThrownPosition(int* x, int* y) override;
    int GetSmallSpacing() override { return 15; }
    // 1 binds the six mouse events to "MainGame", 0 removes them.
    virtual void SetMouseEvents(int on) { BindMouse(on); }

    // The table view sets this on its cards while it deals (hands close up to 8 px).
    void SetDealing(int on) { dealing_ = on; }

    int arrangementGroup = 0;

    // The blend colour of the picture (its colour key): plain, and while pressed or hovered.
    static constexpr uint32_t kPlainBlend = 0xFF00FF;
    static constexpr uint32_t kMarkBlend = 0x50FF0000;

private:
    // Stores the centre and moves there unless the card is travelling.
    void PlaceAt(int x, int y);

    int dealing_ = 0;
};
