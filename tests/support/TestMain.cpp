// Entry point of the test programs that need no QApplication.
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestWatchdog.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    SetTestEnvironmentDefaults();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new CTestWatchdog);
    return RUN_ALL_TESTS();
}
