/*
 * Checks that a WaitCursor shows the wait cursor for its scope and then restores the cursor it
 * found, so that scopes can nest. This holds on the thread that set up the display; on another
 * thread, or without a display, the cursor stays as it is.
 */
#include <gtest/gtest.h>

#include <thread>

#include "host/Display.h"
#include "host/WaitCursor.h"

namespace {

using namespace host;

TEST(WaitCursor, NestedWaitsRestoreEachPreviousCursorOnTheDisplayThread)
{
    ASSERT_TRUE(InitDisplay(DisplayKind::kHeadless));
    const HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
    const HCURSOR wait = LoadCursor(nullptr, IDC_WAIT);
    const HCURSOR hand = LoadCursor(nullptr, IDC_HAND);
    SetCursor(arrow);
    {
        WaitCursor outer;
        EXPECT_EQ(GetCursor(), wait);
        SetCursor(hand);  // something inside the wait changed it
        {
            WaitCursor inner;
            EXPECT_EQ(GetCursor(), wait);
        }
        EXPECT_EQ(GetCursor(), hand);
    }
    EXPECT_EQ(GetCursor(), arrow);

    // Another thread (the network or communication thread) leaves the cursor alone.
    std::thread other([] { WaitCursor w; });
    // The join ensures that the other thread's object is gone before the cursor is read.
    other.join();
    EXPECT_EQ(GetCursor(), arrow);
    ShutdownDisplay();
}

TEST(WaitCursor, WithoutADisplayNothingChanges)
{
    const HCURSOR before = GetCursor();
    {
        WaitCursor w;
        EXPECT_EQ(GetCursor(), before);
    }
    EXPECT_EQ(GetCursor(), before);
}

}  // namespace
