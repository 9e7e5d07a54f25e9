/*
 * Shows one seat of the table, with the parts particular to a game left to virtual slots. SetSeat
 * ties the board to a chair, and chair_ then picks the player record that UpdateCharacterPicture
 * draws from; ClearSeat sets it back to -1. Hover, turn and seat changes store their state first
 * and then call RedrawPlate, so an override finds the new values. The picture pointers may be null
 * and are tested before use.
 */
#include "game/base/CardPlayerBoard.h"

#include "engine/core/LmEvent.h"
#include "engine/core/LmIds.h"
#include "engine/objects/LmAnimation.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmNumber.h"
#include "engine/objects/LmObjectModule.h"
#include "frame/core/FrameRecords.h"
#include "frame/core/FrameSceneBase.h"
#include "frame/core/GameFrameApp.h"
#include "frame/panels/GameFrameScene.h"

namespace {

// Trail bytes of GBK characters can fall in the same range, so the answer means something only at
// the start of a character.
bool IsLeadByte(unsigned char c)
{
    return c >= 0x81 && c <= 0xFE;
}

}  // namespace

void CCardPlayerBoard::SetSeat(int chair)
{
    if (chair == -1)
        return;
    chair_ = chair;
    RedrawPlate();
    CGameFrameApp* app = GetFrameApp();
    if (autoPlayMark_) {
        // Without an application the rank is -1, which hides the badge; 0 is a rank and shows
        // frame 0. The badge is drawn on the automatic-play mark's own picture, so
        // HideAutoPlayMark takes it down too.
        const int rank = app ? app->GetChairMatchValue(chair) : -1;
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
    const GamePlayerRecord* player = app ? app->GetSeatRecord(chair) : nullptr;
    if (app && app->IsMatch())
        SetMatchScore(player ? player->score : 0, 0);
    if (platePicture_) {
        const int32_t scene = app && app->GetFrameScene() ? app->GetFrameScene()->GetId() : 0;
        // The user id is fixed into the press bindings below, so a change of player in the chair
        // needs another SetSeat. A seat without a record binds 0.
        const intptr_t user = player ? player->userId : 0;
        platePicture_->BindEvent(kLmEvMouseEnter, GetId(), kBoardEvEnter, 0, 0);
        platePicture_->BindEvent(kLmEvMouseLeave, GetId(), kBoardEvLeave, 0, 0);
        platePicture_->BindEvent(kLmEvLeftDown, scene, CGameFrameScene::kEvBoardPressed, user, 0);
        platePicture_->BindEvent(kLmEvRightDown, scene, CGameFrameScene::kEvBoardRightPressed, user, 0);
    }
    Show();
    Update();
    OnSeatSet();
}

void CCardPlayerBoard::ClearSeat()
{
    if (platePicture_)
        platePicture_->UnbindEvent(kLmEvMouseEnter);
    ClearStatus();
    HideStatusPicture();
    if (restCount_)
        restCount_->Hide();
    // Reset before the slots below run, so that ShowAutoPlayMark and OnSeatCleared find a board
    // without a chair.
    chair_ = -1;
    turnHighlight_ = 0;
    ShowAutoPlayMark(0);
    Hide();
    Update();
    OnSeatCleared();
}

int CCardPlayerBoard::IsActive()
{
    return characterPicture_ && characterPicture_->IsShown() ? 1 : 0;
}

int CCardPlayerBoard::Refresh(int plate, int character)
{
    if (plate)
        RedrawPlate();
    return character ? UpdateCharacterPicture() : 0;
}

std::string CCardPlayerBoard::GetCharacterResource(int characterId)
{
    CGameFrameApp* app = GetFrameApp();
    auto* scene = dynamic_cast<CGameFrameScene*>(app ? app->GetFrameScene() : nullptr);
    return scene ? scene->GetCharacterImage(characterId, 3) : std::string();
}

// With four chairs, position 2 is the top seat in PlaceCharacterPicture, yet it counts as right
// here, so its character is mirrored like the one at position 3.
bool CCardPlayerBoard::IsRightSeat(int chairs, int viewPosition)
{
    return (chairs == 3 && viewPosition == 2) || (chairs == 4 && (viewPosition == 2 || viewPosition == 3));
}

int CCardPlayerBoard::UpdateCharacterPicture()
{
    CGameFrameApp* app = GetFrameApp();
    const GamePlayerRecord* player = app && chair_ >= 0 ? app->GetSeatRecord(chair_) : nullptr;
    if (!player)
        return 0;
    const int id = player->characterNo;
    if (!characterPicture_)
        return 0;
    // chair_ still holds the chair when OnSeatCleared runs here, unlike in ClearSeat, so an
    // override must not take the call to mean an empty seat.
    if (id == 0 || id == 1) {
        characterPicture_->Clear();
        characterPicture_->Update();
        OnSeatCleared();
        return 0;
    }
    const std::string resource = GetCharacterResource(id);
    LmFrameInfo figure{};
    if (!resource.empty())
        GetResFrame(&figure, resource.c_str(), 0);
    // The old figure is cleared before the new one is drawn, and mirroring comes last because it
    // works on the columns already drawn.
    characterPicture_->Clear();
    characterPicture_->DrawFrame(&figure, 0, 0, kCharacterWidth, kCharacterHeight, 0, 1.0);
    if (IsRightSeat(GetChairCount(), viewPosition_))
        characterPicture_->MirrorColumns();
    characterPicture_->Show();
    characterPicture_->Update();
    return 1;
}

void CCardPlayerBoard::HideAutoPlayMark()
{
    if (!autoPlayMark_)
        return;
    autoPlayMark_->Hide();
    autoPlayMark_->Update();
}

void CCardPlayerBoard::SetRestCount(int n)
{
    if (!restCount_)
        return;
    if (n <= 0) {
        restCount_->Hide();
    } else {
        restCount_->SetValue(n);
    }
    restCount_->Update();
}

int CCardPlayerBoard::OnEvent(LmEvent* event)
{
    if (event && (event->eventId == kBoardEvEnter || event->eventId == kBoardEvLeave)) {
        // kBoardEvLeave has the same number as the table view's kTvEvArrangeTable; the two stay
        // apart because SetSeat binds the hover events to this board's own id.
        hover_ = event->eventId == kBoardEvEnter;
        RedrawPlate();
    }
    return CLmWidget::OnEvent(event);
}

void CCardPlayerBoard::SetTurnHighlight(int flag)
{
    turnHighlight_ = flag;
    RedrawPlate();
}

void CCardPlayerBoard::ShowReady()
{
    ShowStatusPicture("animation_Ready");
}

void CCardPlayerBoard::ClearStatus()
{
    HideStatusPicture();
}

void CCardPlayerBoard::ShowStatusPicture(const char* resource)
{
    LmFrameInfo info{};
    GetResFrame(&info, resource, 0);
    if (!SetBoardPicture(statusPicture_, &info))
        return;
    PlaceStatusPicture();
    statusPicture_->Show();
    statusPicture_->Update();
}

void CCardPlayerBoard::HideStatusPicture()
{
    HideBoardPicture(statusPicture_);
}

// slot is a reference, so a new picture lands in the caller's field and is reused next time. A
// failed creation leaves it null, and the next call tries again.
CLmAnimation* CCardPlayerBoard::SetBoardPicture(CLmAnimation*& slot, const LmFrameInfo* info)
{
    if (slot) {
        slot->SetFrames(info, 1);
        return slot;
    }
    CLmObjectModule* module = GetObjectModule();
    slot = module ? module->CreateAnimation(info, this) : nullptr;
    if (slot) {
        slot->SetTopLayer();
        slot->SetDepth(10000);
    }
    return slot;
}

void CCardPlayerBoard::HideBoardPicture(CLmAnimation* picture)
{
    if (!picture)
        return;
    picture->Hide();
    picture->Update();
}

std::string CCardPlayerBoard::ShortenName(const char* name)
{
    if (!name)
        return std::string();
    const std::string s(name);
    if (s.size() <= 9)
        return s;
    size_t keep = 0;
    // Steps over whole characters from the start, since a byte alone does not tell lead from
    // trail. Ten ASCII letters keep 8 and give 10 bytes with the dots; one letter and five
    // two-byte characters (11 bytes) stop at 1 + 2 + 2 + 2 = 7, as the next step would reach 9.
    while (keep < s.size()) {
        const size_t step = IsLeadByte(static_cast<unsigned char>(s[keep])) && keep + 1 < s.size() ? 2 : 1;
        if (keep + step > 8)
            break;
        keep += step;
    }
    return s.substr(0, keep) + "..";
}

int CCardPlayerBoard::GetChairCount()
{
    CGameFrameApp* app = GetFrameApp();
    return app ? app->GetChairCount() : 0;
}

void CCardPlayerBoard::GetBoardRect(host::RECT* out)
{
    *out = host::RECT{static_cast<int>(GetLeft()), static_cast<int>(GetTop()), static_cast<int>(GetRight()),
                      static_cast<int>(GetBottom())};
}

void CCardPlayerBoard::PlaceCharacterPicture()
{
    if (!characterPicture_)
        return;
    host::RECT r{};
    GetBoardRect(&r);
    const int L = r.left, T = r.top, W = r.right - r.left, H = r.bottom - r.top;
    const int pw = static_cast<int>(characterPicture_->GetWidth());
    const int ph = static_cast<int>(characterPicture_->GetHeight());
    LmFrameInfo plate{};
    GetResFrame(&plate, "PlayerBoardSmall", 0);
    const int g = plate.height;
    const int chairs = GetChairCount();
    int x = 0, y = 0;
    // Positions are centres, hence the half sizes, and g keeps the plate's height free at the
    // edge. At the bottom seat with T = 0, H = 600, ph = 270 and g = 60, y is 600 - 135 - 60 =
    // 405, so the picture covers 270 to 540.
    if (viewPosition_ == 0) {
        x = L + W / 2;
        y = T + H - ph / 2 - g;
    } else if (viewPosition_ == 1 && (chairs == 3 || chairs == 4)) {
        x = L + g + pw / 2;
        y = T + H / 2;
    } else if ((chairs == 3 && viewPosition_ == 2) || (chairs == 4 && viewPosition_ == 3)) {
        x = L + W - pw / 2 - g;
        y = T + H / 2;
    } else if (chairs == 4 && viewPosition_ == 2) {
        x = L + W / 2;
        y = T + g + ph / 2;
    } else {
        // Other pairs, such as position 1 with two chairs or the unset -1, leave the picture where
        // it was.
        return;
    }
    characterPicture_->SetPos(x, y);
    characterPicture_->Update();
}
