#include "imaging/PyramidKernels.h"
#include "imaging/ScratchSlots.h"
#include "imaging/kit/BufferPool.h"
#include "imaging/kit/WorkerPool.h"
#include "platform/base/MemoryException.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

class ScratchSlotsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        workers.SetThreadCount(4);
        pool.Trim();
    }
    void TearDown() override
    {
        pool.Trim();
        workers.Start(0);
    }
    CWorkerPool& workers = CWorkerPool::Instance();
    CBufferPool& pool = CBufferPool::Instance();
};

// A slot for each thread that can run the caller's chunks (one where they run inline), lent
// apart from each other, never more at once; the block goes back to the pool after the pass.
TEST_F(ScratchSlotsTest, OneDisjointSlotPerThreadFromThePool)
{
    const std::size_t bytes = CBufferPool::kMinPooled / 2 + 1;
    {
        CScratchSlots slots(bytes);
        ASSERT_EQ(slots.GetSlotCount(), 4u);
        std::vector<std::unique_ptr<CScratchSlots::Lease>> leases;
        std::vector<std::uint8_t*> taken;
        for (int i = 0; i < 4; ++i) {
            leases.push_back(std::make_unique<CScratchSlots::Lease>(slots));
            taken.push_back(leases.back()->Get());
        }
        std::sort(taken.begin(), taken.end());
        for (std::size_t i = 1; i < taken.size(); ++i)
            EXPECT_GE(static_cast<std::size_t>(taken[i] - taken[i - 1]), bytes);
        EXPECT_THROW(CScratchSlots::Lease extra(slots), CMemoryException);
        leases.pop_back();
        const CScratchSlots::Lease again(slots);
        EXPECT_EQ(pool.GetKeptBytes(), 0u);
    }
    EXPECT_GE(pool.GetKeptBytes(), 4 * bytes);

    const CWorkerPool::ScopedInline alone;
    EXPECT_EQ(CScratchSlots(100).GetSlotCount(), 1u);
}

// The pyramid passes take their rows' scratch from the pool: on planes wide enough for the four
// threads' rows to make a pooled block, that block is kept after the pass.
TEST_F(ScratchSlotsTest, PyramidPassesTakeTheirScratchFromThePool)
{
    const int width = 90000;
    std::vector<std::int16_t> wide(static_cast<std::size_t>(width) * 2 * 3, 100);
    std::vector<std::int16_t> half(static_cast<std::size_t>(width / 2) * 3);
    pyramid::Reduce(wide.data(), width, 2, half.data(), 3);
    EXPECT_GT(pool.GetKeptBytes(), 0u);

    pool.Trim();
    pyramid::Expand(half.data(), width / 2, 1, wide.data(), width, 2, 3, 3, 2);
    EXPECT_GT(pool.GetKeptBytes(), 0u);
    EXPECT_EQ(wide[3 * (width / 2)], 100);
}

} // namespace
