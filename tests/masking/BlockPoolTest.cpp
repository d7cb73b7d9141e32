#include "masking/BlockPool.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string g_poolMessage;
void RecordPoolError(const char* message) { g_poolMessage = message; }

TEST(BlockPool, ElementsKeepTheirPlaceAcrossBlocksAndTheIndexSpaceEnds)
{
    CBlockPool<int, 4> pool(RecordPoolError, 12);
    for (int k = 0; k < 12; ++k) {
        const std::uint32_t index = pool.Allocate();
        ASSERT_EQ(index, static_cast<std::uint32_t>(k));
        pool[index] = 100 + k;
    }
    for (std::uint32_t k = 0; k < 12; ++k)
        EXPECT_EQ(pool[k], static_cast<int>(100 + k));

    // A fourth block would pass the limit: reported, thrown, and the pool is left as it was.
    g_poolMessage.clear();
    EXPECT_THROW(pool.Allocate(), CMemoryException);
    EXPECT_EQ(g_poolMessage, "Not enough memory!");
    EXPECT_EQ(pool.Count(), 12u);
    EXPECT_EQ(pool[11], 111);
}

} // namespace
