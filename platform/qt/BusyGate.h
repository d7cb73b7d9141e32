#pragma once

#include <functional>

class QObject;
class QWidget;

// What reaches the program while long work runs with the windows live.
//
// Long work (a full-resolution render or export, a batch, a single add, Calculate, the quick and
// two-point masks, a project opened) lets the windows paint and shows its own progress, but
// nothing else reaches the document meanwhile. Every nested event loop of such work (the progress
// dialog's pump, each CEventLoopWait, the repaint before a project's read) is entered through
// here, which sets the busy flag (CBusyFlag) for as long as any of them runs. While it is set:
//   - drops (and drag enters and moves) are refused, as on the disabled window of the render;
//   - the program's window timers (CWnd::SetTimer and the frame's own) are held and fire once
//     after the work, each timer once however often it fell due; a timer killed meanwhile does
//     not fire;
//   - the program's queued calls (CWnd::PostMessage, posted notifications, CTimerClock single
//     shots) are held and run after the work, in order;
//   - a window's close, and keys and clicks reaching an enabled window, are held and handed over
//     after the work, in order;
// except for the work's own window (the progress dialog, which goes on moving and takes Cancel)
// and a modal dialog opened during the work (a message). Painting and the toolkit's own timers
// (tool tips, cursor blink) are not touched. What was held runs from the event loop once the last
// nested loop has ended and the work's caller has returned to it.
// A worker thread's job must still touch nothing that painting reads; work that waits checks, when
// it returns, that what it writes to is still the one it started from.
class CBusyGate {
public:
    // Enters and leaves the busy state; `own`, when given, is the work's own window.
    static void Enter(QWidget* own = nullptr);
    static void Leave(QWidget* own = nullptr);

    // For the scope of a nested loop.
    class Scope {
    public:
        explicit Scope(QWidget* own = nullptr);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        QWidget* m_own;
    };

    // A window's timer `timerId` fell due: true when it is held (its owner gets the same timer
    // event after the work), false when it is to be handled now.
    static bool HoldTimer(QObject* owner, int timerId);
    // Runs `call` now, or after the work when it is held; a call held for `context` is dropped when
    // the context has gone by then (none: it always runs).
    static void RunOrHold(QObject* context, std::function<void()> call);

    // Tests: how many events are held.
    static int HeldCount();
};
