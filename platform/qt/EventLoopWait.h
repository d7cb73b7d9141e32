#pragma once

#include <functional>

// Runs a long job (writing a large picture, say) on a thread of its own while the user-interface
// thread keeps handling its events, user input excepted: the windows repaint and the timers run
// while the job goes on, and the clicks and keys wait in the queue until it ends, as they would
// behind a blocking call. The caller's wait cursor stays up meanwhile. The job must touch nothing
// that the user-interface thread's events may change.
class CEventLoopWait {
public:
    // Returns when the job has ended; an exception it threw is thrown again here.
    static void Run(const std::function<void()>& job);

    // Tests: every job runs through `wrapper` on the job's thread (null: none), so that a test can
    // hold a job until the user-interface thread has handled something.
    static void SetJobWrapperForTesting(std::function<void(const std::function<void()>&)> wrapper);
};
