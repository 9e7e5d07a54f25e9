/*
 * Keeps a card table's seats on screen in step with the players: chairs are turned into board
 * positions, and the boards are filled, cleared or marked ready. Around the boards it decides
 * whether the start button or the wait animation shows, and it sends the ready, pass and
 * change-table requests through the application's connection. It also carries the look-on
 * dialogue, from an onlooker's request to the answer given at the watched seat. Much of the work
 * is driven by events, with delayed or posted ones coming back to the view. Seat changes depend on
 * the application object and are skipped without it.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/GameCore.h"
#include "engine/core/LmFrameInfo.h"
#include "engine/core/LmLog.h"
#include "engine/objects/LmAnimation.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmEventQueue.h"
#include "engine/objects/LmObjectModule.h"
#include "engine/objects/LumetraWnd.h"
#include "frame/core/FrameRecords.h"
#include "frame/core/GameConnection.h"
#include "frame/core/GameDataBase.h"
#include "frame/core/GameFrameApp.h"
#include "frame/panels/GameFrameScene.h"
#include "frame/panels/SystemInfoBox.h"
#include "game/base/CardGameApp.h"
#include "game/base/CardGameChannel.h"
#include "game/base/CardPlayerBoard.h"
#include "game/base/CardTableView.h"
#include "host/MessageBox.h"
#include "host/Window.h"
#include "util/KvxLog.h"

namespace {

constexpr int kLookOnColour = 2906200;
constexpr int kWaitDepth = 52000;
constexpr int kLookOnBoxDepth = 90000;

// Asks the game data, while GameRunning asks the application; callers choose between the two
// answers on purpose, so they are not interchangeable. A missing object counts as not running in
// both.
int RoundRunning()
{
    CGameDataBase* data = GetGameData();
    return data ? data->IsGameInProgress() : 0;
}

int GameRunning()
{
    CGameFrameApp* app = GetFrameApp();
    return app ? app->IsGameRunning() : 0;
}

}  // namespace

// ---- boards -----------------------------------------------------------------------------------

void CCardTableView::RefreshOwnBoard()
{
    // Board 0 stands for the player's own seat, whatever chair number that player holds.
    if (boards[0])
        boards[0]->SetSeat(GetOwnChair());
}

void CCardTableView::RefreshBoards()
{
    CGameFrameApp* app = GetFrameApp();
    CGameDataBase* data = GetGameData();
    if (app == nullptr)
        return;
    for (int chair = 0; chair < GetChairs(); ++chair) {
        // The loop runs over chairs but the array is indexed by view, so the result must pass both
        // range checks before it reaches boards.
        const int view = GetViewIndex(chair);
        if (!app->IsSeatOccupied(chair) || view < 0 || view >= kMaxBoards || boards[view] == nullptr)
            continue;
        boards[view]->SetSeat(chair);
        if (data && data->IsChairReady(chair))
            boards[view]->ShowReady();
    }
    // Without option 02, or after a relaunch, the player gets the start button; otherwise the wait
    // animation shows until a game runs. Onlookers get neither.
    if (!app->TestRoomOption02() || app->IsRelaunched()) {
        if (!IsOnlooker())
            ShowStartButton();
    } else if (!IsOnlooker() && !GameRunning()) {
        ShowWaitAnimation();
    }
}

void CCardTableView::OnPlayersChanged()
{
    CGameFrameApp* app = GetFrameApp();
    for (int chair = 0; app && chair < GetChairs(); ++chair) {
        const int view = GetViewIndex(chair);
        if (app->IsSeatOccupied(chair) && view >= 0 && view < kMaxBoards && boards[view])
            boards[view]->SetSeat(chair);
    }
    // Runs after the seats are set, and also when there was no application and the loop did
    // nothing.
    RestoreFromSnapshot();
}

void CCardTableView::RefreshPlayerBoard(const GamePlayerRecord* player)
{
    if (player == nullptr)
        return;
    const int view = GetViewIndex(player->chair);
    if (view >= 0 && view < kMaxBoards && boards[view])
        boards[view]->SetSeat(player->chair);
}

void CCardTableView::ArrangeTable()
{
    if (CGameDataBase* data = GetGameData())
        data->SetStateWord(0);
    EndSession();
    ArrangeSeats();
}

void CCardTableView::ArrangeSeats()
{
    CGameFrameApp* app = GetFrameApp();
    for (int chair = 0; app && chair < GetChairs(); ++chair) {
        const int view = GetViewIndex(chair);
        if (!app->IsSeatOccupied(chair) || view < 0 || view >= kMaxBoards || boards[view] == nullptr)
            continue;
        // Only boards of occupied chairs are cleared and filled again; the board of an empty chair
        // keeps what it showed. ArrangeOccupiedSeats differs in exactly this.
        boards[view]->ClearSeat();
        boards[view]->SetSeat(chair);
    }
    PlaySound("snd_ArrageTable", 1, nullptr);
}

void CCardTableView::ArrangeOccupiedSeats()
{
    CGameFrameApp* app = GetFrameApp();
    // Every board is emptied before any is filled, so a player who has left or moved to another
    // view does not stay behind on the old board.
    for (CCardPlayerBoard* board : boards)
        if (board)
            board->ClearSeat();
    for (int chair = 0; app && chair < GetChairs(); ++chair) {
        const int view = GetViewIndex(chair);
        if (app->IsSeatOccupied(chair) && view >= 0 && view < kMaxBoards && boards[view])
            boards[view]->SetSeat(chair);
    }
    PlaySound("snd_ArrageTable", 1, nullptr);
}

void CCardTableView::ResetBoards()
{
    for (CCardPlayerBoard* board : boards)
        if (board)
            board->ClearStatus();
    ShowWaitAnimation();
}

// ---- start, continue, change table ----------------------------------------------------------------

void CCardTableView::OnStartGame()
{
    if (startButton)
        startButton->Hide();
    // The button and the pending mark go before the round test, so a press that arrives during a
    // round still removes them although nothing is sent.
    startPending = 0;
    if (RoundRunning())
        return;
    EndSession();
    ShowReadyMarks();
    CGameFrameApp* app = GetFrameApp();
    CGameConnection* connection = app ? app->GetConnection() : nullptr;
    if (connection == nullptr)
        return;
    // With both options set, the silver check takes the place of SendReady. When it answers false
    // the start button returns, so the player can try again.
    if (app->TestRoomOption40() && app->TestRoomOption80()) {
        std::string text;
        if (!connection->CheckSilverCarryForStart(text))
            ShowStartButton();
        return;
    }
    // The request is tried offline as well, but there its failure is ignored and the player stays
    // at the table.
    if (connection->SendReady() || app->IsOfflineMode())
        return;
    // The ready request is posted: a failure has no code of the server's, only this one.
    std::string text;
    connection->GetResultText(text, 1010);
    host::HWND window = app->GetMainWindow() ? app->GetMainWindow()->GetSafeHwnd() : 0;
    host::MessageBox(window, text.c_str(), nullptr, host::MB_ICONINFORMATION);
    // The close message is posted, so it is handled after this method has returned. Without a
    // window the text is still shown, but nothing is closed.
    if (window)
        host::PostMessage(window, host::WM_CLOSE, 0, 0);
}

void CCardTableView::ShowReadyMarks()
{
    CGameDataBase* data = GetGameData();
    for (int chair = 0; data && chair < GetChairs(); ++chair) {
        const int view = GetViewIndex(chair);
        // Marks are only added here. A chair that is not ready keeps its board as it is, so old
        // marks have to be cleared elsewhere.
        if (data->IsChairReady(chair) && view >= 0 && view < kMaxBoards && boards[view])
            boards[view]->ShowReady();
    }
}

void CCardTableView::OnContinueCommand()
{
    CGameFrameApp* app = GetFrameApp();
    if (GameRunning() || IsOnlooker())
        return;
    if (resultPanel)
        resultPanel->Hide();
    // In a replay the command only puts the result panel away; no session is ended and no ready
    // request goes out.
    if (app && app->IsReplayMode())
        return;
    EndSession();
    ShowReadyMarks();
    OnStartGame();
}

void CCardTableView::ChangeTable()
{
    CGameFrameApp* app = GetFrameApp();
    CGameConnection* connection = app ? app->GetConnection() : nullptr;
    // Changing tables needs options 40 and 80 set and option 02 clear, so the start button shown
    // after a successful change leads OnStartGame into its silver check.
    if (connection == nullptr || !app->TestRoomOption40() || !app->TestRoomOption80() ||
        app->TestRoomOption02())
        return;
    std::string text;
    if (!connection->ChangeTable(text))
        return;
    if (boards[0])
        boards[0]->ClearStatus();
    ShowStartButton();
}

void CCardTableView::ResetAfterGame()
{
    // The match's waiting events go on even while a round runs.
    if (CGameFrameScene* scene = GetFrameScene()) {
        if (CLmEventQueue* queue = scene->GetMatchEventQueue())
            queue->FireNext();
    }
    if (RoundRunning())
        return;
    CGameFrameApp* app = GetFrameApp();
    if (CGameDataBase* data = GetGameData())
        data->ResetSnapshot();
    EndSession();
    // The other seats only: the own board keeps its player. A match's leading round keeps
    // them all.
    for (int view = 1; !(app && app->Ranks().head.leadingFlag) && view < GetChairs() && view < kMaxBoards;
         ++view)
        if (boards[view])
            boards[view]->ClearSeat();
    // The check-in comes last and only between rounds, because the return above leaves the method
    // early while a round runs.
    if (app && app->IsMatch() && app->GetConnection())
        app->GetConnection()->SendMatchCheckIn();
}

// ---- start button and wait animation ----------------------------------------------------------------

void CCardTableView::ShowStartButton()
{
    // Placed while still hidden, the button is not logged by PlaceStartButton, so the log line
    // below is the only one. A button that was already shown is logged twice.
    PlaceStartButton();
    if (startButton) {
        startButton->Show();
        LogStartButton();
    }
    StartIdleKickTimer();
    // Started with --press-start: the first start button is pressed once, as a player would.
    auto* app = dynamic_cast<CCardGameApp*>(GetFrameApp());
    if (startButton && app && app->IsPressStart() && !startPressed_) {
        // Set before the event is posted, so later calls cannot press the button again.
        startPressed_ = true;
        CLmObject* table = FindObjectByName("MainGame");
        LmEvent click{};
        // The click goes to the object named MainGame, or to this view when there is none.
        MakeEvent(click, table ? table->GetId() : GetId(), kTvEvStartGame, 0, 0);
        PostEvent(&click);
    }
}

void CCardTableView::PlaceStartButton()
{
    if (startButton == nullptr)
        return;
    const double T = GetTop(), H = GetHeight();
    const double centre = GetLeft() + GetWidth() / 2;
    // An active own board takes the lower middle, so the button moves right and above it. With top
    // 0, width 1024, height 768 and a board 120 high, it goes to 637, 513; without an active
    // board, to 512, 576.
    if (IsBoardActive(0)) {
        LmFrameInfo board{};
        GetResFrame(&board, "PlayerBoardSmall", 0);
        startButton->SetPos(centre + 125, T + H - 135 - board.height);
    } else {
        startButton->SetPos(centre, T + H * 3 / 4);
    }
    if (startButton->IsShown())
        LogStartButton();
}

// Reads startButton without a test, so callers must have checked it first.
void CCardTableView::LogStartButton()
{
    // Where a tester's pointer finds the shown button on the screen.
    host::POINT at{static_cast<int>(startButton->GetLeft() + startButton->GetWidth() / 2),
                   static_cast<int>(startButton->GetTop() + startButton->GetHeight() / 2)};
    // The point is converted in place from window to screen coordinates; if that fails, nothing is
    // logged.
    if (GetCore() && host::ClientToScreen(GetCore()->GetWindowHandle(), &at))
        KvxLog("start button shown at screen %d,%d", static_cast<int>(at.x), static_cast<int>(at.y));
}

void CCardTableView::ShowWaitAnimation()
{
    if (GameRunning())
        return;
    // The animation is created on first use and then kept. If the picture or the object cannot be
    // had, the pointer stays null and the next call tries again.
    if (waitAnimation == nullptr) {
        LmFrameInfo frames{};
        GetResFrame(&frames, "waitsolo", 0);
        CLmObjectModule* module = GetObjectModule();
        waitAnimation = module && frames.image ? module->CreateAnimation(&frames, this) : nullptr;
        if (waitAnimation == nullptr)
            return;
        waitAnimation->SetDepth(kWaitDepth);
    }
    PlaceWaitAnimation();
    PlayFrames(waitAnimation, 0, -1, 0, 100, nullptr);
    waitAnimation->Show();
}

void CCardTableView::HideWaitAnimation()
{
    if (waitAnimation == nullptr)
        return;
    StopActionsOfObject(waitAnimation->GetId());
    waitAnimation->Hide();
}

void CCardTableView::PlaceWaitAnimation()
{
    if (waitAnimation == nullptr)
        return;
    const double T = GetTop(), H = GetHeight();
    const double x = GetLeft() + GetWidth() / 2;
    if (!IsBoardActive(0)) {
        waitAnimation->SetPos(x, T + H * 3 / 4);
        return;
    }
    LmFrameInfo board{};
    GetResFrame(&board, "PlayerBoardSmall", 0);
    // The height below the view's top, limited to the middle. With a board 120 high and an
    // animation 100 high, a view of 768 gives 328, under the middle at 384, and it is used; a view
    // of 1000 gives 560, which is cut to 500.
    const double low = H - board.height - 270 - waitAnimation->GetHeight() / 2;
    waitAnimation->SetPos(x, low > H / 2 ? T + H / 2 : T + low);
}

// ---- pass and look-on -----------------------------------------------------------------------------

void CCardTableView::Pass()
{
    // The button's own state is the permission to pass: hidden or disabled, a pass from any other
    // route is dropped too.
    if (IsOnlooker() || passButton == nullptr || !passButton->IsShown() || !passButton->IsEnabled())
        return;
    // The buttons and the selection are cleared before the channel is looked up, so this happens
    // even when nothing can be sent.
    HideActionButtons();
    ClearSelection();
    CGameFrameApp* app = GetFrameApp();
    auto* channel = app ? dynamic_cast<CCardGameChannel*>(app->GetConnection()) : nullptr;
    if (channel == nullptr)
        return;
    int32_t body[14] = {};
    body[0] = app->GetMyUserId();
    body[1] = app->GetRoomId();
    body[2] = GetOwnChair();
    body[3] = app->GetTableNo();
    const int32_t* trick = GetTableCombination();
    // The first word of the combination on the table goes along, or -1 when there is none. The
    // nine words after it stay zero, and the size must remain 56 bytes.
    body[4] = trick ? trick[0] : -1;
    static_assert(sizeof body == 56, "the pass body");
    std::string text;
    channel->Pass(text, body);
}

void CCardTableView::AskToViewCards()
{
    CGameFrameApp* app = GetFrameApp();
    auto* channel = app ? dynamic_cast<CCardGameChannel*>(app->GetConnection()) : nullptr;
    // Only an onlooker may ask, only during a round, and not in a room with random seats.
    if (channel == nullptr || !IsOnlooker() || app->IsRandomSeatRoom() || !RoundRunning())
        return;
    channel->AskToViewCards();
    PlaySound("SndHitButton", 1, nullptr);
    if (askButton) {
        // Disabled at once, so the request cannot be repeated by clicking; the button gets its
        // delayed event 15 seconds later.
        askButton->Enable(0);
        StopActionsOfObject(askButton->GetId());
        LmEvent enable{};
        DelayEvent(15000, &MakeEvent(enable, askButton->GetId(), 19840355, 0, 0));
    }
    char line[256];
    // For an onlooker GetOwnChair is the seat being watched, so the chat line names the player who
    // is asked. snprintf cuts a line that would not fit the buffer.
    std::snprintf(line, sizeof line, " <c=%d>请求%s给我看牌\r\n", kLookOnColour,
                  app->GetSeatFullName(GetOwnChair()).c_str());
    app->AddChatText(line);
}

void CCardTableView::ScheduleScriptedLookOnAsk()
{
    auto* app = dynamic_cast<CCardGameApp*>(GetFrameApp());
    // scriptedAsk_ goes from 0 (not planned) to 1 (waiting for a round) to 2 (asked) and is not
    // set back here, so the scripted request is made once.
    if (scriptedAsk_ != 0 || app == nullptr || !app->IsAskLookOn() || !IsOnlooker())
        return;
    scriptedAsk_ = 1;
    LmEvent ask{};
    DelayEvent(500, &MakeEvent(ask, GetId(), kTvEvScriptedLookOnAsk, 0, 0));
}

void CCardTableView::OnScriptedLookOnAsk()
{
    if (scriptedAsk_ != 1)
        return;
    // Until a round runs the state stays 1 and the event re-arms itself every 500 ms, since
    // AskToViewCards would refuse earlier.
    if (!RoundRunning()) {
        LmEvent again{};
        DelayEvent(500, &MakeEvent(again, GetId(), kTvEvScriptedLookOnAsk, 0, 0));
        return;
    }
    scriptedAsk_ = 2;
    WriteRunLog("look-on: asking to see the hand of chair %d", GetOwnChair());
    AskToViewCards();
}

void CCardTableView::AnswerLookOnRequest(int onlooker, int permission)
{
    CGameFrameApp* app = GetFrameApp();
    if (app == nullptr || (permission != 0 && permission != 1))
        return;
    if (CGameConnection* connection = app->GetConnection())
        connection->SetLookOnPermission(onlooker, permission);
    // The answer is also handed to the view's own handler as a record of ten words, the last four
    // zero, so the local side is updated even without a connection.
    int32_t record[10] = {};
    record[0] = app->GetMyUserId();
    record[1] = app->GetRoomId();
    record[2] = app->GetTableNo();
    record[3] = GetOwnChair();
    record[4] = onlooker;
    record[5] = permission;
    static_assert(sizeof record == 40, "the permission record");
    OnLookOnPermission(reinterpret_cast<const uint8_t*>(record));
}

CLmObject* CCardTableView::FindLookOnBox(int asker)
{
    auto at = lookOnBoxes_.find(asker);
    if (at == lookOnBoxes_.end())
        return nullptr;
    // The map holds ids, not pointers, so a box that is gone shows up as an id that finds nothing.
    // Its entry is then dropped and the same asker can get a new box.
    CLmObject* box = FindObjectById(at->second);
    if (box == nullptr)
        lookOnBoxes_.erase(at);
    return box;
}

void CCardTableView::OnViewCardsRequest(const uint8_t* body)
{
    CGameFrameApp* app = GetFrameApp();
    if (app == nullptr || body == nullptr)
        return;
    int32_t asker = 0;
    // The asker's user id is the first four bytes of the body; copying them avoids any demand on
    // the body's alignment.
    std::memcpy(&asker, body, sizeof asker);
    const GamePlayerRecord* player = app->FindPlayer(asker);
    // While an asker's box is open, further requests from that asker are ignored.
    if (player == nullptr || FindLookOnBox(asker))
        return;
    // One byte longer than the field, so a nickname that fills it completely still ends in a zero.
    char nickname[sizeof player->nickname + 1] = {};
    std::memcpy(nickname, player->nickname, sizeof player->nickname);
    auto* box = new CLookOnRequestBox;
    AddObject(box);
    // A box that was not registered has no other owner and must be deleted here; a registered one
    // must not be.
    if (!box->IsRegistered()) {
        delete box;
        return;
    }
    CGameFrameScene* scene = GetFrameScene();
    const std::string picture = scene ? scene->GetCharacterImage(player->characterNo, 1) : std::string();
    LmEvent allow{}, refuse{};
    // Both buttons send the same event to this view, with the asker first and 1 for allow or 0 for
    // refuse second.
    MakeEvent(allow, GetId(), kTvEvLookOnAnswer, asker, 1);
    MakeEvent(refuse, GetId(), kTvEvLookOnAnswer, asker, 0);
    box->ShowLookOnRequest(nickname, picture.c_str(), &allow, &refuse);
    box->EnableDrag(1);
    box->SetDepth(kLookOnBoxDepth);
    PlaySound("SndHi", 1, nullptr);
    if (scene)
        scene->ShowPopupBox(box);
    lookOnBoxes_[asker] = box->GetId();
    // --look-on-answer: the box's own answer, as if its button were pressed.
    auto* cardApp = dynamic_cast<CCardGameApp*>(app);
    // A negative setting means no scripted answer, and the box waits for the player.
    if (cardApp && cardApp->GetLookOnAnswer() >= 0) {
        WriteRunLog("look-on: %d asked to see the cards; answering %s", asker,
                    cardApp->GetLookOnAnswer() ? "allow" : "forbid");
        LmEvent answer{};
        PostEvent(&MakeEvent(answer, GetId(), kTvEvLookOnAnswer, asker, cardApp->GetLookOnAnswer()));
    }
}

void CCardTableView::RefreshPlayerStatus(const void* data)
{
    if (data == nullptr)
        return;
    int32_t chair = -1;
    // The chair is the second word of the record, so data must hold at least eight bytes.
    std::memcpy(&chair, static_cast<const uint8_t*>(data) + 4, sizeof chair);
    const int view = GetViewIndex(chair);
    if (view < 0 || view >= kMaxBoards || boards[view] == nullptr)
        return;
    const int between = !GameRunning();
    boards[view]->Refresh(1, between);
    PlaySound("Snd_msg", 1, nullptr);
    if (between) {
        // Both positions depend on whether board 0 is active, so they are worked out again after
        // the refresh; neither call shows a hidden object.
        PlaceStartButton();
        PlaceWaitAnimation();
    }
}
