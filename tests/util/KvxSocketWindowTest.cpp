#include "util/KvxSocketWindow.h"

#include <gtest/gtest.h>

#include "host/Window.h"

namespace {

TEST(KvxSocketWindow, RegistersTheClassOnce)
{
    ASSERT_EQ(KvxRegisterSocketWindow(), host::TRUE);
    EXPECT_EQ(KvxRegisterSocketWindow(), host::FALSE);  // already registered
    host::WNDCLASS wc;
    ASSERT_TRUE(host::GetClassInfo("Kvx Socket Window", &wc));
    EXPECT_EQ(wc.style, 0u);
    EXPECT_EQ(wc.lpfnWndProc, &KvxSocketWndProc);
    // A window of the class answers with the default processing.
    const host::HWND hwnd = host::CreateWindowEx(0, kKvxSocketWindowClass, "", 0, 0, 0, 0, 0, 0);
    ASSERT_TRUE(host::IsWindow(hwnd));
    EXPECT_EQ(host::SendMessage(hwnd, host::WM_USER + 1, 1, 2), 0);
    EXPECT_EQ(host::GetClassStyle(hwnd), 0u);  // no double clicks
    host::DestroyWindow(hwnd);
    EXPECT_EQ(KvxUnregisterSocketWindow(), host::TRUE);
    EXPECT_EQ(KvxUnregisterSocketWindow(), host::FALSE);
    EXPECT_EQ(KvxRegisterSocketWindow(), host::TRUE);
    KvxUnregisterSocketWindow();
}

}  // namespace
