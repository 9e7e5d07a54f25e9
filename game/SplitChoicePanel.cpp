// The double-bomb split panel: one button per way of splitting the bomb into its two parts,
// shown above the throw button when the rules leave the split to the player.

#include <cstdio>
#include <cstring>

#include "engine/core/LmEvent.h"
#include "engine/core/LmFrameInfo.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "game/TableView.h"

namespace {

// The first digit is the smaller part's size, the second the larger's.
const char* const kSplitButtons[CTableView::kChoiceButtons] = {
    "bt_24", "bt_33", "bt_35", "bt_36", "bt_37", "bt_38", "bt_39", "bt_44",
    "bt_45", "bt_46", "bt_47", "bt_48", "bt_55", "bt_56", "bt_57", "bt_66",
};

constexpr int kPanelWidth = 200;
constexpr int kRowHeight = 50;
constexpr int kPanelDepth = 10001;
constexpr uint32_t kKeyColour = 0xFF00FF;
constexpr int kSplitDigits = 4;

// Sizes 3 and 5 form "bt_35", index 2. A pair without a button gives -1, such as 5 and 3 in the
// wrong order, or 2 and 10, which form "bt_210".
int SplitButtonIndex(int small, int large)
{
    char name[32];
    std::snprintf(name, sizeof name, "bt_%d%d", small, large);
    for (int i = 0; i < CTableView::kChoiceButtons; ++i) {
        if (std::strcmp(kSplitButtons[i], name) == 0)
            return i;
    }
    return -1;
}

}  // namespace

// Runs once, when a choice is first shown. Panel and buttons are separate objects of the view, all
// created hidden, with the buttons half a step of depth above the panel.
void CTableView::CreateChoicePanel()
{
    CLmCanvas* panel = CreateCanvas(kPanelWidth, kRowHeight + 66, kKeyColour);
    if (panel == nullptr)
        return;
    panel->SetDepth(kPanelDepth);
    panel->Hide();
    choicePanel = panel;
    for (int i = 0; i < kChoiceButtons; ++i) {
        LmEvent chosen{};
        // The event carries only the smaller part, the character after "bt_": 3 for "bt_35". The
        // larger part follows from the size of the bomb.
        MakeEvent(chosen, GetId(), kEvChosenSplit, kSplitButtons[i][3] - '0', 0);
        choiceButtons[i] = CreateButton(kSplitButtons[i], &chosen, nullptr, 0, 0, 0);
        if (choiceButtons[i]) {
            choiceButtons[i]->SetDepth(kPanelDepth + 0.5);
            choiceButtons[i]->Hide();
        }
    }
    LmEvent close{};
    MakeEvent(close, GetId(), kEvChoiceClose, 0, 0);
    choiceCloseButton = CreateButton("bt_x", &close, nullptr, 0, 0, 0);
    if (choiceCloseButton) {
        choiceCloseButton->SetDepth(kPanelDepth + 0.5);
        choiceCloseButton->Hide();
    }
}

// Each decimal digit of splits is the smaller part of one offered split, read from the lowest
// digit up. For count 8 and splits 43 the rows are 3 + 5 and 4 + 4.
void CTableView::ShowCombinationChoice(int count, int splits)
{
    // These are the sizes that the button table covers; no pair in it adds up to 7.
    if (count != 6 && (count < 8 || count > 12))
        return;
    int digits[kSplitDigits];
    int offered = 0;
    for (int i = 0, rest = splits < 0 ? 0 : splits; i < kSplitDigits; ++i, rest /= 10) {
        if (rest % 10 != 0)
            digits[offered++] = rest % 10;
    }
    if (offered == 0)
        return;
    if (choicePanel == nullptr)
        CreateChoicePanel();
    auto* panel = dynamic_cast<CLmCanvas*>(choicePanel);
    if (panel == nullptr)
        return;
    // Clears the buttons of an earlier choice, since the loop below shows the offered ones but
    // hides none.
    HideChoicePanel();

    const int height = kRowHeight * offered + 66;
    // The canvas is made anew because its height depends on the number of rows: two rows give 166
    // pixels. The middle piece then spans 50 to 150 and the bottom piece, drawn later, starts at
    // 136 over its end.
    panel->Create(kPanelWidth, height, kKeyColour, panel->GetTextRenderer());
    LmFrameInfo piece{};
    GetResFrame(&piece, "select_top", 0);
    panel->DrawFrame(&piece, 0, 0, -1, -1, 0, 1.0);
    GetResFrame(&piece, "select_mid", 0);
    panel->DrawFrame(&piece, 0, kRowHeight, kPanelWidth, kRowHeight * offered, 0, 1.0);
    GetResFrame(&piece, "select_bottom", 0);
    panel->DrawFrame(&piece, 0, kRowHeight * offered + 36, -1, -1, 0, 1.0);

    // Only above a throw button on screen: the panel replaces that button's click.
    if (throwButton == nullptr || !throwButton->IsShown())
        return;
    const double right = throwButton->GetRight();
    // The panel's lower edge ends 8 pixels above the throw button, and their right edges line up.
    const double top = throwButton->GetTop() - 8 - height;
    const double left = right - kPanelWidth;
    panel->SetPos(left + kPanelWidth / 2.0, top + height / 2.0);
    int row = 0;
    for (int i = 0; i < offered; ++i) {
        const int at = SplitButtonIndex(digits[i], count - digits[i]);
        CLmButton* button = at < 0 ? nullptr : choiceButtons[at];
        if (button == nullptr)
            continue;
        // Only buttons that exist take a row, so a missing one leaves no gap between the others.
        ++row;
        button->SetPos(left + kPanelWidth / 2.0, top + 21 + kRowHeight * row);
        button->Show();
        button->Update();
    }
    if (choiceCloseButton) {
        choiceCloseButton->SetPos(right - 25, top + 28);
        choiceCloseButton->Show();
        choiceCloseButton->Update();
    }
    panel->Show();
    panel->Update();
}

// Hiding the panel does not hide its buttons, so each is hidden on its own. Without a panel none
// of them was made yet.
void CTableView::HideChoicePanel()
{
    if (choicePanel == nullptr)
        return;
    choicePanel->Hide();
    choicePanel->Update();
    for (CLmButton* button : choiceButtons) {
        if (button && button->IsShown()) {
            button->Hide();
            button->Update();
        }
    }
    if (choiceCloseButton && choiceCloseButton->IsShown()) {
        choiceCloseButton->Hide();
        choiceCloseButton->Update();
    }
}
