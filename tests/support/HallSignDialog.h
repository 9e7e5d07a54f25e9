#pragma once
// The communication thread's wait dialog in the small, for tests that sign addresses through
// the hall: an exported window on a thread of its own whose WM_COPYDATA goes to the application's
// sign-reply handler.

#include <atomic>

#include "frame/core/GameFrameApp.h"
#include "host/Sync.h"
#include "host/Thread.h"
#include "host/Window.h"
#include "host/WindowBridge.h"

namespace lmtest {

// An exported window on a thread of its own, standing for the communication thread's wait
// dialog: its WM_COPYDATA goes to the type-14 handler.
class WaitDialogThread {
public:
    bool Start()
    {
        host::WNDCLASS wc;
        wc.lpszClassName = "HallLinkWaitDialog";
        wc.lpfnWndProc = &WaitDialogThread::Proc;
        host::RegisterClass(wc);
        thread_ = host::StartThread([this]() -> host::DWORD {
            window_ =
                host::CreateWindowEx(host::WS_EX_EXPORTED, "HallLinkWaitDialog", "", 0, 0, 0, 10, 10, 0);
            ready_.Set();
            host::MSG msg;
            while (host::GetMessage(&msg, 0, 0, 0) > 0)
                host::DispatchMessage(&msg);
            return 0;
        });
        return thread_ && ready_.Wait(5000) == host::WAIT_OBJECT_0 && window_ != 0;
    }
    ~WaitDialogThread()
    {
        if (thread_) {
            host::PostMessage(window_, host::WM_CLOSE, 0, 0);
            thread_->Wait(5000);
        }
    }
    host::HWND Window() const { return window_; }

private:
    static host::LRESULT Proc(host::HWND hwnd, host::UINT message, host::WPARAM wParam, host::LPARAM lParam)
    {
        if (message == host::WM_COPYDATA)
            return HallSignReplyHook(hwnd, static_cast<host::HWND>(wParam),
                                     reinterpret_cast<const host::COPYDATASTRUCT*>(lParam));
        if (message == host::WM_DESTROY)
            host::PostQuitMessage(0);
        return host::DefWindowProc(hwnd, message, wParam, lParam);
    }

    host::ThreadHandlePtr thread_;
    host::Event ready_{true, false};
    std::atomic<host::HWND> window_{0};
};

}  // namespace lmtest
