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
    const bool three = GetChairs() == 3;
    const int places = three ? 3 : 4;
    if (viewPosition < 0 || viewPosition >= places)
        return false;
    // By view position: the own seat at the bottom, then round the table.
    const int fourX[] = {L + W / 2 + 70, L + W / 4, L + W / 2 + 70, L + 3 * W / 4};
    const int fourY[] = {T + 3 * H / 4, T + H / 2 + 30, T + H / 4, T + H / 2 + 30};
    const int threeX[] = {L + W / 2, L + W / 4, L + 3 * W / 4};
    const int threeY[] = {T + 3 * H / 4, T + H / 2 + 10, T + H / 2 + 10};
    *x = three ? threeX[viewPosition] : fourX[viewPosition];
    *y = three ? threeY[viewPosition] : fourY[viewPosition];
    return true;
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
        scoreFlyNumber = MakeNumberPen("digitScore", kDigitStyle, "+", "digitPlus");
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
