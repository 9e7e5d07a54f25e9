/*
 * Creates the table's boards, cards, buttons and pictures, shows or hides them as play goes on,
 * and keeps the turn timer alive. OnCreate fixes the order of creation; the buttons come before
 * the ticket pictures, which take their depth from one of them. An object that cannot be made
 * leaves a null slot, so later code checks a slot before using it. Buttons act through events
 * addressed to the view's own id. The watchdog methods share one count, which a clock tick clears
 * and the watchdog's own repeat raises.
 */
#include "game/TableView.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "engine/core/LmFrameInfo.h"
#include "engine/objects/LmAnimation.h"
#include "engine/objects/LmBitmapText.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmNumber.h"
#include "engine/objects/LmObjectModule.h"
#include "engine/objects/LmToolTip.h"
#include "frame/core/FrameRecords.h"
#include "frame/core/GameDataBase.h"
#include "frame/core/GameFrameApp.h"
#include "game/CardSprite.h"
#include "game/GameSetBoard.h"
#include "game/GlowSprite.h"
#include "game/PlayerBoard.h"
#include "game/base/CardGameIds.h"
#include "game/base/TableStateStore.h"
#include "rules/GameLogic.h"

// One object for the whole program, made on the first call. The view's constructor sets its level
// value, so making a view changes the rules object for every other caller too.
CGameLogic& GetGameLogic()
{
    static CGameLogic logic;
    return logic;
}

namespace {

constexpr int kTablePointsDepth = 51999;
constexpr int kTicketDepthBelowButton = 10;

// A registered object of the view, or null (then deleted).
template <class T>
T* Adopt(CLmObject* owner, T* object)
{
    if (object == nullptr)
        return nullptr;
    owner->AddObject(object);
    // Registration is checked after the add because AddObject's outcome shows only there. An
    // object that was not registered has no owner to free it, so it is deleted here and the caller
    // gets null.
    if (object->IsRegistered())
        return object;
    delete object;
    return nullptr;
}

// Gives null when the resource has no image, so a missing picture costs only that picture.
CLmAnimation* MakePicture(CLmEngineObject* owner, const char* name)
{
    CLmObjectModule* module = owner->GetObjectModule();
    LmFrameInfo frames{};
    owner->GetResFrame(&frames, name, 0);
    if (module == nullptr || frames.image == nullptr)
        return nullptr;
    return module->CreateAnimation(&frames, owner);
}

}  // namespace

CTableView::CTableView()
{
    boardCount = 4;
    GetGameLogic().SetLevelValue(1);
}

// The arrangement mode is kept by the mode's keeper member as the view goes.
CTableView::~CTableView() = default;

void CTableView::OnCreate()
{
    CreateClock();
    CreateTablePictures();
    CreateInputCatcher();
    CreateBoards(kCardGameSeats);
    CreateCardSprites();
    CreateButtons();

    CGameDataBase* data = GetGameData();
    // A game already in progress keeps its state; without one, or without game data, the round is
    // reset.
    if (data == nullptr || !data->IsGameInProgress())
        ResetRound();

    // Tickets lie 10 below the exchange button, or at 9990 when there is no button. The number
    // goes one step above the pictures so that they do not cover it.
    const double ticketDepth =
        (exchangeButton ? exchangeButton->GetDepth() : 10000) - kTicketDepthBelowButton;
    for (int i = 0; i < 3; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "aniGetTickets%02d", i + 1);
        ticketAnimations[i] = MakePicture(this, name);
        if (ticketAnimations[i] == nullptr)
            continue;
        ticketAnimations[i]->SetTopLayer();
        ticketAnimations[i]->SetDepth(ticketDepth);
        ticketAnimations[i]->Hide();
    }
    ticketNumber = Adopt(this, new (std::nothrow) CLmNumber);
    if (ticketNumber) {
        ticketNumber->LoadDigits("digit_ticket", 2);
        ticketNumber->SetTopLayer();
        ticketNumber->SetDepth(ticketDepth + 1);
        ticketNumber->Hide();
    }

    handCursor = host::LoadCursor(nullptr, host::IDC_HAND);
    arrowCursor = host::LoadCursor(nullptr, host::IDC_ARROW);
    sortMode = previousSortMode = KeptArrangementMode();
    ApplySoundSetting();
}

void CTableView::CreateTablePictures()
{
    CCardTableView::CreateTablePictures();
    tablePoints = Adopt(this, new (std::nothrow) CLmNumber);
    if (tablePoints) {
        tablePoints->LoadDigits("分数", kLmBitmapTextSuffix);
        LmFrameInfo unit{};
        GetResFrame(&unit, "分", 0);
        // The unit is a picture of its own, registered as the glyph for the suffix character that
        // follows the digits.
        tablePoints->SetGlyph("分", &unit);
        tablePoints->SetSuffix("分");
        tablePoints->SetDepth(kTablePointsDepth);
        tablePoints->SetValue(0);
        tablePoints->Hide();
    }
    settingsBoard = Adopt(this, new (std::nothrow) CGameSetBoard);
    if (settingsBoard)
        settingsBoard->Hide();
    slogan = MakePicture(this, "slogan");
    if (slogan)
        slogan->Hide();
}

// Boards are stored by view index, not by chair. A view that already has a board is skipped, so a
// second call does not replace it. boardCount holds the limited request even if some boards
// failed, so loops over it still need the null check.
void CTableView::CreateBoards(int count)
{
    if (count < 0)
        count = 0;
    if (count > kMaxBoards)
        count = kMaxBoards;
    boardCount = count;
    for (int chair = 0; chair < count; ++chair) {
        const int view = GetViewIndex(chair);
        if (view < 0 || view >= kMaxBoards || boards[view] != nullptr)
            continue;
        CPlayerBoard* board = Adopt(this, new (std::nothrow) CPlayerBoard);
        if (board == nullptr)
            continue;
        boards[view] = board;
        board->Create(view);
    }
}

void CTableView::CreateCardSprites()
{
    for (int i = 0; i < kCardCount; ++i) {
        CCardSprite* card = Adopt(this, new (std::nothrow) CCardSprite);
        // Stored before the check, so a failed sprite leaves null at its own index and the others
        // keep theirs.
        cardSprites[i] = card;
        if (card == nullptr)
            continue;
        card->Hide();
        card->Update();
    }
    turnedCard = Adopt(this, new (std::nothrow) CCardSprite);
    if (turnedCard) {
        turnedCard->Reset();
        turnedCard->Hide();
    }
}

CLmButton* CTableView::CreateGlowButton(const char* resource, const LmEvent* command, uint32_t userData,
                                        uint32_t flags, int layer)
{
    // The cast relies on SetUpButton handing back the very object it was given, or null.
    auto* button = static_cast<CGlowSprite*>(
        SetUpButton(new (std::nothrow) CGlowSprite, resource, command, nullptr, userData, flags, layer));
    if (button)
        button->SetGlowEnabled(1);
    return button;
}

// The table pairs each picture with its event, its tip and the member that receives the button.
// sortButtons has no entry for index 2 here; the 510K button has its own member. The start button
// is made apart because it glows. All of them start hidden.
void CTableView::CreateButtons()
{
    struct Entry {
        const char* picture;
        int32_t event;
        const char* tip;
        CLmButton** slot;
    };
    const Entry entries[] = {
        {"btnThrow", 80000126, nullptr, &throwButton},
        {"btnPass", 80000127, nullptr, &passButton},
        {"btnRemaind", 80000128, nullptr, &hintButton},
        {"btn_Sort1", 80000134, "单张", &sortButtons[0]},
        {"btn_Sort2", 80000135, "对子", &sortButtons[1]},
        {"btn_5TK", 80000175, "510K", &fiveTenKButton},
        {"btn_SortBomb", 80000138, "炸弹", &sortButtons[3]},
        {"btn_SortBig", 80000137, "大小排序", &sortButtons[4]},
        {"btn_SortType", 80000139, "张数排序", &sortButtons[5]},
        {"btn_AutoPlay", 80000141, nullptr, &autoPlayButton},
        {"btn_AskCardView", 80000129, nullptr, &askButton},
        {"理牌", 80000159, "将选中的牌放到左边", &arrangeButton},
        {"恢复", 80000160, "恢复已理牌位置", &restoreButton},
        {"语音", 80000163, nullptr, &voiceButton},
        {"Sign_签到按钮", 80000166, nullptr, &signInButton},
        {"btn_ExchAct", 80000179, nullptr, &exchangeButton},
    };
    LmEvent command{};
    MakeEvent(command, GetId(), kTvEvStartGame, 0, 0);
    startButton = CreateGlowButton("btn_StartGame", &command, 0, 0, 0);
    if (startButton)
        startButton->Hide();
    for (const Entry& e : entries) {
        MakeEvent(command, GetId(), e.event, 0, 0);
        *e.slot = CreateButton(e.picture, &command, e.tip, 0, 0, 0);
        if (*e.slot)
            (*e.slot)->Hide();
    }
}

void CTableView::ShowActionButtons(int on)
{
    // For an onlooker the argument has no effect: the ask button is shown and the other buttons
    // stay as they are.
    if (IsOnlooker()) {
        if (askButton) {
            askButton->Show();
            askButton->Update();
        }
        return;
    }
    CLmButton* const shown[] = {sortButtons[0], sortButtons[1], fiveTenKButton,
                                sortButtons[3], autoPlayButton, arrangeButton,
                                voiceButton,    sortButtons[4], sortButtons[5]};
    for (CLmButton* b : shown) {
        if (b == nullptr)
            continue;
        if (on)
            b->Show();
        else
            b->Hide();
        b->Update();
    }
    // Hidden in both cases, whether the other buttons are being shown or hidden.
    if (restoreButton) {
        restoreButton->Hide();
        restoreButton->Update();
    }
}

void CTableView::StartSession()
{
    if (boards[0])
        boards[0]->SetSeat(GetOwnChair());
    RefreshScoreBoard();
}

namespace {

// The longest run of whole GBK characters of text (at most size bytes) that fits in room bytes.
int WholeCharacters(const char* text, int size, int room)
{
    int at = 0;
    while (at < size && text[at] != '\0') {
        const auto lead = static_cast<unsigned char>(text[at]);
        // A lead byte counts as a pair only if a second byte follows within the text; a lone one
        // at the end counts as a single byte, so the scan does not step past the terminator. With
        // room 5, three two-byte characters give 4.
        const int step = lead >= 0x81 && lead <= 0xFE && at + 1 < size && text[at + 1] != '\0' ? 2 : 1;
        if (at + step > room)
            break;
        at += step;
    }
    return at;
}

}  // namespace

// The names lie in fixed slots of kSeatNameSize bytes, one per chair, so chair 2 starts at twice
// that size. The block must cover every chair visited here. Result box, score board and plates are
// redrawn only after all the records are written.
void CTableView::OnSeatNamesChanged(const uint8_t* names)
{
    CGameFrameApp* app = GetFrameApp();
    if (names == nullptr || app == nullptr)
        return;
    for (int chair = 0; chair < GetChairs() && chair < kMaxBoards; ++chair) {
        GamePlayerRecord* player = app->GetSeatRecord(chair);
        if (player == nullptr)
            continue;
        const char* name = reinterpret_cast<const char*>(names + chair * kSeatNameSize);
        const int room = static_cast<int>(sizeof player->nickname) - 1;
        const int n = WholeCharacters(name, kSeatNameSize, room);
        std::memcpy(player->nickname, name, static_cast<size_t>(n));
        // At least one byte is left to clear, because the room was one less than the field. That
        // zero ends the name and wipes the rest of a longer old one.
        std::memset(player->nickname + n, 0, sizeof player->nickname - static_cast<size_t>(n));
    }
    ShowResultBox();
    RefreshScoreBoard();
    for (int view = 0; view < boardCount && view < kMaxBoards; ++view)
        if (boards[view])
            boards[view]->RedrawPlate();
}

// ---- tick watchdog ----------------------------------------------------------------------------

void CTableView::StartTickWatchdog()
{
    // Stops an earlier repeat first; two running at once would raise the count twice a second and
    // restart a healthy timer.
    StopTickWatchdog();
    LmEvent tick{};
    MakeEvent(tick, GetId(), kEvTickWatchdog, 0, 0);
    watchdogAction = RepeatEvent(1000, -1, &tick);
}

// Handle 0 means that no repeat is running, so stopping twice does no harm. The count is cleared
// as well, so the next start begins from zero.
void CTableView::StopTickWatchdog()
{
    if (watchdogAction != 0)
        StopAction(watchdogAction);
    watchdogAction = 0;
    ++watchdogLock;
    watchdogCount = 0;
    --watchdogLock;
}

// Each reported tick clears the count, so it passes 1 only when two watchdog ticks come with no
// clock tick between them.
void CTableView::NoteClockTick()
{
    ++watchdogLock;
    watchdogCount = 0;
    --watchdogLock;
}

void CTableView::OnTickWatchdog()
{
    ++watchdogLock;
    ++watchdogCount;
    // Two seconds without a tick while the turn timer should run: its repeat was lost. A timer
    // stopped on purpose holds no handle and stays stopped.
    if (watchdogCount > 1) {
        // Cleared before the restart, so the new timer again has two watchdog ticks in which to
        // report.
        watchdogCount = 0;
        if (clockRepeat_ != 0) {
            // The old handle is stopped before it is overwritten; if that repeat were still alive,
            // the clock would otherwise tick twice a second.
            StopAction(clockRepeat_);
            LmEvent tick{};
            MakeEvent(tick, GetId(), kTvEvClockTick, 0, 0);
            clockRepeat_ = RepeatEvent(1000, -1, &tick);
        }
    }
    --watchdogLock;
}
