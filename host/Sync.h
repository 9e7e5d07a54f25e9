#pragma once
// Synchronisation: events (manual and auto reset), waits with time-outs on one or several
// events, a recursive critical section and Sleep.
//
// Events are pollable: each has a descriptor that is readable while the event is set, so the
// waits can combine events with a message queue (MsgWaitForMultipleObjects, host/Window.h) or a
// socket.

#include <cstddef>
#include <initializer_list>
#include <mutex>

#include "host/Win32Types.h"

namespace host {

class Event {
public:
    // A manual-reset event stays set until Reset; an auto-reset event is reset by the one wait
    // that it releases.
    explicit Event(bool manualReset, bool initiallySet = false);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // False only when the descriptor could not be made (every wait then fails).
    bool IsValid() const { return fd_ >= 0; }
    bool IsManualReset() const { return manualReset_; }
    void Set();
    void Reset();
    // Whether the event is set, without consuming it.
    bool IsSet() const;
    // WAIT_OBJECT_0 when released (an auto-reset event is consumed), WAIT_TIMEOUT, or
    // WAIT_FAILED for an invalid event. INFINITE waits for ever.
    DWORD Wait(DWORD timeoutMs);

    // For the host's own waits: readable while set. Never read, write or close it.
    int PollDescriptor() const { return fd_; }
    // Atomically: when set, consume it (auto reset) and answer true.
    bool TryAcquire();

private:
    mutable std::mutex mutex_;
    bool manualReset_;
    bool set_ = false;
    int fd_ = -1;
};

// Waits until one of the events is set. Returns WAIT_OBJECT_0 + i where i is the lowest index
// whose event is set when the wait ends; only that event is consumed when it is auto-reset (the
// others stay set). WAIT_TIMEOUT after timeoutMs; WAIT_FAILED when count is 0, above 64, or an
// event is null or invalid (a missing event makes the wait fail, which callers see as a
// time-out). Waiting for all events (Windows' waitAll) is not offered: no caller needs it.
DWORD WaitForMultipleEvents(Event* const* events, std::size_t count, DWORD timeoutMs);
DWORD WaitForMultipleEvents(std::initializer_list<Event*> events, DWORD timeoutMs);
constexpr std::size_t MAXIMUM_WAIT_OBJECTS = 64;

// A recursive critical section: the owner may enter again; it leaves as often as it entered.
class CriticalSection {
public:
    void Enter() { mutex_.lock(); }
    bool TryEnter() { return mutex_.try_lock(); }
    void Leave() { mutex_.unlock(); }
    // std::lock_guard / std::unique_lock compatible.
    void lock() { mutex_.lock(); }
    bool try_lock() { return mutex_.try_lock(); }
    void unlock() { mutex_.unlock(); }

private:
    std::recursive_mutex mutex_;
};

// Enters on construction, leaves on destruction.
class CriticalSectionLock {
public:
    explicit CriticalSectionLock(CriticalSection& section) : section_(section) { section_.Enter(); }
    ~CriticalSectionLock() { section_.Leave(); }
    CriticalSectionLock(const CriticalSectionLock&) = delete;
    CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

private:
    CriticalSection& section_;
};

// Suspends the calling thread (0 just yields). No messages are handled meanwhile, as on Windows.
void Sleep(DWORD ms);

}  // namespace host
