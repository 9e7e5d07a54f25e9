#include "engine/core/LmLock.h"

#include <gtest/gtest.h>

#include <new>
#include <thread>

namespace {

TEST(LmLock, IsRecursiveAndCountsItsEntries)
{
    CLmLock lock;
    EXPECT_FALSE(lock.IsHeldByCaller());
    lock.Lock();
    lock.Lock();
    EXPECT_EQ(lock.GetCount(), 2);
    EXPECT_TRUE(lock.IsHeldByCaller());
    lock.Unlock();
    EXPECT_TRUE(lock.IsHeldByCaller()) << "left once, entered twice: still held";
    lock.Unlock();
    EXPECT_FALSE(lock.IsHeldByCaller());
    lock.Unlock();  // not held: nothing happens
    EXPECT_EQ(lock.GetCount(), 0);
}

TEST(LmLock, UnlockByAThreadThatDoesNotHoldItDoesNothing)
{
    CLmLock lock;
    lock.Lock();
    std::thread other([&] {
        EXPECT_FALSE(lock.IsHeldByCaller());
        lock.Unlock();
    });
    other.join();
    EXPECT_TRUE(lock.IsHeldByCaller());
    EXPECT_EQ(lock.GetCount(), 1);
    lock.Unlock();
    EXPECT_FALSE(lock.IsHeldByCaller());
}

// A lock destroyed while held must leave every entry first: a new lock in the same place is
// then free for another thread, and ThreadSanitizer, which tracks mutexes by address, sees no
// mutex still held.
TEST(LmLockTsan, DestroyedWhileHeldLeavesEveryEntryFirst)
{
    alignas(CLmLock) unsigned char storage[sizeof(CLmLock)];
    auto* lock = new (storage) CLmLock;
    lock->Lock();
    lock->Lock();
    lock->Lock();
    lock->~CLmLock();

    lock = new (storage) CLmLock;
    std::thread([lock] {
        lock->Lock();
        EXPECT_TRUE(lock->IsHeldByCaller());
        lock->Unlock();
    }).join();
    lock->Lock();
    lock->Unlock();
    lock->~CLmLock();
}

}  // namespace
