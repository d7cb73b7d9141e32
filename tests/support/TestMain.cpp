// Entry point of the test programs that need no QApplication.
#include "platform/base/Notifier.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestWatchdog.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    SetTestEnvironmentDefaults();
    ::testing::InitGoogleTest(&argc, argv);
    // A change published from a thread other than the window's fails the test that made it.
    CNotifierThreadRule::SetForeignThreadHook(
        [] { ADD_FAILURE() << "a change was published from a thread other than the window's"; });
    ::testing::UnitTest::GetInstance()->listeners().Append(new CTestWatchdog);
    return RUN_ALL_TESTS();
}
