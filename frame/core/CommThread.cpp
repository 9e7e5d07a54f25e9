#include "frame/core/CommThread.h"

#include <cstring>
#include <mutex>

#include "frame/core/FrameIds.h"
#include "host/Sync.h"
#include "host/WindowBridge.h"
#include "util/KvxLog.h"
#include "util/KvxMessage.h"

namespace {

// How long Start waits for the new thread's windows (real time).
constexpr host::DWORD kStartWaitMs = 5000;

// What the process keeps of the running thread. The object itself deletes itself when it ends,
// so nothing here points at it.
struct RunningThread {
    std::mutex mutex;
    host::DWORD threadId = 0;
    host::HWND waitDialog = 0;
    int noticeId = 0;
    host::ThreadHandlePtr handle;
};

RunningThread& Running()
{
    static RunningThread* running = new RunningThread();
    return *running;
}

// Set by the new thread once its windows exist (or could not be made).
struct StartSignal {
    host::Event ready{true};
    std::atomic<bool> ok{false};
    std::atomic<host::HWND> dialog{0};
};
std::shared_ptr<StartSignal> g_startSignal;
std::mutex g_startMutex;

}  // namespace

CGameCommThread::CGameCommThread(std::string skinIniPath) : m_skinIniPath(std::move(skinIniPath)) {}

host::BOOL CGameCommThread::InitInstance()
{
    std::shared_ptr<StartSignal> signal;
    {
        std::lock_guard<std::mutex> lock(g_startMutex);
        signal = g_startSignal;
    }
    bool ok =
        m_hiddenWnd.CreateEx(0, host::AfxRegisterWndClass(0), "", 0, host::CW_USEDEFAULT, host::CW_USEDEFAULT,
                             host::CW_USEDEFAULT, host::CW_USEDEFAULT, 0) != host::FALSE;
    // The hall answers sign requests to the dialog from its own process; without a runtime
    // folder for exported windows the dialog stays local (the notice still works).
    if (ok && !m_waitDlg.Create(m_hiddenWnd.GetSafeHwnd(), m_skinIniPath, host::WS_EX_EXPORTED)) {
        KvxLog("wait dialog not reachable from other processes");
        ok = m_waitDlg.Create(m_hiddenWnd.GetSafeHwnd(), m_skinIniPath, 0) != host::FALSE;
    }
    if (ok)
        m_waitDialogHwnd = m_waitDlg.GetSafeHwnd();
    if (signal) {
        signal->dialog = m_waitDialogHwnd.load();
        signal->ok = ok;
        signal->ready.Set();
    }
    if (!ok) {
        m_waitDlg.DestroyWindow();
        m_hiddenWnd.DestroyWindow();
    }
    return ok ? host::TRUE : host::FALSE;
}

host::BOOL CGameCommThread::OnThreadMessage(const host::MSG& msg)
{
    switch (msg.message) {
    case kMsgCommSetRelayWindow:
        OnSetRelayWnd(static_cast<host::HWND>(msg.wParam));
        return host::TRUE;
    case kMsgCommQuit:
        OnQuitThread();
        return host::TRUE;
    case kMsgServerNotify:
        OnRelayPacket(msg.wParam, msg.lParam);
        return host::TRUE;
    case kMsgCommWaitNotice:
        OnWaitNotice(msg.wParam, msg.lParam);
        return host::TRUE;
    default:
        return host::Thread::OnThreadMessage(msg);
    }
}

void CGameCommThread::OnSetRelayWnd(host::HWND relay)
{
    // The relayed words are pointers: they may only go to a window of this process.
    if (relay != 0 && host::GetWindowThreadId(relay) == 0) {
        KvxLog("relay window %u refused: not a window of this process", relay);
        relay = 0;
    }
    m_relayWnd = relay;
}

void CGameCommThread::OnQuitThread()
{
    m_waitDlg.DestroyWindow();
    m_hiddenWnd.DestroyWindow();
    EndThread(0);
}

void CGameCommThread::OnRelayPacket(host::WPARAM header, host::LPARAM message)
{
    const host::HWND relay = m_relayWnd.load();
    // A post to a gone window fails; posted with the deleter, a pair the window never takes
    // (it is destroyed first) is freed.
    if (relay != 0 && host::PostMessage(relay, kMsgServerNotify, header, message, KvxFreeNotifyPost)) {
        return;
    }
    KvxFreeNotifyPost(kMsgServerNotify, header, message);
}

void CGameCommThread::OnWaitNotice(host::WPARAM text, host::LPARAM seconds)
{
    if (text == 0) {
        m_waitDlg.Hide();
        return;
    }
    char* heap = reinterpret_cast<char*>(text);
    const std::string copy(heap);
    delete[] heap;
    const int secs = seconds < 0 || seconds > 0x7FFFFFFF ? 0 : static_cast<int>(seconds);
    m_waitDlg.ShowText(copy.c_str(), secs);
}

// ---- the process-wide thread ---------------------------------------------------------------
host::BOOL CGameCommThread::Start(const std::string& skinIniPath)
{
    RunningThread& r = Running();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.threadId != 0)
        return host::FALSE;
    auto signal = std::make_shared<StartSignal>();
    {
        std::lock_guard<std::mutex> startLock(g_startMutex);
        g_startSignal = signal;
    }
    auto* thread = new CGameCommThread(skinIniPath);
    thread->m_bAutoDelete = true;
    const int noticeId = thread->GetNoticeId();
    if (!thread->CreateThread()) {
        delete thread;
        return host::FALSE;
    }
    // From here the thread owns the object.
    host::ThreadHandlePtr handle = thread->GetHandle();
    const host::DWORD id = handle->GetThreadId();
    const bool ready = signal->ready.Wait(kStartWaitMs) == host::WAIT_OBJECT_0 && signal->ok;
    {
        std::lock_guard<std::mutex> startLock(g_startMutex);
        g_startSignal.reset();
    }
    if (!ready) {
        host::PostThreadMessage(id, kMsgCommQuit, 0, 0);
        handle->Wait(kStopWaitMs);
        return host::FALSE;
    }
    r.threadId = id;
    r.handle = handle;
    r.noticeId = noticeId;
    r.waitDialog = signal->dialog.load();
    return host::TRUE;
}

void CGameCommThread::Stop()
{
    RunningThread& r = Running();
    host::DWORD id = 0;
    host::ThreadHandlePtr handle;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        id = r.threadId;
        handle = r.handle;
        r.threadId = 0;
        r.handle.reset();
        r.waitDialog = 0;
        r.noticeId = 0;
    }
    if (id == 0)
        return;
    host::PostThreadMessage(id, kMsgCommQuit, 0, 0);
    if (handle->Wait(kStopWaitMs) != host::WAIT_OBJECT_0) {
        // There is no safe way to kill a thread: it ends on its own and deletes itself then.
        KvxLog("communication thread %u did not end in %u ms; left to end on its own", id, kStopWaitMs);
    }
}

bool CGameCommThread::IsRunning()
{
    return RunningThreadId() != 0;
}

host::DWORD CGameCommThread::RunningThreadId()
{
    RunningThread& r = Running();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.threadId;
}

host::HWND CGameCommThread::RunningWaitDialog()
{
    RunningThread& r = Running();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.waitDialog;
}

int CGameCommThread::RunningNoticeId()
{
    RunningThread& r = Running();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.noticeId;
}

host::ThreadHandlePtr CGameCommThread::RunningHandle()
{
    RunningThread& r = Running();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.handle;
}

void CGameCommThread::FreeWaitNoticePost(host::UINT, host::WPARAM wParam, host::LPARAM)
{
    delete[] reinterpret_cast<char*>(wParam);
}

host::BOOL CGameCommThread::PostWaitNotice(const char* text, int seconds)
{
    const host::DWORD id = RunningThreadId();
    if (id == 0)
        return host::FALSE;
    if (text == nullptr)
        return host::PostThreadMessage(id, kMsgCommWaitNotice, 0, 0);
    const std::size_t n = std::strlen(text);
    char* copy = new char[n + 1];
    std::memcpy(copy, text, n + 1);
    if (!host::PostThreadMessage(id, kMsgCommWaitNotice, reinterpret_cast<host::WPARAM>(copy), seconds,
                                 FreeWaitNoticePost)) {
        delete[] copy;
        return host::FALSE;
    }
    return host::TRUE;
}
