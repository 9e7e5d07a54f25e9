/*
 * KvxCrc32 computes a checksum on a worker thread when it is given a real window, and these tests
 * watch what that worker posts. Progress goes to the progress window and the result to its parent,
 * so the fixture creates both and Collect drains the queue until the result message arrives.
 * Expected checksums come from zlib. Without a valid window the call returns the checksum itself
 * instead of a thread id.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <vector>

#include "host/Clock.h"
#include "host/Sync.h"
#include "host/Window.h"
#include "tests/support/TestWindow.h"
#include "tests/util/ExternalTool.h"
#include "util/KvxCrc32.h"

namespace {

// The parts of a message the test can predict, kept in arrival order so that the whole sequence
// can be compared.
struct Posted {
    host::HWND hwnd;
    host::UINT message;
    host::WPARAM wParam;
    host::LPARAM lParam;
};

class KvxCrcWorkerTsan : public testing::Test {
protected:
    void SetUp() override
    {
        parent_ = lmtest::CreateTestWindow("KvxCrcWorkerTest", 0, 100, 100, 0, "parent");
        progress_ = lmtest::CreateTestWindow("KvxCrcWorkerTest", host::WS_CHILD, 50, 10, parent_, "progress");
        ASSERT_TRUE(host::IsWindow(parent_));
        ASSERT_TRUE(host::IsWindow(progress_));
    }
    // progress_ is a child of parent_, so only the parent is destroyed here.
    void TearDown() override { host::DestroyWindow(parent_); }

    // Collects the posted messages until the result arrives (or 10 s pass).
    std::vector<Posted> Collect()
    {
        std::vector<Posted> got;
        const host::DWORD start = host::GetTickCount();
        // The unsigned difference stays right if the tick count wraps. On timeout the partial list
        // is returned, so callers check its size or last entry.
        while (host::GetTickCount() - start < 10000) {
            host::MSG msg;
            // Polls without blocking, because a blocking read would never notice the timeout.
            if (!host::PeekMessage(&msg, 0, 0, 0, host::PM_REMOVE)) {
                host::Sleep(1);
                continue;
            }
            got.push_back({msg.hwnd, msg.message, msg.wParam, msg.lParam});
            if (msg.message == kKvxCrcDone)
                break;
        }
        return got;
    }

    host::HWND parent_ = 0;
    host::HWND progress_ = 0;
};

TEST_F(KvxCrcWorkerTsan, ReportsProgressThenTheResultToTheParent)
{
    const std::vector<uint8_t> data = utiltest::RandomBytes(250000, 11);
    const uint32_t expected = static_cast<uint32_t>(crc32(0, data.data(), 250000));
    host::ThreadHandlePtr worker;
    const uint32_t id = KvxCrc32(KvxCrcStandardTable(), data.data(), 250000, progress_, &worker);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(worker);
    EXPECT_EQ(worker->GetThreadId(), id);
    const std::vector<Posted> got = Collect();
    // The positions are whole percentages, rounded down, and agree with steps of 102400 bytes:
    // 102400 of 250000 gives 40 and 204800 gives 81. The end is announced by the result, not by a
    // position of 100.
    ASSERT_EQ(got.size(), 6u);
    const Posted want[] = {
        {progress_, kKvxCrcSetPos, 0, 0},
        {progress_, kKvxCrcSetRange, 0, 100},
        {progress_, kKvxCrcSetPos, 0, 0},
        {progress_, kKvxCrcSetPos, 40, 0},
        {progress_, kKvxCrcSetPos, 81, 0},
        {parent_, kKvxCrcDone, static_cast<host::WPARAM>(id), static_cast<host::LPARAM>(expected)},
    };
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].hwnd, want[i].hwnd);
        EXPECT_EQ(got[i].message, want[i].message);
        EXPECT_EQ(got[i].wParam, want[i].wParam);
        EXPECT_EQ(got[i].lParam, want[i].lParam);
    }
    // The result is posted while the worker still runs, so its exit code is read only after the
    // wait.
    ASSERT_EQ(worker->Wait(5000), host::WAIT_OBJECT_0);
    EXPECT_EQ(worker->GetExitCode(), expected);
}

TEST_F(KvxCrcWorkerTsan, CallerMayFreeItsBufferAndTableAtOnce)
{
    auto data = std::make_unique<std::vector<uint8_t>>(utiltest::RandomBytes(300000, 12));
    const uint32_t expected = static_cast<uint32_t>(crc32(0, data->data(), 300000));
    auto table = std::make_unique<uint32_t[]>(256);
    KvxCrcTable(table.get());
    host::ThreadHandlePtr worker;
    ASSERT_NE(KvxCrc32(table.get(), data->data(), 300000, progress_, &worker), 0u);
    // Both are freed while the worker may still be running, so it passes only if the worker no
    // longer needs the caller's memory.
    data.reset();
    table.reset();
    const std::vector<Posted> got = Collect();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().message, kKvxCrcDone);
    EXPECT_EQ(static_cast<uint32_t>(got.back().lParam), expected);
    worker->Wait(5000);
}

TEST_F(KvxCrcWorkerTsan, NoWindowMeansAtOnceAndLengthZeroMeansNothing)
{
    EXPECT_EQ(KvxCrc32(KvxCrcStandardTable(), "123456789", 9, 0), 0xCBF43926u);
    EXPECT_EQ(KvxCrc32(KvxCrcStandardTable(), "123456789", 9, 987654), 0xCBF43926u);  // not a window
    host::ThreadHandlePtr worker;
    EXPECT_EQ(KvxCrc32(KvxCrcStandardTable(), "123456789", 0, progress_, &worker), 0u);
    EXPECT_FALSE(worker);
    host::MSG msg;
    // Gives a wrongly started worker time to post something before the queue is checked.
    host::Sleep(20);
    EXPECT_FALSE(host::PeekMessage(&msg, 0, 0, 0, host::PM_REMOVE));
}

}  // namespace
