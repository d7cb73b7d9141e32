// What the busy gate holds while long work runs and how it hands it over afterwards.
#include "platform/base/BusyFlag.h"
#include "platform/qt/BusyGate.h"
#include "platform/qt/TimerClock.h"
#include "platform/qt/Wnd.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QKeySequence>
#include <QShortcutEvent>

#include <functional>
#include <string>
#include <vector>

namespace {

// A window that logs its timers, each a single shot, and its posted messages; timers 1, 2 and 5
// reach the document, timer 3 does not.
struct CLoggingWnd : CWnd {
    std::vector<std::string>* log = nullptr;
    CLoggingWnd() { CBusyGate::SetDocumentTimers(this, {1, 2, 5}); }
    void OnTimer(UINT_PTR id) override
    {
        KillTimer(id);
        log->push_back("timer " + std::to_string(id));
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_USER)
            log->push_back("message " + std::to_string(wParam));
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

void Settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace

// A document timer pending as the work starts fires then, before it; a timer that does not reach
// the document fires during it. The rest comes after the work, in the order it arrived: a document
// timer that fell due ten times fires once, one killed meanwhile does not fire, a single shot runs
// once and posted messages come in order; a held step that starts long work of its own runs it to
// its end before the next step.
TEST(BusyGate, DocumentTimersComeBeforeOrAfterTheWorkAndOthersDuringIt)
{
    std::vector<std::string> log;
    CLoggingWnd a, b;
    a.log = b.log = &log;
    a.SetTimer(1, 50);
    a.SetTimer(3, 10);
    {
        const CBusyGate::Scope work;
        log.push_back("work starts");
        a.SetTimer(2, 10);
        a.SetTimer(5, 10);
        b.PostMessage(WM_USER, 1);
        Settle();
        CTimerClock::Advance(100);
        a.KillTimer(5);
        CTimerClock::SingleShot(0, &b, [&] {
            log.push_back("single shot");
            const CBusyGate::Scope inner;
            Settle();
            log.push_back("inner work done");
        });
        CTimerClock::Advance(1);
        b.PostMessage(WM_USER, 2);
        Settle();
        EXPECT_EQ(log, (std::vector<std::string>{"timer 1", "work starts", "timer 3"}));
        EXPECT_TRUE(CBusyFlag::IsSet());
    }
    EXPECT_EQ(log.size(), 3u) << "nothing held runs before the event loop is back";
    log.clear();
    Settle();
    EXPECT_EQ(log, (std::vector<std::string>{"message 1", "timer 2", "single shot", "inner work done", "message 2"}));
    EXPECT_EQ(CBusyGate::HeldCount(), 0);
}

// A key that matched a window's shortcut while the work runs is its command after the work.
TEST(BusyGate, AShortcutMatchedDuringTheWorkRunsItsCommandAfterIt)
{
    QAction action(QStringLiteral("Act"));
    int triggered = 0;
    QObject::connect(&action, &QAction::triggered, [&] { ++triggered; });
    QShortcutEvent matched(QKeySequence(Qt::CTRL | Qt::Key_K), 1);
    {
        const CBusyGate::Scope work;
        QCoreApplication::sendEvent(&action, &matched);
        Settle();
        EXPECT_EQ(triggered, 0);
    }
    Settle();
    EXPECT_EQ(triggered, 1);
    EXPECT_EQ(CBusyGate::HeldCount(), 0);
}

// Text an input method commits while the work runs is typed after it, as keys are.
TEST(BusyGate, TextFromAnInputMethodDuringTheWorkIsTypedAfterIt)
{
    QLineEdit field;
    QInputMethodEvent composed;
    composed.setCommitString(QStringLiteral("\u00e9t\u00e9"));
    {
        const CBusyGate::Scope work;
        QCoreApplication::sendEvent(&field, &composed);
        Settle();
        EXPECT_EQ(field.text(), QString());
    }
    Settle();
    EXPECT_EQ(field.text(), QStringLiteral("\u00e9t\u00e9"));
    EXPECT_EQ(CBusyGate::HeldCount(), 0);
}

// Work run after the event: busy until it starts, so what arrives meanwhile is held; the work
// itself runs outside the busy state (the commands it gives are not refused), then the rest comes;
// work for a window that has gone by then is dropped.
TEST(BusyGate, WorkAfterTheEventRunsOutsideTheBusyStateBeforeWhatArrivedMeanwhile)
{
    std::vector<std::string> log;
    CLoggingWnd window;
    window.log = &log;
    CBusyGate::RunAfterEvent(&window, [&] { log.push_back(CBusyFlag::IsSet() ? "work while busy" : "work"); });
    EXPECT_TRUE(CBusyFlag::IsSet());
    window.PostMessage(WM_USER, 1);
    Settle();
    EXPECT_EQ(log, (std::vector<std::string>{"work", "message 1"}));
    EXPECT_FALSE(CBusyFlag::IsSet());
    EXPECT_EQ(CBusyGate::HeldCount(), 0);

    // Work for a window that has gone before it runs is dropped; what arrived meanwhile still comes.
    log.clear();
    {
        CLoggingWnd gone;
        CBusyGate::RunAfterEvent(&gone, [&] { log.push_back("work of a window gone"); });
    }
    window.PostMessage(WM_USER, 2);
    Settle();
    EXPECT_EQ(log, (std::vector<std::string>{"message 2"}));
    EXPECT_FALSE(CBusyFlag::IsSet());
    EXPECT_EQ(CBusyGate::HeldCount(), 0);
}

// Runs `dialog` modally; `whileUp` runs inside its loop two passes after it opened, and closes it.
void RunModal(QDialog& dialog, const std::function<void()>& whileUp)
{
    QMetaObject::invokeMethod(
        qApp, [&] { QMetaObject::invokeMethod(qApp, whileUp, Qt::QueuedConnection); }, Qt::QueuedConnection);
    dialog.exec();
}

// What was held is handed over only with no modal window up but the one that was up when it was
// held: a modal dialog opened as the work ends holds it until the dialog has closed, and what
// arrives meanwhile comes behind it; work run inside a modal dialog hands over what it held while
// that dialog is up; a menu opened as the work ends holds it until the menu has closed.
TEST(BusyGate, AModalDialogOrAMenuOpenedAfterTheWorkHoldsWhatWasHeldUntilItCloses)
{
    std::vector<std::string> log, whileUp{"?"};
    CLoggingWnd window;
    window.log = &log;
    {
        const CBusyGate::Scope work;
        window.PostMessage(WM_USER, 1);
        Settle();
    }
    QDialog message;
    RunModal(message, [&] {
        Settle();
        whileUp = log;
        message.accept();
        window.PostMessage(WM_USER, 2);
    });
    EXPECT_EQ(whileUp, std::vector<std::string>{});
    Settle();
    EXPECT_EQ(log, (std::vector<std::string>{"message 1", "message 2"}));

    log.clear();
    QDialog dialog;
    RunModal(dialog, [&] {
        {
            const CBusyGate::Scope work;
            window.PostMessage(WM_USER, 3);
            Settle();
        }
        Settle();
        whileUp = log;
        dialog.accept();
    });
    EXPECT_EQ(whileUp, std::vector<std::string>{"message 3"});
    EXPECT_EQ(CBusyGate::HeldCount(), 0);

    // A menu opened as the work ends holds it likewise until the menu has closed.
    log.clear();
    {
        const CBusyGate::Scope work;
        window.PostMessage(WM_USER, 4);
        Settle();
    }
    QMenu menu;
    menu.addAction("Item");
    menu.popup(QPoint(10, 10));
    Settle();
    EXPECT_EQ(log, std::vector<std::string>{});
    menu.close();
    Settle();
    EXPECT_EQ(log, std::vector<std::string>{"message 4"});
    EXPECT_EQ(CBusyGate::HeldCount(), 0);
}
