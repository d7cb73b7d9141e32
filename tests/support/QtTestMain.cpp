// Entry point of the test programs that need a QApplication. Tests run without a display
// (QT_QPA_PLATFORM=offscreen) and with Qt's test mode, so they never touch a user's settings.
#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    SetTestEnvironmentDefaults();
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
