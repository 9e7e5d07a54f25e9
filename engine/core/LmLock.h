#pragma once
// CLmLock: the engine's recursive lock (the tick lock of GameCore, the module lock of every
// module). The owning thread may take it again; it leaves as often as it entered. A lock that
// is destroyed while its owner still holds it is left as often as it was entered first. Unlock
// by a thread that does not hold it does nothing.

#include <atomic>
#include <cstdint>

#include "host/Sync.h"

class CLmLock {
public:
    CLmLock() = default;
    ~CLmLock();
    CLmLock(const CLmLock&) = delete;
    CLmLock& operator=(const CLmLock&) = delete;

    void Lock();
    void Unlock();
    // Entries of the owning thread (0 while nobody holds it); meaningful to the owner only.
    int32_t GetCount() const { return count_; }
    bool IsHeldByCaller() const;

private:
    host::CriticalSection section_;
    std::atomic<const void*> owner_{nullptr};  // a per-thread address of the holder
    int32_t count_ = 0;                        // changed only by the holder
};

// Locks on construction, unlocks on destruction.
class CLmLockGuard {
public:
    explicit CLmLockGuard(CLmLock& lock) : lock_(lock) { lock_.Lock(); }
    ~CLmLockGuard() { lock_.Unlock(); }
    CLmLockGuard(const CLmLockGuard&) = delete;
    CLmLockGuard& operator=(const CLmLockGuard&) = delete;

private:
    CLmLock& lock_;
};
