// The draft and full-resolution renders of a composition made from the sample photographs.
#include "composition/KitBridge.h"
#include "composition/RenderProgress.h"
#include "composition/RenderView.h"
#include "tests/composition/CompositionTestKit.h"
#include "tests/support/TestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Records the progress dialog's calls; answers Cancel at the n-th CheckCancel (0: never).
class CProgressRecorder : public CRenderProgress {
public:
    explicit CProgressRecorder(int cancelAt = 0) : m_cancelAt(cancelAt) {}
    void SetRange(int low, int high) override { range = {low, high}; }
    void SetPos(int position) override { positions.push_back(position); }
    bool CheckCancel() override { return ++checks == m_cancelAt; }
    void SetFileText(const std::string& text) override { files.push_back(text); }
    void SetObjectText(const std::string& text) override { objects.push_back(text); }
    void SetSizeText(const std::string& text) override { size = text; }

    std::vector<int> range, positions;
    std::vector<std::string> files, objects;
    std::string size;
    int checks = 0;

private:
    int m_cancelAt;
};

class CViewRecorder : public CRenderView {
public:
    void SetBlendProgress(int percent) override { progress.push_back(percent); }
    void ZoomToFit() override { ++zooms; }
    void Invalidate() override { ++invalidations; }
    std::vector<int> progress;
    int zooms = 0;
    int invalidations = 0;
};

// Files made once from the sample photographs: a 480 x 320 backdrop and two object files, each
// with a half-size draft copy.
struct SampleFiles {
    fs::path folder, backdrop, backdropDraft, cat, catDraft, astronaut, astronautDraft;
    bool ok = false;
};

const SampleFiles& Samples()
{
    static const SampleFiles files = [] {
        SampleFiles f;
        const char* samples = std::getenv("CORVALA_SAMPLES");
        if (!samples)
            return f;
        // One folder per process: ctest runs the tests of this file side by side.
        f.folder = fs::path(testkit::OutputFolder()) / ("render_samples_" + std::to_string(getpid()));
        fs::create_directories(f.folder);
        const fs::path in(samples);
        auto make = [&](const char* source, const char* size, const char* name) {
            const fs::path out = f.folder / name;
            const std::string command = "/usr/bin/convert '" + (in / source).string() + "' -resize " + size +
                                        "! -strip '" + out.string() + "' 2>/dev/null";
            return std::system(command.c_str()) == 0 && fs::exists(out) ? out : fs::path();
        };
        f.backdrop = make("coffee.png", "480x320", "backdrop.jpg");
        f.backdropDraft = make("coffee.png", "240x160", "backdrop_draft.png");
        f.cat = make("chelsea.png", "240x160", "cat.png");
        f.catDraft = make("chelsea.png", "120x80", "cat_draft.png");
        f.astronaut = make("astronaut.png", "200x200", "astronaut.jpg");
        f.astronautDraft = make("astronaut.png", "100x100", "astronaut_draft.png");
        f.ok = !f.backdrop.empty() && !f.backdropDraft.empty() && !f.cat.empty() && !f.catDraft.empty() &&
               !f.astronaut.empty() && !f.astronautDraft.empty();
        return f;
    }();
    return files;
}

// An elliptical mask in the alpha of a draft source read from a file.
void LoadMaskedSource(const fs::path& path, CDib32& source)
{
    KitPicture picture;
    ASSERT_TRUE(kitbridge::LoadImageFile(path, false, picture)) << path;
    source.SetFromRgbTopDown(picture.pixels.get(), picture.width, picture.height);
    const int w = source.GetWidth(), h = source.GetHeight();
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            const double dx = (c - w / 2.0) / (w / 2.0), dy = (r - h / 2.0) / (h / 2.0);
            source.GetBits()[(static_cast<std::size_t>(r) * w + c) * 4 + 3] = dx * dx + dy * dy < 0.85 ? 255 : 0;
        }
}

CDib32 Copy(const CDib32& image)
{
    CDib32 copy;
    copy.Copy(image);
    return copy;
}

class RenderingTest : public CompositionFixture {
protected:
    void SetUp() override
    {
        if (!Samples().ok)
            GTEST_SKIP() << "sample photographs or /usr/bin/convert not found";
        KitPicture draft;
        ASSERT_TRUE(kitbridge::LoadImageFile(Samples().backdropDraft, false, draft));
        composition.SetBackdrop(draft.pixels.get(), draft.width, draft.height);
        composition.m_strBackdropFile = Samples().backdrop.string();
        cat = &AddSource(Samples().catDraft, Samples().cat, 0.05, 0.35);
        astronaut = &AddSource(Samples().astronautDraft, Samples().astronaut, 0.55, 0.1);
        astronaut->m_nShadow = 60;
        astronaut->m_nShadowOffset = 20;
        astronaut->m_nOpacity = 90;
        cat->m_nBlendDepth = 6;
    }

    CCompObject& AddSource(const fs::path& draft, const fs::path& file, double x, double y)
    {
        CCompObject* object = list.FindObjectById(list.AddNewObject());
        LoadMaskedSource(draft, object->m_source);
        object->m_strFile = file.string();
        object->m_dSizeX = object->m_dSizeY = 1.0;
        object->m_dOffsetX = x;
        object->m_dOffsetY = y;
        object->MarkChanged();
        return *object;
    }

    // The draft with no cache in play.
    CDib32 FreshDraft()
    {
        composition.FreeRenderCache();
        composition.RenderDraft();
        return Copy(composition.m_main);
    }

    CCompObject* cat = nullptr;
    CCompObject* astronaut = nullptr;
};

// Picture upright with alpha 255, as it is written to a golden PNG.
CDib32 Opaque(const CDib32& image)
{
    CDib32 copy = Copy(image);
    const std::size_t n = static_cast<std::size_t>(copy.GetWidth()) * copy.GetHeight();
    for (std::size_t i = 0; i < n; ++i)
        copy.GetBits()[4 * i + 3] = 255;
    return copy;
}

TEST_F(RenderingTest, DraftMatchesGoldenAndReportsProgress)
{
    CViewRecorder view;
    composition.RenderDraft(&view);
    EXPECT_EQ(view.progress, (std::vector<int>{50, 100}));
    EXPECT_GT(frame.previewUpdates, 0);
    const CDib32 actual = Opaque(composition.m_main);

    const char* data = std::getenv("CORVALA_TEST_DATA");
    ASSERT_TRUE(data);
    const fs::path golden = fs::path(data) / "composition" / "draft_golden.png";
    if (std::getenv("CORVALA_WRITE_GOLDEN")) {
        testkit::WritePng(golden.string(), actual);
        GTEST_SKIP() << "golden written to " << golden;
    }
    KitPicture picture;
    ASSERT_TRUE(kitbridge::LoadImageFile(golden, false, picture)) << golden;
    CDib32 expected;
    expected.SetFromRgbTopDown(picture.pixels.get(), picture.width, picture.height);
    // JPEG decoding of the backdrop may differ by a unit between library builds.
    EXPECT_IMAGES_EQ(actual, Opaque(expected), 2);
}

TEST_F(RenderingTest, CacheBelowSelectedObjectGivesTheSamePicture)
{
    const CDib32 fresh = FreshDraft();
    composition.SelectById(astronaut->m_nId);
    composition.RenderDraft(); // stores the cache below the astronaut
    ASSERT_EQ(composition.m_nCacheOwnerId, astronaut->m_nId);
    astronaut->m_nOpacity = 40;
    astronaut->MarkChanged();
    composition.RenderDraft(); // from the cache
    const CDib32 cached = Copy(composition.m_main);
    EXPECT_IMAGES_EQ(cached, FreshDraft(), 0);
    astronaut->m_nOpacity = 90;
    composition.RenderDraft();
    EXPECT_IMAGES_EQ(composition.m_main, fresh, 0);
}

// A cache stored below a selected object that is then hidden (or removed) is not used: every
// object above it would vanish from the picture.
TEST_F(RenderingTest, CacheIsNotUsedOnceTheSelectedObjectIsHiddenOrGone)
{
    composition.SelectById(cat->m_nId);
    composition.RenderDraft();
    ASSERT_EQ(composition.m_nCacheOwnerId, cat->m_nId);
    cat->m_bHide = 1;
    composition.RenderDraft();
    const CDib32 hidden = Copy(composition.m_main);
    EXPECT_IMAGES_EQ(hidden, FreshDraft(), 0);

    cat->m_bHide = 0;
    composition.SelectById(cat->m_nId);
    composition.RenderDraft();
    ASSERT_TRUE(list.RemoveObject(cat->m_nId)); // the selection still names it
    composition.RenderDraft();
    const CDib32 gone = Copy(composition.m_main);
    EXPECT_IMAGES_EQ(gone, FreshDraft(), 0);
}

TEST_F(RenderingTest, NoBackdropShowsCheckerboardAndFullResolutionSaysNOBG)
{
    composition.ClearBackdrop();
    composition.m_strBackdropFile.clear();
    composition.RenderDraft();
    const CDib32& main = composition.m_main;
    ASSERT_EQ(main.GetWidth(), 1000);
    ASSERT_EQ(main.GetHeight(), 1000);
    // Far corner cells lie outside both objects (the coarse levels of the blend still reach them).
    const std::uint8_t* dark = main.GetBits() + (999 * 1000 + 999) * 4;
    const std::uint8_t* light = main.GetBits() + (999 * 1000 + 949) * 4;
    EXPECT_NEAR(std::min(dark[0], light[0]), 106, 3);
    EXPECT_NEAR(std::max(dark[0], light[0]), 114, 3);
    // The cat lies at (50, 350) .. (170, 430) top-down: photograph, not grey.
    const std::uint8_t* inside = main.GetBits() + ((1000 - 390) * 1000 + 110) * 4;
    EXPECT_FALSE(inside[0] == inside[1] && inside[1] == inside[2]);

    CProgressRecorder progress;
    EXPECT_FALSE(composition.RenderFullResolution(&progress, nullptr));
    EXPECT_EQ(composition.m_strRenderResult, "NOBG");
}

TEST_F(RenderingTest, FullResolutionIsTheDraftAtTheFileSize)
{
    const CDib32 draft = FreshDraft();
    CProgressRecorder progress;
    CViewRecorder view;
    ASSERT_TRUE(composition.RenderFullResolution(&progress, &view)) << composition.m_strRenderResult;
    EXPECT_EQ(composition.m_strRenderResult, "");
    EXPECT_DOUBLE_EQ(composition.m_dExportScale, 2.0);
    const CDib32& full = composition.m_main;
    ASSERT_EQ(full.GetWidth(), 480);
    ASSERT_EQ(full.GetHeight(), 320);
    // A hundred positions a stage: the backdrop's decode ends at 50 (on the way there the bar
    // moves as often as this thread wakes between the decoder's bands of rows), its 320 rows fill
    // in two runs; each object's stage starts at its hundred, moves with the steps of its render
    // (the second's: 201 its mask at the original's size, 206 merged, 217 rescaled), then with the
    // blend's runs of rows and its steps on the coarser levels, each level by its pixels. The second object's floor shadow takes the
    // first half of its blends' share (220 to 260): the shadow made from its picture, then its blur
    // and darkening.
    EXPECT_EQ(progress.range, (std::vector<int>{0, 300}));
    // The first object renders beside the decode: the positions within its render (101 to 119)
    // are those it reached while this thread waited for it, and are left out; a position called
    // again is counted once.
    std::vector<int> positions = progress.positions;
    std::erase_if(positions, [](int position) { return position < 50 || (position > 100 && position < 120); });
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    EXPECT_EQ(positions, (std::vector<int>{50, 62, 65, 100, 120, 132, 135, 136, 138, 139, 140, 143, 146, 149,
                                           150, 152, 153, 154, 159, 160, 163, 166, 167, 168, 169, 170, 171, 172,
                                           173, 174, 175, 176, 177, 179, 195, 200, 201, 206, 217, 220, 224, 226, 227,
                                           244, 252, 256, 258, 259, 266, 267, 268, 269, 270, 271, 273, 274, 275,
                                           276, 277, 279, 280, 281, 283, 284, 285, 286, 287, 288, 289, 297, 300}));
    EXPECT_EQ(progress.size, "480 x 320");
    EXPECT_EQ(progress.files, (std::vector<std::string>{Samples().backdrop.string(), cat->m_strFile,
                                                        astronaut->m_strFile}));
    EXPECT_EQ(progress.objects,
              (std::vector<std::string>{"Main Image", "Adjusting Colors", "Source 1", "Source 2"}));
    EXPECT_EQ(view.zooms, 1);
    // The full-size renders are gone and the draft images are rebuilt at the next draft.
    EXPECT_FALSE(cat->m_rendered.IsValid());
    EXPECT_TRUE(cat->m_bChanged);

    // Averaged 2 x 2 down to the draft size, the picture is the draft's but for the finer detail.
    double total = 0.0;
    for (int r = 0; r < draft.GetHeight(); ++r)
        for (int c = 0; c < draft.GetWidth(); ++c)
            for (int b = 0; b < 3; ++b) {
                int sum = 0;
                for (int k = 0; k < 4; ++k)
                    sum += full.GetBits()[((2 * r + k / 2) * 480 + 2 * c + k % 2) * 4 + b];
                total += std::abs(sum / 4.0 - draft.GetBits()[(r * draft.GetWidth() + c) * 4 + b]);
            }
    EXPECT_LT(total / (draft.GetWidth() * draft.GetHeight() * 3), 8.0);

    composition.RenderDraft();
    EXPECT_IMAGES_EQ(composition.m_main, draft, 0);
}

// Cancel at each point the render asks for it, a missing original file and a picture that cannot
// fit in memory: each ends with its result, and the draft its caller renders next is the draft of
// before (no object keeps a full-size picture for it).
TEST_F(RenderingTest, FailedFullResolutionLeavesTheDraftToItsCaller)
{
    const CDib32 draft = FreshDraft();
    for (int cancelAt = 1; cancelAt <= 5; ++cancelAt) {
        CProgressRecorder progress(cancelAt);
        EXPECT_FALSE(composition.RenderFullResolution(&progress, nullptr)) << cancelAt;
        EXPECT_EQ(composition.m_strRenderResult, "Cancel") << cancelAt;
        EXPECT_EQ(progress.checks, cancelAt);
        composition.RenderDraft();
        EXPECT_IMAGES_EQ(composition.m_main, draft, 0);
    }

    const std::string missing = (Samples().folder / "no such file.jpg").string();
    astronaut->m_strFile = missing;
    EXPECT_FALSE(composition.RenderFullResolution(nullptr, nullptr));
    EXPECT_EQ(composition.m_strRenderResult, missing);
    composition.RenderDraft();
    EXPECT_IMAGES_EQ(composition.m_main, draft, 0);

    composition.m_strBackdropFile = missing;
    EXPECT_FALSE(composition.RenderFullResolution(nullptr, nullptr));
    EXPECT_EQ(composition.m_strRenderResult, missing);
    composition.RenderDraft();
    EXPECT_IMAGES_EQ(composition.m_main, draft, 0);

    // A 2 x 2 working backdrop makes the file 240 times larger; the astronaut, 10000 times its
    // size, would then be far past any picture's size.
    const std::uint8_t tiny[12] = {};
    composition.SetBackdrop(tiny, 2, 2);
    composition.m_strBackdropFile = Samples().backdrop.string();
    astronaut->m_strFile = Samples().astronaut.string();
    astronaut->m_dSizeX = astronaut->m_dSizeY = 10000.0;
    EXPECT_FALSE(composition.RenderFullResolution(nullptr, nullptr));
    EXPECT_EQ(composition.m_strRenderResult, "NOMEM");
    composition.RenderDraft();
    EXPECT_EQ(composition.m_main.GetWidth(), 2);
}

// The first object is rendered while the backdrop decodes, at the scale the backdrop's header
// gives. A GIF whose picture is larger than the screen its header declares decodes larger than
// that screen, and its header is read as that larger size: the picture is the one a PNG of the
// same pixels gives.
TEST_F(RenderingTest, BackdropLargerThanItsHeaderSaysRendersAtTheDecodedScale)
{
    const fs::path gif = Samples().folder / "backdrop.gif", png = Samples().folder / "backdrop_from_gif.png";
    const std::string make = "/usr/bin/convert '" + Samples().backdrop.string() + "' -colors 200 '" + gif.string() +
                             "' && /usr/bin/convert '" + gif.string() + "' '" + png.string() + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);
    {
        // The logical screen (bytes 6 to 9) becomes half the picture's size.
        std::fstream file(gif, std::ios::in | std::ios::out | std::ios::binary);
        const char screen[4] = {static_cast<char>(240), 0, static_cast<char>(160), 0};
        file.seekp(6);
        file.write(screen, 4);
    }
    int headerWidth = 0, headerHeight = 0, decodedWidth = 0, decodedHeight = 0;
    ASSERT_TRUE(kitbridge::ReadImageFileSize(gif, headerWidth, headerHeight));
    ASSERT_TRUE(kitbridge::ReadImageFileSize(png, decodedWidth, decodedHeight));
    ASSERT_GT(decodedWidth, 240);
    EXPECT_EQ(headerWidth, decodedWidth);
    EXPECT_EQ(headerHeight, decodedHeight);

    composition.m_strBackdropFile = png.string();
    ASSERT_TRUE(composition.RenderFullResolution(nullptr, nullptr)) << composition.m_strRenderResult;
    const CDib32 expected = Copy(composition.m_main);
    composition.m_strBackdropFile = gif.string();
    ASSERT_TRUE(composition.RenderFullResolution(nullptr, nullptr)) << composition.m_strRenderResult;
    EXPECT_DOUBLE_EQ(composition.m_dExportScale, 2.0);
    EXPECT_IMAGES_EQ(composition.m_main, expected, 0);
}

// A backdrop whose header reads but whose pixels do not decode is reported by its path, before a
// missing original of the first object (which was already being rendered), and the draft is back.
TEST_F(RenderingTest, BackdropThatDoesNotDecodeIsReportedFirst)
{
    const CDib32 draft = FreshDraft();
    const CDib32 catDraft = Copy(cat->m_rendered);
    const fs::path cut = Samples().folder / "cut_backdrop.png";
    {
        std::ifstream in(Samples().backdropDraft, std::ios::binary);
        std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ASSERT_GT(bytes.size(), 200u);
        std::ofstream(cut, std::ios::binary).write(bytes.data(), 200);
    }
    int width = 0, height = 0;
    ASSERT_TRUE(kitbridge::ReadImageFileSize(cut, width, height));
    composition.m_strBackdropFile = cut.string();
    cat->m_strFile = (Samples().folder / "no such file.png").string();
    EXPECT_FALSE(composition.RenderFullResolution(nullptr, nullptr));
    EXPECT_EQ(composition.m_strRenderResult, cut.string());
    composition.RenderDraft();
    EXPECT_IMAGES_EQ(composition.m_main, draft, 0);
    EXPECT_IMAGES_EQ(cat->m_rendered, catDraft, 0);
}

// A backdrop file of a few bytes whose header claims a picture far larger than they can hold: its
// size read refuses it as its decoder does, so no object is rendered at the scale it claims, and
// the render reports the file with the decoder's reason.
TEST_F(RenderingTest, BackdropHeaderThatLiesIsRefusedBeforeAnythingIsRendered)
{
    const CDib32 draft = FreshDraft();
    // Within the pixel limit the file is cut short; past it too large.
    for (const auto& [w, h, reason] : {std::tuple{4800, 3200, kKitErrRead}, std::tuple{49000, 49000, kKitErrTooLarge}}) {
        SCOPED_TRACE(w);
        const auto hi = [](int v) { return static_cast<char>(v >> 8); };
        const auto lo = [](int v) { return static_cast<char>(v & 0xFF); };
        const char header[] = {'\xFF', '\xD8', '\xFF', '\xC0', 0, 11, 8, hi(h), lo(h), hi(w), lo(w), 1, 1, 0x11, 0,
                               '\xFF', '\xDA', 0, 8, 1, 1, 0, 0, 63, 0};
        const fs::path lie = Samples().folder / ("lie" + std::to_string(w) + ".jpg");
        std::ofstream(lie, std::ios::binary).write(header, sizeof header);
        int width = 0, height = 0;
        EXPECT_FALSE(kitbridge::ReadImageFileSize(lie, width, height));
        composition.m_strBackdropFile = lie.string();
        testkit::ResetPeakMemory();
        EXPECT_FALSE(composition.RenderFullResolution(nullptr, nullptr));
        const std::uint64_t growth = testkit::PeakMemoryGrowth();
        RecordProperty("peak_growth_kib", std::to_string(growth / 1024));
        EXPECT_LT(growth, 32u << 20) << (growth >> 20) << " MiB";
        EXPECT_EQ(composition.m_strRenderResult, lie.string());
        EXPECT_EQ(composition.m_nRenderReadError, reason);
        EXPECT_IMAGES_EQ(composition.m_main, draft, 0);
    }
}

TEST_F(RenderingTest, UnblendedAndPreviewsUseThePlainBackdrop)
{
    composition.m_backdropAdjust.m_nBrightness = 60; // backdrop adjustment: in the draft only
    composition.RenderUnblended();
    const CDib32& main = composition.m_main;
    // Outside the objects the picture is the plain backdrop.
    const std::uint8_t* p = main.GetBits();
    EXPECT_EQ(p[0], composition.m_pBackdrop[0]);
    EXPECT_EQ(p[2], composition.m_pBackdrop[2]);
    // The cat's centre is the cat's own pixel (opaque mask), at x = 240 * 0.05, top = 160 * 0.35.
    const int w = cat->m_rendered.GetWidth(), h = cat->m_rendered.GetHeight();
    const int cx = 12 + w / 2, cy = 160 - 56 - h - 1 + h / 2;
    const std::uint8_t* centre = main.GetBits() + (cy * 240 + cx) * 4;
    const std::uint8_t* own = cat->m_rendered.GetBits() + ((h / 2) * w + w / 2) * 4;
    for (int b = 0; b < 3; ++b)
        EXPECT_NEAR(centre[b], own[b], 1);
    EXPECT_EQ(centre[3], 255);

    composition.CopyBackdropToBuffer();
    EXPECT_EQ(composition.m_main.GetBits()[0], composition.m_pBackdrop[0]);

    // The preview writes an opaque blend into the selected object's image; darkening settings
    // darken it.
    composition.SelectById(cat->m_nId);
    cat->RenderDraft(nullptr);
    const CDib32 before = Copy(cat->m_rendered);
    composition.PreviewObjectAdjustment(nullptr);
    const CDib32 plain = Copy(cat->m_rendered);
    cat->m_rendered = Copy(before);
    CColorAdjustment settings;
    settings.m_nBrightness = -80;
    composition.PreviewObjectAdjustment(&settings);
    long sumPlain = 0, sumDark = 0;
    const std::size_t n = static_cast<std::size_t>(plain.GetWidth()) * plain.GetHeight();
    for (std::size_t i = 0; i < n; ++i) {
        EXPECT_EQ(cat->m_rendered.GetBits()[4 * i + 3], 255);
        sumPlain += plain.GetBits()[4 * i + 1];
        sumDark += cat->m_rendered.GetBits()[4 * i + 1];
    }
    EXPECT_LT(sumDark, sumPlain * 8 / 10);
}

} // namespace
