// The daily sign-in panel and its claims. The server pushes the whole state (thirteen words) on
// entering and after each claim; the panel is drawn from the last state the view kept.
//
// Index: constants | drawing helpers | state | panel | commands

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/LmEvent.h"
#include "engine/core/LmFrameInfo.h"
#include "engine/objects/LmBitmapText.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmNumber.h"
#include "engine/objects/LmObject.h"
#include "frame/core/GameFrameApp.h"
#include "game/TableView.h"
#include "game/base/GameApp.h"

namespace {

constexpr uint32_t kColourKey = 0xFF00FF;
constexpr int32_t kEvClaim = 80000165;
constexpr int32_t kEvClose = 80000167;
constexpr uint32_t kDigitStyle = 18;  // centred, proportional
constexpr const char* kFace = "宋体";
constexpr int kTextSize = 15;
constexpr uint32_t kPeriodColour = 0x193407;
constexpr uint32_t kRegionColour = 0xA3835C;
// Used for both the drawn day boxes and the claim buttons, so the two stay aligned when it
// changes.
constexpr int kDayStep = 105;
// Word positions in the kept state, read through SignInEntry. Rewards follow one another from word
// 7, so day index 2 has its reward in word 9.
constexpr int kEntryOffer = 0, kEntryStart = 1, kEntryEnd = 2, kEntryDayA = 3, kEntryDayB = 4;
constexpr int kEntryClaimed = 5, kEntryTotal = 6, kEntryFirstReward = 7;
// The claim buttons follow the panel's moves and hide with it, coming back as they were.
constexpr uint32_t kChildMask = LM_CHILD_MOVE | LM_CHILD_DEPTH | LM_CHILD_UPDATE | LM_CHILD_FOLLOW_VISIBILITY;

// ---- drawing helpers ---------------------------------------------------------------------------

void DrawPicture(CTableView& view, CLmCanvas* panel, const char* name, int frame, int x, int y)
{
    LmFrameInfo info{};
    view.GetResFrame(&info, name, frame);
    // A picture that can't be found is left out, and the rest of the panel is still drawn.
    if (info.image)
        panel->DrawFrame(&info, x, y, info.width, info.height, 0, 1.0);
}

void DrawNumber(CLmNumber* digits, CLmCanvas* panel, int x, int y, int32_t value)
{
    // MakeDigits may have returned null; the figure is then omitted.
    if (digits == nullptr)
        return;
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    digits->DrawString(panel, x, y, text, 0);
}

CLmNumber* MakeDigits(CTableView& view, const char* picture)
{
    auto* number = new CLmNumber;
    view.AddObject(number);
    // An unregistered object is still owned here, so it is deleted and the caller gets null.
    if (!number->IsRegistered()) {
        delete number;
        return nullptr;
    }
    number->LoadDigits(picture, kDigitStyle);
    // A pen for the panel's figures, never shown itself.
    number->Hide();
    return number;
}

void AttachToPanel(CLmCanvas* panel, CLmObject* child, double x, double y)
{
    if (child == nullptr)
        return;
    child->SetPos(x, y);
    // One step above the panel, so the child is not covered by it.
    child->SetDepth(panel->GetDepth() + 1);
    panel->AttachChild(child, kChildMask);
}

void SetShown(CLmObject* object, bool shown)
{
    if (object == nullptr)
        return;
    if (shown)
        object->Show();
    else
        object->Hide();
    object->Update();
}

}  // namespace

// ---- state ------------------------------------------------------------------------------------

std::string CTableView::SignInPeriod(int32_t start, int32_t end)
{
    char text[128];
    std::snprintf(text, sizeof text, "%d年%d月%d日—%d年%d月%d日", static_cast<int>(start / 10000),
                  static_cast<int>(start / 100 % 100), static_cast<int>(start % 100),
                  static_cast<int>(end / 10000), static_cast<int>(end / 100 % 100),
                  static_cast<int>(end % 100));
    return text;
}

int32_t CTableView::SignInEntry(int index) const
{
    // An index outside the kept state reads as 0, so callers need no range check of their own.
    if (index < 0 || index >= static_cast<int>(sizeof signInState / 4))
        return 0;
    int32_t value = 0;
    // Copied out bytewise, so the state buffer needs no alignment for 32-bit reads.
    std::memcpy(&value, signInState + 4 * index, sizeof value);
    return value;
}

void CTableView::ShowSignInState(const uint8_t* record)
{
    if (record == nullptr)
        return;
    // The record must hold at least sizeof signInState bytes. The copy is what BuildSignInPanel
    // draws from, so it has to come first.
    std::memcpy(signInState, record, sizeof signInState);
    SetShown(signInButton, true);
    // With no offer the panel is hidden and not redrawn, while the sign-in button shown just above
    // stays.
    if (SignInEntry(kEntryOffer) == 0) {
        HideSignInPanel();
        return;
    }
    BuildSignInPanel();
}

void CTableView::OnSignInClaimed(const uint8_t* record)
{
    ShowSignInState(record);
    PlaySound("snd_score.mp3", 1, nullptr);
}

// ---- panel ------------------------------------------------------------------------------------

void CTableView::BuildSignInPanel()
{
    auto* panel = dynamic_cast<CLmCanvas*>(signInPanel);
    bool wasShown = panel != nullptr && panel->IsShown();
    // Runs until the panel exists. If the picture or the canvas is missing, signInPanel stays null
    // and the next state tries again.
    if (signInPanel == nullptr) {
        LmFrameInfo scroll{};
        GetResFrame(&scroll, "Sign_卷轴", 0);
        if (scroll.image == nullptr)
            return;
        panel = CreateCanvas(scroll.width, scroll.height, kColourKey);
        if (panel == nullptr)
            return;
        signInPanel = panel;
        wasShown = false;
        panel->SetDepth(kSignInDepth);
        // Clicks on the panel stay off the cards beneath it.
        panel->Enable(1);
        const double left = panel->GetLeft(), top = panel->GetTop();
        LmEvent command{};
        for (int k = 0; k < kSignInDays; ++k) {
            // Every day's button sends the same event without a day number. Which day can be
            // pressed is decided further down, by enabling only the open one.
            MakeEvent(command, GetId(), kEvClaim, 0, 0);
            claimButtons[k] = CreateButton("Sign_领取", &command, nullptr, 0, 0, 0);
            AttachToPanel(panel, claimButtons[k], left + 96 + kDayStep * k, top + 229);
        }
        MakeEvent(command, GetId(), kEvClose, 0, 0);
        signInCloseButton = CreateButton("Sign_关闭", &command, nullptr, 0, 0, 0);
        AttachToPanel(panel, signInCloseButton, panel->GetRight() - 53, top + 65);
        SetShown(signInCloseButton, true);
        signInNumbers[0] = MakeDigits(*this, "Sign_数字_2");
        signInNumbers[1] = MakeDigits(*this, "Sign_数字_3");
        panel->SetTopLayer();
    }
    if (panel == nullptr)
        return;

    // Drawn shown, so that the buttons set here come back with the panel when it was hidden.
    panel->Show();
    panel->Clear();
    DrawPicture(*this, panel, "Sign_卷轴", 0, 0, 0);
    const std::string period = SignInPeriod(SignInEntry(kEntryStart), SignInEntry(kEntryEnd));
    panel->SetFont(kTextSize, 600, kFace);
    panel->SetTextColor(kPeriodColour, 1.0);
    panel->DrawText(115, 275, period.c_str());
    panel->SetFont(kTextSize, 1000, kFace);
    panel->SetTextColor(kRegionColour, 1.0);
    panel->DrawText(452, 292, "柳岸");
    DrawNumber(signInNumbers[1], panel, 245, 102, SignInEntry(kEntryTotal));

    const int32_t claimedDays = SignInEntry(kEntryClaimed);
    // The count of claimed days is also the index of the next one: 3 claimed makes index 3, the
    // fourth day, current. The clamp keeps a negative or full count on an existing day.
    const int today = static_cast<int>(std::clamp<int32_t>(claimedDays, 0, kSignInDays - 1));
    auto* app = dynamic_cast<CGameApp*>(GetFrameApp());
    // A claim needs all three: the two day words differ, the application is a CGameApp, and its
    // room tag is the sign-in one.
    const bool claimable = SignInEntry(kEntryDayA) != SignInEntry(kEntryDayB) && app != nullptr &&
                           app->GetRoomTag() == kSignInRoomTag;
    for (int k = 0; k < kSignInDays; ++k) {
        const int x = 86 + kDayStep * k;
        const bool open = claimable && k == today;
        // With 3 claimed and a claim possible, days 0 to 2 are claimed, day 3 is open and later
        // ones are neither. Open wins over claimed, which matters when the count is full and the
        // clamp lands on the last day.
        const bool claimed = !open && k < claimedDays;
        DrawPicture(*this, panel, "Sign_底框", open ? 1 : 0, x - 47, 125);
        DrawPicture(*this, panel, "Sign_积分", open ? 1 : 0, x, 172);
        const int32_t reward = SignInEntry(kEntryFirstReward + k);
        // The open day uses the second digit pen, the others the first, with a y position one
        // lower to match.
        if (open)
            DrawNumber(signInNumbers[1], panel, x - 15, 177, reward);
        else
            DrawNumber(signInNumbers[0], panel, x - 15, 178, reward);
        DrawPicture(*this, panel, "Sign_天", k, x - 29, 135);
        if (claimed)
            DrawPicture(*this, panel, "已领取", 0, x - 31, 192);
        if (CLmButton* button = claimButtons[k]) {
            // The open day has a live button, a day still to come a visible but disabled one, and
            // a claimed day none.
            button->Enable(open ? 1 : 0);
            SetShown(button, !claimed);
        }
    }
    CentreSignInPanel();
    // Restores the state from before the redraw. A newly built panel therefore stays hidden until
    // ToggleSignInPanel shows it.
    if (!wasShown)
        panel->Hide();
    panel->Update();
}

void CTableView::CentreSignInPanel()
{
    if (signInPanel == nullptr)
        return;
    host::RECT area{};
    GetRect(&area);
    const double x = area.left + (area.right - area.left) / 2, y = area.top + (area.bottom - area.top) / 2;
    // Moves by the difference to the middle of the view, so a repeated call changes nothing. The
    // attached buttons follow through kChildMask.
    signInPanel->MoveBy(x - signInPanel->GetX(), y - signInPanel->GetY());
}

// ---- commands ---------------------------------------------------------------------------------

void CTableView::ToggleSignInPanel()
{
    // Until a state with an offer has built the panel there is nothing to toggle.
    if (signInPanel == nullptr)
        return;
    if (signInPanel->IsShown()) {
        signInPanel->Hide();
    } else {
        // Centred again on each showing, since the view's rectangle may have changed while the
        // panel was hidden.
        CentreSignInPanel();
        signInPanel->Show();
    }
    signInPanel->Update();
}

void CTableView::HideSignInPanel()
{
    if (signInPanel) {
        signInPanel->Hide();
        signInPanel->Update();
    }
}

void CTableView::ClaimSignIn()
{
    // The message carries only the own chair as four bytes, no day. The panel is left alone here
    // and is redrawn when a new state arrives.
    int32_t chair = GetOwnChair();
    SendGameMessage(kMsgSignInClaim, 4, &chair, 0);
}
