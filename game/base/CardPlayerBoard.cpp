#include "game/base/CardPlayerBoard.h"

#include "engine/core/LmEvent.h"
#include "engine/objects/LmAnimation.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmObjectModule.h"
#include "frame/core/GameFrameApp.h"

namespace {

bool IsLeadByte(unsigned char c)
{
    return c >= 0x81 && c <= 0xFE;
}

}  // namespace

int CCardPlayerBoard::OnEvent(LmEvent* event)
{
    if (event && (event->eventId == kBoardEvEnter || event->eventId == kBoardEvLeave)) {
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
    if (statusPicture_) {
        statusPicture_->SetFrames(&info, 1);
    } else {
        CLmObjectModule* module = GetObjectModule();
        statusPicture_ = module ? module->CreateAnimation(&info, this) : nullptr;
        if (!statusPicture_)
            return;
        statusPicture_->SetTopLayer();
        statusPicture_->SetDepth(10000);
    }
    PlaceStatusPicture();
    statusPicture_->Show();
    statusPicture_->Update();
}

void CCardPlayerBoard::HideStatusPicture()
{
    if (!statusPicture_)
        return;
    statusPicture_->Hide();
    statusPicture_->Update();
}

std::string CCardPlayerBoard::ShortenName(const char* name)
{
    if (!name)
        return std::string();
    const std::string s(name);
    if (s.size() <= 9)
        return s;
    size_t keep = 0;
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
        return;
    }
    characterPicture_->SetPos(x, y);
    characterPicture_->Update();
}
