/*
 * Turns the events that reach the card table into calls of the view's virtual methods, and builds
 * the shared widgets: buttons, tool tips, clock, pictures and the input catcher. OnEvent sorts by
 * id, with card sprites and buttons taken as ranges before the single ids. The turn timer sends
 * its ticks back through OnEvent, and clockRepeat_ holds the running repeat, 0 for none. Widgets
 * are registered with the view through Adopt; the methods that use them later accept a null
 * pointer where creation failed.
 */
#include "game/base/CardTableView.h"

#include <new>

#include "engine/core/LmFrameInfo.h"
#include "engine/objects/LmAnimation.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmInputModule.h"
#include "engine/objects/LmNumber.h"
#include "engine/objects/LmObjectModule.h"
#include "engine/objects/LmToolTip.h"
#include "frame/core/GameFrameApp.h"
#include "frame/panels/GameFrameScene.h"
#include "game/base/CardGameApp.h"
#include "game/base/CardGroupView.h"
#include "game/base/CardPlayerBoard.h"

// The fallback without an application is 0, which is also a valid chair, so a caller cannot tell
// the two apart.
int CCardTableView::GetOwnChair()
{
    CGameFrameApp* app = GetFrameApp();
    return app ? app->GetMyChair() : 0;
}

int CCardTableView::GetChairs()
{
    CGameFrameApp* app = GetFrameApp();
    return app ? app->GetChairCount() : 0;
}

int CCardTableView::IsOnlooker()
{
    CGameFrameApp* app = GetFrameApp();
    return app ? app->IsLookOn() : 0;
}

// The level exists only on CCardGameApp; with another kind of application the cast gives null and
// the level is 0.
int CCardTableView::GetLevel()
{
    auto* app = dynamic_cast<CCardGameApp*>(GetFrameApp());
    return app ? app->GetLevelValue() : 0;
}

int CCardTableView::OnEvent(LmEvent* event)
{
    const int32_t id = event->eventId;
    if (id >= kCardEvLeftDown && id <= kCardEvClearHighlight) {
        OnCardSpriteEvent(event);
        return 1;
    }
    // The whole range 80000126 to 80000147 ends here, even an id that OnButtonCommand has no
    // branch for. A new id inside it therefore needs a branch there; a case in the switch below
    // would not be reached.
    if (id >= kTvEvFirstButton && id <= kTvEvLastButton) {
        OnButtonCommand(event);
        return 1;
    }
    switch (id) {
    case kTvEvAutoPass:
        Pass();
        return 1;
    case kTvEvSnapshot:
        OnSnapshotEvent(static_cast<int>(event->p1));
        return 1;
    case kTvEvArrangeTable:
    case kTvEvRearrangeTable:
        ArrangeTable();
        return 1;
    case kTvEvStartGame:
        OnStartGame();
        return 1;
    case kTvEvLookOnAnswer:
        // The engine's link click shares the id: only a box's own answer counts.
        if (FindLookOnBox(static_cast<int>(event->p1)) && (event->p2 == 0 || event->p2 == 1)) {
            // The map is keyed by the asker, p1. The entry is removed before the answer goes out,
            // so the box no longer counts as open while AnswerLookOnRequest runs.
            lookOnBoxes_.erase(static_cast<int>(event->p1));
            AnswerLookOnRequest(static_cast<int>(event->p1), static_cast<int>(event->p2));
        }
        return 1;
    case kTvEvScriptedLookOnAsk:
        OnScriptedLookOnAsk();
        return 1;
    case 80000011:
    case 80000012:
    case 80000013:
        ScheduleScriptedLookOnAsk();
        RefreshBoards();
        OnPlayersChanged();
        return 1;
    case 80000014:
        // p1 carries the record's address as an integer, so the record must still exist when the
        // event is handled.
        RefreshPlayerBoard(reinterpret_cast<const GamePlayerRecord*>(event->p1));
        return 1;
    case 80000015:
        OnPlayerBoardHookA(reinterpret_cast<const void*>(event->p1));
        return 1;
    case 80000016:
        ClearPlayerBoard(reinterpret_cast<const GamePlayerRecord*>(event->p1));
        return 1;
    case 80000017:
        OnPlayerBoardHookB(reinterpret_cast<const void*>(event->p1));
        return 1;
    case 80000018:
        ArrangeSeats();
        return 1;
    case 80000020:
        ArrangeOccupiedSeats();
        return 1;
    case 80000022:
        ShowMatchScores();
        return 1;
    case 80000030:
        RefreshOwnBoard();
        return 1;
    case 80000084:
        // Taken without any action, which keeps the event from reaching CMainGame.
        return 1;
    // needs ApplySoundSetting (80000085) and DealWithTurnedCard (80000107), the game's slots
    case 80000101:
        ChangeTable();
        return 1;
    case 80000102:
        CheckSilverLimit();
        return 1;
    case kTvEvRedrawOwnBoard:
        RedrawOwnBoard();
        return 1;
    case kTvEvStopTurnTimer:
        StopTurnTimer();
        return 1;
    case kTvEvClockTick:
        OnClockTick();
        return 1;
    case kTvEvMoveResultPanel:
        // p2 is the address of the input state, and the panel moves by its dx and dy. An event
        // without a state moves nothing.
        if (resultPanel && event->p2) {
            const auto* state = reinterpret_cast<const LmInputState*>(event->p2);
            resultPanel->MoveBy(state->dx, state->dy);
            resultPanel->Update();
        }
        return 1;
    case kTvEvResetAfterGame:
        ResetAfterGame();
        return 1;
    case kTvEvShowResultCharacter:
        ShowResultCharacter(static_cast<int>(event->p1));
        return 1;
    case kTvEvHideResultCharacter:
        HideResultCharacter();
        return 1;
    case kTvEvTablePress:
        // A press on the open table, with either mouse button, ends automatic play. The test of
        // autoPlay_ matters because ToggleAutoPlay would otherwise switch it on.
        if (autoPlay_ && IsPressOnTable(event))
            ToggleAutoPlay();
        return 1;
    default:
        return CMainGame::OnEvent(event);
    }
}

// Pick commands run from 80000134 for singles over 80000135 for pairs to 80000136 for triples, and
// the id is passed on so that the picking code knows which button was pressed. Ids without a
// branch do nothing here; a game's override can serve them.
void CCardTableView::OnButtonCommand(LmEvent* event)
{
    const int32_t id = event->eventId;
    if (id == kTvEvPickSingles)
        PickSingles(id);
    else if (id == kTvEvPickSingles + 1)
        PickPairs(id);
    else if (id == kTvEvPickTriples)
        PickTriples(id);
    else if (id == 80000129 || id == 80000130)
        AskToViewCards();
    else if (id == kTvEvToggleResultPanel)
        ToggleResultPanel();
    else if (id == 80000133)
        OnContinueCommand();
}

void CCardTableView::StartTurnTimer()
{
    // A second start must not leave the first repeat ticking.
    if (clockRepeat_ != 0)
        StopAction(clockRepeat_);
    LmEvent tick{};
    MakeEvent(tick, GetId(), kTvEvClockTick, 0, 0);
    clockRepeat_ = RepeatEvent(1000, -1, &tick);
    if (clock)
        clock->Show();
    // Every start of the timer also ends automatic play, with its button, animation and mark. A
    // caller that wants it on must set it after this call.
    SetAutoPlay(0);
    if (boards[0])
        boards[0]->HideAutoPlayMark();
}

void CCardTableView::StopTurnTimer()
{
    if (clockRepeat_ != 0)
        StopAction(clockRepeat_);
    // Back to 0, so that a second stop or the next start does not stop a repeat that has already
    // ended.
    clockRepeat_ = 0;
    if (clock)
        clock->Hide();
    SetAutoPlay(0);
    if (boards[0])
        boards[0]->HideAutoPlayMark();
}

void CCardTableView::SetAutoPlay(int flag)
{
    autoPlay_ = flag;
    if (autoPlayButton) {
        LmFrameInfo frames{};
        GetResFrame(&frames, flag ? "btn_CancelAutoPlay" : "btn_AutoPlay", 0);
        // When the picture is not found the button keeps its old frames, though autoPlay_ has
        // already changed.
        if (frames.image)
            autoPlayButton->SetFrames(&frames, 1);
    }
    CGameFrameApp* app = GetFrameApp();
    // A replay changes the flag and the button but leaves the scene's animation alone.
    if (!(app && app->IsReplayMode())) {
        if (CGameFrameScene* scene = GetFrameScene())
            scene->ShowAutoPlayAnimation(flag);
    }
}

int CCardTableView::IsBoardActive(int index)
{
    // The chair count limits the index as well as the array does: with three chairs, board 3
    // answers 0 even if it exists. Without an application the count is 0 and no board is active.
    if (index < 0 || index >= kMaxBoards || index >= GetChairs() || boards[index] == nullptr)
        return 0;
    return boards[index]->IsActive() ? 1 : 0;
}

void CCardTableView::RedrawOwnBoard()
{
    if (boards[0])
        boards[0]->RedrawPlate();
}

namespace {

constexpr int kButtonDepth = 10000;
constexpr int kNumberDepth = 10500;
constexpr int kToolTipWidth = 120;
constexpr int kDigitOption = 2;

// A registered object of the view, or null (then deleted).
template <class T>
T* Adopt(CLmObject* owner, T* object)
{
    // object must not be null, as it is used at once. After a null result the caller's own pointer
    // is dangling, because the object has been deleted.
    owner->AddObject(object);
    if (object->IsRegistered())
        return object;
    delete object;
    return nullptr;
}

}  // namespace

// The nothrow form gives null when memory runs out, and SetUpButton answers that with null too.
CLmButton* CCardTableView::CreateButton(const char* resource, const LmEvent* command, const char* tip,
                                        uint32_t userData, uint32_t flags, int layer)
{
    return SetUpButton(new (std::nothrow) CLmButton, resource, command, tip, userData, flags, layer);
}

// Takes over the button in every case: on failure it is already deleted, and the caller must use
// only the returned pointer.
CLmButton* CCardTableView::SetUpButton(CLmButton* button, const char* resource, const LmEvent* command,
                                       const char* tip, uint32_t userData, uint32_t flags, int layer)
{
    LmFrameInfo frames{};
    GetResFrame(&frames, resource, 0);
    // Checked before registering, while the button still belongs to nobody and can simply be
    // deleted; deleting null is harmless.
    if (button == nullptr || frames.image == nullptr) {
        delete button;
        return nullptr;
    }
    // Adopt has already deleted the button here, so another delete would free it twice.
    if (Adopt(this, button) == nullptr)
        return nullptr;
    button->Create(&frames, command, flags, 0);
    button->SetLayer(static_cast<uint32_t>(layer));
    button->SetSound(1, "SndTouchButton");
    button->SetSound(2, "SndHitButton");
    button->SetDepth(kButtonDepth);
    button->SetUserData(userData);
    if (tip && *tip)
        AddToolTip(button, tip);
    return button;
}

// The tip is registered with the view, not with its target. A null target gives null, and no tip
// object is made.
CLmToolTip* CCardTableView::AddToolTip(CLmObject* target, const char* text)
{
    CLmToolTip* tip = target ? Adopt(this, new CLmToolTip) : nullptr;
    if (tip)
        tip->Attach(target, text, kToolTipWidth);
    return tip;
}

void CCardTableView::CreateClock()
{
    clock = Adopt(this, new CLmNumber);
    if (clock == nullptr)
        return;
    clock->LoadDigits("digiti_Clock", kDigitOption);
    clock->SetDepth(kNumberDepth);
    // Stays hidden until StartTurnTimer shows it; StopTurnTimer hides it again.
    clock->Hide();
}

void CCardTableView::CreateTablePictures()
{
    CLmObjectModule* module = GetObjectModule();
    LmFrameInfo frames{};
    GetResFrame(&frames, "bit_BkgPattern", 0);
    if (module && frames.image) {
        backgroundPattern = module->CreateAnimation(&frames, this);
        if (backgroundPattern) {
            backgroundPattern->SetDepth(-999990);
            backgroundPattern->Show();
        }
    }
    // No field keeps the two pens, so the name set here is what tells them apart. Frames 10 and 11
    // of the first pen's resource become its plus and minus signs; the second pen gets none.
    if (CLmNumber* pen = Adopt(this, new CLmNumber)) {
        pen->SetName("DigitPen");
        pen->LoadDigits("digit_Pen", kDigitOption);
        LmFrameInfo sign{};
        GetResFrame(&sign, "digit_Pen", 10);
        pen->SetGlyph("+", &sign);
        GetResFrame(&sign, "digit_Pen", 11);
        pen->SetGlyph("-", &sign);
        pen->SetDepth(kNumberDepth);
    }
    if (CLmNumber* pen = Adopt(this, new CLmNumber)) {
        pen->SetName("DigitPen2");
        pen->LoadDigits("digit_Pen2", kDigitOption);
        pen->SetDepth(kNumberDepth);
    }
    LmFrameInfo hint{};
    GetResFrame(&hint, "过牌提示", 0);
    // Without the module or the picture passHint stays null, and ShowPassHint then does nothing.
    if (module && hint.image) {
        passHint = module->CreateAnimation(&hint, this);
        if (passHint)
            passHint->Hide();
    }
}

void CCardTableView::ShowPassHint()
{
    if (passHint == nullptr)
        return;
    // Ends a playback still under way; otherwise its closing hide could cut the new one short.
    StopActionsOfObject(passHint->GetId());
    passHint->Show();
    BeginGroup();
    PlayFrames(passHint, 0, 1, 0, 100, nullptr);
    // Puts the hide in the step after the frames, so the hint disappears only when they have
    // played.
    NextGroup();
    ShowLater(passHint, 0, nullptr);
    EndGroup();
}

void CCardTableView::GetTableArea(host::RECT* out)
{
    *out = host::RECT{static_cast<int>(GetLeft()), static_cast<int>(GetTop()), static_cast<int>(GetRight()),
                      static_cast<int>(GetBottom())};
}

bool CCardTableView::IsPressOnTable(const LmEvent* event)
{
    const auto* state = reinterpret_cast<const LmInputState*>(event->p2);
    if (state == nullptr || state->hover != 0)
        return false;
    host::RECT area{};
    GetTableArea(&area);
    // Left and top edges belong to the table, right and bottom do not: with an area from 0 to 800,
    // x = 0 counts and x = 800 does not.
    return state->x >= area.left && state->x < area.right && state->y >= area.top && state->y < area.bottom;
}

void CCardTableView::CreateInputCatcher()
{
    CLmInputModule* input = GetInputModule();
    CLmWidget* catcher = input ? Adopt(this, new CLmWidget) : nullptr;
    if (catcher == nullptr)
        return;
    // The listener is set by id, so the catcher has to be registered first. Its presses are bound
    // to the view's id and so arrive in OnEvent; a right press is bound twice and arrives as two
    // events.
    input->SetListener(catcher->GetId());
    catcher->BindEvent(kLmEvRightDown, GetId(), kTvEvTableRightPress, 0, 0);
    catcher->BindEvent(kLmEvRightDown, GetId(), kTvEvTablePress, 0, 0);
    catcher->BindEvent(kLmEvLeftDown, GetId(), kTvEvTablePress, 0, 0);
}
