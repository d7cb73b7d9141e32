#pragma once

#include <QObject>

#include <functional>

// The time the program's timers run on. Windows start their timers here rather than on Qt
// directly (CWnd::SetTimer, the main frame's delayed steps). Normally these are Qt's own timers.
// In manual time (which the tests use) no timer fires by itself: a timer fires only when the
// clock is moved forward past it (Advance), so what a timer does never depends on how fast the
// machine runs.
class CTimerClock {
public:
    // QObject::startTimer on the clock in use: `owner`'s timerEvent receives the returned id every
    // `intervalMs` until the timer is killed or the owner goes. 0 when no timer could be started.
    static int StartTimer(QObject* owner, int intervalMs);
    static void KillTimer(QObject* owner, int id);
    // Calls `call` once, after `delayMs`, unless `context` has gone by then.
    static void SingleShot(int delayMs, QObject* context, std::function<void()> call);

    // --- Manual time.
    static void SetManual(bool manual);
    static bool IsManual();
    // Moves manual time forward by `ms`, firing every timer that falls due on the way, in the order
    // they fall due (a repeating timer as often as its interval fits).
    static void Advance(int ms);
    // The clock's time in milliseconds: manual time since it was switched on, or else the
    // system's monotonic time. For delays measured without a timer (a progress dialog that shows
    // only once a calculation has run for a while).
    static long long Now();
    // Running manual timers (repeating ones and single shots not fired yet).
    static int PendingTimers();
};
