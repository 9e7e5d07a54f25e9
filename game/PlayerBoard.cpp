/*
 * Builds and runs one seat's board out of canvases, numbers and animations that belong to the
 * object module. Create makes the parts once; a part that could not be made stays null, and the
 * later methods test for that. Place turns viewPosition_ and the table rectangle into coordinates
 * and then calls the placing methods of the status picture, finishing place, points and bubble.
 * Seat data is looked up through chair_, which is -1 once the seat is cleared. Counted points and
 * the bubble's timeout finish later, through events that come back to OnEvent.
 */
#include "game/PlayerBoard.h"

#include <cstdio>
#include <cstring>

#include "engine/core/LmEvent.h"
#include "engine/core/LmIds.h"
#include "engine/objects/LmAnimation.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmNumber.h"
#include "engine/objects/LmObjectModule.h"
#include "frame/core/FrameRecords.h"
#include "frame/core/GameFrameApp.h"
#include "frame/panels/GameFrameScene.h"
#include "game/base/ChatTextTables.h"
#include "game/base/GameApp.h"
#include "host/Gbk.h"

namespace {

constexpr int kBubbleW = 187, kBubbleH = 140, kBubbleTextW = 155, kBubbleTextH = 75;
constexpr int kBombW = 80, kBombH = 30;

CGameFrameScene* FrameScene()
{
    CGameFrameApp* app = GetFrameApp();
    return dynamic_cast<CGameFrameScene*>(app ? app->GetFrameScene() : nullptr);
}

}  // namespace

// Makes a hidden number with a picture for its unit. The same unit string goes to SetGlyph with
// the picture and to SetSuffix, so the two have to match.
CLmNumber* CPlayerBoard::MakeNumber(const char* digits, const char* unit, const char* unitPicture)
{
    auto* number = new CLmNumber;
    AddObject(number);
    // An object that was not registered is still owned here and must be deleted; a registered one
    // belongs to the module and must not be.
    if (!number->IsRegistered()) {
        delete number;
        return nullptr;
    }
    number->LoadDigits(digits, kLmBitmapTextSuffix);
    LmFrameInfo glyph{};
    GetResFrame(&glyph, unitPicture, 0);
    number->SetGlyph(unit, &glyph);
    number->SetSuffix(unit);
    number->Hide();
    return number;
}

// The plate comes first because several later parts take their position or depth from it. Without
// a module or a plate the method ends early and the remaining parts stay null. The board is left
// hidden, and Place gives it its seat position.
void CPlayerBoard::Create(int viewPosition)
{
    SetViewIndex(viewPosition);
    CLmObjectModule* m = GetObjectModule();
    if (!m)
        return;
    LmFrameInfo plate{};
    GetResFrame(&plate, "PlayerBoardSmall", 0);
    plate_ = m->CreateCanvas(plate.width, plate.height, kColourKey, this);
    if (!plate_)
        return;
    plate_->SetTopLayer();
    plate_->SetDepth(1000);
    plate_->SetTextColor(0xFFFFFF, 1.0);
    SetContent(plate_, kContentMask);
    platePicture_ = plate_;
    char name[32];
    std::snprintf(name, sizeof name, "玩家姓名板%d", viewPosition);
    SetName(name);
    const double above = plate_->GetDepth() + 0.1;

    // This picture is not attached to the plate, so Place has to position it separately.
    characterPicture_ = m->CreateCanvas(kCharacterWidth, kCharacterHeight, kColourKey, this);
    if (characterPicture_) {
        characterPicture_->SetDepth(above);
        characterPicture_->SetAngle(0);
        characterPicture_->Hide();
    }

    bombCount_ = m->CreateCanvas(kBombW, kBombH, kColourKey, this);
    if (bombCount_) {
        bombCount_->SetDepth(above);
        // SetPos takes the centre, so adding half the canvas width, 40, puts its left edge on the
        // plate's right edge.
        bombCount_->SetPos(plate_->GetRight() + kBombW / 2, plate_->GetY());
        bombCount_->Hide();
        plate_->AttachChild(bombCount_, kPartMask);
    }

    bubble_ = m->CreateCanvas(kBubbleW, kBubbleH, kColourKey, this);
    if (bubble_) {
        bubble_->SetTopLayer();
        bubble_->SetDepth(2000);
        bubble_->SetAngle(0);
        bubble_->Hide();
        bubbleText_ = m->CreateCanvas(kBubbleTextW, kBubbleTextH, kColourKey, this);
        if (bubbleText_) {
            // Kept at its offset from the bubble: the bubble moves it and its emoticons along.
            bubbleText_->SetPos(bubble_->GetX(), bubble_->GetY() + (viewPosition == 2 ? 20 : -5));
            bubbleText_->SetDepth(bubble_->GetDepth() + 0.1);
            bubble_->AttachChild(bubbleText_, kContentMask);
        }
    }

    CGameFrameApp* app = GetFrameApp();
    const bool match = app && app->IsMatch();
    points_ =
        MakeNumber(match ? "ScoreDigitMatch" : "ScoreDigit", "分", match ? "ScoreUniteMatch" : "ScoreUnite");
    if (points_) {
        points_->SetDepth(above);
        plate_->AttachChild(points_, kPartMask);
    }
    restCount_ = MakeNumber("digit_restcard", "张", "word_zhang");
    if (restCount_)
        restCount_->SetDepth(above);

    LmFrameInfo mark{};
    GetResFrame(&mark, "animation_AutoPlay", 0);
    autoPlayMark_ = m->CreateAnimation(&mark, this);
    if (autoPlayMark_) {
        autoPlayMark_->SetPos(plate_->GetLeft() + 40, plate_->GetY() + 3);
        autoPlayMark_->SetDepth(above);
        autoPlayMark_->Hide();
        plate_->AttachChild(autoPlayMark_, kPartMask);
    }
    Hide();
}

int CPlayerBoard::OnEvent(LmEvent* event)
{
    if (event && event->eventId == kEvBubbleTimeUp) {
        // The timer has fired, so its handle is dropped; otherwise ShowChatText would try to stop
        // a timer that is over.
        bubbleTimer_ = 0;
        if (bubble_) {
            bubble_->Hide();
            bubble_->Update();
        }
        ClearBubbleEmoticons();
        return 1;
    }
    if (event && event->eventId == kEvPointsCounted) {
        PlacePoints();
        return 1;
    }
    return CCardPlayerBoard::OnEvent(event);
}

void CPlayerBoard::ClearSeat()
{
    if (platePicture_)
        platePicture_->UnbindEvent(kLmEvMouseEnter);
    for (CLmObject* part : {static_cast<CLmObject*>(points_), static_cast<CLmObject*>(bombCount_),
                            static_cast<CLmObject*>(restCount_)})
        if (part) {
            part->Hide();
            part->Update();
        }
    ClearStatus();
    HideStatusPicture();
    HidePlace();
    team_ = 0;
    chair_ = -1;
    turnHighlight_ = 0;
    // chair_ must already be -1 here: flag 0 leads to ShowRankBadge, which then gets rank -1 and
    // hides the mark. With the old chair it could put that player's badge on the emptied seat.
    ShowAutoPlayMark(0);
    Hide();
    Update();
    HideCharacter();
}

void CPlayerBoard::ClearTurn()
{
    turnHighlight_ = 0;
    if (points_) {
        // Counting is stopped before the value is set, so that a running count cannot write over
        // the 0.
        points_->StopCounting();
        points_->SetValue(0);
        points_->Hide();
        points_->Update();
    }
    if (restCount_) {
        restCount_->Hide();
        restCount_->Update();
    }
    RedrawPlate();
    ClearStatus();
    HidePlace();
    ShowBombCount(0);
}

void CPlayerBoard::RedrawPlate()
{
    if (!plate_ || chair_ < 0)
        return;
    CGameFrameApp* app = GetFrameApp();
    const GamePlayerRecord* player = app ? app->GetSeatRecord(chair_) : nullptr;
    plate_->Clear();
    LmFrameInfo frame{};
    // Each team has a plain and a hover frame side by side: team 0 uses 0 and 1, team 1 uses 2 and
    // 3.
    GetResFrame(&frame, "PlayerBoardSmall", (hover_ ? 1 : 0) + 2 * team_);
    plate_->DrawFrame(&frame, 0, 0, frame.width, frame.height, 0, 1.0);
    const int w = plate_->GetPixelWidth(), h = plate_->GetPixelHeight();
    if (player) {
        CGameFrameScene* scene = FrameScene();
        const std::string icon = scene ? scene->GetCharacterImage(player->characterNo, 1) : std::string();
        if (!icon.empty()) {
            LmFrameInfo info{};
            GetResFrame(&info, icon.c_str(), 0);
            plate_->DrawFrame(&info, 80, h - 33, info.width, info.height, 0, 1.0);
        }
        plate_->SetTextColor(0x22D6F4, 1.0);
        plate_->SetFont(14, 400, "宋体");
        // The nickname may fill its whole array with no terminator. The buffer is one byte longer
        // and zeroed, so the copy still ends in a 0.
        char nick[sizeof player->nickname + 1] = {};
        std::memcpy(nick, player->nickname, sizeof player->nickname);
        plate_->DrawTextCentred(w / 2, h / 2, ShortenName(nick).c_str());
    }
    // PlacePoints starts the number at this offset plus 10: a plate 200 wide gives 100 + 56 = 156,
    // so the points begin 166 from the left edge.
    nameOffset_ = w / 2 + 56;
    plate_->Update();
}

void CPlayerBoard::GetTableRect(host::RECT* out)
{
    GetMainGameRect(out);
}

// On a table of 1000 by 700 at the origin with a plate 40 high, the own seat's centre is (500,
// 680), the left seat's (19, 350) at angle 270 and the right seat's (980, 350) at angle 90. An
// unknown view position leaves everything where it was.
void CPlayerBoard::Place()
{
    host::RECT r{};
    GetTableRect(&r);
    const int L = r.left, T = r.top, W = r.right - r.left, H = r.bottom - r.top;
    const int bh = plate_ ? plate_->GetPixelHeight() : 0;
    const int cw = kCharacterWidth, ch = kCharacterHeight;
    struct {
        int x, y, angle, cx, cy;
    } at{};
    switch (viewPosition_) {
    case 0:
        at = {L + W / 2, T + H - bh / 2, 0, L + W / 2, T + H - bh - ch / 2};
        break;
    case 1:
        at = {L + bh / 2 - 1, T + H / 2, 270, L + bh - 1 + cw / 2, T + H / 2};
        break;
    case 2:
        at = {L + W / 2, T + bh / 2 + 1, 0, L + W / 2, T + bh + 1 + ch / 2};
        break;
    case 3:
        at = {L + W - bh / 2, T + H / 2, 90, L + W - bh - cw / 2, T + H / 2};
        break;
    default:
        return;
    }
    // The angle goes back to 0 for the move and the seat's own angle is applied after it, so
    // repeated calls start from the same state.
    SetAngle(0);
    SetPos(at.x, at.y);
    SetAngle(at.angle);
    Update();
    if (characterPicture_) {
        characterPicture_->SetPos(at.cx, at.cy);
        characterPicture_->Update();
    }
    PlaceStatusPicture();
    PlacePlace();
    if (chair_ >= 0)
        PlacePoints();
    PlaceBubble();
}

// In the own and top seats a shown character pushes this picture 127 right of the middle. Only the
// character's visibility at the time of the call counts: ShowCharacter and HideCharacter do not
// call this, so the picture stays put until the next placing.
void CPlayerBoard::PlaceStatusPicture()
{
    if (!statusPicture_)
        return;
    host::RECT r{};
    GetTableRect(&r);
    const int L = r.left, T = r.top, W = r.right - r.left, H = r.bottom - r.top;
    const int f = GetIntProperty(kPropHandCardHeight) < 132 ? 200 : 222;
    const int bh = plate_ ? plate_->GetPixelHeight() : 0;
    const bool character = characterPicture_ && characterPicture_->IsShown();
    int x = 0, y = 0;
    switch (viewPosition_) {
    case 0:
        x = character ? L + W / 2 + 127 : L + W / 2;
        y = character ? T + H - bh - 135 : T + H - f;
        break;
    case 1:
        x = L + f, y = T + H / 2;
        break;
    case 2:
        x = character ? L + W / 2 + 127 : L + W / 2, y = T + f;
        break;
    case 3:
        x = L + W - f, y = T + H / 2;
        break;
    default:
        return;
    }
    statusPicture_->SetPos(x, y);
    statusPicture_->Update();
}

// The leading flag and onlooking matter only for the own seat: the clock is in the middle for an
// onlooker, 80 left of it when leading, otherwise 160. With a table 700 high, cards 132 and a
// plate 40, its y is 700 - 132 - 40 - 48 = 480. An unknown view position yields (0, 0).
void CPlayerBoard::GetClockPosition(int leading, int* x, int* y)
{
    host::RECT r{};
    GetTableRect(&r);
    const int L = r.left, T = r.top, W = r.right - r.left, H = r.bottom - r.top;
    switch (viewPosition_) {
    case 0:
        *x = L + W / 2 - (IsOnlooker() ? 0 : (leading ? 80 : 160));
        *y = T + H - GetIntProperty(kPropHandCardHeight) - GetIntProperty(kPropPlateHeight) - 48;
        break;
    case 1:
        *x = L + 180, *y = T + H / 2;
        break;
    case 2:
        *x = L + W / 2, *y = T + 180;
        break;
    case 3:
        *x = L + W - 180, *y = T + H / 2;
        break;
    default:
        *x = *y = 0;
        break;
    }
}

// Adds to the number's current value. A replay sets the sum at once; otherwise CountTo runs
// towards it, and kEvPointsCounted makes OnEvent place the number again. For 23 points the second
// argument is 23 / 5 + 1 = 5; the + 1 keeps it from being 0 for 1 to 4 points.
void CPlayerBoard::AddPoints(int points)
{
    if (points == 0 || !points_)
        return;
    points_->Show();
    const int target = points_->GetValue() + points;
    if (IsReplaying()) {
        points_->SetValue(target);
    } else {
        LmEvent done{};
        points_->CountTo(target, points / 5 + 1, 100, &MakeEvent(done, GetId(), kEvPointsCounted, 0, 0));
    }
    PlacePoints();
}

// The number shows only if the seat has a chair, the snapshot has captured points for it and the
// number itself is not 0.
void CPlayerBoard::PlacePoints()
{
    if (!points_)
        return;
    if (chair_ < 0 || GetCapturedPoints() == 0 || points_->GetValue() == 0) {
        points_->Hide();
        points_->Update();
        return;
    }
    points_->Show();
    // The offset is measured along an unturned plate, so the left edge is read at angle 0 and the
    // old angle restored afterwards. Half the number's width leads from its left edge to the
    // centre SetPos wants.
    const double angle = GetAngle();
    SetAngle(0);
    points_->SetPos(GetLeft() + points_->GetWidth() / 2 + nameOffset_ + 10, GetY());
    SetAngle(angle);
    points_->Update();
    Update();
}

int CPlayerBoard::GetCapturedPoints()
{
    auto* app = dynamic_cast<CGameApp*>(GetFrameApp());
    if (!app || chair_ < 0 || chair_ >= kRecordSeats)
        return 0;
    const TableSnapshot* s = app->Store().GetSnapshot();
    return s ? s->seats[chair_].captured : 0;
}

int CPlayerBoard::IsReplaying()
{
    CGameFrameApp* app = GetFrameApp();
    return app ? app->IsReplayMode() : 0;
}

int CPlayerBoard::IsOnlooker()
{
    CGameFrameApp* app = GetFrameApp();
    return app ? app->IsLookOn() : 0;
}

// The rank badge, the auto-play mark and the offline mark share one animation object, so the
// latest call decides which is seen. A running pulse is stopped first and alpha set back to 1.0,
// because the pulse may have left the mark faint.
void CPlayerBoard::ShowRankBadge()
{
    if (!autoPlayMark_)
        return;
    StopActionsOfObject(autoPlayMark_->GetId());
    CGameFrameApp* app = GetFrameApp();
    const int rank = app && chair_ >= 0 ? app->GetChairMatchValue(chair_) : -1;
    autoPlayMark_->SetAlpha(1.0);
    if (rank < 0) {
        autoPlayMark_->Hide();
    } else {
        LmFrameInfo badge{};
        GetResFrame(&badge, "bit_Duan", rank);
        autoPlayMark_->SetFrames(&badge, 1);
        autoPlayMark_->Show();
    }
    autoPlayMark_->Update();
}

void CPlayerBoard::ShowPulsingMark(const char* resource)
{
    if (!autoPlayMark_)
        return;
    StopActionsOfObject(autoPlayMark_->GetId());
    LmFrameInfo info{};
    GetResFrame(&info, resource, 0);
    autoPlayMark_->SetFrames(&info, 1);
    autoPlayMark_->Show();
    autoPlayMark_->Update();
    PulseAlpha(autoPlayMark_, 0.1, 3, 200, 1.0, 0.3, nullptr);
}

void CPlayerBoard::ShowAutoPlayMark(int flag)
{
    if (flag == 1)
        ShowPulsingMark("animation_AutoPlay");
    else
        ShowRankBadge();
}

void CPlayerBoard::ShowOfflineMark(int flag)
{
    offline_ = flag;
    if (flag == 1)
        ShowPulsingMark("animation_Offline");
    else
        ShowRankBadge();
}

// The value decides whether the number shows, so it has to be set before this call. A hidden
// number is still moved.
void CPlayerBoard::PlaceRestCount(int x, int y)
{
    if (!restCount_)
        return;
    restCount_->SetPos(x, y);
    const int left = restCount_->GetValue();
    if (left == 1 || left == 2)
        restCount_->Show();
    else
        restCount_->Hide();
    restCount_->Update();
}

// Character numbers 0 and 1 return without drawing. IsActive reads this picture's visibility, so
// showing it also makes the seat count as active.
void CPlayerBoard::ShowCharacter()
{
    CGameFrameApp* app = GetFrameApp();
    const GamePlayerRecord* player = app && chair_ >= 0 ? app->GetSeatRecord(chair_) : nullptr;
    if (!characterPicture_ || !app->GetFrameScene() || !player || player->characterNo == 0 ||
        player->characterNo == 1)
        return;
    const std::string resource = GetCharacterResource(player->characterNo);
    LmFrameInfo figure{};
    if (!resource.empty())
        GetResFrame(&figure, resource.c_str(), 0);
    // The canvas is reused, so the old figure is cleared first. MirrorColumns works on pixels
    // already drawn and has to come after DrawFrame.
    characterPicture_->Clear();
    characterPicture_->DrawFrame(&figure, 0, 0, kCharacterWidth, kCharacterHeight, 0, 1.0);
    // The right-hand seats face the table.
    if (IsRightSeat(GetChairCount(), viewPosition_))
        characterPicture_->MirrorColumns();
    characterPicture_->Show();
    characterPicture_->Update();
}

void CPlayerBoard::HideCharacter()
{
    if (!characterPicture_)
        return;
    characterPicture_->Hide();
    characterPicture_->Update();
}

int CPlayerBoard::IsActive()
{
    return characterPicture_ && characterPicture_->IsShown() ? 1 : 0;
}

void CPlayerBoard::ShowBombCount(int count)
{
    if (!bombCount_)
        return;
    if (count == 0) {
        bombCount_->Hide();
        bombCount_->Update();
        return;
    }
    bombCount_->Clear();
    LmFrameInfo bomb{};
    GetResFrame(&bomb, "炸弹图标", 0);
    bombCount_->DrawFrame(&bomb, 0, 0, 50, 30, 0, 1.0);
    // The digit pen: white bold digits.
    bombCount_->SetTextColor(0xFFFFFF, 1.0);
    bombCount_->SetFont(14, 700, "宋体");
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", count);
    bombCount_->DrawText(45, 7, digits);
    bombCount_->Show();
    bombCount_->Update();
    PlacePoints();
}

void CPlayerBoard::ShowPlace(int place)
{
    if (place < 1 || place > 4)
        return;
    LmFrameInfo info{};
    GetResFrame(&info, "名次", place - 1);
    if (!SetBoardPicture(placePicture_, &info))
        return;
    // PlacePlace does nothing while placePicture_ is null, so it has to follow SetBoardPicture.
    PlacePlace();
    placePicture_->Show();
    placePicture_->Update();
}

void CPlayerBoard::HidePlace()
{
    HideBoardPicture(placePicture_);
}

void CPlayerBoard::PlacePlace()
{
    if (!placePicture_)
        return;
    host::RECT r{};
    GetTableRect(&r);
    const int L = r.left, T = r.top, W = r.right - r.left, H = r.bottom - r.top;
    int x = 0, y = 0;
    switch (viewPosition_) {
    case 0:
        x = L + W / 2, y = T + H - 100;
        break;
    case 1:
        x = L + 95, y = T + H / 2;
        break;
    case 2:
        x = L + W / 2, y = T + 100;
        break;
    case 3:
        x = L + W - 95, y = T + H / 2;
        break;
    default:
        return;
    }
    placePicture_->SetPos(x, y);
    placePicture_->Update();
}

bool CPlayerBoard::TableTallEnough()
{
    host::RECT r{};
    GetTableRect(&r);
    // 600 pixels or less have no room for bubbles.
    return r.bottom - r.top > 600;
}

void CPlayerBoard::PlaceBubble()
{
    if (!bubble_)
        return;
    // Place calls this too, so a bubble already up disappears when the table has become too low
    // for it.
    if (!TableTallEnough()) {
        bubble_->Hide();
        bubble_->Update();
        return;
    }
    host::RECT r{};
    GetTableRect(&r);
    const int L = r.left, T = r.top, W = r.right - r.left, H = r.bottom - r.top;
    const int bh = plate_ ? plate_->GetPixelHeight() : 0;
    int x = 0, y = 0;
    switch (viewPosition_) {
    case 0:
        x = L + W / 2 - 250, y = T + H - bh - kBubbleH / 2 - 150;
        break;
    case 1:
        x = L + bh + kBubbleW / 2 + 130, y = T + H / 2 - 100;
        break;
    case 2:
        x = L + W / 2 - 200, y = T + bh + kBubbleH / 2 + 28;
        break;
    case 3:
        x = L + W - bh - kBubbleW / 2 - 130, y = T + H / 2 - 95;
        break;
    default:
        return;
    }
    bubble_->MoveBy(x - bubble_->GetX(), y - bubble_->GetY());
    bubble_->Update();
}

int CPlayerBoard::ContainsEmoticonCode(const char* text)
{
    return text && ::ContainsEmoticonCode(text) ? 1 : 0;
}

void CPlayerBoard::ClearBubbleEmoticons()
{
    if (bubbleText_) {
        bubbleText_->Clear();
        bubbleText_->Update();
    }
    // Deletion is left to DeleteLater and the list is emptied at once, so no later call here
    // touches an emoticon that is on its way out.
    for (CLmAnimation* e : emoticons_)
        DeleteLater(e, nullptr);
    emoticons_.clear();
}

void CPlayerBoard::ShowChatText(const char* text)
{
    if (!bubble_ || !bubbleText_ || !text || !TableTallEnough())
        return;
    bubble_->Hide();
    ClearBubbleEmoticons();
    // Left running, the old timer would close the new text early, 5 s after the previous one.
    if (bubbleTimer_) {
        StopAction(bubbleTimer_);
        bubbleTimer_ = 0;
    }
    bubble_->Clear();
    LmFrameInfo frame{};
    GetResFrame(&frame, "chat", viewPosition_ == 1 ? 3 : viewPosition_ == 2 ? 4 : 0);
    bubble_->DrawFrame(&frame, (kBubbleW - frame.width) / 2, (kBubbleH - frame.height) / 2, frame.width,
                       frame.height, 0, 1.0);
    bubbleText_->Clear();
    bubbleText_->SetTextColor(0x1CFFB, 1.0);
    bubbleText_->SetFont(15, 400, "宋体");
    // The bubble is placed before the text is laid out, as LayOutBubble reads the text canvas's
    // position to give the emoticons theirs.
    PlaceBubble();
    if (ContainsEmoticonCode(text))
        LayOutBubble(text);
    else
        bubbleText_->DrawText(0, 0, text);
    bubbleText_->Update();
    bubble_->Show();
    bubble_->Update();
    LmEvent done{};
    bubbleTimer_ = DelayEvent(kBubbleMs, &MakeEvent(done, GetId(), kEvBubbleTimeUp, 0, 0));
}

// Walks the text once with a pen at x, y. Emoticons take cells of 48: three fit at 0, 48 and 96,
// but a fourth would reach 192 on a line of 160 and starts the next line. Text widths are
// estimates: a two-byte character counts as wide as 我, any other as wide as w.
void CPlayerBoard::LayOutBubble(const std::string& text)
{
    const int wide = bubbleText_->EstimateTextWidth("我");
    const int narrow = bubbleText_->EstimateTextWidth("w");
    const int textH = bubbleText_->GetPixelHeight();
    const double left = bubbleText_->GetLeft(), top = bubbleText_->GetTop();
    CLmObjectModule* m = GetObjectModule();
    int x = 0, y = 34;
    size_t pos = 0;
    while (pos < text.size()) {
        const int code = text[pos] == '#' ? FindEmoticonCodeAt(std::string_view(text).substr(pos)) : -1;
        if (code >= 0) {
            // pos passes the code before the checks below, so each continue goes on with the rest
            // of the text instead of meeting the same code again.
            pos += kEmoticonCodeBytes;
            if (x + kEmoticonCell > kBubbleLineWidth)
                x = 0, y += kEmoticonCell;
            // The centre lies at y - 10, so this tests the lower edge: 34 - 10 + 24 = 48 fits a
            // canvas 75 high, while the next line gives 82 - 10 + 24 = 96 and is left out.
            if (y - 10 + kEmoticonCell / 2 > textH)
                continue;
            const std::string name = std::string("zvf") + (kEmoticonCodes[code] + 1);
            LmFrameInfo info{};
            GetResFrame(&info, name.c_str(), 0);
            CLmAnimation* e = m ? m->CreateAnimation(&info, this) : nullptr;
            if (!e)
                continue;
            e->SetPos(left + x + kEmoticonCell / 2, top + y - 10);
            e->SetDepth(bubbleText_->GetDepth());
            bubbleText_->AttachChild(e, kEmoticonMask);
            e->Show();
            e->Update();
            PlayFrames(e, 0, -1, 0, 0, nullptr);
            emoticons_.push_back(e);
            x += kEmoticonCell;
            continue;
        }
        // A text piece: up to the next '#' (one at the start belongs to it).
        size_t end = text.find('#', pos + 1);
        // A '#' cannot be the second byte of a GBK character, as those start at 0x40, so ending a
        // piece there splits none.
        if (end == std::string::npos)
            end = text.size();
        while (pos < end) {
            const size_t n = host::GbkCharLength(text, pos);
            const int advance = n == 2 ? wide : narrow;
            if (x + advance > kBubbleLineWidth)
                x = 0, y += kEmoticonCell;
            if (y >= textH) {
                pos = end;
                break;
            }
            bubbleText_->DrawText(x, y, text.substr(pos, n).c_str());
            x += advance;
            pos += n;
        }
    }
}
