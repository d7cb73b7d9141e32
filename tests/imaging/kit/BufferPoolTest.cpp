#include "imaging/kit/BufferPool.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

constexpr std::size_t kBig = CBufferPool::kMinPooled;

class BufferPoolTest : public ::testing::Test {
protected:
    void SetUp() override { pool.Trim(); }
    void TearDown() override
    {
        pool.SetKeepLimit(std::size_t(1) << 40);
        pool.Trim();
    }
    CBufferPool& pool = CBufferPool::Instance();
};

// A released big block comes back for a request it holds; a request it would hold twice over
// is not served from it, and the unusable block goes back to the system first. Small blocks are
// never kept.
TEST_F(BufferPoolTest, ReusesBigBlocksOfAFittingSize)
{
    std::uint8_t* block = pool.Allocate(3 * kBig);
    ASSERT_NE(block, nullptr);
    std::memset(block, 7, 3 * kBig);
    pool.Release(block);
    EXPECT_GE(pool.GetKeptBytes(), 3 * kBig);
    std::uint8_t* again = pool.Allocate(2 * kBig + 1);
    EXPECT_EQ(again, block);
    EXPECT_EQ(pool.GetKeptBytes(), 0u);
    pool.Release(again);

    std::uint8_t* tiny = pool.Allocate(kBig);
    ASSERT_NE(tiny, nullptr);
    EXPECT_EQ(pool.GetKeptBytes(), 0u);
    pool.Release(tiny);
    EXPECT_GE(pool.GetKeptBytes(), kBig);

    std::uint8_t* small = pool.Allocate(100);
    ASSERT_NE(small, nullptr);
    const std::size_t kept = pool.GetKeptBytes();
    pool.Release(small);
    EXPECT_EQ(pool.GetKeptBytes(), kept);
    pool.Trim();
    EXPECT_EQ(pool.GetKeptBytes(), 0u);
}

// Pool blocks are malloc blocks and the pool keeps malloc blocks it did not hand out.
TEST_F(BufferPoolTest, MixesWithMalloc)
{
    std::free(pool.Allocate(kBig));
    void* foreign = std::malloc(kBig);
    pool.Release(foreign);
    EXPECT_EQ(pool.Allocate(kBig), foreign);
    pool.Release(foreign);
}

#if !defined(__SANITIZE_ADDRESS__) // the sanitizer's allocator maps in its own way
// A big block that malloc mapped and freed would raise malloc's threshold for mapping to its size,
// and a later pooled block taken on another thread would come from that thread's heap, where it
// stays resident after the pool frees it. Pooled blocks are mapped on their own whatever came
// before, and freeing them returns them.
TEST_F(BufferPoolTest, PooledBlocksAreMappedOnTheirOwnOnAnyThread)
{
    void* raiser = std::malloc(6 * kBig);
    ASSERT_NE(raiser, nullptr);
    std::memset(raiser, 1, 6 * kBig);
    std::free(raiser);

    const std::size_t mapped = mallinfo2().hblkhd;
    std::uint8_t* block = nullptr;
    std::thread([&] {
        // The thread's heap starts small (a heap made for a first request is made to hold it).
        pool.Release(pool.Allocate(64));
        block = pool.Allocate(2 * kBig);
    }).join();
    ASSERT_NE(block, nullptr);
    EXPECT_GE(mallinfo2().hblkhd, mapped + 2 * kBig);
    pool.Release(block);
    pool.Trim();
    EXPECT_LE(mallinfo2().hblkhd, mapped);
}
#endif

TEST_F(BufferPoolTest, KeepLimitAndIdleTrim)
{
    std::uint8_t* a = pool.Allocate(kBig);
    std::uint8_t* b = pool.Allocate(kBig);
    pool.SetKeepLimit(kBig + kBig / 2);
    pool.Release(a);
    pool.Release(b);  // over the limit: the older block goes
    EXPECT_LE(pool.GetKeptBytes(), kBig + kBig / 2);
    EXPECT_GT(pool.GetKeptBytes(), 0u);

    pool.TrimIfIdle(std::chrono::hours(1));
    EXPECT_GT(pool.GetKeptBytes(), 0u);
    pool.TrimIfIdle(std::chrono::steady_clock::duration::zero());
    EXPECT_EQ(pool.GetKeptBytes(), 0u);
}

} // namespace
