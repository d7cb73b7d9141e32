// Entry point of the test programs that need a QApplication. Tests run without a display
// (QT_QPA_PLATFORM=offscreen) and with Qt's test mode, so they never touch a user's settings.
// The program's timers run on manual time: a test moves the clock itself (CTimerClock::Advance),
// so no result depends on how fast the machine runs. The application object is the program's own,
// which reports an exception that leaves an event handler and goes on.
#include "platform/base/Notifier.h"
#include "platform/qt/GuardedApplication.h"
#include "platform/qt/TimerClock.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestWatchdog.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMetaObject>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <string>

namespace {

// Every test starts with no mouse button held and the pointer where a new process has it. QTest
// and the application keep the buttons of the simulated presses for the whole process, and QTest's
// double click on a widget presses the button without releasing it: the next test's simulated moves
// would carry a held button. A release of each button still held ends what the previous test left.
// The pointer stays where the last test moved it, and a move to where it already is sends nothing:
// a test that points at the same place as the one before would see no move.
class CPointerReset : public ::testing::EmptyTestEventListener {
public:
    CPointerReset() : m_start(QCursor::pos()) {}

private:
    void OnTestStart(const ::testing::TestInfo&) override
    {
        const Qt::MouseButtons held = QGuiApplication::mouseButtons() | QTestPrivate::qtestMouseButtons;
        if (held != Qt::NoButton) {
            QWidget receiver;
            for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton})
                if (held & button)
                    QTest::mouseRelease(&receiver, button);
        }
        if (QCursor::pos() != m_start) {
            QCursor::setPos(m_start);
            QApplication::processEvents();
        }
    }

    const QPoint m_start;
};

// Every test starts on manual time at 0, with no timer of an earlier test.
class CManualTime : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { CTimerClock::SetManual(true); }
};

// What holds a stuck test on the window's thread: the modal windows and pop-ups left open. Each is
// named (class, title, the texts it shows) in a failure of the test and closed, so that the test
// goes on to its end.
std::string CloseWhatHoldsTheTest()
{
    auto closed = std::make_shared<std::promise<std::string>>();
    std::future<std::string> answer = closed->get_future();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [closed] {
            std::string report;
            for (int i = 0; i < 20; ++i) {
                QWidget* open = QApplication::activePopupWidget();
                if (!open)
                    open = QApplication::activeModalWidget();
                if (!open)
                    break;
                std::string name = std::string(open->metaObject()->className()) + " \"" +
                                   open->windowTitle().toStdString() + "\"";
                for (const QLabel* label : open->findChildren<QLabel*>())
                    if (!label->text().isEmpty())
                        name += " \"" + label->text().toStdString() + "\"";
                ADD_FAILURE() << "the test was stuck with this window open: " << name;
                report += "closed " + name + "\n";
                if (auto* dialog = qobject_cast<QDialog*>(open))
                    dialog->reject();
                else
                    open->close();
            }
            closed->set_value(report.empty() ? "no modal window or pop-up was open" : report);
        },
        Qt::QueuedConnection);
    if (answer.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
        return "the window's thread did not answer within 30 s";
    return answer.get();
}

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
    ::testing::UnitTest::GetInstance()->listeners().Append(new CPointerReset);
    ::testing::UnitTest::GetInstance()->listeners().Append(new CManualTime);
    ::testing::UnitTest::GetInstance()->listeners().Append(new CTestWatchdog(CloseWhatHoldsTheTest));
    return RUN_ALL_TESTS();
}
