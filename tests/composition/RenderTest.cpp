#include "composition/CompObject.h"
#include "composition/ObjectRender.h"
#include "imaging/ImageFile.h"
#include "imaging/kit/WorkerPool.h"

#include "tests/support/TestImages.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// A source of the given size whose alpha is 255 inside [x0, x1] × [y0, y1] (memory rows) and 0
// elsewhere; colours are noise.
void MakeMasked(CDib32& image, int w, int h, int x0, int x1, int y0, int y1)
{
    testkit::MakeNoise(image, w, h, 21);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.GetBits()[(y * w + x) * 4 + 3] = (x >= x0 && x <= x1 && y >= y0 && y <= y1) ? 255 : 0;
}

// A file of this process's own in the output folder: copies of the program run side by side.
std::string TempPath(const std::string& name)
{
    return (std::filesystem::path(testkit::OutputFolder()) / (std::to_string(::getpid()) + "-" + name)).string();
}

} // namespace

TEST(ObjectRender, DraftSizesAndCrops)
{
    const struct {
        const char* name;
        int w, h, x0, x1, y0, y1;
        double sx, sy;
        int renderW, renderH, cropW, cropH;
    } cases[] = {
        {"half size of 101 x 51", 101, 51, 0, 100, 0, 50, 0.5, 0.5, 50, 25, 49, 24},
        {"mask columns 10..20, rows 5..9", 40, 30, 10, 20, 5, 9, 1.0, 1.0, 40, 30, 10, 4},
        {"one masked column keeps the whole image", 40, 30, 7, 7, 3, 20, 1.0, 1.0, 40, 30, 40, 30},
        {"one masked row keeps the whole image", 40, 30, 3, 20, 7, 7, 1.0, 1.0, 40, 30, 40, 30},
    };
    for (const auto& c : cases) {
        CCompObject o;
        MakeMasked(o.m_source, c.w, c.h, c.x0, c.x1, c.y0, c.y1);
        o.m_dSizeX = c.sx;
        o.m_dSizeY = c.sy;
        o.MarkChanged();
        o.RenderDraft(nullptr);
        EXPECT_EQ(o.m_nRenderWidth, c.renderW) << c.name;
        EXPECT_EQ(o.m_nRenderHeight, c.renderH) << c.name;
        EXPECT_EQ(o.m_nCropWidth, c.cropW) << c.name;
        EXPECT_EQ(o.m_nCropHeight, c.cropH) << c.name;
        EXPECT_EQ(o.m_rendered.GetWidth(), c.cropW) << c.name;
        EXPECT_EQ(o.m_bChanged, 0) << c.name;
    }

    // The crop holds columns 10..19 and rows 5..8 unchanged.
    CCompObject o;
    MakeMasked(o.m_source, 40, 30, 10, 20, 5, 9);
    o.m_dSizeX = o.m_dSizeY = 1.0;
    o.MarkChanged();
    o.RenderDraft(nullptr);
    for (int y = 0; y < 4; ++y)
        ASSERT_EQ(std::memcmp(o.m_rendered.GetBits() + y * 10 * 4, o.m_source.GetBits() + ((5 + y) * 40 + 10) * 4,
                              40),
                  0);
}

TEST(ObjectRender, DraftIsCachedUntilChanged)
{
    CCompObject o;
    MakeMasked(o.m_source, 20, 20, 2, 15, 2, 15);
    o.MarkChanged();
    o.RenderDraft(nullptr);
    const std::uint8_t* first = o.m_rendered.GetBits();
    o.m_dSizeX = 0.25;
    o.RenderDraft(nullptr);
    EXPECT_EQ(o.m_rendered.GetBits(), first);
    o.MarkChanged();
    o.RenderDraft(nullptr);
    EXPECT_EQ(o.m_nRenderWidth, 5);
}

TEST(ObjectRender, QuarterTurnExchangesTheSidesThenCrops)
{
    CCompObject o;
    MakeMasked(o.m_source, 40, 30, 0, 39, 0, 29);
    o.m_dSizeX = o.m_dSizeY = 1.0;
    o.m_dAngle = 90.0;
    o.MarkChanged();
    o.RenderDraft(nullptr);
    EXPECT_EQ(o.m_nRenderWidth, 30);
    EXPECT_EQ(o.m_nRenderHeight, 40);
    EXPECT_LE(o.m_nCropWidth, 30);
    EXPECT_GE(o.m_nCropWidth, 28);

    // A turn by 30 degrees leaves the corners transparent.
    o.m_dAngle = 30.0;
    o.MarkChanged();
    o.RenderDraft(nullptr);
    EXPECT_EQ(o.m_nRenderWidth, static_cast<int>(std::ceil(40 * std::cos(M_PI / 6) + 30 * 0.5 - 1e-6)));
    EXPECT_EQ(o.m_rendered.GetBits()[3], 0);
}

TEST(ObjectRender, UnusableSizesBecomeOne)
{
    const double sizes[] = {-1.0, 0.0, std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity(), 1e300};
    for (double size : sizes) {
        CCompObject draft, full;
        for (CCompObject* o : {&draft, &full}) {
            MakeMasked(o->m_source, 12, 8, 0, 11, 0, 7);
            o->m_dSizeX = 0.5;
            o->m_dSizeY = size;
        }
        draft.MarkChanged();
        draft.RenderDraft(nullptr);
        EXPECT_EQ(draft.m_dSizeY, 1.0) << size;
        EXPECT_EQ(draft.m_nRenderHeight, 8) << size;
        EXPECT_EQ(full.RenderFullResolution(0, 0, 1.0, nullptr), 1);
        EXPECT_EQ(full.m_dSizeY, 1.0) << size;
    }
    // A factor that rounds a side to 0 still leaves one pixel.
    CCompObject tiny;
    MakeMasked(tiny.m_source, 12, 8, 0, 11, 0, 7);
    tiny.m_dSizeX = 0.01;
    tiny.MarkChanged();
    tiny.RenderDraft(nullptr);
    EXPECT_EQ(tiny.m_nRenderWidth, 1);
}

TEST(ObjectRender, ClonesRenderFromTheirSourceOnly)
{
    CCompObject source;
    MakeMasked(source.m_source, 16, 10, 2, 12, 1, 8);
    CCompObject clone;
    clone.m_nCloneOf = source.m_nId;
    clone.m_dSizeX = clone.m_dSizeY = 1.0;
    clone.MarkChanged();
    clone.RenderDraft(nullptr);
    EXPECT_FALSE(clone.m_rendered.IsValid());
    EXPECT_EQ(clone.RenderFullResolution(0, 0, 2.0, nullptr), 1);
    EXPECT_FALSE(clone.m_rendered.IsValid());

    clone.RenderDraft(&source);
    EXPECT_EQ(clone.m_nCropWidth, 10);
    EXPECT_EQ(clone.m_nCropHeight, 7);

    // A plain object ignores a clone source.
    CCompObject empty;
    empty.RenderDraft(&source);
    EXPECT_FALSE(empty.m_rendered.IsValid());
}

TEST(ObjectRender, FlipsMirrorTheCrop)
{
    CCompObject plain, flipped;
    for (CCompObject* o : {&plain, &flipped}) {
        MakeMasked(o->m_source, 9, 7, 1, 8, 1, 6);
        o->m_dSizeX = o->m_dSizeY = 1.0;
        o->MarkChanged();
    }
    flipped.m_bFlipH = flipped.m_bFlipV = 1;
    plain.RenderDraft(nullptr);
    flipped.RenderDraft(nullptr);
    const int w = plain.m_rendered.GetWidth(), h = plain.m_rendered.GetHeight();
    ASSERT_EQ(flipped.m_rendered.GetWidth(), w);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(std::memcmp(flipped.m_rendered.GetBits() + (y * w + x) * 4,
                                  plain.m_rendered.GetBits() + ((h - 1 - y) * w + (w - 1 - x)) * 4, 4),
                      0);
}

TEST(ObjectRender, FullResolutionTakesColoursFromTheFileAndTheMaskFromTheDraft)
{
    // Original 40 × 30 PNG with an alpha of its own; the draft source is 20 × 15.
    CDib32 original;
    testkit::MakeNoise(original, 40, 30, 4);
    for (int i = 0; i < 40 * 30; ++i)
        original.GetBits()[i * 4 + 3] = 0;
    const std::string path = TempPath("render-original.PNG");
    ASSERT_TRUE(testkit::WritePng(path, original));

    CCompObject o;
    o.m_strFile = path;
    MakeMasked(o.m_source, 20, 15, 0, 19, 0, 14);
    o.m_dSizeX = o.m_dSizeY = 1.0;
    EXPECT_EQ(o.RenderFullResolution(0, 0, 2.0, nullptr), 1);
    EXPECT_EQ(o.m_dDraftCoef, 2.0);
    ASSERT_TRUE(o.m_rendered.IsValid());
    // Scale 2 / draft coefficient 2 = the original's own size, cut by the crop's last column/row.
    EXPECT_EQ(o.m_rendered.GetWidth(), 39);
    EXPECT_EQ(o.m_rendered.GetHeight(), 29);
    for (int y = 0; y < 29; ++y)
        for (int x = 0; x < 39; ++x) {
            const std::uint8_t* r = o.m_rendered.GetBits() + (y * 39 + x) * 4;
            ASSERT_EQ(std::memcmp(r, original.GetBits() + (y * 40 + x) * 4, 3), 0);
            ASSERT_EQ(r[3], 255);
        }
    EXPECT_EQ(o.m_nRenderWidth, 0) << "the full-resolution render leaves the draft sizes alone";

    o.m_strFile = TempPath("no-such-file.jpg");
    EXPECT_EQ(o.RenderFullResolution(0, 0, 1.0, nullptr), 0);
    EXPECT_FALSE(o.m_rendered.IsValid());
    std::filesystem::remove(path);
}

TEST(ObjectRender, FullResolutionReadsEveryFormatAndTurnsExifOrientedJpegs)
{
    // A 40 × 30 original saved through the image file object (top-down RGB).
    CImageFile original;
    ASSERT_EQ(original.Create(40, 30, 24), 0);
    for (int i = 0; i < 40 * 30 * 3; ++i)
        original.GetBits()[i] = static_cast<std::uint8_t>(i * 37 % 251);
    const std::string bmp = TempPath("render-original.bmp");
    ASSERT_EQ(original.Save(bmp, CImageFile::kBmp), 0);

    CCompObject o;
    o.m_strFile = bmp;
    MakeMasked(o.m_source, 20, 15, 0, 19, 0, 14);
    o.m_dSizeX = o.m_dSizeY = 1.0;
    ASSERT_EQ(o.RenderFullResolution(0, 0, 2.0, nullptr), 1);
    EXPECT_EQ(o.m_dDraftCoef, 2.0);
    ASSERT_EQ(o.m_rendered.GetWidth(), 39);
    ASSERT_EQ(o.m_rendered.GetHeight(), 29);
    // Rendered rows are bottom-up blue, green, red.
    for (int y = 0; y < 29; ++y)
        for (int x = 0; x < 39; ++x) {
            const std::uint8_t* r = o.m_rendered.GetBits() + (y * 39 + x) * 4;
            const std::uint8_t* s = original.GetBits() + ((29 - y) * 40 + x) * 3;
            ASSERT_EQ(r[0], s[2]);
            ASSERT_EQ(r[1], s[1]);
            ASSERT_EQ(r[2], s[0]);
        }

    // A JPEG whose Exif orientation 6 asks for a quarter turn: 40 × 30 comes back 30 × 40 when the
    // object auto-rotates, as the draft source (15 × 20) was made.
    std::vector<std::uint8_t> jpeg;
    {
        const std::string plain = TempPath("render-plain.jpg");
        ASSERT_EQ(original.Save(plain, CImageFile::kJpeg), 0);
        std::ifstream f(plain, std::ios::binary);
        jpeg.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        std::filesystem::remove(plain);
    }
    const std::uint8_t exif[] = {0xFF, 0xE1, 0, 34, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0,
                                 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0};
    jpeg.insert(jpeg.begin() + 2, std::begin(exif), std::end(exif));
    const std::string turned = TempPath("render-turned.jpg");
    {
        std::ofstream f(turned, std::ios::binary);
        f.write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
    }
    CCompObject t;
    t.m_strFile = turned;
    MakeMasked(t.m_source, 15, 20, 0, 14, 0, 19);
    t.m_dSizeX = t.m_dSizeY = 1.0;
    t.m_bAutoRotate = 1;
    ASSERT_EQ(t.RenderFullResolution(0, 0, 2.0, nullptr), 1);
    EXPECT_EQ(t.m_dDraftCoef, 2.0);
    t.m_bAutoRotate = 0;
    ASSERT_EQ(t.RenderFullResolution(0, 0, 2.0, nullptr), 1);
    EXPECT_EQ(t.m_dDraftCoef, 40.0 / 15.0);
    std::filesystem::remove(bmp);
    std::filesystem::remove(turned);
}

// The exact bytes of full-resolution renders that turn and rescale a linked file (lossless, so no
// decoder differences come in): shrinking and enlarging, each side alone, quarter turns, flips and
// the perspective enlargement, steep shrinks of one side, on one thread and on all, from a PNG and
// from a BMP of the same pixels. The mask's soft edge puts every alpha level through the passes.
TEST(ObjectRender, FullResolutionBytesOfTurnedAndScaledObjects)
{
    CDib32 original;
    testkit::MakeNoise(original, 600, 450, 8);
    for (int y = 0; y < 450; ++y)
        for (int x = 0; x < 600; ++x) {
            std::uint8_t* p = original.GetBits() + (static_cast<std::size_t>(y) * 600 + x) * 4;
            p[0] = static_cast<std::uint8_t>(x * 200 / 600 + p[0] % 24);
            p[1] = static_cast<std::uint8_t>(y * 180 / 450 + p[1] % 24);
        }
    // The same pixels as a PNG (read at four bytes a pixel) and as a BMP (three).
    const std::string png = TempPath("render-turned-source.png"), bmp = TempPath("render-turned-source.bmp");
    ASSERT_TRUE(testkit::WritePng(png, original));
    {
        CImageFile file;
        ASSERT_EQ(file.Create(600, 450, 24), 0);
        for (int y = 0; y < 450; ++y)
            for (int x = 0; x < 600; ++x) {
                const std::uint8_t* p = original.GetBits() + (static_cast<std::size_t>(449 - y) * 600 + x) * 4;
                std::uint8_t* d = file.GetBits() + (static_cast<std::size_t>(y) * 600 + x) * 3;
                d[0] = p[2];
                d[1] = p[1];
                d[2] = p[0];
            }
        ASSERT_EQ(file.Save(bmp, CImageFile::kBmp), 0);
    }
    // The draft: a third of the size, an ellipse whose alpha falls off over its outer fifth.
    CDib32 draft;
    testkit::MakeNoise(draft, 200, 150, 9);
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 200; ++x) {
            const double dx = (x - 100) / 92.0, dy = (y - 75) / 66.0, r = std::sqrt(dx * dx + dy * dy);
            draft.GetBits()[(y * 200 + x) * 4 + 3] =
                static_cast<std::uint8_t>(std::clamp((1.0 - r) * 5.0, 0.0, 1.0) * 255.0);
        }

    // FNV-1a of the size and every byte, alpha included.
    const auto fingerprint = [](const CDib32& image) {
        std::uint64_t h = 14695981039346656037ull;
        const auto add = [&h](std::uint8_t b) {
            h ^= b;
            h *= 1099511628211ull;
        };
        for (const int v : {image.GetWidth(), image.GetHeight()})
            for (int k = 0; k < 4; ++k)
                add(static_cast<std::uint8_t>(v >> (8 * k)));
        const std::size_t n = static_cast<std::size_t>(image.GetWidth()) * image.GetHeight() * 4;
        for (std::size_t i = 0; i < n; ++i)
            add(image.GetBits()[i]);
        return h;
    };
    const struct {
        double angle, sizeX, sizeY, scale;
        int flipH, flipV;
        bool perspective;
        std::uint64_t expected;
    } cases[] = {
        {30.0, 0.7, 0.7, 3.0, 0, 0, false, 0x855f3d3162fc8a2dull},
        {-47.5, 0.45, 0.8, 3.0, 1, 0, false, 0xc28259f8b8f36b6eull},
        {200.0, 1.3, 1.3, 3.0, 0, 1, false, 0x7781bb10f2d1d881ull},
        {12.0, 0.5, 0.5, 1.5, 0, 0, false, 0x1e50f0e2ada9f665ull},
        {90.0, 1.0, 0.6, 3.0, 0, 0, false, 0x844284f5fbf3ea7full},
        {-90.0, 0.6, 1.0, 3.0, 1, 1, false, 0xbd212280b8ba9e20ull},
        {63.0, 1.0, 1.0, 3.0, 0, 0, false, 0xff36bb1eb503702bull},
        {30.0, 0.3, 0.4, 3.0, 0, 0, true, 0x9323c5fc97ac27ceull},
        {0.0, 0.7, 0.7, 3.0, 0, 0, false, 0x46f0c3890d2299bdull},
        // Unturned and stretched unevenly, each side at its own scale: taller, then wider.
        {0.0, 0.45, 1.2, 3.0, 0, 0, false, 0x8540e46ab3a0a615ull},
        {0.0, 1.3, 0.6, 3.0, 0, 1, false, 0x69040a4b26c9feb7ull},
        {30.0, 1.0, 0.01, 3.0, 0, 0, false, 0x7961daffec1a613eull},
        {-75.0, 0.02, 0.9, 3.0, 0, 0, false, 0xff8dc0865d785e43ull},
    };
    for (const auto& [path, threads] : {std::pair{png, 1}, std::pair{png, 0}, std::pair{bmp, 0}}) {
        CWorkerPool::Instance().SetThreadCount(threads);
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << path << " threads " << threads << " angle " << c.angle << " size "
                                              << c.sizeX << " x " << c.sizeY);
            CCompObject o;
            o.m_strFile = path;
            o.m_source.Copy(draft);
            o.m_dAngle = c.angle;
            o.m_dSizeX = c.sizeX;
            o.m_dSizeY = c.sizeY;
            o.m_bFlipH = c.flipH;
            o.m_bFlipV = c.flipV;
            if (c.perspective)
                o.m_corners[3].x = 0.9;
            ASSERT_EQ(o.RenderFullResolution(0, 0, c.scale, nullptr), 1);
            EXPECT_EQ(fingerprint(o.m_rendered), c.expected)
                << o.m_rendered.GetWidth() << " x " << o.m_rendered.GetHeight() << " 0x" << std::hex
                << fingerprint(o.m_rendered);
        }
    }
    CWorkerPool::Instance().SetThreadCount(0);
    std::filesystem::remove(png);
    std::filesystem::remove(bmp);
}

TEST(ObjectRender, PerspectiveEnlargementKeepsTheOriginalsPixelSize)
{
    // Each axis is enlarged by its own factor, 1 / (scale × size) but never below 1.
    const struct {
        double scale, sizeX, sizeY, enlargeX, enlargeY;
        int width, height;
    } cases[] = {
        {0.25, 1.0, 1.0, 4.0, 4.0, 40, 30},
        {2.0, 1.0, 1.0, 1.0, 1.0, 80, 60},
        {1.0, 0.5, 0.25, 2.0, 4.0, 40, 30},
        {1.0, 2.0, 0.5, 1.0, 2.0, 80, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "scale " << c.scale << " size " << c.sizeX << " x " << c.sizeY);
        CCompObject o;
        MakeMasked(o.m_source, 40, 30, 0, 39, 0, 29);
        o.m_dSizeX = c.sizeX;
        o.m_dSizeY = c.sizeY;
        o.m_corners[1].y = 0.1;
        EXPECT_EQ(o.RenderFullResolution(0, 0, c.scale, nullptr), 1);
        EXPECT_EQ(o.m_dPerspEnlargeX, c.enlargeX);
        EXPECT_EQ(o.m_dPerspEnlargeY, c.enlargeY);
        EXPECT_EQ(o.m_rendered.GetWidth(), c.width - 1);
        EXPECT_EQ(o.m_rendered.GetHeight(), c.height - 1);
        // The next draft render resets the enlargement.
        o.RenderDraft(nullptr);
        EXPECT_EQ(o.m_dPerspEnlargeX, 1.0);
        EXPECT_EQ(o.m_dPerspEnlargeY, 1.0);
    }
}

TEST(ObjectRender, FullResolutionWithoutAFileWarpsTheOriginalOnce)
{
    CCompObject o;
    MakeMasked(o.m_source, 30, 20, 0, 29, 0, 19);
    o.BeginLiquify();
    for (int i = 0; i < 30 * 20; ++i)
        o.m_pLiquify->GetCells()[i] = {2.5f, 0.5f};
    o.ApplyLiquify();
    o.m_dSizeX = o.m_dSizeY = 1.0;
    o.MarkChanged();
    o.RenderDraft(nullptr);
    CDib32 draft;
    draft.Copy(o.m_rendered);
    ASSERT_EQ(o.RenderFullResolution(0, 0, 1.0, nullptr), 1);
    EXPECT_IMAGES_EQ(o.m_rendered, draft, 0);

    // A clone of it at full resolution shows the same picture.
    CCompObject clone;
    clone.m_nCloneOf = o.m_nId;
    clone.m_dSizeX = clone.m_dSizeY = 1.0;
    ASSERT_EQ(clone.RenderFullResolution(0, 0, 1.0, &o), 1);
    EXPECT_IMAGES_EQ(clone.m_rendered, draft, 0);
}

// An object without a linked file (an .hpi source kept at its full size), its clone, its
// duplicate and its shadow clone render from the source at the export scale: the result 1, the
// draft coefficient 1.0 stored, each side scaled by scale x its own size, and with 3D corners
// never below the source's pixel size. The source is opaque, so the crop cuts just the last
// column and row; every kind gives the picture's own bytes, and at 1 x 1 those are the source's.
TEST(ObjectRender, FullResolutionWithoutAFileRendersFromTheSource)
{
    CCompObject picture, duplicate;
    for (CCompObject* o : {&picture, &duplicate}) {
        MakeMasked(o->m_source, 48, 40, 0, 47, 0, 39);
        o->m_dSizeX = 0.25;
        o->m_dSizeY = 0.5;
    }
    CCompObject clone, shadow;
    clone.m_nCloneOf = picture.m_nId;
    shadow.m_nCloneOf = shadow.m_nShadowCloneOf = picture.m_nId;
    for (CCompObject* o : {&clone, &shadow}) {
        o->m_dSizeX = 0.25;
        o->m_dSizeY = 0.5;
    }
    // A shadow clone of a picture with a file takes its draft coefficient, and no file.
    shadow.m_dDraftCoef = 3.0;
    const struct {
        const char* name;
        CCompObject* object;
        const CCompObject* cloneSource;
    } kinds[] = {{"picture", &picture, nullptr},
                 {"clone", &clone, &picture},
                 {"duplicate", &duplicate, nullptr},
                 {"shadow clone", &shadow, &picture}};
    const struct {
        double scale;
        bool corners;
        double enlargeX, enlargeY;
        int width, height; // before the crop
    } cases[] = {
        {0.25, false, 1.0, 1.0, 3, 5},  {0.25, true, 16.0, 8.0, 48, 40}, {1.0, false, 1.0, 1.0, 12, 20},
        {1.0, true, 4.0, 2.0, 48, 40},  {2.5, false, 1.0, 1.0, 30, 50},  {2.5, true, 1.6, 1.0, 48, 50},
    };
    for (const auto& c : cases) {
        CDib32 expected;
        for (const auto& kind : kinds) {
            SCOPED_TRACE(::testing::Message() << kind.name << " at " << c.scale << (c.corners ? ", 3D" : ""));
            CCompObject& o = *kind.object;
            o.m_corners[1].y = c.corners ? 0.1 : 0.0;
            ASSERT_EQ(o.Has3DTransform() != 0, c.corners);
            EXPECT_EQ(o.RenderFullResolution(0, 0, c.scale, kind.cloneSource), 1);
            EXPECT_EQ(o.m_dDraftCoef, 1.0);
            EXPECT_DOUBLE_EQ(o.m_dPerspEnlargeX, c.enlargeX);
            EXPECT_DOUBLE_EQ(o.m_dPerspEnlargeY, c.enlargeY);
            if (!o.m_rendered.IsValid()) {
                ADD_FAILURE() << "no picture";
                continue;
            }
            EXPECT_EQ(o.m_rendered.GetWidth(), c.width - 1);
            EXPECT_EQ(o.m_rendered.GetHeight(), c.height - 1);
            if (!expected.IsValid())
                expected.Copy(o.m_rendered);
            EXPECT_IMAGES_EQ(o.m_rendered, expected, 0);
        }
    }

    CDib32 source;
    source.Copy(picture.m_source);
    source.CropInPlace(0, 0, 47, 39);
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        kind.object->m_dSizeX = kind.object->m_dSizeY = 1.0;
        kind.object->m_corners[1].y = 0.0;
        EXPECT_EQ(kind.object->RenderFullResolution(0, 0, 1.0, kind.cloneSource), 1);
        EXPECT_IMAGES_EQ(kind.object->m_rendered, source, 0);
    }
}

// The merge of an original with its mask and the rescale made together give the bytes of the
// merge followed by the rescale of the merged picture: shrinking and enlarging, each side alone,
// three and four bytes a pixel (the vector merge takes sixteen pixels at a time, so the widths
// leave a tail), on one thread and on all.
TEST(ObjectRender, MergeAndRescaleGiveTheBytesOfTheMergeThenTheRescale)
{
    const struct {
        int width, height, newWidth, newHeight, step;
    } cases[] = {
        {301, 517, 97, 140, 3}, {301, 517, 97, 140, 4}, {123, 90, 400, 333, 3},
        {250, 300, 120, 300, 3}, {250, 300, 250, 77, 3}, {37, 600, 36, 1, 4},
    };
    for (const int threads : {1, 0}) {
        CWorkerPool::Instance().SetThreadCount(threads);
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << " to " << c.newWidth << " x "
                                              << c.newHeight << ", " << c.step << " bytes, threads " << threads);
            const std::vector<std::uint8_t> pixels =
                testkit::NoiseBytes(static_cast<std::size_t>(c.width) * c.height * c.step, 31);
            const std::vector<std::uint8_t> alpha = testkit::NoiseBytes(static_cast<std::size_t>(c.width) * c.height, 32);
            CDib32 merged, expected, made;
            objrender::MergeOriginal(pixels.data(), c.width, c.height, c.step, alpha.data(), merged);
            objrender::Rescale(merged.GetBits(), c.width, c.height, c.newWidth, c.newHeight,
                               objrender::Pass::Accumulator, objrender::Pass::Accumulator, expected);
            objrender::MergeAndRescale(pixels.data(), c.width, c.height, c.step, alpha.data(), c.newWidth,
                                       c.newHeight, objrender::Pass::Accumulator, objrender::Pass::Accumulator, made);
            ASSERT_EQ(made.GetWidth(), c.newWidth);
            ASSERT_EQ(made.GetHeight(), c.newHeight);
            EXPECT_EQ(std::memcmp(made.GetBits(), expected.GetBits(),
                                  static_cast<std::size_t>(c.newWidth) * c.newHeight * 4),
                      0);
        }
    }
    CWorkerPool::Instance().SetThreadCount(0);
}

// The mask brought up to an original's size, the full-resolution render's first step, gives the
// alpha CDib32::Resize gives, also while a reporter on the thread has it made in runs of rows:
// results of several runs (up to 700 rows) for each of the resize's three ways (both sides, the
// height alone, the width alone), on one thread and on several. The reports rise to the end.
TEST(ObjectRender, TheMaskAtTheOriginalsSizeIsTheSameMadeInRunsOfRows)
{
    const struct {
        int width, height, newWidth, newHeight;
    } cases[] = {{150, 100, 600, 700}, {150, 100, 150, 650}, {160, 300, 500, 300}};
    for (const int threads : {1, 3}) {
        CWorkerPool::Instance().SetThreadCount(threads);
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << " to " << c.newWidth << " x "
                                              << c.newHeight << ", threads " << threads);
            CDib32 draft;
            testkit::MakeNoise(draft, c.width, c.height, 41);
            CDib32 resized;
            resized.Copy(draft);
            resized.Resize(c.newWidth, c.newHeight);
            const std::size_t n = static_cast<std::size_t>(c.newWidth) * c.newHeight;
            std::vector<std::uint8_t> expected(n);
            for (std::size_t i = 0; i < n; ++i)
                expected[i] = resized.GetBits()[i * 4 + 3];

            std::vector<double> reports;
            KitBlock made;
            {
                const objrender::ReportRows reporting([&](double share) { reports.push_back(share); });
                objrender::ReportSpan(0.0, 1.0);
                made = objrender::ResizeAlpha(draft, c.newWidth, c.newHeight);
            }
            ASSERT_TRUE(made);
            EXPECT_EQ(std::memcmp(made.get(), expected.data(), n), 0);
            ASSERT_GE(reports.size(), 2u);
            EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
            EXPECT_DOUBLE_EQ(reports.back(), 1.0);
        }
    }
    CWorkerPool::Instance().SetThreadCount(0);
}
