#pragma once
// CPlayerBoard: the game's seat board. On top of the base's plate, marks and status picture it
// shows the large character picture, the captured points counting up, the bombs played, the
// finishing place and a chat bubble with text and emoticons that goes 5 s after its last text.
// View positions: 0 own seat (bottom), 1 left, 2 top, 3 right.

#include <cstdint>
#include <string>
#include <vector>

#include "game/base/CardPlayerBoard.h"

class CLmAnimation;
class CLmCanvas;
class CLmNumber;

class CPlayerBoard : public CCardPlayerBoard {
public:
    static constexpr int32_t kEvBubbleTimeUp = 80000173;
    static constexpr int32_t kEvPointsCounted = 80000004;
    static constexpr uint32_t kContentMask = 1818859;
    static constexpr uint32_t kPartMask = 98466;
    static constexpr uint32_t kEmoticonMask = 1638562;
    static constexpr uint32_t kColourKey = 0xFF00FF;
    // The engine's integer properties: the hand card height and the plate height.
    static constexpr int32_t kPropHandCardHeight = 50019;
    static constexpr int32_t kPropPlateHeight = 50016;
    static constexpr uint32_t kBubbleMs = 5000;
    // The bubble's line width and the emoticon cell.
    static constexpr int kBubbleLineWidth = 160;
    static constexpr int kEmoticonCell = 48;

    CPlayerBoard() = default;
    // Only the fields: the children belong to the object module and may already be gone.
    ~CPlayerBoard() override = default;

    int OnEvent(LmEvent* event) override;
    void Create(int viewPosition) override;
    void ClearSeat() override;
    void ClearTurn() override;
    void RedrawPlate() override;
    void Place() override;
    void PlaceStatusPicture() override;
    void GetClockPosition(int* x, int* y) override { GetClockPosition(0, x, y); }
    virtual void GetClockPosition(int leading, int* x, int* y);
    virtual void AddPoints(int points);
    void ShowAutoPlayMark(int flag) override;
    void ShowOfflineMark(int flag) override;
    // Moves the rest-card number; it shows only while 1 or 2 cards are left.
    void PlaceRestCount(int x, int y) override;
    void OnSeatSet() override { ShowCharacter(); }
    void OnSeatCleared() override { HideCharacter(); }
    int IsActive() override;

    virtual void ShowCharacter();
    virtual void HideCharacter();
    virtual void PlacePoints();
    virtual void ShowBombCount(int count);
    virtual void ShowPlace(int place);
    virtual void HidePlace();
    virtual void PlacePlace();
    virtual void ShowChatText(const char* text);
    virtual int ContainsEmoticonCode(const char* text);
    virtual void ClearBubbleEmoticons();

    // The table area (the main game's rectangle; tests give their own).
    virtual void GetTableRect(host::RECT* out);
    // Points the chair captured in this deal, from the table snapshot.
    virtual int GetCapturedPoints();
    virtual int IsReplaying();
    virtual int IsOnlooker();

    void SetTeam(int team) { team_ = team; }
    int GetTeam() const { return team_; }
    int GetNameOffset() const { return nameOffset_; }
    CLmCanvas* GetPlate() const { return plate_; }
    CLmNumber* GetPoints() const { return points_; }
    CLmNumber* GetRestCount() const { return restCount_; }
    CLmCanvas* GetBombCount() const { return bombCount_; }
    CLmAnimation* GetPlacePicture() const { return placePicture_; }
    CLmAnimation* GetMark() const { return autoPlayMark_; }
    CLmCanvas* GetBubble() const { return bubble_; }
    CLmCanvas* GetBubbleText() const { return bubbleText_; }
    const std::vector<CLmAnimation*>& GetEmoticons() const { return emoticons_; }

private:
    // Stopped actions, then frame r of "bit_Duan" (r = the chair's match value), hidden below 0.
    void ShowRankBadge();
    void ShowPulsingMark(const char* resource);
    CLmNumber* MakeNumber(const char* digits, const char* unit, const char* unitPicture);
    void PlaceBubble();
    // Text and emoticons in the bubble text from the pen (0, 34) on.
    void LayOutBubble(const std::string& text);
    bool TableTallEnough();

    CLmCanvas* plate_ = nullptr;
    int nameOffset_ = 0;
    CLmNumber* points_ = nullptr;
    CLmCanvas* bombCount_ = nullptr;
    int team_ = 0;
    CLmAnimation* placePicture_ = nullptr;
    CLmCanvas* bubble_ = nullptr;
    CLmCanvas* bubbleText_ = nullptr;
    uint64_t bubbleTimer_ = 0;
    std::vector<CLmAnimation*> emoticons_;
};
