#pragma once
// CCardPlayerBoard: the base of the widget that shows one seat at the table: name plate, the
// player's character, the number of cards left, the status picture ("不出", ready) and the
// automatic-play and offline marks. The game's board draws the plate and places the parts;
// the base keeps the status picture, the character placement and the hover and turn state.

#include <cstdint>
#include <string>

#include "engine/objects/LmWidget.h"
#include "host/Win32Types.h"

class CLmAnimation;
class CLmCanvas;
class CLmNumber;

// Control events of the plate to its board.
constexpr int32_t kBoardEvEnter = 80000001;
constexpr int32_t kBoardEvLeave = 80000002;

// The character picture's size.
constexpr int kCharacterWidth = 135;
constexpr int kCharacterHeight = 270;

class CCardPlayerBoard : public CLmWidget {
public:
    CCardPlayerBoard() = default;
    ~CCardPlayerBoard() override = default;

    // The plate's enter and leave set and clear the hover flag and redraw the plate.
    int OnEvent(LmEvent* event) override;

    // ---- slots the game's board fills ----
    virtual void Create(int /*viewPosition*/) {}
    virtual void ClearTurn() {}
    virtual void RedrawPlate() {}
    virtual void Place() {}
    virtual void PlaceStatusPicture() {}
    virtual void GetClockPosition(int* x, int* y) { *x = *y = 0; }
    virtual void ShowAutoPlayMark(int /*flag*/) {}
    virtual void ShowOfflineMark(int /*flag*/) {}
    virtual void PlaceRestCount(int /*x*/, int /*y*/) {}
    virtual void OnSeatSet() {}
    virtual void OnSeatCleared() {}

    // ---- the base's own ----
    // Binds the board to a chair (nothing for -1): plate, rank badge, the plate's mouse events
    // (hover to the board, presses to the frame scene with the user id), shown, OnSeatSet.
    virtual void SetSeat(int chair);
    // Empties the board: statuses, rest count and marks off, hidden, OnSeatCleared.
    virtual void ClearSeat();
    virtual int IsActive();
    // plate: RedrawPlate; character: UpdateCharacterPicture's answer (else 0).
    virtual int Refresh(int plate, int character);
    // Draws the seat's character into the character picture (mirrored at the right-hand seats)
    // and shows it; 1 when it did. Characters 0 and 1 have none: cleared, OnSeatCleared.
    virtual int UpdateCharacterPicture();
    virtual void HideAutoPlayMark();
    // n <= 0 hides the rest-card number; else it takes n (the game decides when it shows).
    virtual void SetRestCount(int n);
    virtual void SetTurnHighlight(int flag);
    virtual void ShowReady();
    virtual void ClearStatus();
    // The status picture of the named resource: made once (top layer, depth 10000), later
    // only its frames change; then placed and shown.
    virtual void ShowStatusPicture(const char* resource);
    virtual void HideStatusPicture();
    // A name over 9 bytes keeps its first 8 bytes (7 when the 8th would split a GBK
    // character) and "..".
    virtual std::string ShortenName(const char* name);
    virtual void SetMatchScore(int /*value*/, int /*base*/) { RedrawPlate(); }
    virtual int IsOffline() { return offline_; }
    virtual void SetViewIndex(int position) { viewPosition_ = position; }
    // Centres the character picture in the board's area by seat (the plate's height apart
    // from the edge).
    virtual void PlaceCharacterPicture();

    // The number of chairs and the board's area (the frame's; tests give their own).
    virtual int GetChairCount();
    virtual void GetBoardRect(host::RECT* out);
    // The character's 135 x 270 picture resource ("" when there is none).
    virtual std::string GetCharacterResource(int characterId);
    // Whether the view position sits on the right of the table for this many chairs.
    static bool IsRightSeat(int chairs, int viewPosition);

    int GetChair() const { return chair_; }
    int GetViewPosition() const { return viewPosition_; }
    int GetTurnHighlight() const { return turnHighlight_; }
    int GetHover() const { return hover_; }
    CLmAnimation* GetStatusPicture() const { return statusPicture_; }
    CLmCanvas* GetCharacterPicture() const { return characterPicture_; }

protected:
    // Gives slot the frames, making it on first use (top layer, depth 10000); null when it cannot
    // be made. Showing and placing stay the caller's.
    CLmAnimation* SetBoardPicture(CLmAnimation*& slot, const LmFrameInfo* info);
    static void HideBoardPicture(CLmAnimation* picture);
    int turnHighlight_ = 0;
    int chair_ = -1;
    int viewPosition_ = -1;
    CLmObject* platePicture_ = nullptr;
    CLmAnimation* autoPlayMark_ = nullptr;
    CLmAnimation* statusPicture_ = nullptr;
    CLmNumber* restCount_ = nullptr;
    int offline_ = 0;
    int hover_ = 0;
    CLmCanvas* characterPicture_ = nullptr;
};
