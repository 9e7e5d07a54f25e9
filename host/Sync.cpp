/*
 * Builds Windows-style events from a mutex-guarded flag and an eventfd, and waits on up to 64 of
 * them with poll. The flag decides who is released; the descriptor only wakes sleepers. A wait
 * therefore tries TryAcquire on the events, sleeps in poll and tries again. The single-event and
 * initializer-list forms both end up in the array version.
 */
#include "host/Sync.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "host/Clock.h"

namespace host {
namespace {

// One read sets the eventfd's counter back to 0. On an empty one it fails with EAGAIN, which ends
// the loop.
void DrainDescriptor(int fd)
{
    std::uint64_t value = 0;
    while (read(fd, &value, sizeof value) < 0 && errno == EINTR) {
    }
}

void SignalDescriptor(int fd)
{
    const std::uint64_t one = 1;
    while (write(fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

// Milliseconds left of a wait that began at start; INFINITE stays INFINITE.
int RemainingMs(DWORD timeoutMs, std::uint64_t start)
{
    if (timeoutMs == INFINITE) {
        return -1;
    }
    // With a timeout of 500 and 120 elapsed, 380 remain. Comparing first keeps the unsigned
    // subtraction from wrapping.
    const std::uint64_t elapsed = RealMilliseconds() - start;
    return elapsed >= timeoutMs ? 0 : static_cast<int>(timeoutMs - elapsed);
}

}  // namespace

Event::Event(bool manualReset, bool initiallySet) : manualReset_(manualReset)
{
    // Non-blocking, so that draining under the mutex cannot stall.
    fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (initiallySet) {
        Set();
    }
}

Event::~Event()
{
    if (fd_ >= 0) {
        close(fd_);
    }
}

// The descriptor mirrors the flag under the mutex: readable exactly while set.
void Event::Set()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // An event that is already set writes nothing, so the counter stays at 1 at most and one Reset
    // clears it.
    if (fd_ < 0 || set_) {
        return;
    }
    set_ = true;
    SignalDescriptor(fd_);
}

void Event::Reset()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (fd_ < 0 || !set_) {
        return;
    }
    set_ = false;
    DrainDescriptor(fd_);
}

bool Event::IsSet() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return set_;
}

bool Event::TryAcquire()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!set_) {
        return false;
    }
    // Done under the same lock as the test, so one Set of an auto-reset event releases just one
    // waiter.
    if (!manualReset_) {
        set_ = false;
        DrainDescriptor(fd_);
    }
    return true;
}

DWORD Event::Wait(DWORD timeoutMs)
{
    Event* self = this;
    return WaitForMultipleEvents(&self, 1, timeoutMs);
}

DWORD WaitForMultipleEvents(Event* const* events, std::size_t count, DWORD timeoutMs)
{
    if (!events || count == 0 || count > MAXIMUM_WAIT_OBJECTS) {
        return WAIT_FAILED;
    }
    pollfd fds[MAXIMUM_WAIT_OBJECTS];
    for (std::size_t i = 0; i < count; ++i) {
        if (!events[i] || !events[i]->IsValid()) {
            return WAIT_FAILED;
        }
        fds[i] = pollfd{events[i]->PollDescriptor(), POLLIN, 0};
    }
    const std::uint64_t start = RealMilliseconds();
    for (;;) {
        // Lowest index first; a lost race for an auto-reset event just polls again.
        for (std::size_t i = 0; i < count; ++i) {
            if (events[i]->TryAcquire()) {
                return WAIT_OBJECT_0 + static_cast<DWORD>(i);
            }
        }
        const int remaining = RemainingMs(timeoutMs, start);
        // Checked after the events, so a timeout of 0 still takes one that is already set.
        if (remaining == 0) {
            return WAIT_TIMEOUT;
        }
        const int n = poll(fds, count, remaining);
        if (n < 0 && errno != EINTR) {
            return WAIT_FAILED;
        }
    }
}

DWORD WaitForMultipleEvents(std::initializer_list<Event*> events, DWORD timeoutMs)
{
    return WaitForMultipleEvents(events.begin(), events.size(), timeoutMs);
}

void Sleep(DWORD ms)
{
    // A zero sleep only offers the processor to other threads.
    if (ms == 0) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace host
