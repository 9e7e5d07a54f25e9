// The communication thread: the thread the game-server connection notifies, which relays every
// notification to the main window (so the two queues in series keep their order), owns the wait
// notice that keeps animating while the UI thread waits, and whose wait dialog receives the
// hall's sign reply.
//
// Thread messages: kMsgCommSetRelayWindow (wParam the main window), kMsgCommQuit,
// kMsgServerNotify (wParam KvxEnvelope*, lParam KvxMessage*, both the receiver's),
// kMsgCommWaitNotice (wParam a new[] text or 0 to hide, lParam seconds). Every heap block posted
// here is the receiver's: freed here, or by the relay window for relayed notifications.
#pragma once

#include <atomic>
#include <string>

#include "frame/core/WaitNoticeDlg.h"
#include "host/Thread.h"
#include "host/Window.h"

class CGameCommThread : public host::Thread {
public:
    // How long Stop waits for the thread to end before leaving it to end on its own.
    static constexpr host::DWORD kStopWaitMs = 1000;

    explicit CGameCommThread(std::string skinIniPath);

    host::BOOL InitInstance() override;
    host::BOOL OnThreadMessage(const host::MSG& msg) override;

    // Read from any thread.
    host::HWND GetRelayWindow() const { return m_relayWnd.load(); }
    host::HWND GetWaitDialogWindow() const { return m_waitDialogHwnd.load(); }
    int GetNoticeId() const { return m_waitDlg.Notice().Id(); }

    // ---- the process-wide thread -------------------------------------------------------------
    // Starts the one communication thread (the object deletes itself when it ends) and waits
    // until its windows exist. FALSE when one runs already or the thread or its windows could
    // not be made.
    static host::BOOL Start(const std::string& skinIniPath);
    // Asks the thread to end and waits up to kStopWaitMs; a thread that does not end by then is
    // logged and left to end on its own. Nothing when none runs.
    static void Stop();
    static bool IsRunning();
    // 0 when none runs.
    static host::DWORD RunningThreadId();
    static host::HWND RunningWaitDialog();
    static int RunningNoticeId();
    // The running thread's end, for waits (null when none runs).
    static host::ThreadHandlePtr RunningHandle();

    // The deleter of kMsgCommWaitNotice posts: frees the text of a post never delivered.
    static void FreeWaitNoticePost(host::UINT message, host::WPARAM wParam, host::LPARAM lParam);
    // Posts the wait text (a copy; null hides) to the running thread; the copy is freed here
    // when the post fails. FALSE when none runs or the post failed.
    static host::BOOL PostWaitNotice(const char* text, int seconds);

private:
    void OnSetRelayWnd(host::HWND relay);
    void OnQuitThread();
    void OnRelayPacket(host::WPARAM header, host::LPARAM message);
    void OnWaitNotice(host::WPARAM text, host::LPARAM seconds);

    host::Window m_hiddenWnd;
    std::atomic<host::HWND> m_relayWnd{0};
    CWaitNoticeDlg m_waitDlg;
    std::string m_skinIniPath;
    std::atomic<host::HWND> m_waitDialogHwnd{0};
};
