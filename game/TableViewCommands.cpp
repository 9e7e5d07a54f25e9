/*
 * Turns the events that reach the table view into calls on its other methods. OnEvent is the
 * entry: it tries OnTableCommand first, then two routes of its own, and leaves the rest to the
 * base class. OnButtonCommand is a separate switch for the play, pick, sort and window buttons. In
 * OnEvent and OnTableCommand a result of 1 means the event is used up, and 0 from OnTableCommand
 * lets the search go on.
 */
#include <cstring>
#include <string>

#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmInputModule.h"
#include "engine/objects/LumetraWnd.h"
#include "frame/core/GameConnection.h"
#include "frame/core/GameFrameApp.h"
#include "game/GameSetBoard.h"
#include "game/TableView.h"
#include "game/VoiceBubble.h"
#include "host/Window.h"

namespace {

// Moves the object by the last pointer change of the input state a drag event carries.
void DragBy(CLmObject* object, const LmEvent* event)
{
    // The event must not be null, since it is read before any test; OnEvent has already turned
    // null events away. The object may be null, as a panel need not exist yet.
    const auto* state = reinterpret_cast<const LmInputState*>(event->p2);
    if (object == nullptr || state == nullptr)
        return;
    object->MoveBy(state->dx, state->dy);
    object->Update();
}

void HideObject(CLmObject* object)
{
    if (object) {
        object->Hide();
        object->Update();
    }
}

}  // namespace

int CTableView::OnEvent(LmEvent* event)
{
    if (event == nullptr)
        return 0;
    // The tick is only noted here and not used up, so it still travels on to the handler that
    // moves the clock.
    if (event->eventId == kTvEvClockTick)
        NoteClockTick();

    // The table's own commands come before the base class, so an id handled there never reaches
    // CCardTableView.
    if (OnTableCommand(event))
        return 1;
    // Two of the card table's own routes whose slots only the game fills.
    if (event->eventId == kGameSetApplied) {
        ApplySoundSetting();
        return 1;
    }
    if (event->eventId == kEvDealStep) {
        DealWithTurnedCard();
        return 1;
    }
    return CCardTableView::OnEvent(event);
}

int CTableView::OnTableCommand(LmEvent* event)
{
    switch (event->eventId) {
    case kEvSeatNamesChanged:
        OnSeatNamesChanged(reinterpret_cast<const uint8_t*>(event->p1));
        return 1;
    case kEvToggleSettings:
        // Without a settings board the command still counts as handled, so the base class does not
        // see it.
        if (settingsBoard == nullptr)
            return 1;
        if (settingsBoard->IsShown()) {
            settingsBoard->Hide();
        } else {
            // The depth is set again at every opening, before the board becomes visible.
            settingsBoard->SetDepth(kSettingsDepth);
            settingsBoard->Show();
        }
        settingsBoard->Update();
        return 1;
    case kEvResumePlay:
        // The restored table's play goes on, watched like a fresh one.
        ResumePlay();
        StartTickWatchdog();
        return 1;
    case 80000155:
    case 80000156:
        OnPlayStart();
        StartTickWatchdog();
        return 1;
    case kEvSettlementDrag:
        MoveSettlementBox(event);
        return 1;
    case kEvSettlementContinue:
        ContinueAfterSettlement();
        return 1;
    case 80000159:
        ArrangeSelection();
        return 1;
    case 80000160:
        RestoreArrangement();
        return 1;
    case 80000161:
        HideObject(scoreFlyPanel);
        return 1;
    case kEvTickWatchdog:
        OnTickWatchdog();
        return 1;
    case 80000163:
        TogglePhraseMenu();
        return 1;
    case 80000164:
        // p1 carries a plain number here, the picked entry, and not a pointer as in the seat names
        // event.
        OnPhrasePicked(static_cast<int>(event->p1));
        return 1;
    case 80000165:
        ClaimSignIn();
        return 1;
    case 80000166:
        ToggleSignInPanel();
        return 1;
    case 80000167:
        HideSignInPanel();
        return 1;
    case kEvChoiceClose:
        HideChoicePanel();
        return 1;
    case kEvChosenSplit:
        ThrowWithChosenSplit(static_cast<int>(event->p1));
        return 1;
    case 80000170:
        DragBy(phraseMenu, event);
        return 1;
    case 80000171:
        HideObject(phraseMenu);
        return 1;
    case 80000172:
        phraseCooldown = 0;
        return 1;
    case kEvPhraseMenuLostFocus:
        OnPhraseMenuLostFocus();
        return 1;
    case kEvCountdownStep:
        OnCountdownStep();
        return 1;
    case kEvSelect510K:
        Select510K();
        // Selecting cards can swap the arrange and restore buttons, so they are refreshed after
        // the selection has changed.
        UpdateArrangeButtons();
        return 1;
    case kEvCountdownOver:
        OnCountdownOver();
        return 1;
    case 80000179:
        OpenExchangeDialog();
        return 1;
    default:
        return 0;
    }
}

void CTableView::OnButtonCommand(LmEvent* event)
{
    const int32_t id = event->eventId;
    switch (id) {
    case 80000126:
    case 80000127:
    case 80000128:
        // Using throw, pass or hint takes the seat back from automatic play before the command
        // runs. The test makes the toggle work in one direction only: it can switch automatic play
        // off here, not on.
        if (GetAutoPlay())
            ToggleAutoPlay();
        if (id == 80000126)
            ThrowSelected();
        else if (id == 80000127)
            Pass();
        else
            ShowHint();
        break;
    case 80000129:
    case 80000130:
        AskToViewCards();
        break;
    case kTvEvToggleResultPanel:
        ToggleResultPanel();
        break;
    case 80000132:
        OnStartCommand();
        break;
    case 80000133:
        OnContinueCommand();
        break;
    case 80000134:
    case 80000135:
    case 80000136:
        if (id == 80000134)
            PickSingles(id);
        else if (id == 80000135)
            PickPairs(id);
        else
            PickTriples(id);
        // The picks change the selection without refreshing these buttons here themselves, so one
        // call after the branch serves all three.
        UpdateArrangeButtons();
        break;
    case 80000137:
        // No refresh is needed after the sort commands, because ArrangeForSortButton ends with
        // UpdateArrangeButtons.
        ToggleSortBigSmall();
        break;
    case kEvPickBombs:
        PickBombs();
        UpdateArrangeButtons();
        break;
    case 80000139:
        ToggleSortByCount();
        break;
    case 80000140:
        ToggleAlternateSort();
        break;
    case 80000141:
        ToggleAutoPlay();
        break;
    case 80000142: {
        CGameFrameApp* app = GetFrameApp();
        CLumetraWnd* window = app ? app->GetMainWindow() : nullptr;
        // The close request is posted, not sent, so this handler returns before the window begins
        // to close. Without a window handle nothing happens.
        if (window && window->GetSafeHwnd())
            host::PostMessage(window->GetSafeHwnd(), host::WM_CLOSE, 0, 0);
        break;
    }
    default:
        break;
    }
}
