// What the busy gate holds while long work runs and how it hands it over afterwards.
#include "platform/base/BusyFlag.h"
#include "platform/qt/BusyGate.h"
#include "platform/qt/TimerClock.h"
#include "platform/qt/Wnd.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <string>
#include <vector>

namespace {

// A window that logs its timers and its posted messages.
struct CLoggingWnd : CWnd {
    std::vector<std::string>* log = nullptr;
    void OnTimer(UINT_PTR id) override { log->push_back("timer " + std::to_string(id)); }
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

// Nothing runs during the work. Afterwards, in the order they arrived: a timer that fell due ten
// times fires once, a timer killed or restarted meanwhile does not fire for its old start, a
// single shot runs once and posted messages come in order; a held step that starts long work of
// its own runs it to its end before the next step.
TEST(BusyGate, HeldStepsComeOnceAfterTheWorkInOrder)
{
    std::vector<std::string> log;
    CLoggingWnd a, b;
    a.log = b.log = &log;
    a.SetTimer(1, 10);
    a.SetTimer(2, 10);
    a.SetTimer(3, 10);
    {
        const CBusyGate::Scope work;
        b.PostMessage(WM_USER, 1);
        Settle();
        CTimerClock::Advance(100);
        a.KillTimer(2);
        a.SetTimer(3, 500);
        CTimerClock::SingleShot(0, &b, [&] {
            log.push_back("single shot");
            const CBusyGate::Scope inner;
            Settle();
            log.push_back("inner work done");
        });
        CTimerClock::Advance(1);
        b.PostMessage(WM_USER, 2);
        Settle();
        EXPECT_TRUE(log.empty());
        EXPECT_TRUE(CBusyFlag::IsSet());
    }
    EXPECT_TRUE(log.empty()) << "nothing runs before the event loop is back";
    Settle();
    EXPECT_EQ(log, (std::vector<std::string>{"message 1", "timer 1", "single shot", "inner work done", "message 2"}));
    EXPECT_EQ(CBusyGate::HeldCount(), 0);
    // The timers go on as before.
    log.clear();
    CTimerClock::Advance(10);
    EXPECT_EQ(log, (std::vector<std::string>{"timer 1"}));
}
