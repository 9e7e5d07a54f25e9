// The table's points flying to the seat that took them: a plus sign and the points rise from the
// seat's place, then fade out and hide.

#include <cstdio>
#include <cstring>

#include "engine/core/LmEvent.h"
#include "engine/core/LmFrameInfo.h"
#include "engine/objects/LmAction.h"
#include "engine/objects/LmBitmapText.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmNumber.h"
#include "game/TableView.h"

namespace {

constexpr uint32_t kColourKey = 0xFF00FF;
constexpr uint32_t kDigitStyle = 16;
constexpr double kScoreFlyDepth = 52000;  // above the table's points
constexpr double kRiseSpeed = 5;
constexpr double kFadeStep = -0.1;

}  // namespace

bool CTableView::GetScoreFlyStart(int viewPosition, int* x, int* y)
{
    const host::RECT area = GetTableRect();
    const int L = area.left, T = area.top, W = area.right - area.left, H = area.bottom - area.top;
    if (GetChairs() == 3) {
        switch (viewPosition) {
        case 0:
            *x = L + W / 2, *y = T + 3 * H / 4;
            return true;
        case 1:
            *x = L + W / 4, *y = T + H / 2 + 10;
            return true;
        case 2:
            *x = L + 3 * W / 4, *y = T + H / 2 + 10;
            return true;
        default:
            return false;
        }
    }
    switch (viewPosition) {
    case 0:
        *x = L + W / 2 + 70, *y = T + 3 * H / 4;
        return true;
    case 1:
        *x = L + W / 4, *y = T + H / 2 + 30;
        return true;
    case 2:
        *x = L + W / 2 + 70, *y = T + H / 4;
        return true;
    case 3:
        *x = L + 3 * W / 4, *y = T + H / 2 + 30;
        return true;
    default:
        return false;
    }
}

void CTableView::ShowScoreFly(int viewPosition, int points)
{
    int x = 0, y = 0;
    if (points < 1 || !GetScoreFlyStart(viewPosition, &x, &y))
        return;
    if (scoreFlyPanel == nullptr) {
        scoreFlyPanel = CreateCanvas(kScoreFlyWidth, kScoreFlyHeight, kColourKey);
        if (scoreFlyPanel == nullptr)
            return;
        scoreFlyPanel->SetTopLayer();
        scoreFlyPanel->SetDepth(kScoreFlyDepth);
        scoreFlyPanel->Hide();
        auto* number = new CLmNumber;
        AddObject(number);
        if (number->IsRegistered()) {
            number->LoadDigits("digitScore", kDigitStyle);
            LmFrameInfo plus{};
            GetResFrame(&plus, "digitPlus", 0);
            number->SetGlyph("+", &plus);
            // A pen for the panel, never shown itself.
            number->Hide();
            scoreFlyNumber = number;
        } else {
            delete number;
        }
    }
    // A fly still under way gives way to the new one.
    if (scoreFlyGroup != 0) {
        StopActionsOfTree(scoreFlyGroup);
        scoreFlyGroup = 0;
    }
    StopActionsOfObject(scoreFlyPanel->GetId());

    char text[16];
    std::snprintf(text, sizeof text, "+%d", points);
    scoreFlyPanel->Clear();
    if (scoreFlyNumber) {
        LmFrameInfo digit{};
        GetResFrame(&digit, "digitScore", 0);
        const int width = int(std::strlen(text)) * digit.width;
        scoreFlyNumber->DrawString(scoreFlyPanel, (kScoreFlyWidth - width) / 2,
                                   (kScoreFlyHeight - scoreFlyNumber->GetCellHeight()) / 2, text,
                                   kLmDrawStringFromX);
    }
    scoreFlyPanel->SetPos(x, y);
    scoreFlyPanel->SetAlpha(1.0);
    scoreFlyPanel->Show();
    scoreFlyPanel->Update();

    // The group's first step starts now, so its sound is played at once.
    scoreFlyGroup = BeginGroup();
    PlaySound("Snd_WinScore", 1, nullptr);
    MoveTo(scoreFlyPanel, x, y - kScoreFlyRise, kRiseSpeed, 0, 0, nullptr);
    NextGroup();
    LmEvent hide{};
    FadeTo(scoreFlyPanel, kFadeStep, 0.0, kLmMinActionInterval,
           &MakeEvent(hide, GetId(), kEvHideScoreFly, 0, 0));
    EndGroup();
}
