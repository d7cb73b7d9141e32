#include "imaging/kit/WorkerPool.h"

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
