/*
 * Checks how RenderLensFlare turns a relative position and size into pixels, paints the flare into
 * a layer of its own and adds that layer to the main buffer and, in stereo mode, to the second
 * eye. Expected layers are painted by a separate CLensFlare given the pixel values directly. The
 * layer has three bytes per pixel and the image buffers four, hence the two strides in the loops.
 * Rendering adds to whatever the main buffer holds, so tests that render twice fill it again in
 * between.
 */
#include "composition/Composition.h"
#include "composition/LensFlare.h"
#include "imaging/kit/WorkerPool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Takes a copy of the pixels, so that an image changed in place can be compared with its earlier
// state.
std::vector<std::uint8_t> Bytes(const CDib32& image)
{
    return std::vector<std::uint8_t>(image.GetBits(),
                                     image.GetBits() + static_cast<std::size_t>(image.GetWidth()) * image.GetHeight() * 4);
}

// A composition whose main buffer is width x height in one grey.
void PrepareMain(CComposition& composition, int width, int height, int grey)
{
    composition.m_main.Create(width, height);
    composition.m_main.Fill(RGB(grey, grey, grey), 255);
}

} // namespace

TEST(CompositionFlare, PaintsTheLayerAtRelativePositionAndSize)
{
    CComposition composition;
    PrepareMain(composition, 1000, 120, 40);
    composition.m_dFlareX = 0.3;
    composition.m_dFlareY = 0.6;
    composition.m_dFlareSize = 0.05;
    composition.RenderLensFlare(0); // a new size forces the painting

    // The same flare painted directly: source (300, 72), size 50 pixels.
    CRgbBuffer expected;
    expected.Create(1000, 120);
    CLensFlare flare;
    flare.SetTarget(expected.GetBits(), 1000, 120, 3);
    // Position scales with each side, 0.3 * 1000 = 300 and 0.6 * 120 = 72, while the size follows
    // the 1000 and not the 120: 0.05 * 1000 = 50.
    ASSERT_EQ(flare.Render(300, 72, 50), 1);
    EXPECT_EQ(flare.streakRadius, 80);
    EXPECT_FLOAT_EQ(flare.GetGlowRadius(0), 24.0f);
    EXPECT_FLOAT_EQ(flare.GetElement(11).radius, 320.0f);
    ASSERT_TRUE(composition.m_flareLayer.IsValid());
    EXPECT_EQ(0, std::memcmp(composition.m_flareLayer.GetBits(), expected.GetBits(), 1000 * 120 * 3));

    // The main buffer got the layer added, saturating; alpha untouched.
    const std::uint8_t* m = composition.m_main.GetBits();
    const std::uint8_t* l = expected.GetBits();
    for (std::size_t i = 0; i < 1000 * 120; ++i) {
        // A layer value of 230 over the grey 40 would make 270 and must stop at 255 instead of
        // wrapping round to 14.
        ASSERT_EQ(m[i * 4 + 0], std::min(255, 40 + l[i * 3 + 0]));
        ASSERT_EQ(m[i * 4 + 2], std::min(255, 40 + l[i * 3 + 2]));
        ASSERT_EQ(m[i * 4 + 3], 255);
    }

    // Without force and at the same size the layer is only added again.
    composition.m_dFlareX = 0.9;
    PrepareMain(composition, 1000, 120, 40);
    composition.RenderLensFlare(0);
    EXPECT_EQ(0, std::memcmp(composition.m_flareLayer.GetBits(), expected.GetBits(), 1000 * 120 * 3));
}

// A flare moved and painted again on the layer it had: the layer holds the new flare alone, on
// every row, however the rows are shared out.
TEST(CompositionFlare, AMovedFlareLeavesNoTraceOfTheOldOne)
{
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        CWorkerPool::Instance().SetThreadCount(threads);
        CComposition composition;
        PrepareMain(composition, 300, 200, 40);
        composition.m_dFlareX = 0.2;
        composition.m_dFlareY = 0.85;
        composition.m_dFlareSize = 0.1;
        // The first flare sits at (60, 170), low on the left, and the second at (240, 20), high on
        // the right, so leftovers of the first would stand out in rows far from the new centre.
        composition.RenderLensFlare(1);
        composition.m_dFlareX = 0.8;
        composition.m_dFlareY = 0.1;
        PrepareMain(composition, 300, 200, 40);
        composition.RenderLensFlare(1);

        // Starts from zeros and gets only the second flare: 0.8 * 300 = 240, 0.1 * 200 = 20 and
        // size 0.1 * 300 = 30.
        std::vector<std::uint8_t> expected(300 * 200 * 3, 0);
        CLensFlare flare;
        flare.SetTarget(expected.data(), 300, 200, 3);
        ASSERT_EQ(flare.Render(240, 20, 30), 1);
        ASSERT_TRUE(composition.m_flareLayer.IsValid());
        const std::uint8_t* layer = composition.m_flareLayer.GetBits();
        for (int y = 0; y < 200; ++y)
            ASSERT_EQ(0, std::memcmp(layer + y * 300 * 3, expected.data() + y * 300 * 3, 300 * 3)) << "row " << y;
    }
    CWorkerPool::Instance().Start(0);
}

TEST(CompositionFlare, SizeZeroOrBadNumbersClearTheFlare)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double x, y, size;
    };
    for (const Case c : {Case{0.5, 0.5, 0.0}, Case{0.5, 0.5, -0.2}, Case{nan, 0.5, 0.1}, Case{0.5, inf, 0.1},
                         Case{0.5, 0.5, inf}, Case{0.5, 0.5, nan}}) {
        CComposition composition;
        PrepareMain(composition, 40, 30, 10);
        // A layer exists beforehand, so the check below proves that it is dropped and not merely
        // never made.
        composition.m_flareLayer.Create(40, 30);
        const std::vector<std::uint8_t> before = Bytes(composition.m_main);
        composition.m_dFlareX = c.x;
        composition.m_dFlareY = c.y;
        composition.m_dFlareSize = c.size;
        composition.RenderLensFlare(1);
        EXPECT_FALSE(composition.m_flareLayer.IsValid()) << c.x << " " << c.y << " " << c.size;
        // A bad position also sets the size to 0, even where the size itself was a usable 0.1.
        EXPECT_EQ(composition.m_dFlareSize, 0.0);
        EXPECT_EQ(Bytes(composition.m_main), before);
    }

    CComposition empty; // no main buffer: nothing at all
    empty.m_dFlareSize = 0.1;
    empty.RenderLensFlare(1);
    // The size is kept here: a missing main buffer ends the call before the flare settings are
    // touched.
    EXPECT_EQ(empty.m_dFlareSize, 0.1);
}

TEST(CompositionFlare, FarPositionsAndHugeSizesAreClampedBeforeBecomingPixels)
{
    CComposition composition;
    PrepareMain(composition, 40, 30, 10);
    // These values are finite, so unlike infinity they still give a flare. Converting 1e300 to int
    // is undefined in C++, so the limit has to be applied while the value is still a double.
    composition.m_dFlareX = 1e300;
    composition.m_dFlareY = -1e300;
    composition.m_dFlareSize = 1e300;
    composition.RenderLensFlare(1);
    EXPECT_TRUE(composition.m_flareLayer.IsValid());
}

TEST(CompositionFlare, AddsIntoBothEyesAndNeverDarkens)
{
    CComposition composition;
    PrepareMain(composition, 64, 48, 255);
    // This is the one byte with room to rise. It starts at 0 and so ends as exactly the layer's
    // value, while all the others are already full.
    composition.m_main.GetBits()[0] = 0;
    composition.BeginStereoMode();
    // On black the sum equals the layer itself, and the unusual alpha of 7 would reveal any write
    // to that channel.
    composition.m_secondEye.Fill(RGB(0, 0, 0), 7);
    composition.m_dFlareX = 0.5;
    composition.m_dFlareY = 0.5;
    composition.m_dFlareSize = 0.2;
    composition.RenderLensFlare(1);

    const std::uint8_t* layer = composition.m_flareLayer.GetBits();
    const std::uint8_t* main = composition.m_main.GetBits();
    const std::uint8_t* eye = composition.m_secondEye.GetBits();
    EXPECT_EQ(main[0], layer[0]);
    for (std::size_t i = 1; i < 64 * 48 * 4; ++i)
        ASSERT_EQ(main[i], 255) << "a channel at 255 stays 255";
    for (std::size_t i = 0; i < 64 * 48; ++i) {
        ASSERT_EQ(eye[i * 4 + 1], layer[i * 3 + 1]);
        ASSERT_EQ(eye[i * 4 + 3], 7);
    }
}
