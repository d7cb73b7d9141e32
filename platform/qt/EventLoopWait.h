#pragma once

#include <functional>

// Runs a long job (writing a large picture, say) on a thread of its own while the user-interface
// thread keeps painting the windows; the clicks, keys and dropped files are held until it ends. The
// caller's wait cursor stays up meanwhile.
//
// The rule of every nested loop of long work (this one, the progress dialog's pump, the repaint
// before a project's read): it runs in the busy state (CBusyGate), where nothing but the work
// reaches the document. A document timer pending as the wait starts runs first; keys, clicks,
// dropped files, a close, document timers and queued calls that reach the document are held and
// handed over once the work has ended and no message it ended in is up, in order; other timers
// and painting run. The job still
// touches nothing that painting reads, and the caller checks, when the wait returns, that what it
// writes to (the overlay, the current source) is still the one it started from.
class CEventLoopWait {
public:
    // Returns when the job has ended; an exception it threw is thrown again here.
    static void Run(const std::function<void()>& job);

    // Tests: every job runs through `wrapper` on the job's thread (null: none), so that a test can
    // hold a job until the user-interface thread has handled something.
    static void SetJobWrapperForTesting(std::function<void(const std::function<void()>&)> wrapper);
};
