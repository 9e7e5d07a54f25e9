// Notifications through the communication thread next to direct posts, in the same run:
//   BM_NotificationRelay/500  a network-thread stand-in posts 500 notifications to the
//                             communication thread, which relays them to a main-window stand-in
//                             on this thread, whose sink takes and frees each one
//   BM_DirectPost/500         the same stand-in posts the 500 to the main window directly (the
//                             reference: one queue instead of two in series)
// The target is at most 2 times the reference.
#include <benchmark/benchmark.h>

#include <atomic>

#include "frame/core/CommThread.h"
#include "frame/core/FrameIds.h"
#include "host/Sync.h"
#include "host/Thread.h"
#include "host/Window.h"
#include "util/KvxMessage.h"

namespace {

constexpr int kBurst = 500;
constexpr host::UINT kMsgBurst = host::WM_APP + 1;  // to the stand-in: wParam the target kind

// What the main window's dispatch does with a notification, in the small.
class SinkWindow : public host::Window {
public:
    int received = 0;
    long long bodyBytes = 0;
    host::LRESULT WindowProc(host::UINT message, host::WPARAM wParam, host::LPARAM lParam) override
    {
        if (message == kMsgServerNotify) {
            auto* m = reinterpret_cast<KvxMessage*>(lParam);
            bodyBytes += m->bodyLength;
            ++received;
            KvxFreePosted(reinterpret_cast<KvxEnvelope*>(wParam), m);
            return 0;
        }
        return Window::WindowProc(message, wParam, lParam);
    }
};

// The connection's network thread: on each burst message posts kBurst notifications.
class NetworkStandIn : public host::Thread {
public:
    host::HWND window = 0;
    host::DWORD commThread = 0;
    host::BOOL OnThreadMessage(const host::MSG& msg) override
    {
        if (msg.message != kMsgBurst)
            return Thread::OnThreadMessage(msg);
        for (int i = 0; i < kBurst; ++i) {
            auto* envelope = new KvxEnvelope{};
            envelope->requestSerial = i;
            auto* message = new KvxMessage{};
            message->bodyLength = 64;
            message->body = new uint8_t[64]();
            const auto w = reinterpret_cast<host::WPARAM>(envelope);
            const auto l = reinterpret_cast<host::LPARAM>(message);
            const host::BOOL ok =
                msg.wParam != 0
                    ? host::PostThreadMessage(commThread, kMsgServerNotify, w, l, KvxFreeNotifyPost)
                    : host::PostMessage(window, kMsgServerNotify, w, l, KvxFreeNotifyPost);
            if (!ok)
                KvxFreeNotifyPost(kMsgServerNotify, w, l);
        }
        return host::TRUE;
    }
};

void RunBursts(benchmark::State& state, bool throughComm)
{
    SinkWindow sink;
    if (!sink.CreateEx(0, host::AfxRegisterWndClass(0), "", 0, 0, 0, 10, 10, 0)) {
        state.SkipWithError("no window");
        return;
    }
    if (throughComm && !CGameCommThread::Start("")) {
        state.SkipWithError("no communication thread");
        return;
    }
    NetworkStandIn net;
    net.window = sink.GetSafeHwnd();
    net.commThread = CGameCommThread::RunningThreadId();
    net.CreateThread();
    if (throughComm) {
        host::PostThreadMessage(net.commThread, kMsgCommSetRelayWindow,
                                static_cast<host::WPARAM>(sink.GetSafeHwnd()), 0);
    }
    for (auto _ : state) {
        sink.received = 0;
        net.PostThreadMessage(kMsgBurst, throughComm ? 1 : 0, 0);
        host::MSG msg;
        while (sink.received < kBurst) {
            if (host::GetMessage(&msg, 0, 0, 0) <= 0)
                break;
            host::DispatchMessage(&msg);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBurst);
    net.PostThreadMessage(host::WM_QUIT, 0, 0);
    net.Wait(host::INFINITE);
    if (throughComm)
        CGameCommThread::Stop();
    sink.DestroyWindow();
}

void BM_NotificationRelay(benchmark::State& state)
{
    RunBursts(state, true);
}
void BM_DirectPost(benchmark::State& state)
{
    RunBursts(state, false);
}

}  // namespace

BENCHMARK(BM_NotificationRelay)
    ->Name("BM_NotificationRelay/500")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_DirectPost)->Name("BM_DirectPost/500")->Unit(benchmark::kMicrosecond)->UseRealTime();
