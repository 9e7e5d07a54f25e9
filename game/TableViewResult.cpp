// The end of a game on the table: the result with its chat summary, the settlement box and the
// start countdown while the round goes on, the result box and the win line when it is over,
// and the start commands around them.
//
// Index: constants | helpers | game result | start countdown | start commands

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/LmFrameInfo.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmEventQueue.h"
#include "engine/objects/LmNumber.h"
#include "frame/core/GameConnection.h"
#include "frame/core/GameFrameApp.h"
#include "frame/panels/GameFrameScene.h"
#include "game/GlowSprite.h"
#include "game/PlayerBoard.h"
#include "game/TableView.h"
#include "game/base/TableStateStore.h"
#include "rules/GameTableRecords.h"
#include "util/KvxFlash.h"
#include "util/KvxLog.h"

namespace {

// Upper bound for the chair loops whatever GetChairs() reports, so a chair number used on the
// per-seat arrays stays within 0 to 3.
constexpr int kSeats = 4;
constexpr int kCountdownWidth = 340;
constexpr int kCountdownHeight = 30;
constexpr uint32_t kColourKey = 0xFF00FF;
// The gap between two shown seconds. The first step after a result waits kCountdownDelayMs
// instead.
constexpr uint32_t kCountdownStepMs = 1000;

// ---- helpers -------------------------------------------------------------------------------------

}  // namespace

// ---- game result ----------------------------------------------------------------------------------

void CTableView::ShowGameResult(const uint8_t* body)
{
    if (body == nullptr)
        return;
    // Works on a copy, so the byte buffer needs no particular alignment. It must hold at least
    // sizeof(GameResult) bytes.
    GameResult result;
    std::memcpy(&result, body, sizeof result);
    CGameFrameApp* app = GetFrameApp();
    const int onlooker = IsOnlooker();
    const int own = GetOwnChair();
    const int chairs = GetChairs() < kSeats ? GetChairs() : kSeats;
    // The same words as the server's line of the result, so that a run can match the two.
    KvxLog("game %d result shown: round over %d, points %d %d %d %d", result.base.gamesPlayed,
           result.roundOver, result.carried[0], result.carried[1], result.carried[2], result.carried[3]);

    KeepArrangementMode();
    if (!onlooker)
        FlashMainWindow();
    EndTurnDisplay();
    RefreshScoreBoard();

    // The result is ordered by chair and the boards by view position, so each chair is translated
    // first. The cast yields null for a board of another type, which is then skipped.
    for (int chair = 0; chair < chairs; ++chair) {
        const int view = GetViewIndex(chair);
        auto* board = view >= 0 && view < kMaxBoards ? dynamic_cast<CPlayerBoard*>(boards[view]) : nullptr;
        if (board && result.seatWord5[chair] > 0)
            board->ShowBombCount(result.seatWord5[chair]);
    }

    CTableStateStore* store = GetGameData();
    TableSnapshot* snapshot = store ? store->GetSnapshot() : nullptr;
    AddResultSummary(result);
    // Only in this case are the table points cleared, the remaining hands laid out and the carried
    // points written to the snapshot.
    if (result.word1124 == 0) {
        if (tablePoints) {
            tablePoints->SetValue(0);
            tablePoints->Hide();
        }
        for (int chair = 0; chair < chairs; ++chair) {
            // A player's own hand is left as it stands. With own chair 2 of four, chairs 0, 1 and
            // 3 are filled from the result; an onlooker gets all four.
            if (onlooker || chair != own) {
                SetSeatCards(chair, result.cardsLeft[chair], kRecordHandCards);
                LayoutSeatCards(chair);
            }
            const int view = GetViewIndex(chair);
            if (view >= 0 && view < kMaxBoards && boards[view])
                boards[view]->HideAutoPlayMark();
            if (snapshot)
                snapshot->seats[chair].carried = result.carried[chair];
        }
    }
    PlaySound("Snd_GameWin", 1, nullptr);

    // The round goes on: start the countdown and leave before the winner line and the result box,
    // which belong to a finished round.
    if (result.roundOver == 0) {
        // Must be cleared before the first step runs, because OnCountdownStep gives up the
        // countdown while this is set.
        gameUnderWay = 0;
        // Without a snapshot the count is 0, so the first step ends the countdown at once.
        countdownSeconds = snapshot ? snapshot->head.offtime : 0;
        // One countdown at a time: a step still pending from the last game goes.
        if (countdownAction != 0)
            StopAction(countdownAction);
        LmEvent step{};
        // The action id is kept so that the next result can stop this step while it is still
        // pending.
        countdownAction = DelayEvent(kCountdownDelayMs, &MakeEvent(step, GetId(), kEvCountdownStep, 0, 0));
        ShowSettlementBox();
        return;
    }

    AddRoundWinnerLine(result);
    ShowResultBox();
    // needs the ranking page address (no setting holds one yet): "刷新排名" to "AdvertBar"
    if (app && !onlooker && app->IsMatch()) {
        if (CGameFrameScene* scene = GetFrameScene())
            if (CLmEventQueue* queue = scene->GetMatchEventQueue())
                queue->SetBusy();
        LmEvent reset{};
        // Seconds to milliseconds: 5 becomes 5000. Zero or a negative value gives no delay, where
        // a plain cast would turn a negative into a huge one.
        const uint32_t delay = result.nextStepSeconds > 0 ? uint32_t(result.nextStepSeconds) * 1000u : 0u;
        DelayEvent(delay, &MakeEvent(reset, GetId(), kTvEvResetAfterGame, 0, 0));
    }
}

// ---- start countdown ---------------------------------------------------------------------------

void CTableView::OnCountdownStep()
{
    // The step that led here has fired, so its id is dropped before ShowGameResult could try to
    // stop it.
    countdownAction = 0;
    // The countdown ends in two ways. If a game has started, the panel is only hidden; if the
    // seconds have run out, kEvCountdownOver is sent as well.
    if (gameUnderWay || countdownSeconds < 1) {
        if (countdownPanel) {
            countdownPanel->Hide();
            countdownPanel->Update();
        }
        if (gameUnderWay)
            return;
        LmEvent over{};
        SendEvent(&MakeEvent(over, GetId(), kEvCountdownOver, 0, 0));
        return;
    }
    // The panel and its digits are made on the first step and reused by later countdowns. If the
    // canvas can't be made, no further step is scheduled.
    if (countdownPanel == nullptr) {
        countdownPanel = CreateCanvas(kCountdownWidth, kCountdownHeight, kColourKey);
        if (countdownPanel == nullptr)
            return;
        countdownPanel->SetTopLayer();
        auto* number = new CLmNumber;
        AddObject(number);
        // An object that AddObject did not register still belongs to this code and is deleted.
        // countdownNumber is then left unset, and the panel is drawn without digits.
        if (number->IsRegistered()) {
            number->LoadDigits("digiti_Clock", 18);
            number->Hide();
            countdownNumber = number;
        } else {
            delete number;
        }
    }
    countdownPanel->Clear();
    LmFrameInfo frame{};
    // The frame moves forward through 0 to 3 as the seconds fall: 10 gives 50 % 4 = 2, 9 gives 3,
    // 8 gives 0.
    GetResFrame(&frame, "等待玩家准备", (60 - countdownSeconds % 60) % 4);
    if (frame.image)
        countdownPanel->DrawFrame(&frame, 0, 1, frame.width, frame.height, 0, 1.0);
    if (countdownNumber) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", countdownSeconds);
        countdownNumber->DrawString(countdownPanel, 300, 7, text, kLmDrawStringFromX);
    }
    host::RECT area{};
    GetRect(&area);
    countdownPanel->SetPos(area.left + (area.right - area.left) / 2,
                           area.top + (area.bottom - area.top) / 2 + 60);
    countdownPanel->Show();
    countdownPanel->Update();
    LmEvent step{};
    countdownAction = DelayEvent(kCountdownStepMs, &MakeEvent(step, GetId(), kEvCountdownStep, 0, 0));
    // Counts down after drawing, so a start of 3 shows 3, 2 and 1, and the fourth step finds 0 and
    // ends.
    --countdownSeconds;
}

void CTableView::OnCountdownOver()
{
    CGameFrameApp* app = GetFrameApp();
    CGameConnection* connection = app ? app->GetConnection() : nullptr;
    if (connection == nullptr)
        return;
    // Four 32-bit words in this order: room, table, user, chair. The assertion below holds the
    // size at 16 bytes.
    int32_t body[4] = {app->GetRoomId(), app->GetTableNo(), app->GetMyUserId(), GetOwnChair()};
    static_assert(sizeof body == 16, "the countdown's request body");
    std::string text;
    int length = static_cast<int>(sizeof body), code = 0;
    uint8_t* reply = nullptr;
    connection->SendRequest(text, kReqCountdownOver, length, body, code, reply, 0);
    // The reply is not read, only released. If the pointer is still null, delete[] does nothing.
    delete[] reply;
}

// ---- start commands ------------------------------------------------------------------------------

void CTableView::OnStartCommand()
{
    // Comes before the onlooker test, so the result box closes for onlookers too.
    HideResultBox();
    CGameFrameApp* app = GetFrameApp();
    // needs the application's about-to-leave flag (none exists yet)
    if (IsOnlooker())
        return;
    // Without an application object the table counts as no match, and the button is shown.
    if (!(app && app->IsMatch()))
        ShowStartButton();
    if (slogan)
        slogan->Show();
    PlaceStartButton();
}

void CTableView::OnStartGame()
{
    CCardTableView::OnStartGame();
    PutOutStartGlow();
    if (slogan)
        slogan->Hide();
}
