/*
 * Checks a lens flare drawn straight into a caller's 3-byte pixels: SetTarget supplies the buffer
 * and its size, Render then takes the source position and a size, and the tests read back element
 * geometry and changed bytes.
 */
#include "composition/LensFlare.h"

#include "imaging/RgbBuffer.h"
#include "imaging/kit/WorkerPool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

TEST(LensFlare, SizesFollowTheReferenceLength)
{
    CRgbBuffer layer;
    layer.Create(1000, 40);
    CLensFlare flare;
    flare.SetTarget(layer.GetBits(), 1000, 40, 3);
    ASSERT_EQ(flare.Render(300, 20, 50), 1);
    EXPECT_EQ(flare.streakRadius, 80);
    EXPECT_FLOAT_EQ(flare.GetGlowRadius(0), 24.0f);
    EXPECT_FLOAT_EQ(flare.GetElement(11).radius, 320.0f);
    // Element 13 sits on the source mirrored about the centre (500, 20).
    EXPECT_EQ(flare.GetElement(13).centreX, 700);
    EXPECT_EQ(flare.GetElement(13).centreY, 20);
    // The source itself is lit, far corners are not.
    const std::uint8_t* src = layer.GetBits() + (20 * 1000 + 300) * 3;
    // Pixels are stored blue, green, red, so byte 2 is red.
    EXPECT_GT(src[2], 200);
    EXPECT_EQ(layer.GetBits()[(39 * 1000 + 999) * 3], 0);

    CLensFlare none;
    // Without a prior SetTarget, Render returns 0 instead of 1.
    EXPECT_EQ(none.Render(1, 1, 10), 0);
}

TEST(LensFlare, AtTheCentreEveryGhostFallsOnTheSourceAndSaturatedBytesStay)
{
    CRgbBuffer layer;
    layer.Create(64, 64);
    layer.Fill(RGB(255, 0, 0));
    CLensFlare flare;
    flare.SetTarget(layer.GetBits(), 64, 64, 3);
    // Half of 64 is 32, so the mirrored source is 2 × 32 − 32 = 32 on both axes.
    flare.Render(32, 32, 4);
    for (int i = 0; i < 19; ++i) {
        EXPECT_EQ(flare.GetElement(i).centreX, 32) << i;
        EXPECT_EQ(flare.GetElement(i).centreY, 32) << i;
    }
    for (int i = 0; i < 64 * 64; ++i)
        ASSERT_EQ(layer.GetBits()[i * 3 + 2], 255); // red never darkens
}

TEST(LensFlare, SameBytesWhateverTheThreadCount)
{
    // A row takes 300 × 3 = 900 bytes, already a multiple of 4, so tightly packed rows need no
    // padding.
    std::vector<std::uint8_t> one(300 * 200 * 3, 10), many(300 * 200 * 3, 10);
    for (auto [threads, buf] : {std::pair{1, &one}, std::pair{8, &many}}) {
        CWorkerPool::Instance().SetThreadCount(threads);
        CLensFlare flare;
        flare.SetTarget(buf->data(), 300, 200, 3);
        flare.Render(60, 150, 30);
    }
    // The pool is shared through Instance(), so a thread count set in the loop outlives it.
    CWorkerPool::Instance().Start(0);
    EXPECT_EQ(one, many);
}
