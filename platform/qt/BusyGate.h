#pragma once

#include <cstdint>
#include <functional>
#include <set>

class QObject;
class QWidget;

// What reaches the program while long work runs with the windows live.
//
// Long work (a full-resolution render or export, a batch, a single add or backdrop, Calculate, the
// quick and two-point masks, a project opened) lets the windows paint and shows its own progress,
// but nothing else reaches the document meanwhile. Every nested event loop of such work (the
// progress dialog's pump, each CEventLoopWait, the repaint before a project's read) is entered
// through here, which sets the busy flag (CBusyFlag) for as long as any of them runs.
//
// The user's order is kept. What the user did before the work comes before it: a document timer
// (one that changes the document or re-renders the view, named by SetDocumentTimers) still
// pending when the work starts runs then, before the work. While the flag is set:
//   - a window the work disabled (the owner of the progress dialog) takes nothing: its input, a
//     drop on it and its close are dropped;
//   - on an enabled window, keys and clicks, a close and dropped files (their list taken at once)
//     are held and handed over after the work, in the order they came (a key's shortcut does not
//     run meanwhile: the key is offered to the shortcuts again when it is handed over);
//   - document timers are held and fire once after the work (each once however often it fell due;
//     a timer killed meanwhile does not fire), as are the queued calls that reach the document
//     (CWnd::PostMessage, posted control notifications, CTimerClock single shots);
//   - every other timer and queued call runs (notices, animations, repaints), as does painting;
// the work's own window (the progress dialog, which goes on moving and takes Cancel) and a modal
// dialog opened during the work (a message) take everything. What was held runs from the event
// loop once the last nested loop has ended and the work's caller has returned to it, and only
// while no pop-up is open and no modal window is up but the one that was up when it was held: a
// message that the work ends in (a file that could not be written) holds it until it is closed,
// as its modal state holds the input it blocks. Until it has all been handed over, what else
// arrives is held behind it, so nothing overtakes it.
// A worker thread's job must still touch nothing that painting reads; work that waits checks, when
// it returns, that what it writes to is still the one it started from.
class CBusyGate {
public:
    // Enters and leaves the busy state; `own`, when given, is the work's own window. Entering
    // from idle first runs the pending document timers.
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

    // The window timers (CWnd::SetTimer ids) of `owner` that change the document or re-render the
    // view; its other timers run during long work.
    static void SetDocumentTimers(QObject* owner, std::set<std::uintptr_t> ids);
    static bool IsDocumentTimer(QObject* owner, std::uintptr_t id);
    // A document timer of `owner` was started as `timerId` on the clock, or was killed.
    static void DocumentTimerStarted(QObject* owner, int timerId);
    static void DocumentTimerEnded(QObject* owner, int timerId);
    // A document timer fell due: true when it is held (its owner gets the same timer event after
    // the work), false when it is to be handled now.
    static bool HoldTimer(QObject* owner, int timerId);
    // Runs `call` now, or after the work when it is held; a call held for `context` is dropped when
    // the context has gone by then (none: it always runs).
    static void RunOrHold(QObject* context, std::function<void()> call);

    // Runs `work` from the event loop once the event being handled has returned (a drop's work, so
    // that the drag is finished first), as long work: the program is busy from now, and what
    // arrives before the work runs is held with what arrives during it and handed over after it,
    // in order. The work itself waits as what is held does (for a message box to close). Dropped
    // when `context`, if given, has gone by then.
    static void RunAfterEvent(QObject* context, std::function<void()> work);

    // Tests: how many events are held.
    static int HeldCount();
};
