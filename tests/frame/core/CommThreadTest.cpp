// The communication thread: relays in order to a stand-in main window, pairs that no window
// takes are freed (ASan reports what is not), the wait notice posts, the thread's end and one
// that will not end, and the notice drawn while the UI thread sleeps or waits.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "frame/core/CommThread.h"
#include "frame/core/FrameIds.h"
#include "host/Display.h"
#include "host/Notice.h"
#include "host/Paths.h"
#include "host/PumpingWait.h"
#include "host/Sync.h"
#include "host/Thread.h"
#include "host/Window.h"
#include "tests/frame/core/ConnectionTestSupport.h"
#include "tests/frame/core/FrameTestSupport.h"
#include "tests/support/SteadyClockDriver.h"
#include "util/KvxLog.h"
#include "util/KvxMessage.h"

namespace {

// The main window's part: takes relayed pairs and frees them.
class RelayStandIn : public host::Window {
public:
    std::vector<int> serials;
    host::LRESULT WindowProc(host::UINT message, host::WPARAM wParam, host::LPARAM lParam) override
    {
        if (message == kMsgServerNotify) {
            auto* envelope = reinterpret_cast<KvxEnvelope*>(wParam);
            serials.push_back(envelope->requestSerial);
            KvxFreePosted(envelope, reinterpret_cast<KvxMessage*>(lParam));
            return 0;
        }
        return Window::WindowProc(message, wParam, lParam);
    }
    bool Create() { return CreateEx(0, host::AfxRegisterWndClass(0), "", 0, 0, 0, 10, 10, 0) != 0; }
};

// What a connection's network thread posts: a heap envelope and a message with a body.
void PostNotification(int serial)
{
    auto* envelope = new KvxEnvelope{};
    envelope->requestSerial = serial;
    auto* message = new KvxMessage{};
    message->bodyLength = 32;
    message->body = new uint8_t[32]();
    ASSERT_TRUE(host::PostThreadMessage(CGameCommThread::RunningThreadId(), kMsgServerNotify,
                                        reinterpret_cast<host::WPARAM>(envelope),
                                        reinterpret_cast<host::LPARAM>(message), KvxFreeNotifyPost));
}

// Handles the calling thread's messages for the window until pred holds (10 s real at most).
template <class Pred>
bool PumpUntil(Pred pred)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        host::MSG msg;
        if (host::PeekMessage(&msg, 0, 0, 0, host::PM_REMOVE))
            host::DispatchMessage(&msg);
        else
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
}

class CommThreadTsan : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CGameCommThread::Start("")); }
    void TearDown() override
    {
        host::ThreadHandlePtr handle = CGameCommThread::RunningHandle();
        CGameCommThread::Stop();
        if (handle) {
            EXPECT_EQ(handle->Wait(5000), host::WAIT_OBJECT_0);
        }
    }
};

TEST_F(CommThreadTsan, RelaysInOrderToTheMainWindow)
{
    EXPECT_FALSE(CGameCommThread::Start("")) << "one thread at a time";
    RelayStandIn main;
    ASSERT_TRUE(main.Create());
    PostNotification(-1);  // before the main window is known: freed
    ASSERT_TRUE(host::PostThreadMessage(CGameCommThread::RunningThreadId(), kMsgCommSetRelayWindow,
                                        static_cast<host::WPARAM>(main.GetSafeHwnd()), 0));
    for (int i = 0; i < 1000; ++i)
        PostNotification(i);
    ASSERT_TRUE(PumpUntil([&] { return main.serials.size() == 1000; }));
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(main.serials[i], i);
    main.DestroyWindow();
}

TEST_F(CommThreadTsan, RelaysToAGoneWindowAreFreed)
{
    RelayStandIn gone;
    RelayStandIn queued;
    RelayStandIn last;
    ASSERT_TRUE(gone.Create());
    ASSERT_TRUE(queued.Create());
    ASSERT_TRUE(last.Create());
    const host::DWORD comm = CGameCommThread::RunningThreadId();
    // Destroyed before the relay: freed by the thread.
    ASSERT_TRUE(host::PostThreadMessage(comm, kMsgCommSetRelayWindow,
                                        static_cast<host::WPARAM>(gone.GetSafeHwnd()), 0));
    gone.DestroyWindow();
    for (int i = 0; i < 5; ++i)
        PostNotification(i);
    // Relayed, then destroyed before it took them: freed by the post's deleter.
    ASSERT_TRUE(host::PostThreadMessage(comm, kMsgCommSetRelayWindow,
                                        static_cast<host::WPARAM>(queued.GetSafeHwnd()), 0));
    for (int i = 5; i < 10; ++i)
        PostNotification(i);
    ASSERT_TRUE(host::PostThreadMessage(comm, kMsgCommSetRelayWindow,
                                        static_cast<host::WPARAM>(last.GetSafeHwnd()), 0));
    PostNotification(10);
    // The thread keeps the order, so once the last window has its pair the others were posted.
    // Wait without handling anything, so that the queued pairs stay queued.
    host::MSG msg;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (
        !host::PeekMessage(&msg, last.GetSafeHwnd(), kMsgServerNotify, kMsgServerNotify, host::PM_NOREMOVE)) {
        ASSERT_LT(std::chrono::steady_clock::now(), end);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    queued.DestroyWindow();
    ASSERT_TRUE(PumpUntil([&] { return last.serials.size() == 1; }));
    EXPECT_TRUE(queued.serials.empty());
    EXPECT_EQ(last.serials[0], 10);
    last.DestroyWindow();
}

TEST_F(CommThreadTsan, WaitNoticePostsShowAndHideTheDialog)
{
    const int id = CGameCommThread::RunningNoticeId();
    ASSERT_NE(id, 0);
    EXPECT_NE(CGameCommThread::RunningWaitDialog(), 0u);
    host::NoticeModel m;
    ASSERT_TRUE(CGameCommThread::PostWaitNotice("\xC7\xEB\xC9\xD4\xBA\xF2", 0));
    ASSERT_TRUE(PumpUntil([&] { return host::GetPublishedNotice(id, &m) && m.visible; }));
    EXPECT_EQ(m.text, "\xC7\xEB\xC9\xD4\xBA\xF2");
    ASSERT_TRUE(CGameCommThread::PostWaitNotice(nullptr, 0));
    ASSERT_TRUE(PumpUntil([&] { return host::GetPublishedNotice(id, &m) && !m.visible; }));
    // Texts still queued when the thread ends are freed by the post's deleter.
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(CGameCommThread::PostWaitNotice("queued", 3));
}

TEST(CommThreadEndTsan, StopTwiceAndNothingAfterwards)
{
    ASSERT_TRUE(CGameCommThread::Start(""));
    host::ThreadHandlePtr handle = CGameCommThread::RunningHandle();
    CGameCommThread::Stop();
    EXPECT_EQ(handle->Wait(0), host::WAIT_OBJECT_0) << "ended within the stop";
    EXPECT_EQ(handle->GetExitCode(), 0u);
    CGameCommThread::Stop();
    EXPECT_FALSE(CGameCommThread::IsRunning());
    EXPECT_FALSE(CGameCommThread::PostWaitNotice("late", 0));  // the copy is not leaked
    EXPECT_EQ(CGameCommThread::RunningWaitDialog(), 0u);
}

TEST(CommThreadEndTsan, ApplicationStartsShowsHidesAndStops)
{
    frametest::TestApp app;
    app.ShowWaitNotice("before", host::TRUE);  // no thread yet: nothing, nothing leaked
    ASSERT_TRUE(app.StartCommThread());
    const int id = CGameCommThread::RunningNoticeId();
    host::NoticeModel m;
    app.ShowWaitNoticeFor("for three seconds", 3);
    ASSERT_TRUE(PumpUntil([&] { return host::GetPublishedNotice(id, &m) && m.visible; }));
    EXPECT_EQ(m.text, "for three seconds");
    app.ShowWaitNotice("ignored", host::FALSE);
    ASSERT_TRUE(PumpUntil([&] { return host::GetPublishedNotice(id, &m) && !m.visible; }));
    app.StopCommThread();
    app.StopCommThread();
    EXPECT_FALSE(CGameCommThread::IsRunning());
    app.ShowWaitNotice("after", host::TRUE);
}

std::atomic<bool> g_hookEntered{false};
host::Event* g_release = nullptr;

host::LRESULT BlockingHook(host::HWND, host::HWND, const host::COPYDATASTRUCT*)
{
    g_hookEntered = true;
    g_release->Wait(host::INFINITE);
    return 1;
}

TEST(CommThreadEndTsan, AThreadThatWillNotStopIsLeftToEndOnItsOwn)
{
    KvxLogInit("CommTest", 0x80008);
    g_hookEntered = false;
    host::Event release(true);
    g_release = &release;
    CWaitNoticeDlg::SetCopyDataHook(&BlockingHook);
    ASSERT_TRUE(CGameCommThread::Start(""));
    host::ThreadHandlePtr handle = CGameCommThread::RunningHandle();
    const host::HWND dialog = CGameCommThread::RunningWaitDialog();
    std::thread sender([&] {
        host::COPYDATASTRUCT cds;
        cds.dwData = 14;
        host::SendMessageTimeout(dialog, host::WM_COPYDATA, 0, reinterpret_cast<host::LPARAM>(&cds),
                                 host::SMTO_BLOCK, 10000, nullptr);
    });
    while (!g_hookEntered)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto before = std::chrono::steady_clock::now();
    CGameCommThread::Stop();
    EXPECT_GE(std::chrono::steady_clock::now() - before,
              std::chrono::milliseconds(CGameCommThread::kStopWaitMs));
    EXPECT_FALSE(CGameCommThread::IsRunning());
    EXPECT_EQ(handle->Wait(0), host::WAIT_TIMEOUT);
    std::string log;
    ASSERT_TRUE(host::ReadWholeFile(KvxLogFilePath(), &log));
    EXPECT_NE(log.find("did not end"), std::string::npos) << log;
    // A new thread may start while the old one still hangs.
    ASSERT_TRUE(CGameCommThread::Start(""));
    CGameCommThread::Stop();
    release.Set();
    sender.join();
    EXPECT_EQ(handle->Wait(5000), host::WAIT_OBJECT_0);
    CWaitNoticeDlg::SetCopyDataHook(nullptr);
    KvxLogTerm();
}

TEST(CommThreadEndTsan, AWaitTextThatCannotBePostedIsFreedByTheSender)
{
    g_hookEntered = false;
    host::Event release(true);
    g_release = &release;
    CWaitNoticeDlg::SetCopyDataHook(&BlockingHook);
    ASSERT_TRUE(CGameCommThread::Start(""));
    const host::HWND dialog = CGameCommThread::RunningWaitDialog();
    std::thread sender([&] {
        host::COPYDATASTRUCT cds;
        host::SendMessageTimeout(dialog, host::WM_COPYDATA, 0, reinterpret_cast<host::LPARAM>(&cds),
                                 host::SMTO_BLOCK, 10000, nullptr);
    });
    while (!g_hookEntered)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The blocked thread's queue fills up; the post that finds it full fails and its copy must
    // not leak (ASan's leak check at exit says so).
    std::size_t posted = 0;
    while (posted <= host::kPostedMessageLimit && CGameCommThread::PostWaitNotice("queued", 0))
        ++posted;
    EXPECT_EQ(posted, host::kPostedMessageLimit);
    release.Set();
    sender.join();
    CWaitNoticeDlg::SetCopyDataHook(nullptr);
    ASSERT_TRUE(CGameCommThread::PostWaitNotice("last", 0));
    const int id = CGameCommThread::RunningNoticeId();
    host::NoticeModel m;
    ASSERT_TRUE(PumpUntil([&] { return host::GetPublishedNotice(id, &m) && m.text == "last"; }));
    host::ThreadHandlePtr handle = CGameCommThread::RunningHandle();
    CGameCommThread::Stop();
    EXPECT_EQ(handle->Wait(5000), host::WAIT_OBJECT_0);
}

// ---- drawn while the UI thread is blocked --------------------------------------------------
class CommThreadDisplayTsan : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(host::InitDisplay(host::DisplayKind::kHeadless));
        ASSERT_TRUE(CGameCommThread::Start(""));
        id_ = CGameCommThread::RunningNoticeId();
        ASSERT_TRUE(CGameCommThread::PostWaitNotice("wait", 0));
        host::PresentedFrame f;
        ASSERT_TRUE(PumpUntil([&] {
            host::PumpDisplay(0);
            return host::GetNoticeFrame(id_, &f);
        }));
    }
    void TearDown() override
    {
        CGameCommThread::Stop();
        host::RepaintNotices();
        host::ShutdownDisplay();
    }
    host::PresentedFrame Frame() const
    {
        host::PresentedFrame f;
        EXPECT_TRUE(host::GetNoticeFrame(id_, &f));
        return f;
    }
    int id_ = 0;
};

TEST_F(CommThreadDisplayTsan, NoticeAnimatesWhileTheUiSleeps)
{
    const host::DWORD comm = CGameCommThread::RunningThreadId();
    testsupport::DrivenSteadyClock clock(10, [comm] { host::PostThreadMessage(comm, host::WM_NULL, 0, 0); });
    const host::PresentedFrame before = Frame();
    host::SleepPumping(3000);
    const host::PresentedFrame after = Frame();
    EXPECT_GT(after.serial, before.serial);
    EXPECT_NE(after.pixels, before.pixels) << "the bar moved during the sleep";
}

TEST_F(CommThreadDisplayTsan, NoticeAnimatesWhileARequestWaits)
{
    const host::DWORD comm = CGameCommThread::RunningThreadId();
    testsupport::DrivenSteadyClock clock(10, [comm] { host::PostThreadMessage(comm, host::WM_NULL, 0, 0); });
    host::Event answered(false);
    const std::uint64_t start = host::GetTickCount64();
    std::thread server([&] {
        while (host::GetTickCount64() - start < 3000)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        answered.Set();
    });
    const host::PresentedFrame before = Frame();
    EXPECT_EQ(host::WaitForEventPumping(&answered, host::INFINITE), host::WAIT_OBJECT_0);
    server.join();
    const host::PresentedFrame after = Frame();
    EXPECT_GT(after.serial, before.serial);
    EXPECT_NE(after.pixels, before.pixels);
}

// The same through a real request: the UI thread waits inside the socket for an answer that
// never comes (a silent id), and the notice still moves.
class TwoSecondConnection : public CGameConnection {
public:
    int GetRequestTimeout(int32_t) override { return 2; }
};

TEST_F(CommThreadDisplayTsan, NoticeAnimatesWhileASocketRequestWaitsForItsAnswer)
{
    ServerConfig config = lmtest::TestServerConfig();
    config.silentIds = {201140};
    frametest::Connected<TwoSecondConnection> s(config);
    ASSERT_TRUE(s.connected);
    const host::DWORD comm = CGameCommThread::RunningThreadId();
    testsupport::DrivenSteadyClock clock(10, [comm] { host::PostThreadMessage(comm, host::WM_NULL, 0, 0); });
    const host::PresentedFrame before = Frame();
    std::string text;
    uint8_t body[32] = {};
    int length = sizeof(body);
    int code = 0;
    uint8_t* reply = nullptr;
    EXPECT_FALSE(s.connection.SendRequest(text, 201140, length, body, code, reply, 1));
    EXPECT_EQ(code, kResultTimeout);
    // Redrawn during the wait (the bar's six looks come round again, so pixels may match).
    EXPECT_GT(Frame().serial, before.serial) << "the notice was drawn while the request waited";
}

}  // namespace
