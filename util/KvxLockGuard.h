#pragma once
// Scope guards for every path that leaves a locked region early, an exception included.

#include <atomic>
#include <cstdint>

#include "host/Sync.h"

// Leaves the critical section (entered by the caller) when the scope ends.
class KvxLeaveLock {
public:
    explicit KvxLeaveLock(host::CriticalSection* section) : section_(section) {}
    ~KvxLeaveLock()
    {
        if (section_)
            section_->Leave();
    }
    KvxLeaveLock(const KvxLeaveLock&) = delete;
    KvxLeaveLock& operator=(const KvxLeaveLock&) = delete;

private:
    host::CriticalSection* section_;
};

// Deletes a heap critical section when the scope ends and clears the owner's pointer.
class KvxDeleteLock {
public:
    explicit KvxDeleteLock(host::CriticalSection** section) : section_(section) {}
    ~KvxDeleteLock()
    {
        if (section_) {
            delete *section_;
            *section_ = nullptr;
        }
    }
    KvxDeleteLock(const KvxDeleteLock&) = delete;
    KvxDeleteLock& operator=(const KvxDeleteLock&) = delete;

private:
    host::CriticalSection** section_;
};

// Decrements the counter (a busy count incremented by the caller) when the scope ends.
class KvxDecrementGuard {
public:
    explicit KvxDecrementGuard(std::atomic<int32_t>* counter) : counter_(counter) {}
    ~KvxDecrementGuard()
    {
        if (counter_)
            counter_->fetch_sub(1);
    }
    KvxDecrementGuard(const KvxDecrementGuard&) = delete;
    KvxDecrementGuard& operator=(const KvxDecrementGuard&) = delete;

private:
    std::atomic<int32_t>* counter_;
};
