#pragma once

#include <functional>

// The imaging kit's pool of worker threads. Whole-image passes split their rows into chunks
// that the workers and the calling thread take in turn; each row is computed the same way
// whichever thread takes it, so results never depend on the number of threads.
//
// The pool starts on first use (or at Start) and stops at Stop or at exit. A ParallelFor issued
// from inside a chunk (on a worker or on the caller), or while another thread's ParallelFor is
// running, runs on the calling thread alone, so nested and concurrent callers never wait on each
// other.
class CWorkerPool {
public:
    static CWorkerPool& Instance();

    // Starts the workers: threads <= 0 means one thread per core (the CORVALA_THREADS environment
    // variable overrides the core count). Restarts the pool when it runs with another count.
    void Start(int threads = 0);
    void Stop();

    // Threads that take part in a ParallelFor, the caller included (1 = everything runs inline).
    int GetThreadCount() const;
    // Threads that a ParallelFor issued on the calling thread can use: 1 inside a chunk or while a
    // ScopedInline lives on it, else GetThreadCount.
    int GetThreadCountHere() const;
    void SetThreadCount(int threads) { Start(threads); }

    // Calls fn(begin, end) on disjoint ranges covering [0, count), at least minChunk items each
    // (except the last). Returns when every range is done. An exception thrown by fn is rethrown
    // on the calling thread after all ranges have finished.
    void ParallelFor(int count, int minChunk, const std::function<void(int, int)>& fn);

    ~CWorkerPool();

    // For the sanitizer runs: while rows > 0, every ParallelFor splits its range into chunks of
    // that many items whatever its minChunk and runs them all, in order on the calling thread
    // when the pool has one thread, so that a pass that writes or reads past its own chunk's rows
    // meets a neighbour chunk's boundary on the smallest pictures. 0 restores normal chunking.
    static void SetChunkForTesting(int items);

    // While one lives, ParallelFor calls on its thread run on that thread alone: a background job
    // (reading the next file ahead, say) then never holds the workers that the foreground's
    // passes are waiting for.
    class ScopedInline {
    public:
        ScopedInline();
        ~ScopedInline();
        ScopedInline(const ScopedInline&) = delete;
        ScopedInline& operator=(const ScopedInline&) = delete;

    private:
        bool m_previous;
    };

    // While one lives, every ParallelFor issued on its thread (not from inside a chunk) is done in
    // runs of about a 16th of its items (at least eight chunks), and `between(done, count)` is
    // called on that thread after each run, while no chunk is at work: long passes that report
    // nothing themselves can then show that they go on. `between` may throw, which ends the
    // ParallelFor there. The calls made inside `between` are not split.
    class ScopedRunReport {
    public:
        explicit ScopedRunReport(std::function<void(int done, int count)> between);
        ~ScopedRunReport();
        ScopedRunReport(const ScopedRunReport&) = delete;
        ScopedRunReport& operator=(const ScopedRunReport&) = delete;

    private:
        std::function<void(int, int)> m_between;
        const std::function<void(int, int)>* m_previous;
    };

private:
    CWorkerPool() = default;
    void Spread(int count, int minChunk, const std::function<void(int, int)>& fn);
    struct Impl;
    Impl* m_impl = nullptr;
};
