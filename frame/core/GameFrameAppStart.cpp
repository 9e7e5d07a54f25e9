// CGameFrameApp: start-up, the connection with its version check, the enter, the main window
// and shut-down.
#include <cstdio>
#include <string>
#include <vector>

#include "frame/core/CommThread.h"
#include "frame/core/FrameIds.h"
#include "frame/core/FrameSceneBase.h"
#include "frame/core/GameConnection.h"
#include "frame/core/GameFrameApp.h"
#include "frame/core/GameFrameWnd.h"
#include "host/Display.h"
#include "host/PumpingWait.h"
#include "host/Window.h"
#include "host/WindowBridge.h"
#include "host/WindowPlacement.h"
#include "util/KvxLog.h"

namespace {
constexpr uint32_t kGameLogFlags = 0x000A001D;
constexpr host::DWORD kMainWindowStyle = 0x23080000;
constexpr int kCaptionHeight = 23;

// The game's icon, drawn here: a white card with a red border and a red diamond, 32x32.
host::HICON MakeGameIcon()
{
    constexpr int kSize = 32;
    // Pixels start at 0, fully transparent, so the area around the card, outside columns 5 to 26
    // and rows 2 to 29, stays clear.
    std::vector<std::uint32_t> pixels(kSize * kSize, 0);
    for (int y = 2; y < kSize - 2; ++y) {
        for (int x = 5; x < kSize - 5; ++x) {
            const bool border = y < 4 || y >= kSize - 4 || x < 7 || x >= kSize - 7;
            // The centre lies between pixels 15 and 16, so both have distance 0 and the figure is
            // symmetrical.
            const int dx = x < 16 ? 15 - x : x - 16;
            const int dy = y < 16 ? 15 - y : y - 16;
            // At its widest the diamond spans columns 8 to 23, which leaves one white column on
            // each side before the border.
            const bool diamond = dx + dy <= 7;
            pixels[y * kSize + x] = border || diamond ? 0xFFC81E1Eu : 0xFFFFFFFFu;
        }
    }
    return host::CreateIconFromPixels(pixels.data(), kSize, kSize);
}
}  // namespace

host::BOOL CGameFrameApp::InitInstance()
{
    // The log opens first so that the steps after it can write to it. The communication thread
    // must run before the connect, which hands its id to the connection.
    KvxLogInit("Game", kGameLogFlags);
    if (!ParseHallCommandLine())
        return host::FALSE;
    if (!StartCommThread())
        return host::FALSE;
    return ConnectGameServer();
}

int CGameFrameApp::ExitInstance()
{
    // The connection is closed while the thread it notifies still runs; only then is the thread
    // stopped.
    CloseConnection();
    StopCommThread();
    // The watchdog quits with the window still there: it goes with the program.
    if (mainWindow_) {
        // A window already destroyed has no handle any more, and then only its object remains to
        // be deleted.
        if (mainWindow_->GetSafeHwnd())
            mainWindow_->DestroyWindow();
        delete mainWindow_;
        mainWindow_ = nullptr;
        SetMainWindowHandle(0);
    }
    if (mainIcon_) {
        host::DestroyIcon(mainIcon_);
        mainIcon_ = 0;
    }
    const int code = host::CWinApp::ExitInstance();
    // The log closes last, so everything before it may still write.
    KvxLogTerm();
    return code;
}

void CGameFrameApp::CloseConnection()
{
    if (CGameConnection* connection = GetConnection())
        connection->Disconnect();
}

host::BOOL CGameFrameApp::ConnectGameServer()
{
    if (offlineMode_)
        return host::TRUE;
    CGameConnection* connection = GetConnection();
    if (!connection) {
        KvxLog("connect: no connection");
        return host::FALSE;
    }
    ShowWaitNotice("正在连接游戏服务器......", host::TRUE);
    connection->LoadProxySettings(GetHallIniPath().c_str());
    connection->InitCodec();
    // Set before ConnectServer, so the thread is known by the time the connection has anything to
    // report.
    connection->SetNotifyThread(CGameCommThread::RunningThreadId());
    int proxyFailed = 0;
    const std::string host = GetServerHost();
    if (!connection->ConnectServer("", host.c_str(), GetServerPort(), &proxyFailed)) {
        std::string text;
        // ConnectServer reports through this value whether the proxy was at fault, which decides
        // the text the player sees.
        if (proxyFailed == 1) {
            const char* proxy = connection->GetProxyHost();
            char buffer[160];
            std::snprintf(buffer, sizeof(buffer), "无法连接代理服务器【%s】，请检查设置是否正确。",
                          proxy ? proxy : "");
            text = buffer;
        } else {
            text = "无法连接游戏服务器，请稍后再试。";
        }
        KvxLog("connect to %s:%d failed: %s", host.c_str(), GetServerPort(), text.c_str());
        ShowWaitNotice(text.c_str(), host::TRUE);
        host::SleepPumping(2000);
    } else {
        std::string text;
        // Both numbers go in as the held requirement and may come back changed; they are stored
        // whether or not the check passes.
        int major = requiredMajor_;
        int minor = requiredMinor_;
        const bool passed = connection->CheckVersion(text, &major, &minor);
        SetRequiredVersion(major, minor);
        if (passed) {
            ShowWaitNotice(nullptr, host::FALSE);
            return host::TRUE;
        }
        KvxLog("version check failed: %s", text.c_str());
        ShowWaitNotice(text.c_str(), host::TRUE);
        host::SleepPumping(3000);
    }
    // A failed connect and a failed version check both end here. The hall is told only after the
    // player has had two or three seconds to read the reason.
    NotifyHallOfState(0);
    return host::FALSE;
}

host::BOOL CGameFrameApp::LoginMatch()
{
    if (offlineMode_)
        return host::TRUE;
    CGameConnection* connection = GetConnection();
    if (!connection) {
        KvxLog("match login: no connection");
        return host::FALSE;
    }
    std::string text;
    // RefuseTable shows the reason and asks the window to close, so the caller need only act on
    // FALSE.
    if (!connection->LoginMatch(text)) {
        RefuseTable(text);
        return host::FALSE;
    }
    ShowWaitNotice(nullptr, host::FALSE);
    return host::TRUE;
}

host::BOOL CGameFrameApp::EnterGame()
{
    if (offlineMode_)
        return host::TRUE;
    CGameConnection* connection = GetConnection();
    if (!connection) {
        KvxLog("enter: no connection");
        return host::FALSE;
    }
    std::string text;
    if (!connection->EnterGame(text)) {
        RefuseTable(text);
        return host::FALSE;
    }
    ShowWaitNotice(nullptr, host::FALSE);
    // Keep-alive starts only once the server has let the player in. The cast of a null mainWindow_
    // gives null, so an enter without a window skips it.
    if (auto* window = dynamic_cast<CGameFrameWnd*>(mainWindow_))
        window->StartKeepAlive();
    return host::TRUE;
}

void CGameFrameApp::OnLoginRefused(const char* text)
{
    // A refused match login stays readable longer than a refused table: five seconds.
    KvxLog("match login refused: %s", text ? text : "");
    ShowWaitNotice(text ? text : "", host::TRUE);
    host::SleepPumping(5000);
    ShowWaitNotice("", host::FALSE);
    // Tested after the wait, so a window closed in the meantime gets no message. Posting lets this
    // call return before the close is handled.
    if (mainWindow_ && mainWindow_->GetSafeHwnd())
        host::PostMessage(mainWindow_->GetSafeHwnd(), host::WM_CLOSE, 0, 0);
}

void CGameFrameApp::RefuseTable(const std::string& text)
{
    KvxLog("table refused: %s", text.c_str());
    // Unlike OnLoginRefused, this leaves the notice up when the window is asked to close.
    ShowWaitNotice(text.c_str(), host::TRUE);
    host::SleepPumping(2000);
    if (mainWindow_ && mainWindow_->GetSafeHwnd())
        host::PostMessage(mainWindow_->GetSafeHwnd(), host::WM_CLOSE, 0, 0);
}

// CreateMainWindow accepts only a CGameFrameWnd or a class derived from it; another type counts as
// no window.
CLumetraWnd* CGameFrameApp::NewMainWindow()
{
    return CGameFrameWnd::CreateObject();
}

host::BOOL CGameFrameApp::CreateMainWindow()
{
    SetRegistryKey(GetGameName());
    auto* window = dynamic_cast<CGameFrameWnd*>(NewMainWindow());
    if (!window) {
        KvxLog("main window: no window object");
        return host::FALSE;
    }
    // The full screen width, and the height less two captions of 23: a screen of 1920 x 1080 asks
    // for 1920 x 1034.
    const int width = host::GetSystemMetrics(host::SM_CXSCREEN);
    // The window takes the work area in Create; this rectangle is what is asked for.
    const int height = host::GetSystemMetrics(host::SM_CYSCREEN) - 2 * kCaptionHeight;
    const host::RECT rect{0, 0, width, height};
    // Exported so that the hall, another process, can send its records to it.
    const host::DWORD exStyle = offlineMode_ ? 0 : host::WS_EX_EXPORTED;
    if (!window->Create(GetGameName().c_str(), kMainWindowStyle, exStyle, rect, 0)) {
        KvxLog("main window: cannot create");
        // The app does not own the window yet, so it is deleted here. Once mainWindow_ is set,
        // ExitInstance cleans up, which is why the engine failure below returns without deleting.
        delete window;
        return host::FALSE;
    }
    mainWindow_ = window;
    SetMainWindowHandle(window->GetSafeHwnd());
    if (window->InitEngine(CreateScene(), nullptr) == 0) {
        KvxLog("main window: the engine did not start");
        return host::FALSE;
    }
    window->ShowWindow(host::SW_SHOW);
    host::SetForegroundWindow(window->GetSafeHwnd());
    host::UpdateWindow(window->GetSafeHwnd());
    // The icon is made once and kept, since the window goes on using it; ExitInstance destroys it
    // after the window.
    if (!mainIcon_)
        mainIcon_ = MakeGameIcon();
    window->SendMessage(host::WM_SETICON, host::ICON_BIG, static_cast<host::LPARAM>(mainIcon_));
    // Topmost and straight back again: the window comes to the front without staying above all
    // others. Position and size are left alone by the flags.
    host::SetWindowPos(window->GetSafeHwnd(), host::HWND_TOPMOST, 0, 0, 0, 0,
                       host::SWP_NOMOVE | host::SWP_NOSIZE);
    host::SetWindowPos(window->GetSafeHwnd(), host::HWND_NOTOPMOST, 0, 0, 0, 0,
                       host::SWP_NOMOVE | host::SWP_NOSIZE);
    // Announced last, when the engine runs and the window is visible, so it is ready for what the
    // announcement brings.
    AnnounceMainWindow(window->GetSafeHwnd());
    return host::TRUE;
}
