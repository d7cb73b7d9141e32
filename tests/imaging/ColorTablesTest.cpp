/*
 * Checks lookup-table and hue, saturation and lightness arithmetic against values worked out by
 * hand. A setter fills 256-entry tables, the apply calls map pixel bytes through them, and the
 * tests read the tables back through the getters. The histogram puts its counts into those same
 * tables, so a table has to be used or copied before the histogram runs. The last test chains
 * these steps on noise and compares one thread with eight, and its fixture resets the shared
 * worker pool afterwards.
 */
#include "imaging/ColorTables.h"
#include "imaging/kit/WorkerPool.h"

#include "tests/support/TestImages.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the 256 entries, so a snapshot such as steep keeps its values when a later setter fills
// the table again.
std::vector<int> Table(const int* t) { return std::vector<int>(t, t + 256); }

// Takes a plain function pointer, so the lambdas passed in must not capture anything.
std::vector<int> Ramp(int (*f)(int))
{
    std::vector<int> v(256);
    for (int i = 0; i < 256; ++i)
        v[i] = f(i);
    return v;
}

// The pool is a process-wide singleton. Resetting it in TearDown also covers a test body that a
// failed ASSERT ends early, so the thread count does not leak into later tests.
class ColorThreads : public ::testing::Test {
protected:
    void TearDown() override { CWorkerPool::Instance().SetThreadCount(0); }
};

} // namespace

TEST(ColorTables, BrightnessContrastTable)
{
    const auto identity = Ramp([](int i) { return i; });
    CColorTables t;
    EXPECT_EQ(Table(t.GetRedTable()), identity);
    EXPECT_EQ(Table(t.GetFourthTable()), std::vector<int>(256, 0));
    t.SetBrightnessContrast(0, 0);
    EXPECT_EQ(Table(t.GetRedTable()), identity);
    // Full brightness lifts even entry 0 to 255, and the entries above it are clipped there; -255
    // does the same towards 0.
    t.SetBrightnessContrast(255, 0);
    EXPECT_EQ(Table(t.GetRedTable()), std::vector<int>(256, 255));
    t.SetBrightnessContrast(-255, 0);
    EXPECT_EQ(Table(t.GetRedTable()), std::vector<int>(256, 0));
    EXPECT_EQ(Table(t.GetGreenTable()), identity); // only the red table is filled

    // From contrast 115 up the exponent is 10: 115 and 127 give one table, an S-curve about 128.
    t.SetBrightnessContrast(0, 115);
    const auto steep = Table(t.GetRedTable());
    t.SetBrightnessContrast(0, 127);
    EXPECT_EQ(Table(t.GetRedTable()), steep);
    EXPECT_EQ(steep[0], 0);
    EXPECT_EQ(steep[255], 255);
    EXPECT_LT(steep[100], 30);
    EXPECT_GT(steep[155], 225);
    t.SetBrightnessContrast(0, -127); // exponent 0: everything mid-grey
    EXPECT_EQ(Table(t.GetRedTable()), std::vector<int>(256, 128));
}

TEST(ColorTables, LevelsTables)
{
    CColorTables t;
    t.SetBrightnessContrast(40, 20);
    const auto before = Table(t.GetRedTable());
    // Neutral red levels must keep the brightness and contrast result: a setter that started again
    // from the identity would fail here.
    t.SetLevelsRed(0, 255, 0, 255, 1.0);
    EXPECT_EQ(Table(t.GetRedTable()), before);

    // Swapped output limits are valid and invert the channel.
    t.SetLevelsGreen(0, 255, 255, 0, 1.0);
    EXPECT_EQ(Table(t.GetGreenTable()), Ramp([](int i) { return 255 - i; }));

    t.SetLevelsBlue(100, 100, 0, 255, 1.0); // no division: f = 255 v - 100
    const auto step = Table(t.GetBlueTable());
    // With v = i / 255, f is i - 100. Entry 99 gives -1 and is held at 0, entry 100 gives 0, and
    // entry 101 gives 1, which becomes 255.
    EXPECT_EQ(step[99], 0);
    EXPECT_EQ(step[100], 0);
    EXPECT_EQ(step[101], 255);

    CColorTables a, b;
    a.SetLevelsRed(10, 200, 5, 250, 0.0); // gamma 0: no gamma
    b.SetLevelsRed(10, 200, 5, 250, 1.0);
    EXPECT_EQ(Table(a.GetRedTable()), Table(b.GetRedTable()));
    a.SetLevelsRed(0, 255, 0, 255, 2.0); // gamma 2 lifts the mid-tones: 255 × 0.5^0.5 + 0.5
    // 255 × sqrt(128 / 255) is about 180.7; adding 0.5 before truncating gives 181. The end points
    // stay put because 0 and 1 are unchanged by the power.
    EXPECT_EQ(a.GetRedTable()[128], 181);
    EXPECT_EQ(a.GetRedTable()[0], 0);
    EXPECT_EQ(a.GetRedTable()[255], 255);
}

TEST(ColorTables, AppliersAndHistogram)
{
    CColorTables t;
    t.SetLevelsRed(0, 255, 255, 0, 1.0);   // red inverted
    t.SetLevelsBlue(0, 255, 0, 0, 1.0);    // blue to 0
    // Pixels are blue first, so byte 0 goes through the blue table and byte 2 through the red one:
    // 10 becomes 0 and 30 becomes 225. Byte 3 is left alone although the fourth table starts out
    // as zeros.
    Bytes px{10, 20, 30, 40, 200, 100, 0, 7};
    t.Apply(px.data(), 2, 1);
    EXPECT_EQ(px, (Bytes{0, 20, 225, 40, 0, 100, 255, 7}));
    // The master pass sends all three colour bytes through the red table, here the inversion: 0,
    // 20, 225 become 255, 235, 30.
    t.ApplyMaster(px.data(), 2, 1);
    EXPECT_EQ(px, (Bytes{255, 235, 30, 40, 255, 155, 0, 7}));
    // A null pixel pointer must be tolerated; returning normally is the whole check.
    t.Apply(nullptr, 2, 1);

    const Bytes rgb{1, 2, 3, 3, 2, 1, 9, 9, 9};
    // The counts replace the levels set above. The fourth table counts the largest channel of each
    // pixel: the maxima are 3, 3 and 9, hence two at 3, one at 9 and none at 1.
    t.ComputeHistogram(rgb.data(), 3, 1, 3);
    EXPECT_EQ(t.GetRedTable()[1], 1);
    EXPECT_EQ(t.GetRedTable()[3], 1);
    EXPECT_EQ(t.GetGreenTable()[2], 2);
    EXPECT_EQ(t.GetBlueTable()[9], 1);
    EXPECT_EQ(t.GetFourthTable()[3], 2);
    EXPECT_EQ(t.GetFourthTable()[9], 1);
    EXPECT_EQ(t.GetFourthTable()[1], 0);
}

TEST(ColorTables, HslHelpers)
{
    // Hue spans the full circle in 0..255 and is truncated: yellow at 60° is 42.5 and comes back
    // as 42, magenta at 300° is 212.5 and comes back as 212. Grey has no hue and reports 0.
    struct Case {
        int r, g, b, h, l, s;
    } cases[] = {{90, 90, 90, 0, 90, 0}, {255, 0, 0, 0, 127, 255}, {0, 255, 0, 85, 127, 255},
                 {0, 0, 255, 170, 127, 255}, {255, 255, 0, 42, 127, 255}, {255, 1, 255, 212, 128, 254}};
    for (const Case& c : cases) {
        int h, l, s;
        CColorTables::RgbToHsl255(c.r, c.g, c.b, h, l, s);
        EXPECT_EQ(h, c.h) << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(l, c.l);
        EXPECT_EQ(s, c.s);
    }
    int r, g, b;
    // Saturation 0 ignores the hue and returns the lightness on the channels.
    CColorTables::HslToRgb255(77, 140, 0, r, g, b);
    EXPECT_EQ(r, 140);
    EXPECT_EQ(b, 140);
    // Lightness 128 already takes the upper formula for m2.
    const struct {
        int h, l, s, r, g, b;
    } back[] = {{0, 128, 100, 177, 78, 78}, {60, 128, 200, 145, 227, 28}, {170, 127, 200, 27, 27, 226},
                {100, 200, 150, 167, 232, 190}};
    // First row: m2 = 128 + 100 - 128 × 100 / 255 = 177.8, truncated to 177, and m1 = 2 × 128 -
    // 177.8 = 78.2, truncated to 78. The lower formula, 128 × (1 + 100 / 255), would give 178.
    for (const auto& c : back) {
        CColorTables::HslToRgb255(c.h, c.l, c.s, r, g, b);
        EXPECT_EQ((std::array{r, g, b}), (std::array{c.r, c.g, c.b})) << c.h << "," << c.l << "," << c.s;
    }
    EXPECT_EQ(CColorTables::HueToChannel255(0.0, 1.0, 300.0), 255); // 300 - 255 = 45: the plateau
    EXPECT_EQ(CColorTables::HueToChannel255(0.0, 2.0, 100.0), 255); // clamped
}

TEST(ColorTables, HueSaturationLightness)
{
    CColorTables t;
    Bytes grey{0, 0, 0, 1, 50, 50, 50, 2, 255, 255, 255, 3};
    const Bytes greyCopy = grey;
    // Zero shifts must bring greys back exactly, black and white included, with byte 3 kept.
    t.ApplyHueSaturation(grey.data(), nullptr, 3, 1, 4, 0, 0, 0, false, true);
    EXPECT_EQ(grey, greyCopy);

    Bytes black{0, 0, 0};
    // Lightness +100 takes black only to 127, not to white.
    t.ApplyHueSaturation(black.data(), nullptr, 1, 1, 3, 0, 100, 0, false, false);
    EXPECT_EQ(black, (Bytes{127, 127, 127}));

    // Saturation -100 gives s = -255: every pixel grey, fully saturated ones included.
    Bytes colours = testkit::NoiseBytes(64 * 3, 8);
    colours[0] = 255, colours[1] = 0, colours[2] = 0;
    t.ApplyHueSaturation(colours.data(), nullptr, 64, 1, 3, 0, 0, -100, false, false);
    for (int i = 0; i < 64; ++i)
        ASSERT_TRUE(colours[3 * i] == colours[3 * i + 1] && colours[3 * i + 1] == colours[3 * i + 2]) << i;
    // Positive saturation scales S by (s + 255) / 255 and holds it at 255.
    for (const auto& [percent, want] : {std::pair{100, Bytes{250, 0, 0}}, {50, Bytes{237, 12, 12}}}) {
        // Here L = 125 and S = 153. At 100 percent S would be 306 and is held at 255, which gives
        // 250 and 0. At 50 percent s is 127, so S = 153 × 382 / 255 = 229, which gives 237 and 12.
        Bytes red{200, 50, 50};
        t.ApplyHueSaturation(red.data(), nullptr, 1, 1, 3, 0, 0, percent, false, false);
        EXPECT_EQ(red, want) << percent;
    }
    // Blue-first with a mask: alpha 0 keeps the bytes but for the >> 8 scaling.
    Bytes px{255, 128, 0, 9, 10, 200, 30, 9};
    const Bytes mask{0, 0, 0, 0, 0, 0, 0, 255};
    t.ApplyHueSaturation(px.data(), mask.data(), 2, 1, 4, 90, 0, 0, false, true);
    // Alpha 0 weights the old byte by 255: 255 × 255 >> 8 = 254 and 128 × 255 >> 8 = 127.
    EXPECT_EQ(px[0], 254);
    EXPECT_EQ(px[1], 127);
    EXPECT_EQ(px[2], 0);
    EXPECT_EQ(px[3], 9);
    EXPECT_EQ(px[7], 9);
    // A mask is read at byte 3 of 4-byte pixels only.
    Bytes three{1, 2, 3};
    // With 3-byte pixels and a mask the bytes stay exact; even the >> 8 scaling would have turned
    // 1 into 0.
    t.ApplyHueSaturation(three.data(), mask.data(), 1, 1, 3, 90, 0, 0, false, true);
    EXPECT_EQ(three, (Bytes{1, 2, 3}));

    // Colorize: one hue and saturation for every pixel, lightness from the channel mean.
    Bytes c{0, 0, 0, 90, 90, 90};
    t.ApplyHueSaturation(c.data(), nullptr, 2, 1, 3, 0, 0, 0, true, false);
    EXPECT_EQ(c[0], 0);
    EXPECT_LT(c[3], c[5]); // hue 180°: red lowest, green highest
    EXPECT_LE(c[5], c[4]);
}

TEST_F(ColorThreads, SameBytesOnOneThreadAndOnEight)
{
    // Neither 173 nor 91 divides by 8, so eight equal shares are impossible.
    const Bytes input = testkit::NoiseBytes(173 * 91 * 4, 5);
    std::vector<Bytes> out;
    for (int threads : {1, 8}) {
        CWorkerPool::Instance().SetThreadCount(threads);
        CColorTables t;
        t.SetLevelsGreen(20, 230, 10, 240, 1.7);
        Bytes p = input;
        t.Apply(p.data(), 173, 91);
        // The noise doubles as the mask, so its byte 3 supplies many blend weights. Each step
        // works on the previous result, which carries an early difference through to the end.
        t.ApplyHueSaturation(p.data(), input.data(), 173, 91, 4, 33, -20, 45, false, true);
        t.ComputeHistogram(p.data(), 173, 91, 4);
        // Appending the histogram lets one comparison cover both the pixels and the counts.
        p.insert(p.end(), t.GetFourthTable(), t.GetFourthTable() + 256);
        out.push_back(std::move(p));
    }
    EXPECT_EQ(out[0], out[1]);
}
