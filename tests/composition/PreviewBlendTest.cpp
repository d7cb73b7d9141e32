#include "composition/PreviewBlend.h"

#include "imaging/Dib32.h"
#include "tests/support/TestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// An object of noise whose alpha is opaque in an ellipse, noisy around it and 0 in the corners.
void MakeObject(CDib32& object, int w, int h, std::uint32_t seed)
{
    testkit::MakeNoise(object, w, h, seed);
    std::uint8_t* p = object.GetBits();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double dx = (x + 0.5) / w - 0.5, dy = (y + 0.5) / h - 0.5;
            const double r = dx * dx + dy * dy;
            std::uint8_t& a = p[(static_cast<std::size_t>(y) * w + x) * 4 + 3];
            a = r < 0.12 ? 255 : r < 0.2 ? a : 0;
        }
}

CPreviewBlend::Placement Place(int W, int H, int w, int h, int left, int top)
{
    return {left, top, std::max(0, -left), std::min(w, W - left), std::max(0, -top), std::min(h, H - top)};
}

} // namespace

TEST(PreviewBlend, WindowsGiveTheWholeImageBytes)
{
    // Odd and even sizes; the object inside, across each edge, over the whole image and touching
    // the edges; every depth from one level to more levels than the image has; with and without
    // ambient and at part opacity. One blender serves every case, as across a dialog's previews.
    struct Case {
        int W, H, w, h, left, top;
    };
    const Case cases[] = {
        {61, 47, 23, 17, 20, 15}, {61, 47, 23, 17, -9, -5}, {61, 47, 23, 17, 50, 38}, {64, 32, 80, 50, -7, -9},
        {64, 32, 64, 32, 0, 0},   {64, 32, 10, 32, 54, 0},  {9, 5, 4, 3, 2, 1},       {61, 47, 1, 1, 30, 20},
    };
    CPreviewBlend blend;
    for (const Case& c : cases) {
        CDib32 backdrop32;
        testkit::MakeNoise(backdrop32, c.W, c.H, static_cast<std::uint32_t>(c.W + c.left));
        Bytes backdrop(static_cast<std::size_t>(c.W) * c.H * 3);
        backdrop32.CopyTo24Bit(backdrop.data(), c.W, c.H);
        CDib32 object;
        MakeObject(object, c.w, c.h, static_cast<std::uint32_t>(c.h + c.top));
        const CPreviewBlend::Placement at = Place(c.W, c.H, c.w, c.h, c.left, c.top);
        for (int depth : {1, 2, 4, 10})
            for (double ambient : {0.0, 0.6})
                for (double opacity : {1.0, 0.45}) {
                    CDib32 want, got;
                    want.Copy(object);
                    got.Copy(object);
                    CPreviewBlend::BlendWhole(backdrop.data(), c.W, c.H, want, at, depth, opacity, ambient);
                    blend.Blend(backdrop.data(), c.W, c.H, got, at, depth, opacity, ambient);
                    ASSERT_EQ(0, std::memcmp(want.GetBits(), got.GetBits(),
                                             static_cast<std::size_t>(c.w) * c.h * 4))
                        << c.W << "x" << c.H << " object at " << c.left << "," << c.top << " depth " << depth
                        << " ambient " << ambient << " opacity " << opacity;
                }
    }
}

TEST(PreviewBlend, AChangedBackdropIsTakenAgain)
{
    // The kept pyramids belong to one backdrop: a backdrop changed in place, even by one byte far
    // from the object, gives the whole-image result of the new one.
    const int W = 48, H = 40, w = 12, h = 10;
    CDib32 backdrop32;
    testkit::MakeNoise(backdrop32, W, H, 3);
    Bytes backdrop(static_cast<std::size_t>(W) * H * 3);
    backdrop32.CopyTo24Bit(backdrop.data(), W, H);
    CDib32 object;
    MakeObject(object, w, h, 8);
    const CPreviewBlend::Placement at = Place(W, H, w, h, 30, 24);
    CPreviewBlend blend;
    CDib32 first;
    first.Copy(object);
    blend.Blend(backdrop.data(), W, H, first, at, 6, 1.0, 0.0);

    backdrop[0] ^= 0xff;
    CDib32 want, got;
    want.Copy(object);
    got.Copy(object);
    CPreviewBlend::BlendWhole(backdrop.data(), W, H, want, at, 6, 1.0, 0.0);
    blend.Blend(backdrop.data(), W, H, got, at, 6, 1.0, 0.0);
    EXPECT_EQ(0, std::memcmp(want.GetBits(), got.GetBits(), static_cast<std::size_t>(w) * h * 4));
    EXPECT_NE(0, std::memcmp(first.GetBits(), got.GetBits(), static_cast<std::size_t>(w) * h * 4));
}

TEST(PreviewBlend, AmbientDrawsTheCoarsestBandTowardsTheBackdropByItsFullShare)
{
    // A flat object over the whole of a flat backdrop: every band but the coarsest is empty, and
    // the coarsest takes the backdrop's colour by the ambient share t = (k - 3) / (n - 4) x ambient,
    // the whole ambient at k = n - 1; below five levels ambient takes no part. The result is that
    // mixed colour over the backdrop by the opacity.
    const int W = 96, H = 64;
    const int back[3] = {200, 40, 90}, own[3] = {20, 180, 250};
    Bytes backdrop(static_cast<std::size_t>(W) * H * 3);
    for (std::size_t i = 0; i < backdrop.size(); ++i)
        backdrop[i] = static_cast<std::uint8_t>(back[2 - i % 3]); // blue, green, red as the buffers hold them
    CDib32 object;
    object.Create(W, H);
    for (int i = 0; i < W * H; ++i) {
        std::uint8_t* p = object.GetBits() + static_cast<std::size_t>(i) * 4;
        p[0] = static_cast<std::uint8_t>(own[2]);
        p[1] = static_cast<std::uint8_t>(own[1]);
        p[2] = static_cast<std::uint8_t>(own[0]);
        p[3] = 255;
    }
    const CPreviewBlend::Placement at = Place(W, H, W, H, 0, 0);
    struct Case {
        int depth;
        double ambient, opacity, share; // share: the backdrop's part of the object's colour
    };
    const Case cases[] = {
        {4, 0.6, 1.0, 0.0}, {5, 0.6, 1.0, 0.6}, {6, 0.25, 1.0, 0.25}, {6, 0.6, 0.5, 0.6}, {5, 0.0, 1.0, 0.0},
    };
    CPreviewBlend blend;
    for (const Case& c : cases)
        for (int whole = 0; whole < 2; ++whole) {
            CDib32 got;
            got.Copy(object);
            if (whole)
                CPreviewBlend::BlendWhole(backdrop.data(), W, H, got, at, c.depth, c.opacity, c.ambient);
            else
                blend.Blend(backdrop.data(), W, H, got, at, c.depth, c.opacity, c.ambient);
            for (int ch = 0; ch < 3; ++ch) {
                const double mixed = own[ch] + (back[ch] - own[ch]) * c.share;
                const double want = mixed * c.opacity + back[ch] * (1.0 - c.opacity);
                const std::uint8_t* p = got.GetBits() + (static_cast<std::size_t>(H / 2) * W + W / 3) * 4;
                EXPECT_NEAR(p[2 - ch], want, 2.5) << "depth " << c.depth << " ambient " << c.ambient << " opacity "
                                                  << c.opacity << " channel " << ch << (whole ? " whole" : "");
            }
        }
}
