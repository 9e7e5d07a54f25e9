// The deferred event queue: immediate delivery when idle, waiting while busy, one posted event
// per FireNext in order, a receiver calling FireNext from its handler, data copies owned by the
// receiver and freed by the queue when never handed over.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/objects/LmEventQueue.h"
#include "tests/support/ObjectTestSupport.h"

namespace {

using lmtest::EventRecorder;
using lmtest::ObjectFixture;

// Sends events through one queue to one recording receiver and checks when they arrive and who
// frees their data. An idle queue delivers inside Enqueue and is busy afterwards; while it is
// busy, events wait until FireNext posts the next one, which a Tick then delivers. The receiver's
// handler turns the data into text and frees it. With fireNextInHandler set it also calls
// FireNext, so the queue drains itself without further calls from the test.
class EventQueueTest : public ObjectFixture {
protected:
    EventQueueTest()
    {
        queue = new CLmEventQueue;
        module->AddObject(queue, nullptr);
        receiver = new EventRecorder;
        module->AddObject(receiver, nullptr);
        receiver->onEvent = [this](const LmEvent& e) {
            if (e.p1 != 0) {
                // p1 holds the address of the data and p2 its length in bytes, so the text is
                // built by length and needs no closing zero.
                texts.emplace_back(static_cast<const char*>(reinterpret_cast<void*>(e.p1)),
                                   static_cast<size_t>(e.p2));
                LmFreeEventBlock(reinterpret_cast<void*>(e.p1));  // the receiver owns the copy
            }
            // Comes last, when the data of the current event has been read and freed, because
            // FireNext changes the state of the queue from inside the delivery.
            if (fireNextInHandler)
                queue->FireNext();
        };
    }
    int Enqueue(int32_t id, const std::string& text)
    {
        // A string made from a literal dies when the caller's statement ends, while the event may
        // wait for several ticks. The queue therefore has to work from its own copy.
        return queue->Enqueue(receiver->GetId(), id, text.data(), static_cast<int32_t>(text.size()));
    }
    std::vector<int32_t> Ids() const
    {
        std::vector<int32_t> ids;
        for (const LmEvent& e : receiver->received)
            ids.push_back(e.eventId);
        return ids;
    }

    CLmEventQueue* queue = nullptr;
    EventRecorder* receiver = nullptr;
    std::vector<std::string> texts;
    bool fireNextInHandler = false;
};

TEST_F(EventQueueTest, IdleDeliversAtOnceBusyWaitsAndFireNextHandsOverInOrder)
{
    EXPECT_EQ(Enqueue(1, "one"), 1) << "busy after the delivery";
    EXPECT_EQ(Ids(), std::vector<int32_t>({1}));
    Enqueue(2, "two");
    Enqueue(3, "three");
    Enqueue(4, "four");
    // Event 1 went straight through, so 2, 3 and 4 are the three that wait.
    EXPECT_EQ(queue->WaitingCount(), 3u);
    EXPECT_EQ(queue->FireNext(), 1);
    EXPECT_EQ(Ids().size(), 1u) << "a waiting event is posted: it arrives on the module's next run";
    Tick();
    EXPECT_EQ(Ids(), std::vector<int32_t>({1, 2}));
    queue->FireNext();
    Tick();
    queue->FireNext();
    Tick();
    EXPECT_EQ(Ids(), std::vector<int32_t>({1, 2, 3, 4}));
    EXPECT_EQ(texts, std::vector<std::string>({"one", "two", "three", "four"}));
    // Handing over event 4 did not make the queue idle; it takes this further call, which finds
    // nothing waiting.
    EXPECT_EQ(queue->FireNext(), 0) << "empty: the queue becomes idle";
    EXPECT_EQ(queue->IsBusy(), 0);
    Enqueue(5, "five");
    EXPECT_EQ(Ids().back(), 5) << "idle again: the next event is delivered at once";
}

TEST_F(EventQueueTest, EmptyDataIsNullAndZero)
{
    // The length decides, not the pointer: with 0 bytes no copy is made, and the zero p1 also
    // keeps the handler from freeing anything.
    queue->Enqueue(receiver->GetId(), 9, "ignored", 0);
    ASSERT_EQ(receiver->received.size(), 1u);
    EXPECT_EQ(receiver->received[0].p1, 0);
    EXPECT_EQ(receiver->received[0].p2, 0);
}

TEST_F(EventQueueTest, SetBusyMakesEvenTheFirstEventWait)
{
    queue->SetBusy();
    Enqueue(1, "a");
    EXPECT_TRUE(receiver->received.empty());
    queue->FireNext();
    Tick();
    EXPECT_EQ(Ids(), std::vector<int32_t>({1}));
}

TEST_F(EventQueueTest, ReceiverCallingFireNextFromItsHandlerGetsTheNextEventNotTheSame)
{
    queue->SetBusy();
    Enqueue(1, "a");
    Enqueue(2, "b");
    Enqueue(3, "c");
    fireNextInHandler = true;
    // One call from outside starts a chain: the handler of 1 posts 2, that of 2 posts 3, and that
    // of 3 finds the queue empty. Five ticks are more than the three deliveries need.
    queue->FireNext();
    for (int i = 0; i < 5; ++i)
        Tick();
    EXPECT_EQ(Ids(), std::vector<int32_t>({1, 2, 3}));
    EXPECT_EQ(queue->WaitingCount(), 0u);
    EXPECT_EQ(queue->IsBusy(), 0) << "the handler's last FireNext found the queue empty";
}

TEST_F(EventQueueTest, ImmediateReceiverThatFiresNextLeavesTheQueueIdle)
{
    fireNextInHandler = true;
    // Enqueue delivers at once, and the handler's FireNext finds nothing waiting and clears the
    // busy flag before Enqueue reads it for its answer.
    EXPECT_EQ(Enqueue(1, "a"), 0) << "the answer is the busy flag after the delivery";
}

TEST_F(EventQueueTest, CopiesNeverHandedOverAreFreedByTheQueue)
{
    // A missing target consumes the record; waiting records die with the queue (ASan checks).
    queue->Enqueue(99999, 1, "lost", 4);
    // The lost event still left the queue busy, so these two wait instead of being delivered; the
    // empty text list at the end confirms it.
    Enqueue(2, "waiting");
    Enqueue(3, "waiting too");
    module->DeleteObject(queue->GetId());
    EXPECT_TRUE(texts.empty());
}

}  // namespace
