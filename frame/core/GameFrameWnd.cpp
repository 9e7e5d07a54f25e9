// CGameFrameWnd: the main window's messages.
#include "frame/core/GameFrameWnd.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/LmEvent.h"
#include "frame/core/FrameIds.h"
#include "frame/core/FrameRecords.h"
#include "frame/core/FrameSceneBase.h"
#include "frame/core/GameConnection.h"
#include "frame/core/GameDataBase.h"
#include "frame/core/GameFrameApp.h"
#include "frame/core/GameNotifySink.h"
#include "frame/core/HallRecords.h"
#include "host/Clock.h"
#include "host/Display.h"
#include "host/Paths.h"
#include "host/PumpingWait.h"
#include "host/Thread.h"
#include "host/Timer.h"
#include "host/Transfer.h"
#include "host/WindowPlacement.h"
#include "util/KvxLog.h"
#include "util/KvxMessage.h"

using namespace host;

namespace {

constexpr int kMaxNoticeSeconds = 24 * 3600;  // a longer period from the hall would wrap the milliseconds
constexpr DWORD kFrameStyle =
    0x830A0000;  // WS_POPUP | WS_CLIPCHILDREN | WS_MAXIMIZE | WS_SYSMENU | WS_MINIMIZEBOX

// Holds the engine lock for a scope, so a throwing handler cannot leave it taken.
class CoreLock {
public:
    explicit CoreLock(CLmObject* object) : object_(object)
    {
        if (object_)
            object_->LockCore();
    }
    ~CoreLock()
    {
        if (object_)
            object_->UnlockCore();
    }
    // A copy would release the same lock a second time.
    CoreLock(const CoreLock&) = delete;
    CoreLock& operator=(const CoreLock&) = delete;

private:
    CLmObject* object_;
};

// Shifting a 32-bit value by 32 or more is undefined, so such ids get no bit and count as not
// running. The ids in use, 1, 2, 3 and 5, give 0x02, 0x04, 0x08 and 0x20.
uint32_t TimerBit(UINT_PTR id)
{
    return id < 32 ? (1u << id) : 0;
}

}  // namespace

BOOL CGameFrameWnd::Create(const char* caption, DWORD /*style*/, DWORD exStyle, const RECT& /*rect*/,
                           HWND parent)
{
    // SPI_GETWORKAREA gives the primary monitor's area outside the taskbar. CS_DBLCLKS is needed
    // for the window to get double-click messages at all.
    RECT work{};
    SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
    return CreateEx(exStyle, AfxRegisterWndClass(CS_DBLCLKS), caption, kFrameStyle, work, parent);
}

bool CGameFrameWnd::IsTimerRunning(UINT_PTR id) const
{
    return (runningTimers_ & TimerBit(id)) != 0;
}

void CGameFrameWnd::StartTimer(UINT_PTR id, UINT ms)
{
    // The bit is set after SetTimer succeeds, so StopTimer does not try to kill a timer that was
    // not made. Starting an id that already runs replaces its period.
    if (SetTimer(m_hWnd, id, ms, nullptr) != 0)
        runningTimers_ |= TimerBit(id);
}

void CGameFrameWnd::StopTimer(UINT_PTR id)
{
    if (IsTimerRunning(id))
        KillTimer(m_hWnd, id);
    runningTimers_ &= ~TimerBit(id);
}

void CGameFrameWnd::StartKeepAliveTimer(int seconds)
{
    // Stopping first makes 0 or a negative number turn the timer off; 60 gives 60000 ms.
    StopTimer(kKeepAliveTimer);
    if (seconds > 0)
        StartTimer(kKeepAliveTimer, static_cast<UINT>(seconds) * 1000u);
}

LRESULT CGameFrameWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE: {
        // The engine handles creation first. On -1 Windows destroys the window, so the watchdog is
        // not started for it.
        const LRESULT r = CLumetraWnd::WindowProc(message, wParam, lParam);
        return r == -1 ? -1 : OnCreate();
    }
    case WM_GETMINMAXINFO:
        return OnGetMinMaxInfo(lParam);
    case WM_TIMER:
        // The engine's id must differ from the frame's own timer ids, or that frame timer would
        // not reach OnTimer.
        if (wParam == GetTimerId())
            break;  // the engine's tick
        return OnTimer(wParam);
    case WM_CLOSE:
        return OnClose();
    case kMsgStartTable:
        return OnStartTable();
    case kMsgServerNotify:
        return OnServerNotify(wParam, lParam);
    case kMsgChatText:
        return OnChatText(wParam);
    case kMsgNoticeFileReady:
        return OnNotifyFileReady(wParam);
    case kMsgBrowserOpened:  // the browser thread's record: freed, and its wait notice hidden
        if (CGameFrameApp* app = GetFrameApp())
            return app->OnBrowserOpened(wParam, lParam);
        return 0;
    default:
        break;
    }
    return CLumetraWnd::WindowProc(message, wParam, lParam);
}

LRESULT CGameFrameWnd::OnCreate()
{
    StartTimer(kWatchdogTimer, kWatchdogMs);
    return 0;
}

LRESULT CGameFrameWnd::OnGetMinMaxInfo(LPARAM lParam)
{
    auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
    if (info) {
        // A game object that is not a frame scene gives null here and is sized like a maximised
        // one, to the width and height of the work area. Otherwise the scene's minimum size
        // becomes the maximised size.
        auto* scene = dynamic_cast<CFrameSceneBase*>(GetGameObject());
        if (!scene || scene->IsMaximised()) {
            RECT work{};
            SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
            info->ptMaxSize.x = work.right - work.left;
            info->ptMaxSize.y = work.bottom - work.top;
        } else {
            info->ptMaxSize.x = scene->GetMinWindowWidth();
            info->ptMaxSize.y = scene->GetMinWindowHeight();
        }
    }
    return DefWindowProc(WM_GETMINMAXINFO, 0, lParam);
}

LRESULT CGameFrameWnd::OnCopyData(WPARAM wParam, LPARAM lParam)
{
    const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    CGameFrameApp* app = GetFrameApp();
    if (!copy || !app)
        return CLumetraWnd::OnCopyData(wParam, lParam);
    // Other types go to the engine before anything is deciphered. Handled types go there too at
    // the end, with the original block and not the deciphered bytes.
    const int type = static_cast<int>(copy->dwData);
    if (type != kHallDataEnter && type != kHallDataOnlooker && type != kHallDataPlayerLeft &&
        type != kHallDataShowPlayer && type != kHallDataIgnored)
        return CLumetraWnd::OnCopyData(wParam, lParam);

    const std::vector<uint8_t> data = HallDecipher(copy->lpData, copy->lpData ? copy->cbData : 0);
    const int length = static_cast<int>(data.size());
    CFrameSceneBase* scene = app->GetFrameScene();
    switch (type) {
    case kHallDataEnter:
        if (app->IsMatch()) {
            app->SetMatchEnterData(data.data(), length);
            // The room's notice period; none (0 or less) fetches no notices.
            const int seconds = app->RoomRecord().noticeInterval;
            // 100000 seconds are cut to 86400, giving 86400000 ms; a 32-bit UINT would wrap above
            // about 4294967 seconds.
            if (seconds > 0)
                StartTimer(kNoticeTimer, static_cast<UINT>(std::min(seconds, kMaxNoticeSeconds)) * 1000u);
            // The sender of WM_COPYDATA waits until this handler returns, so the table is started
            // from the queue and not inside the hall's call.
            PostMessage(kMsgStartTable);
        } else if (app->SetGameEnterData(data.data(), length)) {
            PostMessage(kMsgStartTable);
        } else {
            app->ShowWaitNotice("游戏程序初始化失败!", TRUE);
            SleepPumping(2000);
            PostMessage(WM_CLOSE);
        }
        break;
    case kHallDataOnlooker: {
        // Shorter records are refused; longer ones are taken by their leading part. Copying into a
        // local keeps the access aligned wherever the byte buffer lies.
        if (data.size() < sizeof(GamePlayerRecord)) {
            KvxLog("hall onlooker record of %d bytes refused", length);
            break;
        }
        GamePlayerRecord record;
        std::memcpy(&record, data.data(), sizeof(record));
        // User id 0 marks a free slot, so a record with it could not be told from an empty place.
        // A user already listed is not entered twice.
        if (record.userId == 0 || app->IsOnlookerPlayer(record.userId))
            break;
        for (int i = 0; i < kMaxOnlookers; ++i) {
            GamePlayerRecord* slot = app->GetOnlookerRecord(i);
            // The first free slot takes the record, and the count is raised before the scene hears
            // of it. The scene gets the app's slot, not the local copy, which ends with this case.
            // With no free slot the record is dropped.
            if (slot && slot->userId == 0) {
                *slot = record;
                ++app->TableRecord().onlookerCount;
                if (scene)
                    scene->NotifyUserEnteredLookOn(slot);
                break;
            }
        }
        break;
    }
    case kHallDataPlayerLeft: {
        if (data.size() < sizeof(HallPlayerLeft)) {
            KvxLog("hall player-left record of %d bytes refused", length);
            break;
        }
        HallPlayerLeft record;
        std::memcpy(&record, data.data(), sizeof(record));
        // A record for another table or from another hall window, or one that comes when the
        // window is no longer live at the table, must not end this game.
        if (!liveAtTable_ || record.tableNo != app->GetTableNo() || record.hallWindow != app->GetHallWindow())
            break;
        // An onlooker sends no leave for the player but still gets the notice and the timed close.
        if (!app->IsLookOn()) {
            if (CGameConnection* connection = app->GetConnection())
                connection->SendLeave(record.userId, record.chair);
        }
        OnPlayerLeftGameOver(record);
        break;
    }
    case kHallDataShowPlayer: {
        if (data.size() < sizeof(GamePlayerRecord)) {
            KvxLog("hall player record of %d bytes refused", length);
            break;
        }
        GamePlayerRecord record;
        std::memcpy(&record, data.data(), sizeof(record));
        if (!scene)
            break;
        scene->ShowPlayerDetails(&record);
        // Details already showing this user stay where they are. Otherwise they are placed by the
        // mouse, whose screen position is first turned into client coordinates.
        if (!(scene->IsDetailsVisible() && scene->GetDetailsUserId() == record.userId)) {
            POINT point{};
            GetCursorPos(&point);
            ScreenToClient(m_hWnd, &point);
            scene->PlaceDetailsNearPoint(record.userId, point.x, point.y);
        }
        break;
    }
    default:
        break;
    }
    return CLumetraWnd::OnCopyData(wParam, lParam);
}

LRESULT CGameFrameWnd::OnStartTable()
{
    CGameFrameApp* app = GetFrameApp();
    if (!app)
        return 0;
    if (CFrameSceneBase* scene = app->GetFrameScene()) {
        // The session starts before the advert bar is refreshed. The event lives on the stack, so
        // it is good for the length of the OnEvent call.
        scene->StartSession();
        if (app->GetSubSystem()) {
            if (CLmObject* advert = scene->FindObjectByName("AdvertBar")) {
                LmEvent event;
                advert->OnEvent(&MakeEvent(event, 0, kFrEvRefreshAdvertBar, 0, 0));
            }
        }
    }
    return 0;
}

LRESULT CGameFrameWnd::OnServerNotify(WPARAM header, LPARAM message)
{
    auto* envelope = reinterpret_cast<KvxEnvelope*>(header);
    auto* msg = reinterpret_cast<KvxMessage*>(message);
    lastNotificationTick_ = GetTickCount();
    CGameFrameApp* app = GetFrameApp();
    CGameConnection* connection = app ? app->GetConnection() : nullptr;
    // The id check drops notifications still queued from an earlier connection, which must not
    // reach the current table.
    if (envelope && msg && connection && envelope->connectionId == connection->GetConnectionId()) {
        const int32_t id = msg->header.messageId;
        if (id == kKvxEventClosed || id == kKvxEventError) {
            OnConnectionLost();
        } else if (CGameNotifySink* sink = app->GetNotifySink()) {
            // The lock is released before the pair is freed. Deliver works on its own copy of the
            // body and catches what the handlers throw, so the free below is still reached; it
            // stands outside the conditions so that dropped notifications are freed too.
            CoreLock lock(app->GetFrameScene());
            sink->Deliver(id, msg->body, msg->bodyLength);
        }
    }
    KvxFreePosted(envelope, msg);
    return 0;
}

void CGameFrameWnd::OnConnectionLost()
{
    CGameFrameApp* app = GetFrameApp();
    if (!app)
        return;
    // Stored before Disconnect, so it describes the game as it stood when the connection went.
    app->SetLostWhilePlaying(app->IsGameRunning());
    if (CGameConnection* connection = app->GetConnection())
        connection->Disconnect();
    std::string text;
    if (!app->IsGameRunning() || app->IsLookOn()) {
        text = "与服务器连接断开。";
    } else {
        char buffer[512];
        std::snprintf(buffer, sizeof(buffer), "断线了！请尽快重入房间续玩。\r\n\r\n您的位置【%s_%s】。",
                      app->GetAreaName().c_str(), app->GetRoomName().c_str());
        text = buffer;
    }
    if (app->GetMainWindowHandle() != 0)
        app->ShowTableNotice(text.c_str(), 30, 49, "zvf大哭");
}

void CGameFrameWnd::OnPlayerLeftGameOver(const HallPlayerLeft& record)
{
    CGameFrameApp* app = GetFrameApp();
    if (!app)
        return;
    char text[256];
    std::snprintf(text, sizeof(text), "%s已经退出,游戏结束。", app->GetSeatFullName(record.chair).c_str());
    // The notice lasts 3 seconds, the same as kCloseDelayMs, after which OnTimer posts the close.
    // A change to one should go with the other.
    app->ShowWaitNoticeFor(text, 3);
    StartTimer(kCloseTimer, kCloseDelayMs);
}

LRESULT CGameFrameWnd::OnTimer(UINT_PTR id)
{
    CGameFrameApp* app = GetFrameApp();
    switch (id) {
    case kWatchdogTimer:
        if (app)
            app->CheckHallWindow();
        break;
    case kNoticeTimer:
        // A tick that comes while a download still runs starts nothing.
        FetchNotifyText();
        break;
    case kCloseTimer:
        // A window timer repeats until killed. Left running, it would post a close every 3 seconds
        // even after OnClose had kept the window.
        StopTimer(kCloseTimer);
        if (liveAtTable_ && app && app->GetMainWindowHandle() != 0)
            PostMessage(WM_CLOSE);
        break;
    case kKeepAliveTimer:
        if (app && app->GetConnection())
            app->GetConnection()->SendKeepAlive();
        break;
    default:
        break;
    }
    return CLumetraWnd::WindowProc(WM_TIMER, id, 0);
}

bool CGameFrameWnd::AskTableBeforeClose()
{
    // The app must exist: it is used unchecked, and OnClose calls this after testing it. Without a
    // connection there is no game to ask about, so closing goes on.
    CGameFrameApp* app = GetFrameApp();
    CGameConnection* connection = app->GetConnection();
    std::string text;
    if (!connection || !connection->QueryGameInProgress(text))
        return true;
    AskBeforeLeavingRunningGame(app);
    return false;
}

void AskBeforeLeavingRunningGame(CGameFrameApp* app)
{
    if (!app)
        return;
    CFrameSceneBase* scene = app->GetFrameScene();
    CGameDataBase* data = app->GetGameData();
    if (app->IsGameRunning() && data && data->quitRequestTick != 0) {
        // Unsigned subtraction stays right when the tick counter wraps: a request at 0xFFFFF000
        // and a tick of 0xFA0 give 8096 ms, so the line says 22 seconds. It counts from 30 down to
        // 1, since from 30000 ms on this branch no longer applies.
        const uint32_t elapsed = GetTickCount() - data->quitRequestTick;
        if (elapsed < CGameFrameWnd::kQuitRequestWaitMs) {
            char line[160];
            std::snprintf(line, sizeof(line), " <c=%d>已经请求退出，请耐心等候其他玩家回应(%d秒)。\r\n",
                          0x2C5858, static_cast<int>(30 - elapsed / 1000));
            app->AddChatText(line);
            return;
        }
    }
    // The order decides which box wins: the reason box comes before the room's refusal, and the
    // refusal before the offer to quit at a cost.
    if (app->CanAskToQuit()) {
        if (scene)
            scene->ShowQuitReasonBox();
        return;
    }
    if (app->IsQuitDuringGameBlocked()) {
        app->ShowTableMessage(
            "生命不息，战斗不止，请继续游戏。\r\n(如果游戏中有玩家长时间不活动，请您等待2分钟后再退出)",
            nullptr, nullptr, 5, 49, "zvf打牌");
        return;
    }
    // Nothing is closed here. The box carries kFrEvForceQuit for the scene, and OnClose lets a
    // later WM_CLOSE through once IsLeaveAccepted holds.
    LmEvent ok;
    MakeEvent(ok, scene ? scene->GetId() : 0, kFrEvForceQuit, 0, 0);
    app->ShowTableMessage("游戏还没有结束，现在退出要扣你分，还要扣你银子。确定退出吗？", &ok, nullptr, 5, 53,
                          "zvf疑问");
}

LRESULT CGameFrameWnd::OnClose()
{
    CGameFrameApp* app = GetFrameApp();
    CFrameSceneBase* scene = app ? app->GetFrameScene() : nullptr;
    // The scene's forced quit has left the table and told the hall already.
    if (scene && scene->IsLeaveAccepted())
        return CLumetraWnd::WindowProc(WM_CLOSE, 0, 0);
    // Returning 0 keeps the window; the paths that close it end in the engine's WM_CLOSE. Offline
    // play skips the questions and the leave request but still informs the hall below.
    if (app && !app->IsOfflineMode()) {
        if (app->IsMatch()) {
            // With no scene the quit cannot have been confirmed, so a running match refuses the
            // close without a box.
            if (app->IsMatchBegun() && !app->IsMatchOver() && !(scene && scene->IsMatchQuitConfirmed())) {
                if (scene)
                    scene->ShowQuitConfirm();
                return 0;
            }
        } else if (!app->IsLookOn() && !AskTableBeforeClose()) {
            return 0;
        }
        if (CGameConnection* connection = app->GetConnection()) {
            // Only the server's refusal keeps the player; a request that could not be sent
            // carries an error text too, and must not trap him at a table that is gone.
            std::string text;
            if (connection->RequestLeave(text, app->GetMyUserId(), app->GetMyChair()) && !text.empty()) {
                app->ShowTableMessage(text.c_str(), nullptr, nullptr, 5, 0, "");
                return 0;
            }
        }
    }
    if (app) {
        app->NotifyHallOfState(static_cast<int>(m_hWnd));
        // Comes after RequestLeave, which still needs the connection.
        app->StopCommThread();
    }
    return CLumetraWnd::WindowProc(WM_CLOSE, 0, 0);
}

void CGameFrameWnd::OnDestroy()
{
    // The timers are killed while m_hWnd is still valid. Downloads are not waited for: each thread
    // holds its own reference to its record, which can outlive the window object.
    StopTimer(kWatchdogTimer);
    StopTimer(kNoticeTimer);
    StopTimer(kCloseTimer);
    StopTimer(kKeepAliveTimer);
    CLumetraWnd::OnDestroy();
}

LRESULT CGameFrameWnd::OnChatText(WPARAM text)
{
    // The pointer in wParam must stay valid until this returns; it is not freed here.
    if (CGameFrameApp* app = GetFrameApp())
        app->AddChatText(reinterpret_cast<const char*>(text));
    return 0;
}

namespace {

// "<NOTIFY>" in capitals passes too. A leading space or byte order mark fails, as the tag has to
// be the first 8 bytes.
bool StartsWithNotify(const std::string& body)
{
    static const char kTag[] = "<notify>";
    if (body.size() < 8)
        return false;
    for (std::size_t i = 0; i < 8; ++i) {
        char c = body[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != kTag[i])
            return false;
    }
    return true;
}

// done is set after the file is written and before the post, so the window finds a complete file.
// A failure is posted too, with done still 0, and OnNotifyFileReady drops it.
DWORD RunNoticeDownload(const std::shared_ptr<NoticeDownload>& record)
{
    const std::string url = std::string("http://") + record->host + "/" + record->path;
    std::string body;
    long status = 0;
    std::string error;
    if (!HttpGet(url, &body, &status, CGameFrameWnd::kNoticeTimeoutMs, CGameFrameWnd::kNoticeMaxBytes,
                 &error)) {
        KvxLog("notice %s not read: %s", url.c_str(), error.c_str());
    } else if (!StartsWithNotify(body)) {
        KvxLog("notice %s: status %ld, no notice in the answer", url.c_str(), status);
    } else if (!WriteWholeFile(record->localFile, body)) {
        KvxLog("notice %s not written to %s", url.c_str(), record->localFile);
    } else {
        record->done = 1;
    }
    // A window that went meanwhile refuses the post; the record stays the window object's.
    if (IsWindow(record->window))
        host::PostMessage(record->window, kMsgNoticeFileReady, reinterpret_cast<WPARAM>(record.get()), 0);
    // From here FetchNotifyText may start the next download, which writes to the same file name
    // while room and game stay the same.
    record->finished = 1;
    return 0;
}

}  // namespace

BOOL CGameFrameWnd::FetchNotifyText()
{
    CGameFrameApp* app = GetFrameApp();
    if (!app)
        return FALSE;
    // Testing the last record is enough: a new one is added after the one before it has finished,
    // so the earlier ones are finished too.
    if (!downloads_.empty() && !downloads_.back()->finished.load())
        return FALSE;
    auto record = std::make_shared<NoticeDownload>();
    record->window = m_hWnd;
    std::snprintf(record->host, sizeof(record->host), "%s", app->GetNoticeHost().c_str());
    std::snprintf(record->path, sizeof(record->path), "/notify/game/%d.txt", app->GetGameId());
    // The temp directory has to end in a separator, as none is added. Room word 7 and game 12 give
    // the file name 7_12.txt.
    std::snprintf(record->localFile, sizeof(record->localFile), "%s%d_%d.txt", app->GetTempDir().c_str(),
                  app->GetRoomWord12(), app->GetGameId());
    // The window keeps a reference because the posted message carries a bare pointer, which must
    // still be valid and be found in this list when it arrives.
    downloads_.push_back(record);
    if (!StartThread([record] { return RunNoticeDownload(record); })) {
        // Without this the record would count as running and block each later fetch.
        record->finished = 1;
        KvxLog("notice download: no thread");
        return FALSE;
    }
    return TRUE;
}

LRESULT CGameFrameWnd::OnNotifyFileReady(WPARAM wParam)
{
    const auto* record = reinterpret_cast<const NoticeDownload*>(wParam);
    bool ours = false;
    // The pointer is compared before it is used, so null or an address that is not in the list is
    // dropped without being read.
    for (const auto& d : downloads_)
        ours = ours || d.get() == record;
    if (!ours || !record->done.load())
        return 0;
    std::string text;
    ReadWholeFile(record->localFile, &text, kNoticeMaxBytes);
    // The file goes whether or not a side bar takes the text. The string is local, so its pointer
    // is good for the OnEvent call alone.
    std::remove(record->localFile);
    CGameFrameApp* app = GetFrameApp();
    if (CLmObject* side = app ? app->GetSubSystem() : nullptr) {
        LmEvent event;
        side->OnEvent(&MakeEvent(event, 0, kFrEvNoticeText, reinterpret_cast<intptr_t>(text.c_str()), 0));
    }
    return 0;
}
