/*
 * Checks a first-in, first-out ring of messages through its public calls: growth, order across a
 * wrap, and reset. Each test builds its own ring and numbers its messages, so a lost, repeated or
 * swapped entry shows as a wrong messageId on Pop.
 */
#include "engine/core/LmMessageRing.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

LmModuleMessage Message(int32_t id)
{
    LmModuleMessage m;
    m.targetId = 1002;
    m.messageId = id;
    // p1 is derived from the id, so a popped message can be checked for its own payload: id 7
    // carries 70.
    m.p1 = id * 10;
    return m;
}

TEST(LmMessageRing, GrowsBeforeItFillsAndKeepsTheOrder)
{
    CLmMessageRing ring;
    EXPECT_EQ(ring.GetCapacity(), 16u);
    for (int i = 0; i < 15; ++i)
        ring.Push(Message(i));
    EXPECT_EQ(ring.GetCapacity(), 16u) << "15 of 16 entries used";
    // The 16th push would use the last free entry, so the capacity doubles here and not on the
    // 17th push.
    ring.Push(Message(15));
    EXPECT_EQ(ring.GetCapacity(), 32u) << "no push leaves the ring without a free entry";
    for (int i = 16; i < 100; ++i)
        ring.Push(Message(i));
    EXPECT_EQ(ring.GetSize(), 100u);
    LmModuleMessage out;
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(ring.Pop(out));
        ASSERT_EQ(out.messageId, i);
        ASSERT_EQ(out.p1, i * 10);
    }
    EXPECT_FALSE(ring.Pop(out));
}

TEST(LmMessageRing, WrappedRingGrowsWithoutLosingItsOrder)
{
    CLmMessageRing ring;
    LmModuleMessage out;
    int next = 0, expected = 0;
    for (int i = 0; i < 10; ++i)
        ring.Push(Message(next++));
    // Popping 8 of 10 leaves two messages away from the start of the storage, so the pushes below
    // have to wrap.
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(ring.Pop(out));
        ASSERT_EQ(out.messageId, expected++);
    }
    for (int i = 0; i < 40; ++i)  // wraps, then grows while wrapped
        ring.Push(Message(next++));
    while (ring.Pop(out))
        ASSERT_EQ(out.messageId, expected++);
    EXPECT_EQ(expected, next);
}

TEST(LmMessageRing, ResetEmptiesButKeepsTheCapacity)
{
    CLmMessageRing ring;
    for (int i = 0; i < 40; ++i)
        ring.Push(Message(i));
    const uint32_t capacity = ring.GetCapacity();
    ring.Reset();
    EXPECT_TRUE(ring.IsEmpty());
    EXPECT_EQ(ring.GetCapacity(), capacity);
    ring.Push(Message(7));
    LmModuleMessage out;
    ASSERT_TRUE(ring.Pop(out));
    EXPECT_EQ(out.messageId, 7);
}

}  // namespace
