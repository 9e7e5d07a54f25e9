// The main of every GoogleTest binary. Environments that the whole run needs (such as a data
// folder of its own for each test) are registered here by the support library.
#include <gtest/gtest.h>

#include "tests/support/TestEnvironment.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    lmtest::InstallTestEnvironment();
    return RUN_ALL_TESTS();
}
