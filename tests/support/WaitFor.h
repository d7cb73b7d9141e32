#pragma once

#include "platform/qt/TimerClock.h"

#include <QCoreApplication>
#include <QEvent>

#include <thread>

// Waits of the tests. None has a deadline: what a test waits for never depends on how fast the
// machine is, and a wait that never ends is ended by the test runner's own timeout. The program's
// timers run on manual time (CTimerClock), which only AdvanceUntil and the tests themselves move.
namespace testkit {

// Lets the event loop run (posted events, deferred deletes, what other threads post) until `done`
// holds.
template <class Condition>
void RunEventsUntil(Condition done)
{
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!done())
            std::this_thread::yield();
    }
}

// Moves the manual clock forward `stepMs` at a time, letting the events of each step run, until
// `done` holds: for what the program's timers drive (animations, settling).
template <class Condition>
void AdvanceUntil(int stepMs, Condition done)
{
    while (!done()) {
        CTimerClock::Advance(stepMs);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

} // namespace testkit
