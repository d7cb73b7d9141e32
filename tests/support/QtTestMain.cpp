// Entry point of the test programs that need a QApplication. Tests run without a display
// (QT_QPA_PLATFORM=offscreen) and with Qt's test mode, so they never touch a user's settings.
// The program's timers run on manual time: a test moves the clock itself (CTimerClock::Advance),
// so no result depends on how fast the machine runs. The application object is the program's own,
// which reports an exception that leaves an event handler and goes on.
#include "platform/base/Notifier.h"
#include "platform/qt/GuardedApplication.h"
#include "platform/qt/TimerClock.h"
#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Every test starts with no mouse button held. QTest and the application keep the buttons of the
// simulated presses for the whole process, and QTest's double click on a widget presses the button
// without releasing it: the next test's simulated moves would carry a held button. A release of
// each button still held ends what the previous test left.
class CMouseButtonReset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override
    {
        const Qt::MouseButtons held = QGuiApplication::mouseButtons() | QTestPrivate::qtestMouseButtons;
        if (held == Qt::NoButton)
            return;
        QWidget receiver;
        for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton})
            if (held & button)
                QTest::mouseRelease(&receiver, button);
    }
};

// Every test starts on manual time at 0, with no timer of an earlier test.
class CManualTime : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { CTimerClock::SetManual(true); }
};

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    SetTestEnvironmentDefaults();
    QStandardPaths::setTestModeEnabled(true);
    CGuardedApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // A change published from a thread other than the window's fails the test that made it.
    CNotifierThreadRule::SetForeignThreadHook(
        [] { ADD_FAILURE() << "a change was published from a thread other than the window's"; });
    ::testing::UnitTest::GetInstance()->listeners().Append(new CMouseButtonReset);
    ::testing::UnitTest::GetInstance()->listeners().Append(new CManualTime);
    return RUN_ALL_TESTS();
}
