// The full-resolution render's exact bytes on pictures made here (lossless files, so no decoder
// differences come in), and how often its progress bar moves.
#include "composition/ObjectCompositor.h"
#include "composition/ObjectRender.h"
#include "composition/OriginalStore.h"
#include "composition/PreparedRenderHook.h"
#include "composition/RenderProgress.h"
#include "imaging/ImageFile.h"
#include "imaging/kit/BufferPool.h"
#include "imaging/kit/DecodeProgress.h"
#include "imaging/kit/KitState.h"
#include "imaging/kit/MemoryBudget.h"
#include "imaging/kit/JpegCodec.h"
#include "tests/composition/CompositionTestKit.h"
#include "tests/support/TestImages.h"
#include "tests/support/WaitDeadline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// FNV-1a of every byte of the picture, alpha included.
std::uint64_t Fingerprint(const CDib32& image)
{
    std::uint64_t h = 14695981039346656037ull;
    const std::size_t n = static_cast<std::size_t>(image.GetWidth()) * image.GetHeight() * 4;
    for (std::size_t i = 0; i < n; ++i) {
        h ^= image.GetBits()[i];
        h *= 1099511628211ull;
    }
    return h;
}

// Smooth colour fields with a little noise, so that every pyramid level carries detail.
void MakePicture(CDib32& image, int width, int height, std::uint32_t seed)
{
    image.Create(width, height);
    const std::vector<std::uint8_t> noise = testkit::NoiseBytes(static_cast<std::size_t>(width) * height, seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image.GetBits() + (static_cast<std::size_t>(y) * width + x) * 4;
            const int n = noise[static_cast<std::size_t>(y) * width + x] % 24;
            p[0] = static_cast<std::uint8_t>((x * 200 / width + n + seed * 37) % 256);
            p[1] = static_cast<std::uint8_t>((y * 180 / height + 2 * n) % 256);
            p[2] = static_cast<std::uint8_t>(((x + y) * 150 / (width + height) + 60 + n) % 256);
            p[3] = 255;
        }
}

// A half-size copy (2 x 2 means) of a picture: the draft a file stands for.
void Halve(const CDib32& full, CDib32& half)
{
    const int w = full.GetWidth() / 2, h = full.GetHeight() / 2;
    half.Create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int b = 0; b < 4; ++b) {
                int sum = 0;
                for (int k = 0; k < 4; ++k)
                    sum += full.GetBits()[((static_cast<std::size_t>(2 * y + k / 2)) * full.GetWidth() + 2 * x +
                                           k % 2) * 4 + b];
                half.GetBits()[(static_cast<std::size_t>(y) * w + x) * 4 + b] = static_cast<std::uint8_t>(sum / 4);
            }
}

// 24-bit top-down red, green, blue rows of a bottom-up picture.
std::vector<std::uint8_t> RgbTopDown(const CDib32& image)
{
    const int w = image.GetWidth(), h = image.GetHeight();
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* s = image.GetBits() + (static_cast<std::size_t>(h - 1 - y) * w + x) * 4;
            std::uint8_t* d = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
        }
    return rgb;
}

class FullResolutionTest : public CompositionFixture {
protected:
    void SetUp() override
    {
        folder = fs::path(testkit::OutputFolder()) / ("full_resolution_" + std::to_string(getpid()));
        fs::create_directories(folder);
        CDib32 backdrop, draft;
        MakePicture(backdrop, 480, 320, 1);
        Halve(backdrop, draft);
        const fs::path file = folder / "backdrop.png";
        ASSERT_TRUE(testkit::WritePng(file.string(), backdrop));
        const std::vector<std::uint8_t> rgb = RgbTopDown(draft);
        composition.SetBackdrop(rgb.data(), draft.GetWidth(), draft.GetHeight());
        composition.m_strBackdropFile = file.string();
        first = &AddSource("first", 160, 120, 2, 0.05, 0.3);
        second = &AddSource("second", 200, 140, 3, 0.45, 0.1);
    }

    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // An object whose file is width x height, its draft half that with an elliptical mask.
    CCompObject& AddSource(const std::string& name, int width, int height, std::uint32_t seed, double x, double y)
    {
        CDib32 full, draft;
        MakePicture(full, width, height, seed);
        Halve(full, draft);
        const fs::path file = folder / (name + ".png");
        EXPECT_TRUE(testkit::WritePng(file.string(), full));
        CCompObject& object = AddDraft(draft, x, y);
        object.m_strFile = file.string();
        return object;
    }

    // An object of the draft with an elliptical mask, placed at relative (x, y).
    CCompObject& AddDraft(const CDib32& draft, double x, double y)
    {
        CCompObject* object = list.FindObjectById(list.AddNewObject());
        object->m_source.Copy(draft);
        const int w = draft.GetWidth(), h = draft.GetHeight();
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) {
                const double dx = (c - w / 2.0) / (w / 2.0), dy = (r - h / 2.0) / (h / 2.0);
                object->m_source.GetBits()[(static_cast<std::size_t>(r) * w + c) * 4 + 3] =
                    dx * dx + dy * dy < 0.85 ? 255 : 0;
            }
        object->m_dSizeX = object->m_dSizeY = 1.0;
        object->m_dOffsetX = x;
        object->m_dOffsetY = y;
        object->MarkChanged();
        return *object;
    }

    fs::path folder;
    CCompObject* first = nullptr;
    CCompObject* second = nullptr;
};

// A progress dialog that is never cancelled: with it the render reports as it goes.
class CSilentProgress : public CRenderProgress {
public:
    void SetRange(int, int) override {}
    void SetPos(int) override { ++moves; }
    bool CheckCancel() override { return false; }
    void SetFileText(const std::string&) override {}
    void SetObjectText(const std::string&) override {}
    void SetSizeText(const std::string&) override {}
    int moves = 0;
};

// The bytes of the render with each of its steps at work: shadows, sharpening, blurs, knock-out,
// smudge fix, colour adjustments of the backdrop and of an object, anaglyph and lens flare. Each
// case adds its settings to those of the cases before it. The same bytes come with a progress
// dialog, whose reports cut the passes into runs.
TEST_F(FullResolutionTest, BytesStayAsTheyAre)
{
    struct Case {
        const char* name;
        void (*set)(CComposition&, CCompObject&, CCompObject&);
        std::uint64_t expected;
    };
    const Case cases[] = {
        {"plain",
         [](CComposition&, CCompObject& a, CCompObject& b) {
             a.m_nShadow = 60;
             a.m_nShadowOffset = 20;
             a.m_nOpacity = 90;
             b.m_nBlendDepth = 6;
             b.m_nFocus = 30;
         },
         0xd4c9d19126462ea5ull},
        {"adjusted",
         [](CComposition& c, CCompObject& a, CCompObject& b) {
             c.m_backdropAdjust.m_dGamma[1] = 1.3;
             c.m_backdropAdjust.m_nInBlack[0] = 12;
             c.m_backdropAdjust.m_nBrightness = 15;
             c.m_backdropAdjust.m_nContrast = -10;
             c.m_backdropAdjust.m_nHue = 20;
             c.m_backdropAdjust.m_nSaturation = 25;
             a.m_adjust.m_nLightness = -20;
             a.m_adjust.m_nOutWhite[2] = 220;
             a.m_nFocus = -20;
             a.m_nBlurMode = 1;
             a.m_nSmudgeFix = 2;
             a.m_nAmbient = 40;
             b.m_knockOut.Create(240, 160);
             for (int y = 40; y < 90; ++y)
                 for (int x = 120; x < 170; ++x)
                     b.m_knockOut.GetBits()[y * 240 + x] = static_cast<std::uint8_t>(x * 2);
         },
         0xbb036ba1866ae072ull},
        {"anaglyph and flare",
         [](CComposition& c, CCompObject& a, CCompObject& b) {
             c.RenderDraft();
             c.BeginStereoMode();
             c.m_nStereoDepth = -15;
             c.m_nStereoTiltH = 10;
             c.m_nPseudoRelief = 5;
             a.m_nStereoDepth = 12;
             b.m_nStereoTiltV = 20;
             c.m_dFlareX = 0.3;
             c.m_dFlareY = 0.6;
             c.m_dFlareSize = 0.05;
         },
         0x0ac1d0be731d73e4ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.set(composition, *first, *second);
        ASSERT_TRUE(composition.RenderFullResolution(nullptr, nullptr)) << composition.m_strRenderResult;
        ASSERT_EQ(composition.m_main.GetWidth(), 480);
        ASSERT_EQ(composition.m_main.GetHeight(), 320);
        EXPECT_EQ(Fingerprint(composition.m_main), c.expected) << std::hex << Fingerprint(composition.m_main);
        CSilentProgress progress;
        ASSERT_TRUE(composition.RenderFullResolution(&progress, nullptr)) << composition.m_strRenderResult;
        EXPECT_GT(progress.moves, 0);
        EXPECT_EQ(Fingerprint(composition.m_main), c.expected) << std::hex << Fingerprint(composition.m_main);
    }
}

// Records the positions of the progress bar.
class CPositions : public CRenderProgress {
public:
    void SetRange(int low, int high) override { range = {low, high}; }
    void SetPos(int position) override { positions.push_back(position); }
    bool CheckCancel() override { return false; }
    void SetFileText(const std::string&) override {}
    void SetObjectText(const std::string&) override {}
    void SetSizeText(const std::string&) override {}
    std::vector<int> range, positions;
};

// The bar has a hundred positions a stage (the backdrop, then each object) and moves after every
// run of rows of each pass over the whole picture: filling it from the file and adjusting its
// colours, and each blend (one per eye in anaglyph mode) after the object's render.
TEST_F(FullResolutionTest, ProgressMovesRunByRun)
{
    composition.m_backdropAdjust.m_nBrightness = 10;
    const int runs = (320 + CObjectCompositor::kReportRows - 1) / CObjectCompositor::kReportRows;
    const int halfRuns = (160 + CObjectCompositor::kReportRows - 1) / CObjectCompositor::kReportRows;
    for (const int eyes : {1, 2}) {
        SCOPED_TRACE(eyes);
        if (eyes == 2) {
            composition.RenderDraft();
            composition.BeginStereoMode();
        }
        CPositions progress;
        ASSERT_TRUE(composition.RenderFullResolution(&progress, nullptr)) << composition.m_strRenderResult;
        EXPECT_EQ(progress.range, (std::vector<int>{0, 300}));
        EXPECT_TRUE(std::is_sorted(progress.positions.begin(), progress.positions.end()));
        ASSERT_FALSE(progress.positions.empty());
        EXPECT_EQ(progress.positions.back(), 300);
        // Distinct positions within each stage (above its start, up to its end).
        auto moves = [&](int stage) {
            std::vector<int> in;
            for (int p : progress.positions)
                if (p > stage * 100 && p <= (stage + 1) * 100 && (in.empty() || in.back() != p))
                    in.push_back(p);
            return static_cast<int>(in.size());
        };
        EXPECT_GE(moves(0), 2 * runs);
        EXPECT_GE(moves(1), 1 + eyes * (halfRuns + runs));
        EXPECT_GE(moves(2), 1 + eyes * (halfRuns + runs));
    }
}

// An object enlarged from a small original to a picture of many runs of rows moves the bar while
// it renders (merge, rescale, crop; and the turn with the rescale when it is turned), before its
// blend: the render of the second object runs on the render's own thread.
TEST_F(FullResolutionTest, BarMovesWhileAnEnlargedObjectRenders)
{
    for (const double angle : {0.0, 7.0}) {
        SCOPED_TRACE(angle);
        second->m_dSizeX = 5.0;
        second->m_dSizeY = 6.0;
        second->m_dAngle = angle;
        second->MarkChanged();
        CPositions progress;
        ASSERT_TRUE(composition.RenderFullResolution(&progress, nullptr)) << composition.m_strRenderResult;
        // 200 x 140 enlarged five and six times: 1000 x 840 before the crop, four runs of rows.
        std::vector<int> rendering;
        for (int p : progress.positions)
            if (p > 200 && p < 220 && (rendering.empty() || rendering.back() != p))
                rendering.push_back(p);
        EXPECT_GE(rendering.size(), 3u);
        EXPECT_TRUE(std::is_sorted(progress.positions.begin(), progress.positions.end()));
    }
}

// Counts the polls of the dialog (each lets the window handle its events) made at the first
// object's stage.
class CPolls : public CRenderProgress {
public:
    void SetRange(int, int) override {}
    void SetPos(int) override {}
    bool CheckCancel() override
    {
        {
            std::lock_guard lock(mutex);
            polls += atFirstObject ? 1 : 0;
        }
        polled.notify_all();
        return false;
    }
    void SetFileText(const std::string&) override {}
    void SetObjectText(const std::string& text) override
    {
        std::lock_guard lock(mutex);
        atFirstObject = text == "Source 1";
    }
    void SetSizeText(const std::string&) override {}
    std::mutex mutex;
    std::condition_variable polled;
    bool atFirstObject = false;
    int polls = 0;
};

// The first object's render, begun beside the backdrop's decode, is held until the dialog has
// been polled three times at that object's stage: the render's thread keeps polling while it waits
// for it, so the window goes on painting and Cancel is seen.
TEST_F(FullResolutionTest, DialogIsPolledWhileTheFirstObjectsRenderIsAwaited)
{
    CPolls progress;
    bool stuck = false;
    SetPreparedRenderHookForTesting([&](bool finished) {
        if (!finished)
            return;
        std::unique_lock lock(progress.mutex);
        // The bound only ends a render that never polls while it waits, which would otherwise hang.
        stuck = !testkit::WaitOn(progress.polled, lock, [&] { return progress.polls >= 3; }, "three polls of the dialog");
    });
    const bool rendered = composition.RenderFullResolution(&progress, nullptr);
    SetPreparedRenderHookForTesting({});
    ASSERT_TRUE(rendered) << composition.m_strRenderResult;
    EXPECT_FALSE(stuck);
}

// At the first object's stage, reads what a paint of the view reads of the selected object (its
// rectangle and its picture) at the first call of the dialog, once.
class CPaintingProgress : public CRenderProgress {
public:
    explicit CPaintingProgress(const CComposition& composition) : composition(composition) {}
    void SetRange(int, int) override {}
    void SetPos(int) override { Paint(); }
    bool CheckCancel() override
    {
        Paint();
        return false;
    }
    void SetFileText(const std::string&) override {}
    void SetObjectText(const std::string& text) override { atFirstObject = text == "Source 1"; }
    void SetSizeText(const std::string&) override {}
    void Paint()
    {
        if (!atFirstObject || painted)
            return;
        {
            std::lock_guard lock(mutex);
            rect = composition.GetSelectedRect();
            picture = composition.GetSelectedRendered();
            painted = true;
        }
        wake.notify_all();
    }
    const CComposition& composition;
    std::mutex mutex;
    std::condition_variable wake;
    bool atFirstObject = false, painted = false;
    CRect rect;
    const CDib32* picture = nullptr;
};

// The first object is rendered on a thread of its own, which replaces its picture; a paint that
// the dialog lets through meanwhile sees that object without a picture, so that it never reads
// the one being replaced. The render is held at its first step until the paint has been made.
TEST_F(FullResolutionTest, PaintsWhileTheFirstObjectRendersElsewhereDoNotReadItsPicture)
{
    composition.SelectById(first->m_nId);
    composition.RenderDraft();
    ASSERT_FALSE(composition.GetSelectedRect().IsRectEmpty());
    CPaintingProgress progress(composition);
    bool stuck = false;
    SetPreparedRenderHookForTesting([&](bool finished) {
        if (finished)
            return;
        std::unique_lock lock(progress.mutex);
        // The bound only ends a render that never polls at that stage, which would otherwise hang.
        stuck = stuck || !testkit::WaitOn(progress.wake, lock, [&] { return progress.painted; }, "the dialog to paint");
    });
    const bool rendered = composition.RenderFullResolution(&progress, nullptr);
    SetPreparedRenderHookForTesting({});
    ASSERT_TRUE(rendered) << composition.m_strRenderResult;
    EXPECT_FALSE(stuck);
    ASSERT_TRUE(progress.painted);
    EXPECT_TRUE(progress.rect.IsRectEmpty());
    EXPECT_EQ(progress.picture, nullptr);
    // Once the render is done the object is there again.
    composition.RenderDraft();
    EXPECT_FALSE(composition.GetSelectedRect().IsRectEmpty());
}

// Records the positions of the bar from the render's thread for the decoding thread.
class CSharedPositions : public CRenderProgress {
public:
    void SetRange(int, int) override {}
    void SetPos(int position) override
    {
        {
            std::lock_guard lock(mutex);
            positions.push_back(position);
        }
        moved.notify_all();
    }
    bool CheckCancel() override { return false; }
    void SetFileText(const std::string&) override {}
    void SetObjectText(const std::string&) override {}
    void SetSizeText(const std::string&) override {}
    std::mutex mutex;
    std::condition_variable moved;
    std::vector<int> positions;
};

// While a JPEG backdrop of five bands of rows decodes, the bar moves band by band: the decode is
// held after each band until the render's thread has moved the bar (the first object's render
// meanwhile goes on beside them).
TEST_F(FullResolutionTest, BarMovesWhileTheBackdropDecodes)
{
    constexpr int kWidth = 120, kBands = 5, kHeight = kBands * CDecodeProgress::kBandRows;
    CDib32 backdrop, draft;
    MakePicture(backdrop, kWidth, kHeight, 4);
    Halve(backdrop, draft);
    KitPicture file;
    file.width = kWidth;
    file.height = kHeight;
    file.bitsPerPixel = 24;
    ASSERT_EQ(file.Allocate(), kKitOk);
    const std::vector<std::uint8_t> rgb = RgbTopDown(backdrop);
    std::copy(rgb.begin(), rgb.end(), file.pixels.get());
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(kit::WriteJpeg(file, bytes), kKitOk);
    const fs::path path = folder / "backdrop.jpg";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    const std::vector<std::uint8_t> draftRgb = RgbTopDown(draft);
    composition.SetBackdrop(draftRgb.data(), draft.GetWidth(), draft.GetHeight());
    composition.m_strBackdropFile = path.string();

    CSharedPositions progress;
    int held = 0;
    bool stuck = false;
    CDecodeProgress::SetBandHook([&](int, int) {
        std::unique_lock lock(progress.mutex);
        if (stuck)
            return;
        // Until the bar has moved once for each band so far. The deadline only ends a render that
        // never moves the bar during the decode, which would otherwise hang.
        const std::size_t bands = static_cast<std::size_t>(held) + 1;
        stuck = !testkit::WaitOn(progress.moved, lock, [&] { return progress.positions.size() >= bands; },
                                 "the bar to move for band " + std::to_string(bands) + " of the decode");
        held += stuck ? 0 : 1;
    });
    const bool rendered = composition.RenderFullResolution(&progress, nullptr);
    CDecodeProgress::SetBandHook({});
    ASSERT_TRUE(rendered) << composition.m_strRenderResult;
    EXPECT_FALSE(stuck);
    EXPECT_EQ(held, kBands);
    ASSERT_GE(progress.positions.size(), static_cast<std::size_t>(kBands));
    EXPECT_GT(progress.positions.front(), 0);
    EXPECT_TRUE(std::is_sorted(progress.positions.begin(), progress.positions.end()));
    EXPECT_EQ(std::adjacent_find(progress.positions.begin(), progress.positions.begin() + kBands),
              progress.positions.begin() + kBands);
}

// A picture of noise (so that compressed files stay large) written as `type`: 24 bits for the
// types written from 24 bits, else 8 bits with a palette, from which the writer makes its own.
bool WriteNoise(const std::string& path, int type, int width, int height, std::uint32_t seed)
{
    const bool rgb = type == CImageFile::kJpeg || type == CImageFile::kBmp || type == CImageFile::kPcx ||
                     type == CImageFile::kPng || type == CImageFile::kTiff || type == CImageFile::kTga ||
                     type == CImageFile::kPsd;
    CImageFile file;
    if (file.Create(width, height, rgb ? 24 : 8) != 0)
        return false;
    const std::size_t size = CImageFile::GetBufferSize(width, height, rgb ? 24 : 8);
    const std::vector<std::uint8_t> noise = testkit::NoiseBytes(size, seed);
    std::copy(noise.begin(), noise.end(), file.GetBits());
    if (!rgb) {
        for (int i = 0; i < 256; ++i)
            file.m_palette[i] = {static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(i * 13),
                                 static_cast<std::uint8_t>(i * 29), 0};
        file.m_paletteCount = 256;
    }
    return file.Save(path, type) == 0;
}

// Cancel pressed once `press` is set; each poll wakes whoever waits for it.
class CPressedProgress : public CRenderProgress {
public:
    void SetRange(int, int) override {}
    void SetPos(int position) override
    {
        {
            std::lock_guard lock(mutex);
            positions.push_back(position);
        }
        changed.notify_all();
    }
    bool CheckCancel() override
    {
        bool cancel = false;
        {
            std::lock_guard lock(mutex);
            cancel = press;
        }
        changed.notify_all();
        return cancel;
    }
    void SetFileText(const std::string&) override {}
    void SetObjectText(const std::string&) override {}
    void SetSizeText(const std::string&) override {}
    std::mutex mutex;
    std::condition_variable changed;
    bool press = false;
    std::vector<int> positions;
};

// A backdrop of each format is cancelled at the first report of its file's read, and (for a
// picture read at 8 bits or fewer) at the first report of its conversion to 24 bits: the load
// holds there until the render has seen Cancel, and nothing of the load runs past that report
// (no further block read, no decode, no further band converted). The render ends as cancelled,
// with the draft back.
TEST_F(FullResolutionTest, BackdropOfEachFormatStopsAtCancelDuringItsReadAndItsConversion)
{
    using Step = CDecodeProgress::Step;
    // Only the backdrop is loaded.
    first->m_bHide = second->m_bHide = 1;
    composition.RenderDraft();
    const int draftWidth = composition.m_main.GetWidth();
    struct Case {
        const char* name;
        int type;
        Step at;
    };
    const Case cases[] = {
        {"psd", CImageFile::kPsd, Step::Read},           {"pcx", CImageFile::kPcx, Step::Read},
        {"bmp", CImageFile::kBmp, Step::Read},           {"tga", CImageFile::kTga, Step::Read},
        {"gif", CImageFile::kGif, Step::Read},           {"wbmp", CImageFile::kWbmp, Step::Read},
        {"png", CImageFile::kPng, Step::Read},           {"tif", CImageFile::kTiff, Step::Read},
        {"jpg", CImageFile::kJpeg, Step::Read},          {"psd", CImageFile::kPsdPalette, Step::Convert},
        {"pcx", CImageFile::kPcxPalette, Step::Convert}, {"bmp", CImageFile::kBmpPalette, Step::Convert},
        {"tga", CImageFile::kTgaPalette, Step::Convert}, {"gif", CImageFile::kGif, Step::Convert},
        {"wbmp", CImageFile::kWbmp, Step::Convert},      {"png", CImageFile::kPngPalette, Step::Convert},
        {"tif", CImageFile::kTiffPalette, Step::Convert}, {"jpg", CImageFile::kJpegGray, Step::Convert},
    };
    // Three blocks of the read at least (the first 64 KiB, where the format is told, and blocks of
    // 64 KiB; a WBMP holds a pixel a bit) and two bands of the conversion (1024 rows each).
    constexpr int kWidth = 800, kHeight = 1400;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.at == Step::Read ? " read" : " conversion"));
        const fs::path path = folder / (std::string("cancelled.") + c.name);
        ASSERT_TRUE(WriteNoise(path.string(), c.type, kWidth, kHeight, 5));
        ASSERT_GT(fs::file_size(path), 2u * (64u << 10));
        composition.m_strBackdropFile = path.string();

        CPressedProgress progress;
        std::vector<CDecodeProgress::State> after; // the reports from the press on
        bool stuck = false;
        CDecodeProgress::SetStepHook([&](const CDecodeProgress::State& state) {
            std::unique_lock lock(progress.mutex);
            if (progress.press) {
                after.push_back(state);
                return;
            }
            if (state.step != c.at || state.done == 0)
                return;
            after.push_back(state);
            progress.press = true;
            // Until the render has seen Cancel and stopped the load. The deadline only ends a render
            // that never polls the dialog while its backdrop loads.
            // Cancel is this thread's cancel check: the render sets it right after its poll, so the
            // wait looks again now and then.
            testkit::CWaitDeadline deadline("the render to see Cancel during the backdrop's load");
            while (!kit::CancelRequested() && !deadline.Passed())
                progress.changed.wait_for(lock, std::chrono::milliseconds(10));
            stuck = !kit::CancelRequested();
        });
        const bool rendered = composition.RenderFullResolution(&progress, nullptr);
        CDecodeProgress::SetStepHook({});
        EXPECT_FALSE(rendered);
        EXPECT_EQ(composition.m_strRenderResult, CComposition::kResultCancel);
        EXPECT_FALSE(stuck);
        // The report that pressed Cancel, and none after it.
        ASSERT_FALSE(after.empty()) << "no report of the step";
        EXPECT_EQ(after.size(), 1u) << "a report after Cancel: step " << static_cast<int>(after.back().step) << ", "
                                    << after.back().done << " of " << after.back().total;
        EXPECT_LT(after.front().done, after.front().total);
        EXPECT_EQ(composition.m_main.GetWidth(), draftWidth);
    }
}

// While a backdrop of 8 bits a pixel loads, the bar follows its read block by block and its
// conversion to 24 bits band by band: the load is held at each report until the bar stands where
// that report puts it (the load's share is the first half of the backdrop's stage).
TEST_F(FullResolutionTest, BarMovesWhileTheBackdropIsReadAndConverted)
{
    first->m_bHide = second->m_bHide = 1;
    const fs::path path = folder / "converted.bmp";
    ASSERT_TRUE(WriteNoise(path.string(), CImageFile::kBmpPalette, 640, 2100, 6));
    composition.m_strBackdropFile = path.string();
    CPressedProgress progress;
    std::vector<double> readShares, convertShares;
    bool stuck = false;
    CDecodeProgress::SetStepHook([&](const CDecodeProgress::State& state) {
        std::unique_lock lock(progress.mutex);
        if (stuck || state.done == 0)
            return;
        if (state.step == CDecodeProgress::Step::Read)
            readShares.push_back(state.share);
        else if (state.step == CDecodeProgress::Step::Convert)
            convertShares.push_back(state.share);
        const int expected = static_cast<int>(50 * state.share);
        // The deadline only ends a render whose bar does not follow the load.
        stuck = !testkit::WaitOn(
            progress.changed, lock,
            [&] { return expected == 0 || (!progress.positions.empty() && progress.positions.back() >= expected); },
            "the bar to reach " + std::to_string(expected) + " during the load");
    });
    const bool rendered = composition.RenderFullResolution(&progress, nullptr);
    CDecodeProgress::SetStepHook({});
    ASSERT_TRUE(rendered) << composition.m_strRenderResult;
    EXPECT_FALSE(stuck);
    const auto distinctIn = [&](int low, int high) {
        std::vector<int> in;
        for (int p : progress.positions)
            if (p >= low && p <= high && (in.empty() || in.back() != p))
                in.push_back(p);
        return static_cast<int>(in.size());
    };
    // The read's fifth of the load: ten positions; the conversion's last tenth: five.
    EXPECT_GE(distinctIn(1, 10), 8);
    EXPECT_GE(distinctIn(46, 49), 2);
    EXPECT_GE(readShares.size(), 20u);
    EXPECT_EQ(convertShares.size(), 2u);
    EXPECT_TRUE(std::is_sorted(progress.positions.begin(), progress.positions.end()));
}

// While the render waits at an object's stage for the original read ahead for it, the bar
// follows the read's rows over the first half of the object's render share (the object's stage
// is its hundred positions, its render the first twenty): the read is held at each band of rows
// until the bar stands where that band puts it.
TEST_F(FullResolutionTest, BarFollowsTheRowsOfAnOriginalReadAhead)
{
    constexpr int kTallHeight = 5 * CDecodeProgress::kBandRows;
    second->m_bHide = 1;
    // The third object, read ahead from the first object's render; its stage starts at 300.
    AddSource("tall", 96, kTallHeight, 7, 0.6, 0.0);
    CPressedProgress progress;
    int held = 0;
    bool stuck = false;
    CDecodeProgress::SetStepHook([&](const CDecodeProgress::State& state) {
        if (state.step != CDecodeProgress::Step::Decode || state.total != kTallHeight || state.done == 0 ||
            state.done >= state.total)
            return;
        std::unique_lock lock(progress.mutex);
        if (stuck)
            return;
        const int expected = 300 + static_cast<int>(10 * state.share);
        // The deadline only ends a render whose bar does not follow the read.
        stuck = !testkit::WaitOn(
            progress.changed, lock, [&] { return !progress.positions.empty() && progress.positions.back() >= expected; },
            "the bar to reach " + std::to_string(expected) + " during the read ahead");
        ++held;
    });
    const bool rendered = composition.RenderFullResolution(&progress, nullptr);
    CDecodeProgress::SetStepHook({});
    ASSERT_TRUE(rendered) << composition.m_strRenderResult;
    EXPECT_FALSE(stuck);
    EXPECT_EQ(held, 4);
    std::vector<int> waiting;
    for (int p : progress.positions)
        if (p > 300 && p <= 310 && (waiting.empty() || waiting.back() != p))
            waiting.push_back(p);
    EXPECT_GE(waiting.size(), 4u);
    EXPECT_TRUE(std::is_sorted(progress.positions.begin(), progress.positions.end()));
}

// In anaglyph mode an object with a floor shadow (one per eye) and a tilted second eye takes the
// steps of its stage in turn: the bar rises through them and never runs past the stage's end to
// fall back when the next stage starts.
TEST_F(FullResolutionTest, AnaglyphObjectWithAFloorShadowStaysWithinItsStage)
{
    composition.RenderDraft();
    composition.BeginStereoMode();
    for (CCompObject* object : {first, second}) {
        object->m_nShadow = 60;
        object->m_nShadowOffset = 20;
    }
    first->m_nStereoTiltH = 10;
    CPositions progress;
    ASSERT_TRUE(composition.RenderFullResolution(&progress, nullptr)) << composition.m_strRenderResult;
    EXPECT_TRUE(std::is_sorted(progress.positions.begin(), progress.positions.end()));
    ASSERT_FALSE(progress.positions.empty());
    EXPECT_EQ(progress.positions.back(), 300);
    // Each object's steps move the bar over most of its stage.
    for (const int stage : {1, 2}) {
        int highest = 0;
        for (int p : progress.positions)
            if (p >= stage * 100 && p < (stage + 1) * 100)
                highest = std::max(highest, p);
        EXPECT_GE(highest, stage * 100 + 80) << stage;
    }
}

} // namespace

namespace {

// A JPEG of noise, width x height, with an Exif orientation of 6 (a quarter turn clockwise).
bool WriteTurnedJpeg(const fs::path& path, int width, int height)
{
    const fs::path plain = path.string() + ".plain.jpg";
    if (!WriteNoise(plain.string(), CImageFile::kJpeg, width, height, 8))
        return false;
    std::vector<std::uint8_t> jpeg;
    {
        std::ifstream f(plain, std::ios::binary);
        jpeg.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    fs::remove(plain);
    const std::uint8_t exif[] = {0xFF, 0xE1, 0, 34, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0,
                                 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0};
    jpeg.insert(jpeg.begin() + 2, std::begin(exif), std::end(exif));
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
    return static_cast<bool>(f);
}

// The store's launcher for tests: the read is made at once, on the calling thread.
std::future<std::unique_ptr<CObjectOriginal>> ReadNow(std::function<std::unique_ptr<CObjectOriginal>()> read)
{
    std::promise<std::unique_ptr<CObjectOriginal>> done;
    done.set_value(read());
    return done.get_future();
}

// The blocks a file of `size` bytes is read in (the file reader's blocks: a 64th of the file,
// from 64 KiB to 4 MiB).
int ReadBlocks(std::uintmax_t size)
{
    const std::uintmax_t block = std::clamp<std::uintmax_t>(size / 64, 64u << 10, 4u << 20);
    return static_cast<int>((size + block - 1) / block);
}

} // namespace

// The second object's original is cancelled at the first report of each step of its read, on
// the thread that reads it (the file's read, its decode, the conversion of a grey JPEG to 24 bits,
// the quarter turn its Exif orientation asks for), and of each step of its render on the render's
// thread (its mask brought to the original's size, the merge with the rescale, the crop). The
// step holds until the render has seen Cancel, and nothing of the object runs past it: no further
// report of the read, no later step of the render. The render ends as cancelled, without the
// object's full-size picture.
TEST_F(FullResolutionTest, AnObjectsOriginalStopsAtCancelInEachStepOfItsReadAndRender)
{
    using Read = CDecodeProgress::Step;
    using Render = objrender::Step;
    const fs::path noise = folder / "noise.jpg", grey = folder / "grey.jpg", turned = folder / "turned.jpg",
                   png = folder / "noise.png";
    // Three blocks of the read at least, two bands of the conversion and of the turn (1024 rows
    // each; the second ends in a later band of the counter's 256 rows, so that it is published),
    // several runs of rows of the mask and the merge (256 each).
    ASSERT_TRUE(WriteNoise(noise.string(), CImageFile::kJpeg, 800, 1400, 5));
    ASSERT_TRUE(WriteNoise(grey.string(), CImageFile::kJpegGray, 800, 1400, 6));
    ASSERT_TRUE(WriteTurnedJpeg(turned, 1400, 200));
    ASSERT_TRUE(WriteNoise(png.string(), CImageFile::kPng, 800, 1400, 7));
    ASSERT_GT(fs::file_size(noise), 2u * (64u << 10));
    struct Case {
        const char* name;
        fs::path file;
        std::optional<Read> read;
        std::optional<Render> render;
        int total; // the rows (or blocks) of the read's step
    };
    const Case cases[] = {
        {"read", noise, Read::Read, {}, ReadBlocks(fs::file_size(noise))},
        {"decode", noise, Read::Decode, {}, 1400},
        {"conversion", grey, Read::Convert, {}, 1400},
        {"turn", turned, Read::Turn, {}, 1400},
        {"mask", png, {}, Render::Mask, 0},
        {"merge", png, {}, Render::Merge, 0},
        {"crop", png, {}, Render::Crop, 0},
    };
    const auto renderThread = std::this_thread::get_id();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        second->m_strFile = c.file.string();
        second->m_bAutoRotate = c.read == Read::Turn ? 1 : 0;
        CPressedProgress progress;
        std::vector<std::string> after; // what ran of the object from the press on
        bool stuck = false;
        CDecodeProgress::SetStepHook([&](const CDecodeProgress::State& state) {
            if (!c.read || state.total != c.total)
                return;
            std::unique_lock lock(progress.mutex);
            if (progress.press) {
                after.push_back("read step " + std::to_string(static_cast<int>(state.step)) + ", " +
                                std::to_string(state.done) + " of " + std::to_string(state.total));
                return;
            }
            if (state.step != *c.read || state.done == 0 || state.done >= state.total)
                return;
            progress.press = true;
            // Until the render has seen Cancel and stopped the read (this thread's cancel check).
            // The deadline only ends a render that never polls the dialog while the read goes on.
            testkit::CWaitDeadline deadline("the render to see Cancel during the original's read");
            while (!kit::CancelRequested() && !deadline.Passed())
                progress.changed.wait_for(lock, std::chrono::milliseconds(10));
            stuck = !kit::CancelRequested();
        });
        objrender::SetStepHookForTesting([&](Render step) {
            // The second object's steps: those on the render's own thread.
            if (std::this_thread::get_id() != renderThread)
                return;
            std::lock_guard lock(progress.mutex);
            if (progress.press)
                after.push_back("render step " + std::to_string(static_cast<int>(step)));
            else if (c.render == step)
                progress.press = true;
        });
        const bool rendered = composition.RenderFullResolution(&progress, nullptr);
        CDecodeProgress::SetStepHook({});
        objrender::SetStepHookForTesting({});
        EXPECT_FALSE(rendered);
        EXPECT_EQ(composition.m_strRenderResult, CComposition::kResultCancel);
        EXPECT_FALSE(stuck);
        EXPECT_TRUE(progress.press) << "the step was not reached";
        EXPECT_TRUE(after.empty()) << after.front();
        EXPECT_FALSE(second->m_rendered.IsValid());
    }
}

// Each original is read once for all the visible objects made from it: the first object, a clone
// of it and a pasted copy of it (its file, a source of its own) with the second object between
// them take one read of each file beside the backdrop's. The picture is the one they give when
// each object has a file of its own.
TEST_F(FullResolutionTest, EachOriginalIsReadOnceForAllTheObjectsMadeFromIt)
{
    CCompObject* clone = list.FindObjectById(list.AddNewObject());
    clone->m_strFile = first->m_strFile;
    clone->m_nCloneOf = first->m_nId;
    clone->m_dSizeX = 1.3;
    clone->m_dSizeY = 0.8;
    clone->m_dOffsetX = 0.5;
    clone->m_dOffsetY = 0.55;
    clone->MarkChanged();
    CCompObject* copy = list.FindObjectById(list.AddNewObject());
    copy->m_strFile = first->m_strFile;
    copy->m_source.Copy(first->m_source);
    copy->m_dSizeX = copy->m_dSizeY = 0.7;
    copy->m_dAngle = 15.0;
    copy->m_dOffsetX = 0.2;
    copy->m_dOffsetY = 0.6;
    copy->MarkChanged();
    std::atomic<int> reads{0};
    CDecodeProgress::SetStepHook([&](const CDecodeProgress::State& state) {
        if (state.step == CDecodeProgress::Step::Read && state.done == 0 && state.total == 0)
            ++reads;
    });
    CSilentProgress progress;
    const bool shared = composition.RenderFullResolution(&progress, nullptr);
    const int sharedReads = reads.exchange(0);
    const std::uint64_t sharedBytes = Fingerprint(composition.m_main);

    for (CCompObject* object : {clone, copy}) {
        const fs::path own = folder / ("own" + std::to_string(object->m_nId) + ".png");
        fs::copy_file(first->m_strFile, own);
        object->m_strFile = own.string();
    }
    const bool separate = composition.RenderFullResolution(&progress, nullptr);
    const int separateReads = reads.exchange(0);
    CDecodeProgress::SetStepHook({});
    ASSERT_TRUE(shared) << composition.m_strRenderResult;
    ASSERT_TRUE(separate) << composition.m_strRenderResult;
    EXPECT_EQ(sharedReads, 3) << "the backdrop, the first and the second object's files";
    EXPECT_EQ(separateReads, 5);
    EXPECT_EQ(Fingerprint(composition.m_main), sharedBytes);
}

// Two objects made from one JPEG whose Exif orientation asks for a quarter turn (240 x 160 as
// stored, 160 x 240 turned), one with auto-rotate and one without, in either order: the store
// hands each the original read its own way, and the picture is the one they give with a file
// each.
TEST_F(FullResolutionTest, ObjectsOfOneFileWithAndWithoutAutoRotateEachGetTheirOwnOriginal)
{
    first->m_bHide = second->m_bHide = 1;
    const fs::path jpeg = folder / "turned.jpg";
    ASSERT_TRUE(WriteTurnedJpeg(jpeg, 240, 160));
    const auto addFrom = [&](bool autoRotate, double x, double y) -> CCompObject& {
        CObjectOriginal read;
        EXPECT_TRUE(read.Read(jpeg.string(), autoRotate));
        EXPECT_EQ(read.GetBytesPerPixel(), 3);
        CDib32 full, draft;
        full.SetFromRgbTopDown(read.GetPixels(), read.GetWidth(), read.GetHeight());
        Halve(full, draft);
        CCompObject& object = AddDraft(draft, x, y);
        object.m_strFile = jpeg.string();
        object.m_bAutoRotate = autoRotate ? 1 : 0;
        object.m_dSizeY = 0.9;
        return object;
    };
    CCompObject& turned = addFrom(true, 0.05, 0.1);
    CCompObject& asStored = addFrom(false, 0.4, 0.3);
    ASSERT_EQ(turned.m_source.GetWidth(), 80);
    ASSERT_EQ(asStored.m_source.GetWidth(), 120);
    composition.RenderDraft(nullptr);

    for (const bool turnedFirst : {true, false}) {
        SCOPED_TRACE(turnedFirst ? "turned first" : "as stored first");
        ASSERT_TRUE(list.MoveToIndex((turnedFirst ? asStored : turned).m_nId, list.GetCount() - 1));
        for (CCompObject* object : {&turned, &asStored})
            object->m_strFile = jpeg.string();

        COriginalStore store(&list, nullptr, ReadNow);
        for (const CCompObject* object : {&turned, &asStored}) {
            const int i = list.IndexOfId(object->m_nId);
            store.Start(i);
            const auto original = store.Take(i, [](double) {}, std::chrono::milliseconds(1));
            ASSERT_TRUE(original);
            EXPECT_EQ(original->GetAutoRotate(), object->m_bAutoRotate != 0);
            EXPECT_EQ(original->GetWidth(), object == &turned ? 160 : 240);
        }

        CSilentProgress progress;
        ASSERT_TRUE(composition.RenderFullResolution(&progress, nullptr)) << composition.m_strRenderResult;
        const std::uint64_t shared = Fingerprint(composition.m_main);
        for (CCompObject* object : {&turned, &asStored}) {
            const fs::path own = folder / ("own" + std::to_string(object->m_nId) + ".jpg");
            fs::copy_file(jpeg, own, fs::copy_options::overwrite_existing);
            object->m_strFile = own.string();
        }
        ASSERT_TRUE(composition.RenderFullResolution(&progress, nullptr)) << composition.m_strRenderResult;
        EXPECT_EQ(shared, Fingerprint(composition.m_main));
    }
}

// An original kept for a later object stays only while it fits beside what the render takes
// until that object. Two files of more than one strip each, their objects interleaved (s0 s1 s0
// s1): with the memory left beside what is kept too small for the second file's object and the
// next read, each file is let go and read again for its second object; in the order s0 s0 s1 s1
// under the same figure, and with ample memory in either order, each is read once. The picture
// is the same whichever way the originals come.
TEST_F(FullResolutionTest, AnOriginalIsKeptOnlyWhileItFitsBesideWhatComesBeforeItsNextObject)
{
    first->m_bHide = second->m_bHide = 1;
    CCompObject& s0 = AddSource("s0", 640, 480, 4, 0.1, 0.2);
    CCompObject& s1 = AddSource("s1", 600, 400, 5, 0.5, 0.4);
    const auto copyOf = [&](const CCompObject& from, double x, double y) -> CCompObject& {
        CCompObject* copy = list.FindObjectById(list.AddNewObject());
        copy->m_strFile = from.m_strFile;
        copy->m_source.Copy(from.m_source);
        copy->m_dOffsetX = x;
        copy->m_dOffsetY = y;
        copy->MarkChanged();
        return *copy;
    };
    CCompObject& s0again = copyOf(s0, 0.6, 0.05);
    CCompObject& s1again = copyOf(s1, 0.2, 0.6);
    for (CCompObject* object : {&s0, &s1, &s0again, &s1again}) {
        object->m_dSizeX = object->m_dSizeY = 0.25;
        object->MarkChanged();
    }
    composition.RenderDraft(nullptr);

    std::atomic<int> reads{0};
    CDecodeProgress::SetStepHook([&](const CDecodeProgress::State& state) {
        if (state.step == CDecodeProgress::Step::Read && state.done == 0 && state.total == 0)
            ++reads;
    });
    struct Restore {
        ~Restore()
        {
            CDecodeProgress::SetStepHook({});
            kit::SetAvailableMemoryForTesting(0);
        }
    } restore;
    // Room for any one object reading its own original, but not for the next object's original,
    // mask and merge with the next read beside them.
    constexpr std::uint64_t kTight = 2500000;
    struct Outcome {
        bool ok;
        int reads;
        std::uint64_t bytes;
    };
    const auto render = [&](std::uint64_t memory) {
        kit::SetAvailableMemoryForTesting(memory);
        CSilentProgress progress;
        const bool ok = composition.RenderFullResolution(&progress, nullptr);
        kit::SetAvailableMemoryForTesting(0);
        EXPECT_TRUE(ok) << composition.m_strRenderResult;
        return Outcome{ok, reads.exchange(0), Fingerprint(composition.m_main)};
    };

    const Outcome ample = render(0);
    const Outcome tight = render(kTight);
    EXPECT_EQ(ample.reads, 3) << "the backdrop and each file once";
    EXPECT_EQ(tight.reads, 5) << "the backdrop, and each file for each of its objects";
    EXPECT_EQ(tight.bytes, ample.bytes);

    ASSERT_TRUE(list.MoveToIndex(s0again.m_nId, list.IndexOfId(s1.m_nId)));
    const Outcome together = render(kTight);
    EXPECT_EQ(together.reads, 3) << "an original kept for the object right after its own";
    EXPECT_EQ(render(0).bytes, together.bytes);
}

// What the store weighs for one object: the read of its original adds just the original's bytes
// (four a pixel for a PNG); the blend's box is the rendered picture clipped to the canvas, width by
// width and height by height; a hidden object weighs nothing.
TEST_F(FullResolutionTest, AnObjectsNeedCountsItsReadAndItsBoxOnTheCanvas)
{
    COriginalStore store(&list, nullptr, {});
    const int firstIndex = list.IndexOfId(first->m_nId);
    first->m_nRenderWidth = 40;
    first->m_nRenderHeight = 30;
    const auto need = [&](bool reads, int canvasWidth, int canvasHeight) {
        return store.ObjectNeed(firstIndex, reads, 2.0, canvasWidth, canvasHeight);
    };
    EXPECT_EQ(store.OriginalNeed(firstIndex).touched, CBufferPool::Need(160 * 120 * 4).touched);
    EXPECT_EQ(need(true, 1, 1).touched - need(false, 1, 1).touched, store.OriginalNeed(firstIndex).touched);

    // Without a file to read, the blend (its rendered 80 x 60 picture and 32 bytes a pixel of its
    // box) outweighs the render (the copy of its 80 x 60 source and the rendered picture twice)
    // once the box holds more than a quarter of the picture.
    first->m_strFile.clear();
    EXPECT_EQ(store.OriginalNeed(firstIndex).touched, 0u);
    const auto blend = [](std::uint64_t box) {
        return CBufferPool::Need(80 * 60 * 4).touched + CBufferPool::Need(box * 32).touched;
    };
    const struct {
        int canvasWidth, canvasHeight;
        std::uint64_t box;
    } cases[] = {{1000, 1000, 80 * 60}, {40, 1000, 40 * 60}, {1000, 30, 80 * 30}, {30, 40, 30 * 40}, {60, 80, 60 * 60}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "canvas " << c.canvasWidth << " x " << c.canvasHeight);
        EXPECT_EQ(need(false, c.canvasWidth, c.canvasHeight).touched, blend(c.box));
    }
    first->m_bHide = 1;
    EXPECT_EQ(need(false, 1000, 1000).touched, 0u);
}

// What the store weighs for an object's render at an export scale above 1, worked out by hand.
// The first object's file is a 160 x 120 PNG (four bytes a pixel as read), its draft 80 x 60 at
// 1 x 0.75: its draft's rendered size is 80 x 45, so at the scale 2.5 the rendered picture is
// 200 x 112. Its render holds:
//   the original as read               160 x 120 x 4 =  76800
//   the mask at the original's size    160 x 120     =  19200
//   the merged picture, its rows rescaled to the new width before its columns
//                                      200 x 120 x 4 =  96000
//   the rendered picture and its crop  2 x 200 x 112 x 4 = 179200
// in all 371200, or 294400 with the original kept. With 3D corners no side is rendered below the
// original's: the rendered picture is 200 x 120 (96000 twice), 384000 in all; turned by 30
// degrees, its draft renders 100 x 69 (250 x 172 at 2.5) and the original turned is 199 x 184, so
// the rendered picture is 250 x 184 (184000 twice), with the mask and the merged picture
// 250 x 120 x 4 (120000) 507200 with the original kept. Without a file it holds its source's copy,
// 80 x 60 x 4 = 19200, and the rendered picture twice: 198400. Every block is below the pool's
// smallest, so each counts its bytes, touched and mapped; on a 10 x 10 canvas the blend (the
// rendered picture and 32 bytes a pixel of its 100-pixel box) weighs less.
TEST_F(FullResolutionTest, AnObjectsNeedIsItsReadItsMaskItsMergedPictureAndItsRenderedPictureTwice)
{
    first->m_dSizeY = 0.75;
    first->MarkChanged();
    first->RenderDraft(nullptr);
    ASSERT_EQ(first->m_nRenderWidth, 80);
    ASSERT_EQ(first->m_nRenderHeight, 45);
    const int i = list.IndexOfId(first->m_nId);
    COriginalStore store(&list, nullptr, {});
    const auto expect = [&](const kit::MemoryNeed& need, std::uint64_t bytes) {
        EXPECT_EQ(need.touched, bytes);
        EXPECT_EQ(need.mapped, bytes);
    };
    expect(store.ObjectNeed(i, true, 2.5, 10, 10), 371200);
    expect(store.ObjectNeed(i, false, 2.5, 10, 10), 294400);
    first->m_corners[1].y = 0.1;
    expect(store.ObjectNeed(i, true, 2.5, 10, 10), 384000);
    first->m_dAngle = 30.0;
    first->MarkChanged();
    first->RenderDraft(nullptr);
    ASSERT_EQ(first->m_nRenderWidth, 100);
    ASSERT_EQ(first->m_nRenderHeight, 69);
    expect(store.ObjectNeed(i, false, 2.5, 10, 10), 507200);
    first->m_dAngle = 0.0;
    first->MarkChanged();
    first->RenderDraft(nullptr);
    first->m_corners[1].y = 0.0;
    first->m_strFile.clear();
    expect(store.ObjectNeed(i, true, 2.5, 10, 10), 198400);
}

// Which originals Fit keeps, in the order A B X B A with A and B kept after B's render: the most
// the render takes until the second B (X reading its own original with B's read beside it) fits
// only once A, needed later, is let go. So A goes and B stays, whether the memory or the address
// space left is what is short; with room for both, both stay.
TEST_F(FullResolutionTest, FitLetsGoTheOriginalNeededLastAndCountsWhatThatFrees)
{
    CCompObject& x = AddSource("x", 180, 150, 6, 0.3, 0.5);
    const auto copyOf = [&](const CCompObject& from) {
        CCompObject* copy = list.FindObjectById(list.AddNewObject());
        copy->m_strFile = from.m_strFile;
        copy->m_source.Copy(from.m_source);
        return copy;
    };
    copyOf(*second);
    copyOf(*first);
    ASSERT_EQ(list.IndexOfId(first->m_nId), 0);
    ASSERT_EQ(list.IndexOfId(second->m_nId), 1);
    ASSERT_EQ(list.IndexOfId(x.m_nId), 2);
    for (int i = 0; i < list.GetCount(); ++i) {
        list.GetAt(i)->m_nRenderWidth = 80;
        list.GetAt(i)->m_nRenderHeight = 60;
    }
    const fs::path root = folder / "system";
    fs::create_directories(root / "proc" / "self");
    std::ofstream(root / "proc" / "self" / "statm") << "0 0 0 0 0 0 0\n";
    struct Restore {
        ~Restore()
        {
            kit::SetAvailableMemoryForTesting(0);
            kit::SetAddressSpaceLimitForTesting(0);
            kit::SetSystemRootForTesting({});
        }
    } restore;
    constexpr double kScale = 2.0;
    enum class Short { Nothing, Memory, AddressSpace };
    for (const Short shortOf : {Short::Nothing, Short::Memory, Short::AddressSpace}) {
        SCOPED_TRACE(static_cast<int>(shortOf));
        COriginalStore store(&list, nullptr, ReadNow);
        const auto take = [&](int i) { return store.Take(i, [](double) {}, std::chrono::milliseconds(1)); };
        store.Start(0);
        ASSERT_TRUE(take(0));
        store.Fit(0, kScale, 1, 1);
        store.Start(1);
        ASSERT_TRUE(take(1));
        const kit::MemoryNeed untilB = store.ObjectNeed(2, true, kScale, 1, 1) + store.OriginalNeed(3);
        if (shortOf == Short::Memory) {
            kit::SetAvailableMemoryForTesting(untilB.touched - 1);
        } else if (shortOf == Short::AddressSpace) {
            kit::SetAvailableMemoryForTesting(UINT64_MAX);
            kit::SetSystemRootForTesting(root.string());
            kit::SetAddressSpaceLimitForTesting(untilB.mapped - 1);
        }
        store.Fit(1, kScale, 1, 1);
        kit::SetAvailableMemoryForTesting(0);
        kit::SetAddressSpaceLimitForTesting(0);
        kit::SetSystemRootForTesting({});
        EXPECT_TRUE(take(3)) << "B is kept for its next object";
        EXPECT_EQ(take(4) != nullptr, shortOf == Short::Nothing) << "A is kept only with room for both";
    }
}

// An original stays while a later visible object is made from it, the very next one included,
// and goes after the last.
TEST_F(FullResolutionTest, AnOriginalIsReleasedAfterTheLastObjectMadeFromIt)
{
    CCompObject* copy = list.FindObjectById(list.AddNewObject());
    copy->m_strFile = first->m_strFile;
    copy->m_source.Copy(first->m_source);
    ASSERT_TRUE(list.MoveToIndex(copy->m_nId, 1));
    ASSERT_EQ(list.IndexOfId(first->m_nId), 0);
    COriginalStore store(&list, nullptr, ReadNow);
    const auto take = [&](int i) { return store.Take(i, [](double) {}, std::chrono::milliseconds(1)); };
    store.Start(0);
    const auto original = take(0);
    ASSERT_TRUE(original);
    store.Release(0);
    EXPECT_EQ(take(1), original);
    store.Release(1);
    EXPECT_FALSE(take(1));
}
