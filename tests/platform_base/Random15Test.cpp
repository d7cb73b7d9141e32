#include "platform/base/Random15.h"

#include <gtest/gtest.h>

TEST(Random15, DrawsFifteenBitsInTheClassicSequence)
{
    // The C library sequence of the platform the program came from, seed 1.
    CRandom15 random(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
    for (int v : expected)
        EXPECT_EQ(random.Next(), v);

    random.Seed(0xFFFFFFFFu);
    int highest = 0;
    for (int i = 0; i < 100000; ++i) {
        const int v = random.Next();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, CRandom15::kMax);
        highest = std::max(highest, v);
    }
    EXPECT_GT(highest, 32000);
}
