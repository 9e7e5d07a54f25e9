// Events, waits on several events, the recursive critical section.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "host/Clock.h"
#include "host/Sync.h"
#include "host/Thread.h"

namespace {

using namespace host;

TEST(EventTsan, ManualStaysSetAutoIsConsumedByOneWait)
{
    // The first argument selects manual reset, the second, used further down, the initial state.
    Event manual(true);
    Event automatic(false);
    EXPECT_EQ(manual.Wait(0), WAIT_TIMEOUT);
    manual.Set();
    EXPECT_EQ(manual.Wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(manual.Wait(0), WAIT_OBJECT_0);
    manual.Reset();
    EXPECT_EQ(manual.Wait(0), WAIT_TIMEOUT);

    automatic.Set();
    automatic.Set();  // setting twice is still one release
    EXPECT_EQ(automatic.Wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(automatic.Wait(0), WAIT_TIMEOUT);
    Event initially(false, true);
    EXPECT_TRUE(initially.IsSet());
}

TEST(EventTsan, WaitTimesOutAfterItsTime)
{
    Event e(true);
    const std::uint64_t start = RealMilliseconds();
    EXPECT_EQ(e.Wait(50), WAIT_TIMEOUT);
    // One millisecond of slack allows for the wait and this clock measuring the time slightly
    // differently.
    EXPECT_GE(RealMilliseconds() - start, 49u);
}

TEST(EventTsan, OneAutoResetReleaseWakesExactlyOneWaiter)
{
    Event e(false);
    std::atomic<int> released{0};
    // The comparison adds 1 for a release and 0 for a timeout. The thread that gets nothing waits
    // out its full 2000 ms, so the test takes about that long.
    std::thread a([&] { released += e.Wait(2000) == WAIT_OBJECT_0; });
    std::thread b([&] { released += e.Wait(2000) == WAIT_OBJECT_0; });
    // The pause gives both threads time to block. The result does not depend on it: an event set
    // early stays set until one wait takes it.
    Sleep(20);
    e.Set();
    a.join();
    b.join();
    EXPECT_EQ(released.load(), 1);
}

TEST(WaitAnyTsan, LowestIndexWinsAndOnlyItIsConsumed)
{
    struct Case {
        bool manual0, manual1, manual2;
        bool set0, set1, set2;
        DWORD expected;
    };
    // In the first row events 1 and 2 are set: the wait returns index 1 and resets it, while event
    // 2 stays set for a later wait.
    const Case cases[] = {
        {false, false, false, false, true, true, WAIT_OBJECT_0 + 1},
        {false, false, false, true, true, true, WAIT_OBJECT_0},
        {true, false, false, false, false, true, WAIT_OBJECT_0 + 2},
        {true, true, true, true, false, true, WAIT_OBJECT_0},
        {false, false, false, false, false, false, WAIT_TIMEOUT},
    };
    for (const Case& c : cases) {
        Event e0(c.manual0, c.set0), e1(c.manual1, c.set1), e2(c.manual2, c.set2);
        EXPECT_EQ(WaitForMultipleEvents({&e0, &e1, &e2}, 0), c.expected);
        // Only the returned auto-reset event is consumed.
        Event* all[] = {&e0, &e1, &e2};
        const bool set[] = {c.set0, c.set1, c.set2};
        for (int i = 0; i < 3; ++i) {
            // A manual-reset event stays set even when it is the one returned, as in the fourth
            // row.
            const bool consumed =
                c.expected == WAIT_OBJECT_0 + static_cast<DWORD>(i) && !all[i]->IsManualReset();
            EXPECT_EQ(all[i]->IsSet(), set[i] && !consumed) << "event " << i;
        }
    }
}

TEST(WaitAnyTsan, WakesWhenAnotherThreadSets)
{
    Event stop(true), data(false);
    std::thread setter([&] {
        Sleep(20);
        data.Set();
    });
    // The 5000 ms are only an upper bound; the wait ends when the setter signals index 1.
    EXPECT_EQ(WaitForMultipleEvents({&stop, &data}, 5000), WAIT_OBJECT_0 + 1);
    setter.join();
    EXPECT_EQ(WaitForMultipleEvents({&stop, nullptr}, 0), WAIT_FAILED) << "a missing event fails the wait";
    EXPECT_EQ(WaitForMultipleEvents(nullptr, 0, 0), WAIT_FAILED);
}

TEST(CriticalSectionTsan, RecursiveAndExclusive)
{
    CriticalSection section;
    int counter = 0;
    auto work = [&] {
        for (int i = 0; i < 1000; ++i) {
            // Both locks leave at the end of each round, the inner one first. The section may open
            // to the other thread only after the second leave.
            CriticalSectionLock outer(section);
            CriticalSectionLock inner(section);  // the owner enters again
            ++counter;
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    // The counter is a plain int, so two threads inside at once could lose increments; twice 1000
    // must remain.
    EXPECT_EQ(counter, 2000);
    // This thread can enter only if the workers balanced every nested entry with a leave.
    EXPECT_TRUE(section.TryEnter());
    section.Leave();
}

}  // namespace
