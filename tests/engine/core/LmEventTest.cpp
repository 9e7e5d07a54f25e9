/*
 * Checks that MakeEvent overwrites a whole event record and returns the same object, and that the
 * record is a plain value able to carry a pointer in p1.
 */
#include "engine/core/LmEvent.h"
#include "engine/core/LmIds.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <type_traits>

namespace {

TEST(LmEvent, MakeEventFillsAllFourFieldsAndReturnsTheRecord)
{
    LmEvent event;
    event.targetId = 9;  // overwritten whole
    static int block = 0;
    const intptr_t pointer = reinterpret_cast<intptr_t>(&block);
    LmEvent& made = MakeEvent(event, 1202, 80000007, pointer, -1);
    EXPECT_EQ(&made, &event);
    EXPECT_EQ(event.targetId, 1202);
    EXPECT_EQ(event.eventId, 80000007);
    EXPECT_EQ(event.p1, pointer) << "a pointer survives in p1";
    EXPECT_EQ(event.p2, -1);

    LmEvent zero;
    MakeEvent(zero, 0, 0, 0, 0);
    EXPECT_EQ(zero, LmEvent{});
    EXPECT_NE(zero, event);
}

TEST(LmEvent, IsAPlainValueCopiedWhole)
{
    static_assert(std::is_trivially_copyable<LmEvent>::value, "events are copied by value");
    static_assert(sizeof(LmEvent::p1) == sizeof(void*), "p1 carries pointers");
    LmEvent a;
    MakeEvent(a, 1, kLmEvClick, 2, 3);
    LmEvent b = a;
    // Changing the original after the copy shows that b holds its own values.
    a.p1 = 5;
    EXPECT_EQ(b.p1, 2);
}

}  // namespace
