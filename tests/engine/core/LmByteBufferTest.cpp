/*
 * Checks a growable byte buffer that has one cursor for reading and always appends at the end of
 * its data. The tests cover growth with a spare zero byte after the data, clamping of the cursor,
 * clearing, and appends that are refused. Append returns the new size or -1, and a successful
 * append leaves the cursor at the end, so readers must Seek back first.
 */
#include "engine/core/LmByteBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(LmByteBuffer, GrowsByDoublingAndKeepsASpareByte)
{
    CLmByteBuffer buffer;
    EXPECT_EQ(buffer.GetCapacity(), 32);
    std::vector<uint8_t> bytes(40);
    // Values run from 1 to 40, so no data byte is zero and the spare byte at index 40 can be told
    // apart.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i + 1);
    EXPECT_EQ(buffer.Append(bytes.data(), 40), 40);
    EXPECT_EQ(buffer.GetCapacity(), 64);
    EXPECT_EQ(buffer.At(40), buffer.GetData() + 40) << "At(size) is the end";
    EXPECT_EQ(buffer.At(41), nullptr);
    EXPECT_EQ(buffer.At(-1), nullptr);
    EXPECT_EQ(*buffer.At(39), 40);
    EXPECT_EQ(*buffer.At(40), 0) << "the spare byte is zero";

    // Exactly reaching the capacity doubles it as well.
    CLmByteBuffer exact;
    exact.Append(bytes.data(), 31);
    EXPECT_EQ(exact.GetCapacity(), 32);
    // 31 + 1 = 32 bytes would fill the buffer and leave no room for the spare byte, so it grows to
    // 64.
    exact.Append(bytes.data(), 1);
    EXPECT_EQ(exact.GetCapacity(), 64);
    EXPECT_EQ(exact.GetSize(), 32);
}

TEST(LmByteBuffer, SeekSkipAndReadStayInsideTheData)
{
    CLmByteBuffer buffer;
    const char text[] = "0123456789";
    buffer.Append(text, 10);
    EXPECT_EQ(buffer.GetOffset(), 10);

    buffer.Seek(100);
    EXPECT_EQ(buffer.GetOffset(), 10);
    buffer.Seek(-5);
    EXPECT_EQ(buffer.GetOffset(), 0);
    buffer.Seek(3);
    EXPECT_EQ(*buffer.GetCursor(), '3');
    buffer.Skip(4);
    EXPECT_EQ(*buffer.GetCursor(), '7');
    buffer.Skip(1000);
    EXPECT_EQ(buffer.GetOffset(), 10) << "Skip stops at the end";
    buffer.Skip(-1000);
    EXPECT_EQ(buffer.GetOffset(), 0);

    char out[4] = {};
    buffer.Seek(6);
    EXPECT_TRUE(buffer.Read(out, 4));
    EXPECT_EQ(std::string(out, 4), "6789");
    EXPECT_EQ(buffer.GetRemaining(), 0);
    buffer.Seek(8);
    EXPECT_FALSE(buffer.Read(out, 3)) << "only two bytes remain";
    // A read that cannot be met in full (8 + 3 > 10) leaves the cursor where it was.
    EXPECT_EQ(buffer.GetOffset(), 8);
}

TEST(LmByteBuffer, ClearEmptiesAndZeroFillsButKeepsTheCapacity)
{
    CLmByteBuffer buffer;
    std::vector<uint8_t> bytes(100, 0xEE);
    buffer.Append(bytes.data(), bytes.size());
    const int32_t capacity = buffer.GetCapacity();
    buffer.Clear();
    EXPECT_EQ(buffer.GetSize(), 0);
    EXPECT_EQ(buffer.GetOffset(), 0);
    EXPECT_EQ(buffer.GetCapacity(), capacity);
    // Looks at the whole capacity, not just the 100 bytes that were in use.
    for (int32_t i = 0; i < capacity; ++i)
        ASSERT_EQ(buffer.GetData()[i], 0);
}

TEST(LmByteBuffer, AppendAfterSeekStillAppendsAtTheEnd)
{
    // Appending writes at the end of the data: a reader's cursor never makes a writer overwrite
    // what it holds.
    CLmByteBuffer buffer;
    buffer.Append("abcd", 4);
    buffer.Seek(1);
    EXPECT_EQ(buffer.Append("ef", 2), 6);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.GetData()), 6), "abcdef");
    EXPECT_EQ(buffer.GetOffset(), 6);
}

TEST(LmByteBuffer, RefusesAppendsThatCannotBeHeld)
{
    CLmByteBuffer buffer;
    buffer.Append("ab", 2);
    EXPECT_EQ(buffer.Append(nullptr, 5), -1);
    // The source is far shorter than the length given, so the refusal has to come before anything
    // is copied.
    EXPECT_EQ(buffer.Append("x", size_t{CLmByteBuffer::kMaxCapacity}), -1);
    // Null is accepted when the length is zero; the answer is the unchanged size.
    EXPECT_EQ(buffer.Append(nullptr, 0), 2);
    EXPECT_EQ(buffer.GetSize(), 2);
}

}  // namespace
