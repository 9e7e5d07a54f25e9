/*
 * Checks that LM_SYSTEM_DIR names the system directory, without its trailing slash, and that the
 * folder named system inside the data folder is used when the variable is unset.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "host/Paths.h"
#include "host/SystemDir.h"

namespace {

TEST(SystemDir, EnvironmentElseTheDataFolder)
{
    unsetenv("LM_SYSTEM_DIR");
    EXPECT_EQ(host::GetSystemDirectory(), host::GetDataFolder() + "/system");
    setenv("LM_SYSTEM_DIR", "/opt/platform/system/", 1);
    EXPECT_EQ(host::GetSystemDirectory(), "/opt/platform/system");
    setenv("LM_SYSTEM_DIR", "", 1);
    EXPECT_EQ(host::GetSystemDirectory(), host::GetDataFolder() + "/system");
    // The environment belongs to the whole process, so the variable must not reach later tests.
    unsetenv("LM_SYSTEM_DIR");
}

}  // namespace
