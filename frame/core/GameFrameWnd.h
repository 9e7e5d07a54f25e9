#pragma once
// CGameFrameWnd: the frame's main window over the engine window. It takes the hall's records
// (WM_COPYDATA), starts the table once the enter data arrived, hands the relayed server
// notifications to the notification sink under the engine lock, reacts to a lost connection,
// quits when the hall is gone (watchdog), keeps the connection alive and decides what closing
// means in each state of the game.
//
// UI thread only. Relayed notifications (kMsgServerNotify) carry heap pairs this window frees.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/objects/LumetraWnd.h"

class CGameFrameApp;
struct HallPlayerLeft;

// The questions before leaving a table whose game runs: the wait line within 30 s of the own
// quit request, the quit-reason box, the refusal of a room that forbids it, or the forced-quit
// confirmation. The close handler and the scene's OnCloseDuringGame share them.
void AskBeforeLeavingRunningGame(CGameFrameApp* app);

// One notice download, shared by the window and its thread: the thread writes the file, sets
// done and posts kMsgNoticeFileReady with the record; finished is set last either way.
struct NoticeDownload {
    host::HWND window = 0;
    std::atomic<int> done{0};
    std::atomic<int> finished{0};
    char host[64] = {};
    char path[260] = {};
    char localFile[260] = {};
};

class CGameFrameWnd : public CLumetraWnd {
public:
    static constexpr host::UINT_PTR kWatchdogTimer = 1;
    static constexpr host::UINT_PTR kNoticeTimer = 2;
    static constexpr host::UINT_PTR kCloseTimer = 3;
    static constexpr host::UINT_PTR kKeepAliveTimer = 5;
    static constexpr host::UINT kWatchdogMs = 1000;
    static constexpr host::UINT kCloseDelayMs = 3000;
    // How long an own quit request stands before closing asks again.
    static constexpr uint32_t kQuitRequestWaitMs = 30000;

    CGameFrameWnd() = default;
    ~CGameFrameWnd() override = default;

    static CLumetraWnd* CreateObject() { return new CGameFrameWnd(); }
    static const char* GetRuntimeClassName() { return "CGameFrameWnd"; }

    // A popup over the whole work area whatever style and rectangle are asked for.
    host::BOOL Create(const char* caption, host::DWORD style, host::DWORD exStyle, const host::RECT& rect,
                      host::HWND parent) override;
    host::LRESULT WindowProc(host::UINT message, host::WPARAM wParam, host::LPARAM lParam) override;

    virtual void StartKeepAliveTimer(int seconds);
    virtual void StartKeepAlive() { StartKeepAliveTimer(60); }
    virtual void OnConnectionLost();
    virtual void OnPlayerLeftGameOver(const HallPlayerLeft& record);
    // Reserved for a game's bar under the caption: none here.
    virtual void* GetDialogBar() { return nullptr; }

    int IsLiveAtTable() const { return liveAtTable_; }
    void SetLiveAtTable(int live) { liveAtTable_ = live ? 1 : 0; }
    uint32_t GetLastNotificationTick() const { return lastNotificationTick_; }
    bool IsTimerRunning(host::UINT_PTR id) const;

    // The room's notice text: one download at a time from the room's notice host, shown in the
    // side bar when it arrives. FALSE when one still runs or the thread cannot start.
    host::BOOL FetchNotifyText();
    // Answers above this many bytes are not notices.
    static constexpr std::size_t kNoticeMaxBytes = 64 * 1024;
    static constexpr host::DWORD kNoticeTimeoutMs = 15000;
    const std::vector<std::shared_ptr<NoticeDownload>>& GetNoticeDownloads() const { return downloads_; }

protected:
    host::LRESULT OnCreate();
    host::LRESULT OnGetMinMaxInfo(host::LPARAM lParam);
    host::LRESULT OnCopyData(host::WPARAM wParam, host::LPARAM lParam) override;
    host::LRESULT OnTimer(host::UINT_PTR id);
    host::LRESULT OnClose();
    void OnDestroy() override;
    host::LRESULT OnStartTable();
    host::LRESULT OnServerNotify(host::WPARAM header, host::LPARAM message);
    host::LRESULT OnChatText(host::WPARAM text);
    host::LRESULT OnNotifyFileReady(host::WPARAM record);

private:
    void StartTimer(host::UINT_PTR id, host::UINT ms);
    void StopTimer(host::UINT_PTR id);
    // False when closing stops here (a box was shown or the server refused).
    bool AskTableBeforeClose();

    // Bits by timer id (1, 2, 3, 5).
    uint32_t runningTimers_ = 0;
    uint32_t lastNotificationTick_ = 0;
    int liveAtTable_ = 1;
    std::vector<std::shared_ptr<NoticeDownload>> downloads_;
};
