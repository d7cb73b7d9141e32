#include "imaging/kit/WorkerPool.h"

#include "tests/support/ThreadsCannotStart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

TEST(WorkerPool, CoversEveryIndexOnceAndRethrows)
{
    CWorkerPool& pool = CWorkerPool::Instance();
    pool.SetThreadCount(4);
    std::vector<std::atomic<int>> hits(1000);
    pool.ParallelFor(1000, 7, [&](int b, int e) {
        for (int i = b; i < e; ++i)
            hits[i]++;
    });
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(hits[i].load(), 1) << i;

    // A nested ParallelFor runs inline instead of waiting for busy workers.
    std::atomic<int> inner{0};
    pool.ParallelFor(8, 1, [&](int b, int e) {
        for (int i = b; i < e; ++i)
            pool.ParallelFor(10, 1, [&](int b2, int e2) { inner += e2 - b2; });
    });
    EXPECT_EQ(inner.load(), 80);

    EXPECT_THROW(pool.ParallelFor(100, 1,
                                  [](int b, int) {
                                      if (b >= 50)
                                          throw std::runtime_error("x");
                                  }),
                 std::runtime_error);
    pool.Start(0);
}

// With a run reporter on the calling thread, a ParallelFor is done in runs: the reporter hears,
// on that thread, how far the items have gone after each run (up to all of them, every item done
// once), a nested ParallelFor is not reported, and a reporter that throws ends the ParallelFor
// there, before the next run starts.
TEST(WorkerPool, RunReportsComeBetweenRunsOnTheCallingThread)
{
    CWorkerPool& pool = CWorkerPool::Instance();
    pool.SetThreadCount(4);
    std::vector<std::atomic<int>> hits(1000);
    std::vector<int> reported;
    bool elsewhere = false;
    const auto caller = std::this_thread::get_id();
    {
        const CWorkerPool::ScopedRunReport runs([&](int done, int count) {
            EXPECT_EQ(count, 1000);
            reported.push_back(done);
            elsewhere = elsewhere || std::this_thread::get_id() != caller;
        });
        pool.ParallelFor(1000, 5, [&](int b, int e) {
            for (int i = b; i < e; ++i) {
                hits[i]++;
                pool.ParallelFor(3, 1, [](int, int) {});
            }
        });
    }
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(hits[i].load(), 1) << i;
    EXPECT_FALSE(elsewhere);
    ASSERT_GE(reported.size(), 8u);
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
    EXPECT_EQ(reported.back(), 1000);

    std::atomic<int> done{0};
    {
        const CWorkerPool::ScopedRunReport stop([](int, int) { throw std::runtime_error("stop"); });
        EXPECT_THROW(pool.ParallelFor(1000, 5, [&](int b, int e) { done += e - b; }), std::runtime_error);
    }
    EXPECT_GT(done.load(), 0);
    EXPECT_LT(done.load(), 1000);
    pool.SetThreadCount(0);
}

// Threads that cannot start (here: each would need a stack larger than the address space) leave a
// pool that runs on the threads it has, down to the caller alone; the pool starts on first use.
TEST(WorkerPool, APoolWhoseThreadsCannotStartRunsOnTheCaller)
{
    CWorkerPool& pool = CWorkerPool::Instance();
    pool.Stop();
    std::vector<int> hits(1000);
    const auto caller = std::this_thread::get_id();
    bool elsewhere = false;
    {
        const testkit::ThreadsCannotStart noThreads;
        EXPECT_NO_THROW(pool.ParallelFor(1000, 7, [&](int b, int e) {
            elsewhere = elsewhere || std::this_thread::get_id() != caller;
            for (int i = b; i < e; ++i)
                hits[i]++;
        }));
        EXPECT_EQ(pool.GetThreadCount(), 1);
    }
    EXPECT_FALSE(elsewhere);
    EXPECT_EQ(std::count(hits.begin(), hits.end(), 1), 1000);
    pool.Start(0);
}
