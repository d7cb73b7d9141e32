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
#include <QVariant>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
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

// The modal window or pop-up on top, which holds the window's thread in its loop (null: none).
QWidget* TopWindow()
{
    QWidget* top = QApplication::activePopupWidget();
    return top ? top : QApplication::activeModalWidget();
}

// The window and the texts it shows, as a failure names it.
std::string Describe(const QWidget& window)
{
    std::string name = std::string(window.metaObject()->className()) + " \"" + window.windowTitle().toStdString() + "\"";
    for (const QLabel* label : window.findChildren<QLabel*>())
        if (!label->text().isEmpty())
            name += " \"" + label->text().toStdString() + "\"";
    return name;
}

// Runs `ask` on the window's thread and returns its answer, or `otherwise` when the thread does not
// answer within `within` (it is working, not waiting in a window's loop).
std::string AskTheWindowsThread(std::function<std::string()> ask, std::chrono::seconds within, std::string otherwise)
{
    auto answer = std::make_shared<std::promise<std::string>>();
    std::future<std::string> answered = answer->get_future();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [answer, ask = std::move(ask)] { answer->set_value(ask()); },
        Qt::QueuedConnection);
    if (answered.wait_for(within) != std::future_status::ready)
        return otherwise;
    return answered.get();
}

// What the watchdog sees of the windows: the window on top, named once for each window (a new
// window at an old one's address gets a new number), and how it closes what holds a stuck test.
CTestWatchdog::Windows WatchedWindows()
{
    CTestWatchdog::Windows windows;
    windows.look = [] {
        return AskTheWindowsThread(
            [] {
                static int serial = 0;
                QWidget* top = TopWindow();
                if (!top)
                    return std::string();
                QVariant number = top->property("watchdogNumber");
                if (!number.isValid()) {
                    number = ++serial;
                    top->setProperty("watchdogNumber", number);
                }
                return std::to_string(number.toInt()) + " " + Describe(*top);
            },
            std::chrono::seconds(2), {});
    };
    windows.close = [] {
        const std::string report = AskTheWindowsThread(
            [] {
                std::string closed;
                for (int i = 0; i < 20; ++i) {
                    QWidget* top = TopWindow();
                    if (!top)
                        break;
                    const std::string name = Describe(*top);
                    ADD_FAILURE() << "the test was held by this window, open for "
                                  << CTestWatchdog::kWindowDeadline.count() << " s: " << name;
                    closed += "closed " + name + "\n";
                    if (auto* dialog = qobject_cast<QDialog*>(top))
                        dialog->reject();
                    else
                        top->close();
                }
                return closed;
            },
            std::chrono::seconds(30), "the window's thread did not answer");
        std::fprintf(stderr, "%s\n", report.c_str());
        std::fflush(stderr);
    };
    return windows;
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
    ::testing::UnitTest::GetInstance()->listeners().Append(new CTestWatchdog(WatchedWindows()));
    return RUN_ALL_TESTS();
}
