#include "imaging/kit/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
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
