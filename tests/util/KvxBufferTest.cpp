/*
 * Exercises CKvxBuffer as a byte queue that takes bytes at both ends and gives them up at the
 * front. The tests fix how storage grows in steps of 1024, what Read and Discard do when asked for
 * too much, and that Swap moves storage without copying. The last test runs a long random mix
 * beside a std::deque and compares content, size and capacity after every step.
 */
#include "util/KvxBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <random>
#include <vector>

namespace {

// Copies the held bytes without removing them. GetAt(0) is null while there is no storage, which
// gives an empty vector here.
std::vector<uint8_t> Contents(const CKvxBuffer& b)
{
    const uint8_t* p = b.GetAt(0);
    return p ? std::vector<uint8_t>(p, p + b.GetSize()) : std::vector<uint8_t>();
}

TEST(KvxBuffer, NewBufferHasNoStorage)
{
    CKvxBuffer b;
    EXPECT_EQ(b.GetSize(), 0u);
    EXPECT_EQ(b.GetCapacity(), 0);
    EXPECT_EQ(b.GetAt(0), nullptr);
}

TEST(KvxBuffer, CapacityGrowsInWholeKilobytes)
{
    CKvxBuffer b;
    std::vector<uint8_t> bytes(1025, 7);
    b.Append(bytes.data(), 1);
    EXPECT_EQ(b.GetCapacity(), 1024);
    // 1 + 1024 = 1025 bytes no longer fit in 1024, so the capacity goes to the next multiple,
    // 2048. Likewise 5000 becomes 5120 below.
    EXPECT_EQ(b.Append(bytes.data(), 1024), 1024u);
    EXPECT_EQ(b.GetSize(), 1025u);
    EXPECT_EQ(b.GetCapacity(), 2048);
    b.Reserve(5000);
    EXPECT_EQ(b.GetCapacity(), 5120);
    b.Reserve(100);  // never shrinks
    EXPECT_EQ(b.GetCapacity(), 5120);
    EXPECT_EQ(Contents(b), bytes);
}

TEST(KvxBuffer, ClearKeepsCapacityAndReservesOneKilobyte)
{
    CKvxBuffer fresh;
    // Clear on a buffer without storage allocates the first 1024 bytes; one that already has more
    // keeps it.
    fresh.Clear();
    EXPECT_EQ(fresh.GetCapacity(), 1024);
    EXPECT_EQ(fresh.GetSize(), 0u);

    CKvxBuffer b;
    b.Reserve(4096);
    std::vector<uint8_t> bytes(3000, 1);
    b.Append(bytes.data(), 3000);
    b.Clear();
    EXPECT_EQ(b.GetCapacity(), 4096);
    EXPECT_EQ(b.GetSize(), 0u);
}

TEST(KvxBuffer, ReadAndDiscardRules)
{
    CKvxBuffer b;
    const uint8_t four[4] = {1, 2, 3, 4};
    b.Append(four, 4);
    // Larger than the 1024 bytes of capacity that four appended bytes bring, so both refusal and
    // partial read can be tried.
    uint8_t out[2000] = {};
    // More than the capacity: 0 and nothing removed.
    EXPECT_EQ(b.Read(out, 2000), 0u);
    EXPECT_EQ(b.Discard(2000), 0u);
    EXPECT_EQ(b.GetSize(), 4u);
    // More than held but within the capacity: what is held.
    EXPECT_EQ(b.Read(out, 10), 4u);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), std::vector<uint8_t>(four, four + 4));
    EXPECT_EQ(b.GetSize(), 0u);
    b.Append(four, 4);
    EXPECT_EQ(b.Discard(3), 3u);
    EXPECT_EQ(Contents(b), std::vector<uint8_t>{4});
}

TEST(KvxBuffer, PrependPutsBytesInFront)
{
    CKvxBuffer b;
    const uint8_t abcd[4] = {'a', 'b', 'c', 'd'};
    const uint8_t head[4] = {1, 2, 3, 4};
    b.Append(abcd, 4);
    EXPECT_EQ(b.Prepend(head, 4), 4u);
    EXPECT_EQ(Contents(b), (std::vector<uint8_t>{1, 2, 3, 4, 'a', 'b', 'c', 'd'}));
    // Prepending after a Read reuses the room in front.
    uint8_t two[2];
    b.Read(two, 2);
    b.Prepend(abcd, 2);
    // Read took 1 and 2, leaving 3, 4, a, b, c, d; the two new bytes then stand where those were.
    EXPECT_EQ(Contents(b), (std::vector<uint8_t>{'a', 'b', 3, 4, 'a', 'b', 'c', 'd'}));
}

TEST(KvxBuffer, PrependAtFullCapacityGrows)
{
    CKvxBuffer b;
    std::vector<uint8_t> body(1024, 9);
    b.Append(body.data(), 1024);
    const uint8_t head[20] = {5};
    b.Prepend(head, 20);
    // 1024 + 20 = 1044 bytes need two steps of 1024. The old content must now start at index 20
    // and end at 1043.
    EXPECT_EQ(b.GetCapacity(), 2048);
    EXPECT_EQ(b.GetSize(), 1044u);
    EXPECT_EQ(*b.GetAt(0), 5);
    EXPECT_EQ(*b.GetAt(20), 9);
    EXPECT_EQ(*b.GetAt(1043), 9);
}

TEST(KvxBuffer, SwapHandsOverTheHeldBytesAndStorage)
{
    CKvxBuffer a, b;
    a.Append("abcdef", 6);
    a.Discard(2);  // a read position inside the storage travels too
    // Taken after the Discard, so it points at 'c' and not at the start of the storage. Finding
    // the same address in b shows that the read position moved along.
    const uint8_t* storage = a.GetAt(0);
    a.Swap(b);
    EXPECT_EQ(0u, a.GetSize());
    EXPECT_EQ(nullptr, a.GetAt(0));
    ASSERT_EQ(4u, b.GetSize());
    EXPECT_EQ(storage, b.GetAt(0)) << "no copy";
    EXPECT_EQ(0, std::memcmp(b.GetAt(0), "cdef", 4));
    // Both buffers are written to after the swap, then swapped back, to show that each still works
    // with the storage it received.
    b.Append("gh", 2);
    a.Append("x", 1);
    b.Swap(a);
    ASSERT_EQ(6u, a.GetSize());
    EXPECT_EQ(0, std::memcmp(a.GetAt(0), "cdefgh", 6));
    ASSERT_EQ(1u, b.GetSize());
    EXPECT_EQ('x', *b.GetAt(0));
}

// A random mix of operations must behave as a plain byte queue with the buffer's capacity rules.
TEST(KvxBuffer, RandomOperationsMatchAQueueModel)
{
    // A fixed seed, so a failing step number can be reached again.
    std::mt19937 rng(1234);
    CKvxBuffer b;
    std::deque<uint8_t> model;
    // The capacity expected from the buffer, kept beside the model because a deque has no matching
    // notion.
    int capacity = 0;
    uint8_t next = 0;
    for (int step = 0; step < 20000; ++step) {
        const unsigned n = rng() % 3000;
        std::vector<uint8_t> bytes(n);
        for (uint8_t& x : bytes)
            x = next++;
        switch (rng() % 5) {
        case 0:
        case 1:
            b.Append(bytes.data(), n);
            model.insert(model.end(), bytes.begin(), bytes.end());
            break;
        case 2:
            b.Prepend(bytes.data(), n);
            model.insert(model.begin(), bytes.begin(), bytes.end());
            break;
        case 3: {
            std::vector<uint8_t> out(n);
            const unsigned got = b.Read(out.data(), n);
            // Judged by the capacity before this step. Asking for more than that removes nothing,
            // even when bytes are held; otherwise the count is cut to what is there.
            if (static_cast<int>(n) > capacity) {
                ASSERT_EQ(got, 0u);
            } else {
                ASSERT_EQ(got, std::min<size_t>(n, model.size()));
                ASSERT_TRUE(std::equal(out.begin(), out.begin() + got, model.begin()));
                model.erase(model.begin(), model.begin() + got);
            }
            break;
        }
        default: {
            const unsigned got = b.Discard(n);
            if (static_cast<int>(n) > capacity) {
                ASSERT_EQ(got, 0u);
            } else {
                ASSERT_EQ(got, std::min<size_t>(n, model.size()));
                model.erase(model.begin(), model.begin() + got);
            }
            break;
        }
        }
        // The capacity is the smallest multiple of 1024 that ever had to hold the bytes.
        const int needed = static_cast<int>((model.size() + 1023) / 1024 * 1024);
        // Capacity never goes down, so the larger value is kept: 1025 bytes give 2048, and it
        // stays 2048 after they are read.
        capacity = std::max(capacity, needed);
        // Appending is drawn twice as often as the other operations, so the content tends to grow.
        // Emptying it past 20000 bounds the size and tests Clear in the mix.
        if (model.size() > 20000) {
            b.Clear();
            model.clear();
            capacity = std::max(capacity, 1024);
        }
        ASSERT_EQ(b.GetCapacity(), capacity) << "step " << step;
        ASSERT_EQ(b.GetSize(), model.size());
        // When the model is empty the range is empty too, so a null GetAt(0) is not read.
        ASSERT_TRUE(std::equal(model.begin(), model.end(), b.GetAt(0))) << "step " << step;
    }
}

}  // namespace
