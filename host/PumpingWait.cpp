// Waits of the display thread that repaint notices and drain the display's events.
#include "host/PumpingWait.h"

#include <poll.h>

#include <algorithm>

#include "host/Clock.h"
#include "host/DisplayBackend.h"
#include "host/Notice.h"
#include "host/Sync.h"

namespace host {
namespace {

// With a replaced clock nothing wakes us when it moves, so look at it this often (real ms).
constexpr int kReplacedClockSliceMs = 1;

// A wait's own clock: a test's replaced clock, else real time (also under a time scale).
std::uint64_t WaitClockMs()
{
    return IsSteadyClockReplaced() ? GetTickCount64() : RealMilliseconds();
}

DWORD PumpingWait(Event* event, DWORD timeoutMs)
{
    const bool display = detail::DisplayRunning();
    const std::uint64_t start = WaitClockMs();
    const bool forever = timeoutMs == INFINITE;
    const std::uint64_t deadline = start + timeoutMs;
    std::uint64_t lastPaint = 0;
    bool painted = false;
    for (;;) {
        if (event != nullptr && event->TryAcquire())
            return WAIT_OBJECT_0;
        const std::uint64_t now = WaitClockMs();
        if (!forever && now >= deadline)
            return WAIT_TIMEOUT;
        if (display) {
            const bool due = !painted || now - lastPaint >= kNoticeRepaintMs;
            KeepDisplayAlive(due);
            if (due) {
                lastPaint = now;
                painted = true;
            }
        }
        std::uint64_t wait = forever ? ~std::uint64_t(0) : deadline - now;
        if (display)
            wait = std::min<std::uint64_t>(
                wait, lastPaint + kNoticeRepaintMs - std::min(now, lastPaint + kNoticeRepaintMs));
        if (display)
            wait = std::min<std::uint64_t>(wait, detail::Display().backend->MaxWaitMs());
        if (IsSteadyClockReplaced())
            wait = std::min<std::uint64_t>(wait, kReplacedClockSliceMs);
        pollfd fds[3];
        int n = 0;
        if (event != nullptr)
            fds[n++] = pollfd{event->PollDescriptor(), POLLIN, 0};
        if (display) {
            if (NoticeChangeDescriptor() >= 0)
                fds[n++] = pollfd{NoticeChangeDescriptor(), POLLIN, 0};
            int fd = detail::Display().backend->WaitDescriptor();
            if (fd >= 0)
                fds[n++] = pollfd{fd, POLLIN, 0};
        }
        const int timeout = wait > 0x7FFFFFFF ? -1 : static_cast<int>(wait);
        ::poll(fds, static_cast<nfds_t>(n), timeout);
    }
}

}  // namespace

bool WaitsKeepDisplayAlive()
{
    return detail::DisplayRunning();
}

void KeepDisplayAlive(bool force)
{
    if (!detail::DisplayRunning())
        return;
    RepaintNotices(force);
    // Events become queued messages; none is dispatched here.
    detail::DisplayBackend* backend = detail::Display().backend.get();
    if (backend->HasPendingEvents())
        backend->PumpEvents();
}

void SleepPumping(DWORD ms)
{
    if (ms == INFINITE)
        ms = INFINITE - 1;  // a sleep ends; only a wait may last for ever
    PumpingWait(nullptr, ms);
}

DWORD WaitForEventPumping(Event* event, DWORD timeoutMs)
{
    if (event == nullptr || !event->IsValid())
        return WAIT_FAILED;
    return PumpingWait(event, timeoutMs);
}

}  // namespace host
