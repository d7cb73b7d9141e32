#pragma once

#include "platform/qt/TimerClock.h"
#include "tests/support/WaitDeadline.h"

#include <QCoreApplication>
#include <QEvent>

#include <source_location>
#include <string>
#include <thread>

// Waits of the tests on the event loop. What a test waits for never depends on how fast the machine
// is: a wait ends when its condition holds, and only one that would never end meets its deadline
// (testkit::kWaitDeadline), failing the test with what it waited for. The program's timers run on
// manual time (CTimerClock), which only AdvanceUntil and the tests themselves move.
namespace testkit {

// Lets the event loop run (posted events, deferred deletes, what other threads post) until `done`
// holds; false, with the test failed, when it never did.
template <class Condition>
bool RunEventsUntil(Condition done, std::string what = "the condition",
                    std::source_location where = std::source_location::current())
{
    CWaitDeadline deadline(std::move(what), where);
    while (!done()) {
        if (deadline.Passed())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!done())
            std::this_thread::yield();
    }
    return true;
}

// Moves the manual clock forward `stepMs` at a time, letting the events of each step run, until
// `done` holds: for what the program's timers drive (animations, settling).
template <class Condition>
bool AdvanceUntil(int stepMs, Condition done, std::string what = "the condition",
                  std::source_location where = std::source_location::current())
{
    CWaitDeadline deadline(std::move(what), where);
    while (!done()) {
        if (deadline.Passed())
            return false;
        CTimerClock::Advance(stepMs);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return true;
}

} // namespace testkit
