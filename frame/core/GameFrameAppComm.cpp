// The application's side of the communication thread: starting and stopping it and the wait
// notice posts.
#include "frame/core/CommThread.h"
#include "frame/core/GameFrameApp.h"
#include "frame/core/WaitNoticeDlg.h"
#include "host/MessageBox.h"

host::BOOL CGameFrameApp::StartCommThread()
{
    if (CGameCommThread::Start(GetSkinIniPath())) {
        // The hall's sign replies reach the wait dialog on the communication thread.
        SetCommThreadId(CGameCommThread::RunningThreadId());
        SetWaitDialogWindow(CGameCommThread::RunningWaitDialog());
        CWaitNoticeDlg::SetCopyDataHook(&HallSignReplyHook);
        return host::TRUE;
    }
    host::MessageBox(0, "通讯线程创建失败。", nullptr, host::MB_ICONERROR);
    return host::FALSE;
}

void CGameFrameApp::StopCommThread()
{
    CGameCommThread::Stop();
}

void CGameFrameApp::ShowWaitNotice(const char* text, host::BOOL show)
{
    CGameCommThread::PostWaitNotice(show ? (text != nullptr ? text : "") : nullptr, 0);
}

void CGameFrameApp::ShowWaitNoticeFor(const char* text, int seconds)
{
    CGameCommThread::PostWaitNotice(text != nullptr ? text : "", seconds);
}
