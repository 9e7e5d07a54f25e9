// CGameFrameScene: leaving during a game. The quit-reason box and the quit request it sends,
// other players' quit requests and their answers, the forced quit, and the match-mode board.
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/LmIds.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmControl.h"
#include "engine/objects/LumetraWnd.h"
#include "frame/core/FrameIds.h"
#include "frame/core/FrameRecords.h"
#include "frame/core/GameConnection.h"
#include "frame/core/GameDataBase.h"
#include "frame/core/GameFrameApp.h"
#include "frame/core/GameFrameWnd.h"
#include "frame/panels/GameFrameScene.h"
#include "frame/panels/SystemInfoBox.h"
#include "host/Clock.h"
#include "host/Gbk.h"
#include "host/Window.h"

namespace {

// Handles leaving a table: asking for a reason, sending it, answering other players' requests, and
// finally closing the window. OnCloseDuringGame either quits at once or asks first, depending on
// whether a game is running and the user is playing. The boxes made here report back through
// events, which OnLeavingEvent turns into calls on the game connection, ForceQuit or
// CloseMainWindow. leaveAccepted_ lets the final leaving steps run once, and matchQuitConfirmed_
// records an OK on the match board before the window is asked to close.
constexpr int32_t kEvReasonConfirmed = 80000008;  // p1: the reason, a block the scene frees
constexpr int32_t kEvReasonClosed = 80000009;
constexpr int32_t kEvQuitAnswered = 80000010;  // p1: the asking user, p2: 1 agree, 0 refuse
constexpr double kBoxDepth = 90000;
constexpr int kReasonLines = 3;
// Room for 30 two-byte GBK characters, as the box's text promises, and less than the 64-byte field
// read from a request.
constexpr int kReasonMaxBytes = 60;
constexpr int kQuitRequestSeconds = 30;
constexpr std::size_t kRequestReasonAt = 20;
constexpr std::size_t kRequestReasonBytes = 64;
constexpr uint32_t kBoardKey = 0xFF00FF;
constexpr uint32_t kBoardButtonMask = 0x1BC0EB;
constexpr double kBoardButtonsAbove = 0.1;
constexpr intptr_t kFromBoard = 1;  // p1 of the board's OK among the other closers of 80000091

// The reason of a quit request: at most its 64-byte field, ending on a whole character.
std::string RequestReason(const uint8_t* body)
{
    const char* text = reinterpret_cast<const char*>(body + kRequestReasonAt);
    // Finds the text's length within the field, which may have no zero byte. The body must reach
    // at least 84 bytes, or have its zero byte earlier.
    std::size_t n = 0;
    while (n < kRequestReasonBytes && text[n] != '\0')
        ++n;
    std::size_t end = 0;
    // Walks from the start because a GBK trail byte can look like a lead byte when seen alone. If
    // a full field holds one ASCII byte and then two-byte characters, the lead byte at position 63
    // has no trail byte, so 63 bytes are returned.
    while (end < n) {
        const bool lead = host::IsGbkLead(static_cast<uint8_t>(text[end]));
        if (lead && end + 1 >= n)
            break;  // its trail byte lies outside the field
        end += lead ? 2 : 1;
    }
    return std::string(text, end);
}

void Centre(CLmObject* object, const host::RECT& r)
{
    // Dividing by 2.0 keeps the half pixel: edges 0 and 101 give 50.5.
    object->SetPos((r.left + r.right) / 2.0, (r.top + r.bottom) / 2.0);
}

}  // namespace

// ---- asking ----------------------------------------------------------------------------------
void CGameFrameScene::OnCloseDuringGame()
{
    CGameFrameApp* app = GetFrameApp();
    if (!app)
        return;
    CGameConnection* connection = app->GetConnection();
    std::string text;
    // Without a connection no game counts as running, so the user leaves without being asked.
    const bool running = connection && connection->QueryGameInProgress(text);
    if (app->IsLookOn() || !running) {
        ForceQuit();
        return;
    }
    AskBeforeLeavingRunningGame(app);
}

CQuitReasonBox* CGameFrameScene::GetQuitReasonBox()
{
    // The box can be destroyed elsewhere, so the stored pointer is compared with the object found
    // by id and is not followed. A mismatch forgets it.
    if (quitReasonBox_ && FindObjectById(quitReasonBoxId_) != quitReasonBox_)
        quitReasonBox_ = nullptr;
    return quitReasonBox_;
}

void CGameFrameScene::ShowQuitReasonBox()
{
    // A second call while the box is on view changes nothing, so a half-typed reason is kept.
    if (CQuitReasonBox* open = GetQuitReasonBox()) {
        if (open->IsShown())
            return;
    }
    CGameFrameApp* app = GetFrameApp();
    const char* unit = app && app->IsSilverRoom() ? "银两" : "积分";
    char text[256];
    std::snprintf(
        text, sizeof text,
        "游戏还没结束，强退操作将扣除大量%s。输入理由请求其他玩家同意。（最多30个汉字，最多请求2次）", unit);
    auto* box = new CQuitReasonBox;
    AddObject(box);
    if (!box->IsRegistered()) {
        delete box;
        return;
    }
    LmEvent ok, cancel;
    MakeEvent(ok, GetId(), kEvReasonConfirmed, 0, 0);
    MakeEvent(cancel, GetId(), kEvReasonClosed, 0, 0);
    box->ShowQuitReason(text, &ok, &cancel, kReasonLines);
    box->EnableDrag(1);
    box->SetDepth(kBoxDepth);
    box->SetReasonMaxLength(kReasonMaxBytes);
    box->SetCaption("请求强退");
    PlaySound("SndHi", 1, nullptr);
    host::RECT r{};
    GetMainGameRect(&r);
    Centre(box, r);
    box->Show();
    box->Update();
    // The pointer and id are stored together, since GetQuitReasonBox needs both to tell whether
    // the box still exists.
    quitReasonBox_ = box;
    quitReasonBoxId_ = box->GetId();
}

void CGameFrameScene::ShowQuitConfirm()
{
    // The board is built once and then just shown again, because its cancel button hides it and
    // does not destroy it.
    if (!quitConfirmBoard_) {
        LmFrameInfo board{}, sure{};
        GetResFrame(&board, "bit_systemboard", 0);
        GetResFrame(&sure, "bit_SureQuit", 0);
        CLmCanvas* canvas = CreateCanvas(board.width, board.height, kBoardKey);
        if (!canvas)
            return;
        canvas->DrawFrame(&board, 0, 0, board.width, board.height, 0.0, 1.0);
        if (sure.image)
            canvas->DrawFrame(&sure, 23, 67, sure.width, sure.height, 0.0, 1.0);
        canvas->SetTopLayer();
        canvas->EnableDrag(1);
        quitConfirmBoard_ = canvas;
        // OK sends the scene a close request marked kFromBoard, while cancel sends a hide event
        // straight to the canvas and needs no handler here. x is each button's centre, measured
        // from the board's left edge.
        const struct {
            const char* picture;
            int32_t target;
            int32_t eventId;
            intptr_t p1;
            int x;
        } buttons[] = {
            {"btn_gameset_ok", GetId(), kFrEvCloseWindow, kFromBoard, 145},
            {"btn_gameset_cancel", canvas->GetId(), kLmEvHide, 0, 200},
        };
        for (const auto& b : buttons) {
            auto* button = new CLmButton;
            AddObject(button);
            if (!button->IsRegistered()) {
                delete button;
                continue;
            }
            LmFrameInfo frames{};
            GetResFrame(&frames, b.picture, 0);
            LmEvent click;
            MakeEvent(click, b.target, b.eventId, b.p1, 0);
            button->Create(&frames, &click, 0, LM_OBJ_PIXEL_HIT);
            button->SetPos(canvas->GetLeft() + b.x, canvas->GetTop() + 163);
            LmAttachControlPart(canvas, button, canvas, kBoardButtonsAbove, kBoardButtonMask);
        }
    }
    // Centred again on every showing, as the user may have dragged the board or the game area may
    // have changed.
    host::RECT r{};
    GetMainGameRect(&r);
    Centre(quitConfirmBoard_, r);
    quitConfirmBoard_->Show();
    quitConfirmBoard_->Update();
}

// ---- other players' requests -----------------------------------------------------------------
void CGameFrameScene::ShowQuitRequest(const void* body)
{
    CGameFrameApp* app = GetFrameApp();
    if (!body || !app)
        return;
    const auto* bytes = static_cast<const uint8_t*>(body);
    int32_t userId = 0;
    // The asking user's id fills the first four bytes; copying them avoids relying on the body's
    // alignment.
    std::memcpy(&userId, bytes, sizeof userId);
    const GamePlayerRecord* player = app->FindPlayer(userId);
    if (!player)
        return;  // not at this table: not shown, not answered
    // One byte longer than the record's field and zeroed, so the name is terminated even when it
    // fills the field.
    char nickname[sizeof player->nickname + 1] = {};
    std::memcpy(nickname, player->nickname, sizeof player->nickname);
    const std::string reason = RequestReason(bytes);
    auto* box = new CQuitRequestBox;
    AddObject(box);
    if (!box->IsRegistered()) {
        delete box;
        return;
    }
    LmEvent agree, refuse;
    // The asker's id travels in the events, so with several requests open each box answers for its
    // own player.
    MakeEvent(agree, GetId(), kEvQuitAnswered, userId, 1);
    MakeEvent(refuse, GetId(), kEvQuitAnswered, userId, 0);
    const std::string picture = GetCharacterImage(player->characterNo, 1);
    box->ShowQuitRequest(nickname, reason.c_str(), picture.c_str(), &agree, &refuse, kQuitRequestSeconds);
    box->EnableDrag(1);
    box->SetDepth(kBoxDepth);
    box->Update();
    PlaySound("SndHi", 1, nullptr);
    // ShowPopupBox replaces the depth set above with one based on the popup counter, then slides
    // the box in from the bottom right.
    ShowPopupBox(box);
}

// ---- leaving ---------------------------------------------------------------------------------
void CGameFrameScene::CloseMainWindow()
{
    CGameFrameApp* app = GetFrameApp();
    CLumetraWnd* window = app ? app->GetMainWindow() : nullptr;
    // The close message is posted, not sent, so the current event handler can finish before the
    // window handles it.
    if (window && window->GetSafeHwnd())
        window->PostMessage(host::WM_CLOSE);
}

void CGameFrameScene::ForceQuit()
{
    CGameFrameApp* app = GetFrameApp();
    if (!app || leaveAccepted_)
        return;
    if (CGameConnection* connection = app->GetConnection()) {
        std::string text;
        // Leaving is called off just when the call returns true and also gives a text, which is
        // then shown. Otherwise, or with no connection, the quit goes ahead.
        if (connection->RequestLeave(text, app->GetMyUserId(), app->GetMyChair()) && !text.empty()) {
            ShowTableMessage(text.c_str(), nullptr, nullptr, 5, 0, "");
            return;
        }
    }
    // Set before the steps below, so a further ForceQuit returns early and does not notify the
    // hall again. A refused attempt leaves it clear and can be repeated.
    leaveAccepted_ = 1;
    CLumetraWnd* window = app->GetMainWindow();
    app->NotifyHallOfState(window ? static_cast<int>(window->GetSafeHwnd()) : 0);
    app->StopCommThread();
    CloseMainWindow();
}

int CGameFrameScene::OnLeavingEvent(LmEvent* event)
{
    if (!event)
        return 0;
    CGameFrameApp* app = GetFrameApp();
    CGameConnection* connection = app ? app->GetConnection() : nullptr;
    switch (event->eventId) {
    case kEvReasonConfirmed: {
        // The scene owns this block and must release it with LmFreeEventBlock, after RequestQuit
        // has read it. A null block is sent as an empty reason.
        auto* reason = reinterpret_cast<char*>(event->p1);
        if (connection)
            connection->RequestQuit(reason ? reason : "");
        // The count and time are updated even when there was no connection to carry the request.
        if (CGameDataBase* data = app ? app->GetGameData() : nullptr) {
            ++data->quitRequestCount;
            data->quitRequestTick = host::GetTickCount();
        }
        if (reason)
            LmFreeEventBlock(reason);
        quitReasonBox_ = nullptr;
        quitReasonBoxId_ = 0;
        return 1;
    }
    case kEvReasonClosed:
        quitReasonBox_ = nullptr;
        quitReasonBoxId_ = 0;
        return 1;
    case kEvQuitAnswered:
        // p1 and p2 hold the user id and the 1 or 0 that ShowQuitRequest put into the button's
        // event.
        if (connection)
            connection->AnswerQuit(static_cast<int>(event->p1), static_cast<int>(event->p2));
        return 1;
    case kFrEvForceQuit:
        ForceQuit();
        return 1;
    case kFrEvCloseWindow:
        // The match board's OK: the close handler then leaves without asking again.
        if (event->p1 == kFromBoard)
            matchQuitConfirmed_ = 1;
        CloseMainWindow();
        return 1;
    default:
        return 0;
    }
}
