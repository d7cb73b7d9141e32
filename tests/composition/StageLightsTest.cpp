/*
 * Drives a bank of ten stage lights through its public calls and checks exact bytes, handle points
 * and stored fields. Most tests start from a fresh CStageLights, change single fields through the
 * pointer GetLight returns, then run one path: rendering, the archive, or drawing followed by hit
 * testing and dragging. Rendering keeps the unlit picture inside the object, so the restore and
 * swap checks depend on which call ran before them. Hit tests follow a drawing pass, because they
 * take only a view point. The worker pool and the row shading switch are shared beyond one object,
 * so the tests that change them set them again before they compare or finish.
 */
#include "composition/StageLights.h"

#include "imaging/kit/Simd.h"
#include "imaging/kit/WorkerPool.h"
#include "platform/base/Archive.h"
#include "platform/base/DC.h"
#include "tests/support/TestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

namespace {

// A packed 24-bit bottom-up blue, green, red picture of one colour.
Bytes Flat24(int w, int h, std::uint8_t b, std::uint8_t g, std::uint8_t r)
{
    // The cast comes first so that the whole product is computed in std::size_t and not in int.
    Bytes px(static_cast<std::size_t>(w) * h * 3);
    for (std::size_t i = 0; i < px.size(); i += 3) {
        px[i] = b;
        px[i + 1] = g;
        px[i + 2] = r;
    }
    return px;
}

// Byte of channel c (0 blue, 1 green, 2 red) of the pixel at (x, y from the top).
int At24(const Bytes& px, int w, int h, int x, int y, int c) { return px[((h - 1 - y) * w + x) * 3 + c]; }

// Clears only the flags. Position, colour and type stay, so a light switched on again afterwards
// has its old settings.
void SwitchAllOff(CStageLights& lights)
{
    for (int i = 0; i < CStageLights::kLightCount; ++i)
        lights.GetLight(i)->on = 0;
}

// Copies the bytes because the doubles in the record are not aligned: the first double of light 7
// sits at 8 + 144 * 7 + 4 = 1020, which is not a multiple of 8.
double ReadDouble(const Bytes& b, std::size_t at)
{
    double v;
    std::memcpy(&v, b.data() + at, 8);
    return v;
}

// Reads four bytes in the machine's own byte order, the same way the tests write their altered
// records.
std::int32_t ReadInt(const Bytes& b, std::size_t at)
{
    std::int32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// Field by field (the record has padding, so no memcmp).
bool SameLight(const StageLight& a, const StageLight& b)
{
    // Exact comparison, with no tolerance: a value that went through the archive must come back
    // bit for bit, and a NaN would count as different.
    auto same = [](const double* x, const double* y, int n) { return std::equal(x, x + n, y); };
    return same(a.position, b.position, 3) && same(a.second, b.second, 3) && same(a.target, b.target, 3) &&
           same(a.colour, b.colour, 4) && a.intensity == b.intensity && a.on == b.on && a.diffuse == b.diffuse &&
           a.highlight == b.highlight && a.falloff == b.falloff && a.type == b.type;
}

} // namespace

TEST(StageLights, NewObjectHasLightZeroOnAndNineRandomLightsOff)
{
    CStageLights lights;
    EXPECT_EQ(lights.GetSelectedLight(), 0);
    EXPECT_EQ(lights.GetAmbient(), 0.2);
    const StageLight& first = *lights.GetLight(0);
    EXPECT_EQ(first.on, 1);
    EXPECT_EQ(first.position[0], 0.7);
    EXPECT_EQ(first.position[1], 0.7);
    EXPECT_EQ(first.position[2], 1.0);
    EXPECT_EQ(first.target[0], 0.4);
    EXPECT_EQ(first.target[1], 0.4);
    EXPECT_EQ(first.target[2], 0.25);
    EXPECT_EQ(first.second[0], 0.5);
    EXPECT_EQ(first.falloff, 30.0);

    // Start outside the allowed range of 0.2 to 0.8 from the far side, so the first position read
    // replaces both. The later check fails only if all eighteen coordinates are equal.
    double lowest = 1.0, highest = 0.0;
    for (int i = 1; i < CStageLights::kLightCount; ++i) {
        const StageLight& l = *lights.GetLight(i);
        EXPECT_EQ(l.on, 0);
        for (int a = 0; a < 2; ++a) {
            EXPECT_GE(l.position[a], 0.2);
            EXPECT_LE(l.position[a], 0.8);
            EXPECT_GE(l.target[a], 0.35);
            EXPECT_LE(l.target[a], 0.65);
            lowest = std::min(lowest, l.position[a]);
            highest = std::max(highest, l.position[a]);
        }
        EXPECT_EQ(l.position[2], 1.0);
        EXPECT_EQ(l.target[2], 0.25);
        EXPECT_EQ(l.second[2], 1.0);
        EXPECT_EQ(l.diffuse, 0.25);
        EXPECT_EQ(l.highlight, 0.6);
        EXPECT_EQ(l.type, 0);
    }
    // Random, not all in one place.
    EXPECT_LT(lowest, highest);
    // The valid indices are 0 to 9; the nearest index on either side gives a null pointer.
    EXPECT_EQ(lights.GetLight(10), nullptr);
    EXPECT_EQ(lights.GetLight(-1), nullptr);
}

TEST(StageLights, AddRemoveAndSelectCountSwitchedOnLights)
{
    CStageLights lights;
    // A mark that differs from the 0.25 of the other lights, to show at the end that removing and
    // adding a light leaves its settings alone.
    lights.GetLight(0)->diffuse = 0.7;
    for (int i = 1; i < 10; ++i)
        EXPECT_EQ(lights.AddLight(), 1);
    // All ten records are on now, so there is none left to switch on.
    EXPECT_EQ(lights.AddLight(), 0);

    EXPECT_EQ(lights.RemoveLight(3).found, 1);
    EXPECT_EQ(lights.GetLight(3)->on, 0);
    EXPECT_EQ(lights.SelectNthActiveLight(3), 4); // record 3 is off, so the 4th on is record 4
    EXPECT_EQ(lights.GetSelectedLight(), 4);
    // Positions count from 0 among the lights that are on. Nine are on, so 8 is the last valid
    // position, and a failed call leaves the selection as it was.
    EXPECT_EQ(lights.SelectNthActiveLight(9), -1);
    EXPECT_EQ(lights.GetSelectedLight(), 4);

    const CStageLights::FindResult none = lights.RemoveLight(20);
    EXPECT_EQ(none.found, 0);
    // With nothing found, the value equals the number of lights that are on, nine here.
    EXPECT_EQ(none.value, 9);

    // Removing the first frees record 0; adding switches it back on with its old settings.
    EXPECT_EQ(lights.RemoveLight(0).found, 1);
    // Records 1, 2 and 4 to 9 are still on, so the expected value is the lowest of them.
    EXPECT_EQ(lights.HasActiveLight().value, 1);
    // Records 0 and 3 are both free at this point; the lower one is taken.
    EXPECT_EQ(lights.AddLight(), 1);
    EXPECT_EQ(lights.GetLight(0)->on, 1);
    EXPECT_EQ(lights.GetLight(0)->diffuse, 0.7);

    SwitchAllOff(lights);
    EXPECT_EQ(lights.HasActiveLight().found, 0);
    // With no light on, the value is 10, one past the last index.
    EXPECT_EQ(lights.HasActiveLight().value, 10);
}

TEST(StageLights, CopyLightSettingsTakesTargetHeightButNotItsPlace)
{
    CStageLights lights;
    StageLight& source = *lights.GetLight(5);
    source.diffuse = 0.9;
    source.type = StageLight::blackHole;
    source.colour[1] = 0.5;
    source.target[0] = 0.61;
    source.target[2] = 0.8;
    source.position[0] = 0.33;
    source.on = 1;
    // A copy and not a reference, since the call below changes the record itself.
    StageLight before = *lights.GetLight(0);

    // The argument is the source; the destination is the selected light, which is 0 in a new
    // object.
    lights.CopyLightSettings(5);
    const StageLight& d = *lights.GetLight(0);
    EXPECT_EQ(d.diffuse, 0.9);
    EXPECT_EQ(d.type, StageLight::blackHole);
    EXPECT_EQ(d.colour[1], 0.5);
    // Only the height of the target, element 2, comes across. Elements 0 and 1 say where the light
    // is on the picture and stay, as the next two checks show.
    EXPECT_EQ(d.target[2], 0.8);
    EXPECT_EQ(d.target[0], before.target[0]);
    EXPECT_EQ(d.position[0], before.position[0]);
    EXPECT_EQ(d.on, 1);

    // Out of range or the selected light itself: nothing.
    before = d;
    lights.CopyLightSettings(0);
    lights.CopyLightSettings(10);
    lights.CopyLightSettings(-1);
    EXPECT_TRUE(SameLight(before, *lights.GetLight(0)));
}

TEST(StageLights, WhitePictureUnderTheFirstLight)
{
    // Every value worked out from the shading formulas for an 8 x 6 white picture.
    const int expected[6][8] = {
        {141, 145, 149, 151, 154, 155, 155, 154}, {146, 151, 155, 159, 162, 163, 163, 162},
        {151, 156, 163, 202, 227, 183, 171, 169}, {154, 160, 172, 255, 255, 233, 181, 174},
        {155, 161, 168, 184, 204, 193, 181, 176}, {154, 160, 166, 171, 176, 178, 177, 175},
    };
    // The first light's highlight lies at 0.46 of each side, about column 3.7 and row 2.8 here,
    // which is why the table reaches 255 at columns 3 and 4 of row 3.
    CStageLights lights;
    Bytes px = Flat24(8, 6, 255, 255, 255);
    lights.Render(px.data(), 8, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(At24(px, 8, 6, x, y, c), expected[y][x]) << x << "," << y << " channel " << c;

    // The unlit picture is kept: restoring gives white back.
    lights.RestoreUnlit(px.data(), 8, 6);
    EXPECT_EQ(px, Flat24(8, 6, 255, 255, 255));
}

// The tables agree with a sample position of x * 3 / 4. Column 1 gives 0.75: it rounds to pixel 1
// but keeps the fraction 0.75, so red is 40 * 0.25 + 80 * 0.75 = 70. Column 2 gives 1.5, rounds to
// 2 and keeps 0.5, so red is (80 + 120) / 2 = 100.
TEST(StageLights, SamplingUsesTheRoundedPixelWithTheUnroundedFraction)
{
    // Ambient 1 and no light: the output is the sampled picture. Red rises 40 a column, green 40
    // a row; column 3 samples between columns 2 and 3 with weights 0.75 and 0.25.
    const int red[4][4] = {{0, 70, 100, 89}, {0, 70, 100, 89}, {0, 70, 100, 89}, {0, 69, 99, 89}};
    // The entries of 69 and 89 are one below the exact 70 and 90. The table holds the bytes after
    // floating point error and conversion, so reordering the arithmetic can break it.
    const int green[4][4] = {{0, 0, 0, 0}, {70, 69, 70, 69}, {100, 100, 100, 100}, {89, 89, 90, 89}};
    Bytes px(4 * 4 * 3);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // The tables are written from the top row down while the picture is stored bottom row
            // first, hence 3 - y.
            std::uint8_t* p = &px[((3 - y) * 4 + x) * 3];
            // A constant channel must stay constant wherever it is sampled, which checks that the
            // weights add up to one.
            p[0] = 200;
            p[1] = static_cast<std::uint8_t>(40 * y);
            p[2] = static_cast<std::uint8_t>(40 * x);
        }
    CStageLights lights;
    SwitchAllOff(lights);
    lights.SetAmbient(1.0);
    lights.Render(px.data(), 4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(At24(px, 4, 4, x, y, 2), red[y][x]) << x << "," << y;
            EXPECT_EQ(At24(px, 4, 4, x, y, 1), green[y][x]) << x << "," << y;
            EXPECT_EQ(At24(px, 4, 4, x, y, 0), 200) << x << "," << y;
        }
}

TEST(StageLights, DarkCasesAndTheBlackHole)
{
    const Bytes grey = Flat24(16, 12, 128, 128, 128);
    {
        // No ambient and nothing lit: black, whether the lights are off or at intensity 0.
        CStageLights lights;
        lights.SetAmbient(0.0);
        Bytes px = grey;
        // The light is still switched on here, so this case covers intensity alone; the next one
        // restores the intensity and covers the switch alone.
        lights.GetLight(0)->intensity = 0.0;
        lights.Render(px.data(), 16, 12);
        EXPECT_EQ(px, Bytes(px.size(), 0));
        lights.GetLight(0)->intensity = 1.0;
        SwitchAllOff(lights);
        // Filled with grey again, so that the black left by the first render cannot satisfy the
        // check by itself.
        px = grey;
        lights.Render(px.data(), 16, 12);
        EXPECT_EQ(px, Bytes(px.size(), 0));
    }
    {
        // A black hole darkens the picture but brightens its own swatch.
        CStageLights lights;
        lights.GetLight(0)->type = StageLight::blackHole;
        Bytes px = grey;
        lights.Render(px.data(), 16, 12);
        // Starts at zero, so the lower bound below also proves that the preview wrote every byte.
        Bytes swatch(16 * 12 * 3, 0);
        lights.RenderLightPreview(swatch.data(), 16, 12, 0, 128);
        // 128 / 255 * 0.2 * 255 is 25.6, cut to 25: the byte that ambient light alone gives this
        // grey. It divides the two results, the picture at or below it and the swatch at or above
        // it.
        const int ambientOnly = static_cast<int>(128 / 255.0 * 0.2 * 255);
        int darker = 0, brighter = 0;
        for (std::size_t i = 0; i < px.size(); ++i) {
            EXPECT_LE(px[i], ambientOnly);
            // The comparison adds 0 or 1. The bounds alone would accept a light with no effect, so
            // at least one byte must lie strictly on the expected side.
            darker += px[i] < ambientOnly;
            EXPECT_GE(swatch[i], ambientOnly);
            brighter += swatch[i] > ambientOnly;
        }
        EXPECT_GT(darker, 0);
        EXPECT_GT(brighter, 0);
        // A switched-off light's swatch is black; an index outside 0..9 writes nothing.
        lights.GetLight(0)->on = 0;
        lights.RenderLightPreview(swatch.data(), 16, 12, 0, 128);
        EXPECT_EQ(swatch, Bytes(swatch.size(), 0));
        // Filled with 7, a value that neither a black nor an ambient swatch would leave, so any
        // write shows up.
        Bytes untouched(16 * 12 * 3, 7);
        lights.RenderLightPreview(untouched.data(), 16, 12, 10, 128);
        EXPECT_EQ(untouched, Bytes(untouched.size(), 7));
    }
}

TEST(StageLights, RenderVariantsAgreeAndFullResolutionKeepsAlpha)
{
    // Noise with uneven sides, 37 by 23, makes a swapped row, column or channel visible, which a
    // flat picture would hide.
    CDib32 noise;
    testkit::MakeNoise(noise, 37, 23, 5);
    const int w = 37, h = 23;
    CStageLights lights;
    lights.AddLight();
    lights.GetLight(1)->type = StageLight::natural;
    lights.GetLight(1)->colour[0] = 0.3;

    Bytes bgr(w * h * 3);
    // Kept apart from the lit copy, because it is compared with the restored picture at the end.
    noise.CopyTo24Bit(bgr.data(), w, h);
    Bytes lit = bgr;
    lights.Render(lit.data(), w, h);

    CDib32 full;
    full.Copy(noise);
    // Comes after Render has stored its unlit picture and before the restore, so the last check
    // would notice if this call had replaced it.
    lights.RenderFullResolution(full.GetBits(), w, h);
    Bytes rgbTopDown(w * h * 3);
    noise.CopyToRgbTopDown(rgbTopDown.data(), w, h);
    lights.RenderTopDown(rgbTopDown.data(), w, h);

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                const int want = At24(lit, w, h, x, y, c);
                // The 32-bit picture is stored bottom row first, like the 24-bit one, but with
                // four bytes a pixel.
                const std::size_t mem = static_cast<std::size_t>(h - 1 - y) * w + x;
                ASSERT_EQ(full.GetBits()[mem * 4 + c], want) << x << "," << y;
                // This buffer runs from the top row down and holds red first, so blue, channel 0,
                // is found at byte 2 - 0 = 2.
                ASSERT_EQ(rgbTopDown[(static_cast<std::size_t>(y) * w + x) * 3 + (2 - c)], want) << x << "," << y;
            }
    for (std::size_t i = 0; i < static_cast<std::size_t>(w) * h; ++i)
        ASSERT_EQ(full.GetBits()[i * 4 + 3], noise.GetBits()[i * 4 + 3]);
    // The full-resolution render neither used nor replaced the stored unlit picture.
    Bytes restored(w * h * 3);
    lights.RestoreUnlit(restored.data(), w, h);
    EXPECT_EQ(restored, bgr);
}

TEST(StageLights, RenderIsTheSameWhateverTheThreadCount)
{
    CDib32 noise;
    testkit::MakeNoise(noise, 64, 150, 9);
    Bytes src(64 * 150 * 3);
    noise.CopyTo24Bit(src.data(), 64, 150);
    CStageLights lights;
    // Light 0 is already on, so nine additions switch on all ten.
    for (int i = 0; i < 9; ++i)
        lights.AddLight();
    lights.GetLight(3)->type = StageLight::blackHole;

    CWorkerPool& pool = CWorkerPool::Instance();
    pool.SetThreadCount(1);
    Bytes one = src;
    lights.Render(one.data(), 64, 150);
    pool.SetThreadCount(5);
    // Taken from the source again, so both renders start from the same unlit bytes.
    Bytes many = src;
    lights.Render(many.data(), 64, 150);
    // The pool is a single shared instance, so a thread count left here would carry over into
    // later tests. It is started anew before the comparison.
    pool.Start(0);
    EXPECT_EQ(one, many);
}

TEST(StageLights, UnlitPictureIsTakenAgainForAnotherSizeAndSwapped)
{
    CStageLights lights;
    Bytes small = Flat24(4, 4, 10, 20, 30);
    lights.Render(small.data(), 4, 4);
    Bytes big = Flat24(6, 5, 1, 2, 3);
    Bytes bigLit = big;
    // The size differs from the stored 4 x 4 picture, so the unlit picture is taken from this
    // buffer instead.
    lights.Render(bigLit.data(), 6, 5);
    EXPECT_EQ(lights.GetUnlit().GetWidth(), 6);

    Bytes wrong = Flat24(4, 4, 9, 9, 9);
    lights.RestoreUnlit(wrong.data(), 4, 4); // sizes differ: nothing
    lights.SwapUnlit(wrong.data(), 4, 4);
    EXPECT_EQ(wrong, Flat24(4, 4, 9, 9, 9));

    Bytes swapped = bigLit;
    // The swap is an exchange: the buffer receives the unlit picture and the object keeps the lit
    // one. That is why the restore that follows gives back the lit bytes.
    lights.SwapUnlit(swapped.data(), 6, 5);
    EXPECT_EQ(swapped, big);
    lights.RestoreUnlit(swapped.data(), 6, 5);
    EXPECT_EQ(swapped, bigLit);
}

TEST(StageLights, RecordIs1452BytesWithLightIAt8Plus144I)
{
    CStageLights lights;
    lights.SetAmbient(0.35);
    // Gives the fields different values, so that two fields written in the wrong order would be
    // noticed.
    StageLight& l = *lights.GetLight(7);
    l.on = 1;
    l.diffuse = 0.11;
    l.highlight = 0.22;
    l.falloff = 44.0;
    l.type = StageLight::farLight;
    l.intensity = 0.55;
    const double colour[4] = {0.1, 0.2, 0.3, 0.4};
    std::copy(colour, colour + 4, l.colour);
    l.target[0] = 0.45;
    l.target[2] = 0.05;
    l.position[1] = 0.66;
    l.second[2] = 0.77;
    // The last record holds the last type: a black hole is stored and loaded like any other light.
    lights.GetLight(9)->on = 1;
    lights.GetLight(9)->type = StageLight::blackHole;

    CArchive out;
    lights.Serialize(out);
    const Bytes& b = out.Data();
    // 8 bytes of ambient level, ten lights of 144 bytes and a closing 4-byte integer make 8 + 1440
    // + 4 = 1452.
    ASSERT_EQ(b.size(), 1452u);
    ASSERT_EQ(CStageLights::kRecordBytes, 1452);
    EXPECT_EQ(ReadDouble(b, 0), 0.35);
    // Gives 1016. Within a light come the switch at 0, diffuse, highlight and falloff from 4, the
    // type at 28, the intensity at 32, four colour values from 40, then target, position and
    // second from 72, 96 and 120. Without padding that is 144 bytes, so the fields must be written
    // one by one.
    const std::size_t at = 8 + 144 * 7;
    EXPECT_EQ(ReadInt(b, at), 1);
    EXPECT_EQ(ReadDouble(b, at + 4), 0.11);
    EXPECT_EQ(ReadDouble(b, at + 12), 0.22);
    EXPECT_EQ(ReadDouble(b, at + 20), 44.0);
    EXPECT_EQ(ReadInt(b, at + 28), 3);
    EXPECT_EQ(ReadDouble(b, at + 32), 0.55);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(ReadDouble(b, at + 40 + 8 * c), colour[c]);
    EXPECT_EQ(ReadDouble(b, at + 72), 0.45);
    EXPECT_EQ(ReadDouble(b, at + 88), 0.05);
    // Element 1 of the position, hence 8 bytes past its start.
    EXPECT_EQ(ReadDouble(b, at + 96 + 8), 0.66);
    EXPECT_EQ(ReadDouble(b, at + 120 + 16), 0.77);
    EXPECT_EQ(ReadInt(b, 8), 1); // light 0 on
    EXPECT_EQ(ReadInt(b, 8 + 144), 0);
    // Offset 8 + 1296 + 28 = 1332, the type of the last light.
    EXPECT_EQ(ReadInt(b, 8 + 144 * 9 + 28), 4);
    EXPECT_EQ(ReadInt(b, 1448), 0);

    // Loading restores every stored field but not the selection.
    CStageLights loaded;
    loaded.SelectNthActiveLight(0);
    // A miss sets the selection to -1. That differs from the 0 of a new object, so the check after
    // loading can tell a kept selection from a reset one.
    loaded.HitTestGizmo(-100, -100); // selects nothing
    CArchive in(b);
    ASSERT_NO_THROW(loaded.Serialize(in));
    // Loading must consume the closing integer too, or whatever follows in the same archive would
    // be read from the wrong place.
    EXPECT_EQ(in.BytesLeft(), 0u);
    EXPECT_EQ(loaded.GetAmbient(), 0.35);
    EXPECT_EQ(loaded.GetSelectedLight(), -1);
    for (int i = 0; i < CStageLights::kLightCount; ++i)
        EXPECT_TRUE(SameLight(*loaded.GetLight(i), *lights.GetLight(i))) << i;
}

TEST(StageLights, InvalidRecordsAreRejectedWholeAndLevelsClamped)
{
    CStageLights source;
    CArchive out;
    source.Serialize(out);
    const Bytes good = out.Data();

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each case overwrites one field of a good record. The value is held as a double for both
    // kinds and converted when the field is an integer.
    struct Case {
        const char* what;
        std::size_t at;
        bool isInt;
        double value;
    };
    const Case cases[] = {
        {"type 5", 8 + 144 * 2 + 28, true, 5},
        {"type -1", 8 + 28, true, -1},
        {"on flag 2", 8 + 144 * 9, true, 2},
        {"NaN ambient", 0, false, nan},
        {"NaN diffuse", 8 + 144 * 4 + 4, false, nan},
        {"infinite position", 8 + 144 * 9 + 96, false, -inf},
        {"infinite second vector", 8 + 144 * 9 + 136, false, inf},
    };
    for (const Case& c : cases) {
        // A fresh copy each time, so that only one field is wrong and no earlier case can cause
        // the exception.
        Bytes bad = good;
        if (c.isInt) {
            const std::int32_t v = static_cast<std::int32_t>(c.value);
            std::memcpy(bad.data() + c.at, &v, 4);
        } else {
            std::memcpy(bad.data() + c.at, &c.value, 8);
        }
        CStageLights target;
        // Marks that the good record does not contain. If loading stored fields as it read them,
        // the ambient level would already be lost when a fault in light 9 is found, so everything
        // has to be checked before anything is taken.
        target.SetAmbient(0.9);
        target.GetLight(2)->diffuse = 0.123;
        CArchive in(bad);
        EXPECT_THROW(target.Serialize(in), CArchiveException) << c.what;
        EXPECT_EQ(target.GetAmbient(), 0.9) << c.what;
        EXPECT_EQ(target.GetLight(2)->diffuse, 0.123) << c.what;
    }

    // Cut short: the archive's own end-of-data error, nothing taken.
    CStageLights target;
    target.SetAmbient(0.9);
    // Leaves 1447 bytes: the closing integer is gone and so is the last byte of light 9.
    CArchive shortIn(Bytes(good.begin(), good.end() - 5));
    EXPECT_THROW(target.Serialize(shortIn), CArchiveException);
    EXPECT_EQ(target.GetAmbient(), 0.9);

    // Out-of-range levels are held to the lights bar's ranges.
    Bytes loud = good;
    // The ambient level 3 is held to 1, the falloff 900 to 150 and the colour -2 to 0. Unlike the
    // cases above, these are finite numbers, so the record is accepted.
    const double ambient = 3.0, falloff = 900.0, colour = -2.0;
    std::memcpy(loud.data(), &ambient, 8);
    std::memcpy(loud.data() + 8 + 20, &falloff, 8);
    std::memcpy(loud.data() + 8 + 40, &colour, 8);
    CArchive in(loud);
    target.Serialize(in);
    EXPECT_EQ(target.GetAmbient(), 1.0);
    EXPECT_EQ(target.GetLight(0)->falloff, 150.0);
    EXPECT_EQ(target.GetLight(0)->colour[0], 0.0);
}

namespace {

// Records the line and shape calls of a drawing pass.
class CRecordingDC : public CDC {
public:
    struct Ellipse {
        CRect rect;
        COLORREF pen;
        bool filled;
        // Meaningful only when filled is set; for a hollow shape it still holds the colour of an
        // earlier brush.
        COLORREF fill;
    };
    std::vector<Ellipse> ellipses;
    // Takes the colours of dotted pens only, in the order they were selected.
    std::vector<COLORREF> dotPens;
    int lines = 0;
    // Number of saved states still open; a drawing pass that restores what it saves ends at 0.
    int depth = 0;

    int SetStretchBltMode(int) override { return 0; }
    int GetStretchBltMode() const override { return 0; }
    int SetDIBitsToDevice(int, int, int, int, int, int, const void*, const BITMAPINFOHEADER&) override { return 0; }
    int StretchDIBits(int, int, int, int, int, int, int, int, const void*, const BITMAPINFOHEADER&) override
    {
        return 0;
    }
    int SaveDC() override { return ++depth; }
    bool RestoreDC(int level) override
    {
        // A negative level undoes one save. A positive level also discards that save itself, so
        // restoring level 1 from depth 3 leaves 0.
        depth = level < 0 ? depth - 1 : level - 1;
        return true;
    }
    void SelectPen(int style, int, COLORREF colour) override
    {
        m_pen = colour;
        if (style == PS_DOT)
            dotPens.push_back(colour);
    }
    void SelectSolidBrush(COLORREF colour) override
    {
        m_filled = true;
        m_fill = colour;
    }
    void SelectHollowBrush() override { m_filled = false; }
    // Counts end points only; a move to a start point is not a line.
    void LineTo(int, int) override { ++lines; }
    void Ellipse(int l, int t, int r, int b) override { ellipses.push_back({{l, t, r, b}, m_pen, m_filled, m_fill}); }

private:
    // State of the last selected pen and brush, copied into the ellipses as they are drawn.
    // RestoreDC changes only the depth and leaves these as they are.
    COLORREF m_pen = 0;
    bool m_filled = false;
    COLORREF m_fill = 0;
};

// Lights on a 100 x 100 picture: light 0 has its highlight at (46, 46) and its target at (40, 40).
void OnPicture(CStageLights& lights)
{
    // Only the size matters here: with 100 pixels a side, a light coordinate of 0.4 becomes pixel
    // 40.
    Bytes px = Flat24(100, 100, 0, 0, 0);
    lights.SetUnlit(px.data(), 100, 100);
}

} // namespace

TEST(StageLights, HandlesProjectTheMirroredLampAndHitTestByPriority)
{
    CStageLights lights;
    OnPicture(lights);
    CPoint highlight, target;
    ASSERT_TRUE(lights.GetLightHandlePositions(0, highlight, target));
    // The expected point agrees with the lamp mirrored in the picture plane: 0.4 + (0.7 - 0.4) *
    // 0.25 / (0.25 + 1.0) = 0.46, pixel 46 on both axes.
    EXPECT_EQ(highlight, CPoint(46, 46));
    EXPECT_EQ(target, CPoint(40, 40));
    EXPECT_FALSE(lights.GetLightHandlePositions(10, highlight, target));

    StageLight& second = *lights.GetLight(4);
    second.on = 1;
    second.target[0] = 0.8;
    second.target[1] = 0.2;
    second.position[0] = 0.8;
    second.position[1] = 0.2; // straight above its target: both handles at (80, 20)
    second.colour[0] = 0.5;
    second.type = StageLight::blackHole;

    CRecordingDC dc;
    // Draws with the picture's corner at (10, 20) and a zoom of 2, and sets the handle boxes
    // checked below.
    lights.DrawGizmos(dc, 10, 20, 2.0);
    EXPECT_EQ(dc.depth, 0);
    // View points: highlight 46 * 2 + (10, 20) = (102, 112), target (90, 100).
    EXPECT_EQ(lights.GetHighlightHandle(0), CRect(92, 102, 112, 122));
    EXPECT_EQ(lights.GetTargetHandle(0), CRect(85, 95, 95, 105));
    // A light that is off leaves an empty box, so it cannot be grabbed.
    EXPECT_TRUE(lights.GetHighlightHandle(1).IsRectEmpty());
    EXPECT_EQ(lights.GetSelectedLightScreenPos(10, 20, 2.0), CPoint(102, 112));
    // Per light: handle, inner colour, target. The selected one is filled white.
    ASSERT_EQ(dc.ellipses.size(), 6u);
    EXPECT_TRUE(dc.ellipses[0].filled);
    EXPECT_EQ(dc.ellipses[0].fill, RGB(255, 255, 255));
    // The inner ellipse lies 2 pixels inside the handle: 92 + 2 = 94 and 112 - 2 = 110.
    EXPECT_EQ(dc.ellipses[1].rect, CRect(94, 104, 110, 120));
    EXPECT_EQ(dc.ellipses[1].fill, RGB(255, 255, 255));
    EXPECT_FALSE(dc.ellipses[3].filled);
    // The inner colour shows the light's own: 0.5 * 255 = 127.5, cut to 127.
    EXPECT_EQ(dc.ellipses[4].fill, RGB(127, 255, 255));
    EXPECT_FALSE(dc.ellipses[5].filled);
    EXPECT_EQ(dc.dotPens, (std::vector<COLORREF>{RGB(255, 0, 0), RGB(128, 0, 0)}));
    EXPECT_EQ(dc.lines, 2 * 5 + 2); // line and cone for each light, the black hole's cross

    // The target handle wins over the highlight handle of the same light.
    EXPECT_EQ(lights.HitTestGizmo(170, 60), 1);
    EXPECT_EQ(lights.GetSelectedLight(), 4);
    EXPECT_EQ(lights.GetDragMode(), 2);
    // Inside the highlight box, 92 to 112 by 102 to 122, but beyond the target box that ends at 95
    // by 105, so the highlight is grabbed.
    EXPECT_EQ(lights.HitTestGizmo(110, 120), 0);
    EXPECT_EQ(lights.GetDragMode(), 1);
    // A miss clears both the selection and the drag mode, so the drag further down has nothing to
    // move.
    EXPECT_EQ(lights.HitTestGizmo(0, 0), -1);
    EXPECT_EQ(lights.GetSelectedLight(), -1);
    EXPECT_EQ(lights.GetDragMode(), 0);
    EXPECT_EQ(lights.GetSelectedLightScreenPos(10, 20, 2.0), CPoint(0, 0));
    lights.DragGizmo(50, 50); // nothing selected: nothing moves
    EXPECT_EQ(lights.IsMoved(), 0);
}

TEST(StageLights, DraggingAndMovingKeepTheHighlightWhereAsked)
{
    CStageLights lights;
    OnPicture(lights);
    CRecordingDC dc;
    // With no offset and a zoom of 1, view points equal picture pixels. Hit test and drag receive
    // neither value, so they rely on this pass.
    lights.DrawGizmos(dc, 0, 0, 1.0);
    CPoint highlight, target;

    // Target handle: the target follows the mouse, the highlight stays.
    ASSERT_EQ(lights.HitTestGizmo(40, 40), 0);
    lights.DragGizmo(50, 60);
    EXPECT_EQ(lights.IsMoved(), 1);
    EXPECT_EQ(lights.GetLight(0)->target[0], 0.5);
    EXPECT_EQ(lights.GetLight(0)->target[1], 0.6);
    lights.GetLightHandlePositions(0, highlight, target);
    EXPECT_EQ(highlight, CPoint(46, 46));
    EXPECT_EQ(target, CPoint(50, 60));

    // Highlight handle: both move, keeping their offset.
    lights.DrawGizmos(dc, 0, 0, 1.0);
    ASSERT_EQ(lights.HitTestGizmo(46, 46), 0);
    // The flag was 1 after the first drag; by the new grab it is cleared, so it tells whether the
    // current drag has moved anything.
    EXPECT_EQ(lights.IsMoved(), 0);
    lights.DragGizmo(70, 30);
    lights.GetLightHandlePositions(0, highlight, target);
    EXPECT_EQ(highlight, CPoint(70, 30));
    // The offset from the first drag is (50 - 46, 60 - 46) = (4, 14), and (70, 30) plus that is
    // (74, 44).
    EXPECT_EQ(target, CPoint(74, 44));
    EXPECT_EQ(lights.GetLight(0)->position[2], 1.0);

    // Off the picture the handles go where the mouse is: nothing holds them to its edge.
    // (Off the picture the rounding of the handle points may differ by a pixel.)
    auto near = [](CPoint a, CPoint b) { return std::abs(a.x - b.x) <= 1 && std::abs(a.y - b.y) <= 1; };
    // The same offset holds out here: -50 + 4 = -46 and 150 + 14 = 164.
    lights.DragGizmo(-50, 150);
    lights.GetLightHandlePositions(0, highlight, target);
    EXPECT_TRUE(near(highlight, CPoint(-50, 150))) << highlight.x << "," << highlight.y;
    EXPECT_TRUE(near(target, CPoint(-46, 164))) << target.x << "," << target.y;

    lights.MoveLightTo(0, 130, -20);
    lights.GetLightHandlePositions(0, highlight, target);
    EXPECT_TRUE(near(highlight, CPoint(130, -20))) << highlight.x << "," << highlight.y;
    lights.MoveLightTo(0, 20, 80);
    lights.GetLightHandlePositions(0, highlight, target);
    EXPECT_EQ(highlight, CPoint(20, 80));
    const StageLight before = *lights.GetLight(0);
    // An index outside 0 to 9 must change nothing, and light 0 is compared with its copy to show
    // it.
    lights.MoveLightTo(10, 1, 1);
    lights.MoveLightTo(-1, 1, 1);
    EXPECT_TRUE(SameLight(before, *lights.GetLight(0)));
}

TEST(StageLights, RowLoopsGiveThePerPixelBytes)
{
    // Odd and even widths (vector tails, a lamp exactly over a pixel centre), every light type,
    // falloffs below 1, fractional and at the top of the range, lamps and targets on the image
    // plane (zero-length vectors) and below it, coloured and dimmed lamps.
    struct Setup {
        int w, h;
        // A plain function pointer is enough because none of the lambdas below captures anything.
        void (*arrange)(CStageLights&);
    };
    const Setup setups[] = {
        {37, 23, [](CStageLights&) {}},
        {40, 30,
         [](CStageLights& l) {
             for (int i = 0; i < 9; ++i)
                 l.AddLight();
             l.GetLight(1)->type = StageLight::natural;
             l.GetLight(1)->colour[0] = 0.3;
             l.GetLight(2)->type = StageLight::blackHole;
             l.GetLight(3)->falloff = 0.0;
             l.GetLight(4)->falloff = 150.0;
             l.GetLight(5)->falloff = 17.5;
             l.GetLight(6)->intensity = 0.0;
             l.GetLight(7)->intensity = 0.4;
             l.GetLight(7)->colour[2] = 0.0;
             // On 40 x 30 pixels the lamp is at column 20, row 15, with height 0, so the vector
             // from that pixel to the lamp has no length and must not upset the normalising. Its
             // target lies in the same plane.
             StageLight* flat = l.GetLight(8);
             flat->position[0] = flat->position[1] = 0.5;
             flat->position[2] = 0.0;
             flat->target[0] = 0.25;
             flat->target[1] = 0.5;
             flat->target[2] = 0.0;
             StageLight* under = l.GetLight(9);
             under->position[2] = -0.5;
             under->falloff = 1.0;
             l.SetAmbient(0.05);
         }},
        {13, 5,
         [](CStageLights& l) {
             // No light contributes here, so only the sampling and the ambient level are compared.
             SwitchAllOff(l);
             l.SetAmbient(1.0);
         }},
    };
    for (const Setup& setup : setups) {
        CDib32 noise;
        testkit::MakeNoise(noise, setup.w, setup.h, 11);
        Bytes src(static_cast<std::size_t>(setup.w) * setup.h * 3);
        noise.CopyTo24Bit(src.data(), setup.w, setup.h);
        CStageLights lights;
        setup.arrange(lights);
        Bytes want = src, top = src;
        // The switch is static and so applies to all objects. The picture shaded pixel by pixel is
        // the reference, and the switch goes back on before the row versions run.
        CStageLights::SetRowShadingEnabled(false);
        lights.Render(want.data(), setup.w, setup.h);
        CStageLights::SetRowShadingEnabled(true);
        for (bool vector : {false, true}) {
            // Lives for one pass of the loop: first the scalar rows, then the widest vectors
            // allowed.
            simd::ScopedWidest widest(vector ? simd::Level::kAvx512 : simd::Level::kScalar);
            Bytes got = src;
            lights.Render(got.data(), setup.w, setup.h);
            EXPECT_EQ(got, want) << setup.w << "x" << setup.h << (vector ? " vector rows" : " rows");
        }
    }

    // Every whole falloff the lights bar sets (the highlight power takes another route for them).
    CDib32 noise;
    testkit::MakeNoise(noise, 29, 17, 4);
    Bytes src(29 * 17 * 3);
    noise.CopyTo24Bit(src.data(), 29, 17);
    CStageLights lights;
    // A target close to the picture plane, at 0.05 instead of 0.25, for the falloff sweep.
    lights.GetLight(0)->target[2] = 0.05;
    for (int falloff = 0; falloff <= 150; ++falloff) {
        lights.GetLight(0)->falloff = falloff;
        Bytes want = src, got = src;
        CStageLights::SetRowShadingEnabled(false);
        lights.Render(want.data(), 29, 17);
        // Switched on before the assertion, so a mismatch that ends the test early does not leave
        // row shading off for later tests.
        CStageLights::SetRowShadingEnabled(true);
        lights.Render(got.data(), 29, 17);
        ASSERT_EQ(got, want) << "falloff " << falloff;
    }
}
