#pragma once
// CCardGroupView: the engine widget that shows one card on the table, in a hand, face down at
// another seat or thrown in front of a seat. It holds the card's state and geometry, picks the
// picture sizes from the table width, computes row positions and forwards the mouse to the
// table object "MainGame" (as control events with the view as p1).

#include <cstdint>

#include "engine/objects/LmWidget.h"
#include "host/Win32Types.h"
#include "rules/GameTableRecords.h"

class CLmAnimation;

// Control events the card's picture sends to "MainGame".
constexpr int32_t kCardEvLeftDown = 80000116;
constexpr int32_t kCardEvLeftUp = 80000117;
constexpr int32_t kCardEvRightDown = 80000118;
constexpr int32_t kCardEvDrag = 80000119;
constexpr int32_t kCardEvEnter = 80000121;
constexpr int32_t kCardEvLeave = 80000122;
// Sent to a card: clears its highlight (the game calls it the moving flag).
constexpr int32_t kCardEvClearHighlight = 80000123;

// Card states: the store's (in hand, on the table) and the view's names of the other two.
constexpr int kCardInStack = kCardNotDealt;
constexpr int kCardCleared = kCardPlayed;

class CCardGroupView : public CLmWidget {
public:
    CCardGroupView() = default;
    ~CCardGroupView() override = default;

    void OnCreate() override;
    int OnEvent(LmEvent* event) override;

    // card id mod 54: 0..51 suit x 13 + rank, 52 small joker, 53 big joker; -1 for no card.
    virtual int GetPictureFrame(int cardId);
    // Size class 1, 2 or 3 from the table width; stores both picture sizes and shows the large
    // picture.
    virtual void ChooseCardSizes();
    virtual void Redraw();
    virtual void Reset();
    virtual void GetTablePosition(int* x, int* y);
    virtual void GetHandPosition(int* x, int* y);
    virtual void GetThrownPosition(int* x, int* y);
    virtual int GetCardSpacing();
    virtual int GetSmallSpacing();
    virtual void GetShownRowPosition(int* x, int* y);
    virtual void MarkSelected();
    virtual void Select();
    virtual void Deselect();

    // The table area and the number of chairs (the frame's; tests give their own).
    virtual void GetTableRect(host::RECT* out);
    virtual int GetChairCount();

    // ---- fields the table view reads and writes ----
    int sizeClass = 0;
    int largeWidth = 0, largeHeight = 0;
    int smallWidth = 0, smallHeight = 0;
    int position = -1;
    int secondIndex = -1;
    int rowSize = 0;
    int targetX = -10000, targetY = -10000;
    int cardId = -1;
    int state = 0;
    int ownerChair = -1;
    int viewPosition = -1;
    int spareIndex = -1;
    uint32_t flags = 0;
    int highlight = 0;
    int selected = 1;
    int pressedMark = 0;
    int inDragRange = 0;
    int revealed = 0;
    int hoverMark = 0;
    uint32_t selectionTime = 0;

    CLmAnimation* GetPicture() const { return picture_; }

protected:
    // Binds (on) or removes (off) the six mouse events of the picture.
    void BindMouse(int on);
    // The picture of name at frame, sized to it (resize) or left at its size.
    void ShowPicture(const char* name, int frame, int resize);

    CLmAnimation* picture_ = nullptr;
};
