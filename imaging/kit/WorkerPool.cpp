/*
 * Splits index ranges over a set of threads that sleep between jobs. ParallelFor hands its range
 * to Spread, in one piece or in reported runs; Spread publishes the job under the mutex, raises
 * the generation and wakes the workers, then takes chunks itself. All of them draw chunk starts
 * from one atomic counter, and Spread returns once the last worker has checked out. Calls that
 * cannot have the workers run inline on their own thread.
 */
#include "imaging/kit/WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace {
// Set for good on a worker, and for a while on any thread holding a ScopedInline, such as a caller
// running its own chunks.
thread_local bool t_insideWorker = false;
// The reporter of the runs of this thread's ParallelFor calls (see ScopedRunReport), or null.
thread_local const std::function<void(int, int)>* t_runReport = nullptr;
constexpr int kReportedRuns = 16;
constexpr int kChunksPerRun = 8;
std::atomic<int> g_testChunk{0};

int DefaultThreadCount()
{
    // Text that is not a positive number falls through to the core count, and values above 256 are
    // cut to 256.
    if (const char* env = std::getenv("CORVALA_THREADS")) {
        const int n = std::atoi(env);
        if (n > 0)
            return std::min(n, 256);
    }
    // hardware_concurrency may return 0 when the count is unknown.
    return std::max(1u, std::thread::hardware_concurrency());
}
} // namespace

struct CWorkerPool::Impl {
    std::vector<std::thread> threads;
    // Guards generation, stopping and activeWorkers. The job fields are written under it before
    // the generation changes, so a worker that has seen the new generation can read them without
    // the lock.
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    std::mutex callerMutex; // one ParallelFor at a time uses the workers

    // The job in progress.
    const std::function<void(int, int)>* fn = nullptr;
    int count = 0;
    int chunk = 1;
    std::atomic<int> next{0};
    int activeWorkers = 0;
    unsigned generation = 0;
    bool stopping = false;
    std::exception_ptr error;
    std::mutex errorMutex;

    void RunChunks()
    {
        for (;;) {
            // With count 10 and chunk 4 the threads get 0-4, 4-8 and 8-10; the next start, 12, is
            // past the end and stops its thread.
            const int begin = next.fetch_add(chunk);
            if (begin >= count)
                return;
            const int end = std::min(count, begin + chunk);
            try {
                (*fn)(begin, end);
            } catch (...) {
                // The first exception is kept and the loop goes on, so the remaining ranges are
                // still run.
                std::lock_guard lock(errorMutex);
                if (!error)
                    error = std::current_exception();
            }
        }
    }

    void WorkerLoop()
    {
        t_insideWorker = true;
        // Starting from 0 lets a thread that gets going late still join the first job, whose
        // activeWorkers already counts it.
        unsigned seen = 0;
        for (;;) {
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return stopping || generation != seen; });
                if (stopping)
                    return;
                seen = generation;
            }
            RunChunks();
            {
                std::lock_guard lock(mutex);
                if (--activeWorkers == 0)
                    done.notify_all();
            }
        }
    }
};

CWorkerPool& CWorkerPool::Instance()
{
    static CWorkerPool pool;
    return pool;
}

CWorkerPool::~CWorkerPool() { Stop(); }

void CWorkerPool::Start(int threads)
{
    if (threads <= 0)
        threads = DefaultThreadCount();
    if (m_impl && static_cast<int>(m_impl->threads.size()) + 1 == threads)
        return;
    Stop();
    m_impl = new Impl;
    // Under a memory limit a thread may not start (no room for its stack): the pool works with
    // those that did, down to none (everything then runs on the calling thread).
    try {
        // One worker fewer than asked for, because the caller works too: 8 threads means 7
        // workers.
        for (int i = 0; i < threads - 1; ++i)
            m_impl->threads.emplace_back([impl = m_impl] { impl->WorkerLoop(); });
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
}

void CWorkerPool::Stop()
{
    if (!m_impl)
        return;
    {
        // Set under the mutex, so that a worker between testing its condition and going to sleep
        // cannot miss the wake-up. The joins must come before the delete, as the workers run on
        // this Impl.
        std::lock_guard lock(m_impl->mutex);
        m_impl->stopping = true;
    }
    m_impl->wake.notify_all();
    for (auto& t : m_impl->threads)
        t.join();
    delete m_impl;
    m_impl = nullptr;
}

int CWorkerPool::GetThreadCount() const
{
    return m_impl ? static_cast<int>(m_impl->threads.size()) + 1 : DefaultThreadCount();
}

int CWorkerPool::GetThreadCountHere() const { return t_insideWorker ? 1 : GetThreadCount(); }

CWorkerPool::ScopedInline::ScopedInline() : m_previous(t_insideWorker) { t_insideWorker = true; }

CWorkerPool::ScopedInline::~ScopedInline() { t_insideWorker = m_previous; }

void CWorkerPool::SetChunkForTesting(int items) { g_testChunk.store(std::max(0, items)); }

void CWorkerPool::ParallelFor(int count, int minChunk, const std::function<void(int, int)>& fn)
{
    if (count <= 0)
        return;
    const std::function<void(int, int)>* report = t_insideWorker ? nullptr : t_runReport;
    if (!report) {
        Spread(count, minChunk, fn);
        return;
    }
    // The runs (and the reports between them) without a reporter of their own.
    struct Suspend {
        // Restored by the destructor, so the reporter comes back even when a chunk or the report
        // throws.
        const std::function<void(int, int)>* saved;
        Suspend() : saved(t_runReport) { t_runReport = nullptr; }
        ~Suspend() { t_runReport = saved; }
    } suspend;
    // Each run has chunks for several threads (as many whatever the thread count, so that the
    // reports fall on the same items on every machine).
    const int run = std::max(std::max(1, minChunk) * kChunksPerRun, (count + kReportedRuns - 1) / kReportedRuns);
    for (int begin = 0; begin < count; begin += run) {
        const int end = std::min(count, begin + run);
        Spread(end - begin, minChunk, [&](int a, int b) { fn(begin + a, begin + b); });
        (*report)(end, count);
    }
}

// Reporters nest: each remembers the one before it and puts it back, so they must end in reverse
// order of creation.
CWorkerPool::ScopedRunReport::ScopedRunReport(std::function<void(int, int)> between)
    : m_between(std::move(between)), m_previous(t_runReport)
{
    t_runReport = &m_between;
}

CWorkerPool::ScopedRunReport::~ScopedRunReport() { t_runReport = m_previous; }

void CWorkerPool::Spread(int count, int minChunk, const std::function<void(int, int)>& fn)
{
    minChunk = std::max(1, minChunk);
    const int testChunk = g_testChunk.load();
    if (testChunk > 0)
        minChunk = testChunk;
    if (!m_impl)
        Start();
    Impl& p = *m_impl;
    std::unique_lock caller(p.callerMutex, std::defer_lock);
    // t_insideWorker has to be tested before try_lock: a nested call on the caller's thread
    // already owns callerMutex, and a std::mutex must not be tried again by its owner.
    if (p.threads.empty() || t_insideWorker || count <= minChunk || !caller.try_lock()) {
        if (testChunk > 0) {
            for (int begin = 0; begin < count; begin += testChunk)
                fn(begin, std::min(count, begin + testChunk));
            return;
        }
        fn(0, count);
        return;
    }
    // About four chunks a thread, so that a thread with cheap rows can take more: 8 threads and
    // 1000 items give 32 parts and chunks of 32.
    const int parts = static_cast<int>(p.threads.size() + 1) * 4;
    {
        std::lock_guard lock(p.mutex);
        p.fn = &fn;
        p.count = count;
        p.chunk = testChunk > 0 ? testChunk : std::max(minChunk, (count + parts - 1) / parts);
        p.next.store(0);
        p.error = nullptr;
        p.activeWorkers = static_cast<int>(p.threads.size());
        ++p.generation;
    }
    p.wake.notify_all();
    {
        // A ParallelFor inside one of the caller's own chunks runs inline, as it does on a worker.
        const ScopedInline inside;
        p.RunChunks();
    }
    {
        std::unique_lock lock(p.mutex);
        // Waits for every worker, even one that found no chunk left, since each still reads `fn`
        // and the counters. Leaving earlier would let the next job change them under it.
        p.done.wait(lock, [&] { return p.activeWorkers == 0; });
        p.fn = nullptr;
    }
    if (p.error)
        std::rethrow_exception(p.error);
}
