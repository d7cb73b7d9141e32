#include "DocviewFixture.h"

#include "docview/CorvalaDoc.h"
#include "masking/SourceWorkspace.h"
#include "masking/SuggestionSegmenter.h"
#include "tests/support/SparseFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A new document whose one source is w x h: a textured ground with a bright object, and a mask
// that already holds a little everywhere (so that the quick mask's result is added to it).
struct QuickMaskTest : DocviewFixture {
    std::unique_ptr<CCorvalaDoc> document;
    int w = 0, h = 0;

    void TearDown() override
    {
        document.reset();
        DocviewFixture::TearDown();
    }
    void Load(int width, int height, const std::function<bool(int x, int y)>& object)
    {
        document = std::make_unique<CCorvalaDoc>();
        CCorvalaDoc& doc = *document;
        w = width;
        h = height;
        Bytes rgb(3 * static_cast<std::size_t>(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint8_t* p = rgb.data() + 3 * (static_cast<std::size_t>(y) * w + x);
                const bool inside = object(x, y);
                p[0] = static_cast<std::uint8_t>(inside ? 220 + (x + y) % 20 : 40 + (x * 7 + y * 3) % 50);
                p[1] = static_cast<std::uint8_t>(inside ? 180 + (x * 3) % 30 : 70 + (y * 5) % 40);
                p[2] = static_cast<std::uint8_t>(inside ? 30 + (y * 3) % 20 : 60 + (x + 2 * y) % 60);
            }
        doc.m_workspace.AddObjectFromRgb(rgb.data(), w, h, "a.png", 1.0, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                Pixel(x, y)[3] = static_cast<std::uint8_t>((x * 5 + y * 3) % 40);
    }
    std::uint8_t* Pixel(int x, int y)
    {
        return document->m_workspace.GetCurrentSourceImage()->GetBits() + 4 * (static_cast<std::size_t>(h - 1 - y) * w + x);
    }
    Bytes Mask()
    {
        Bytes alpha;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                alpha.push_back(Pixel(x, y)[3]);
        return alpha;
    }
    // The quick mask worked on the whole crop: the rectangle with 60 pixels round it, black past
    // the source; background along the margin, object in the ellipse of a quarter of the
    // rectangle's sides; the segmenter on all of it; its result added into the mask inside the
    // source.
    Bytes Reference(int x1, int y1, int x2, int y2)
    {
        if (x1 > x2)
            std::swap(x1, x2);
        if (y1 > y2)
            std::swap(y1, y2);
        const int rw = x2 - x1, rh = y2 - y1, cw = rw + 120, ch = rh + 120;
        const int cx = std::max((cw - 1) / 2, 1), cy = std::max((ch - 1) / 2, 1);
        const std::size_t n = static_cast<std::size_t>(cw) * ch;
        Bytes colours(3 * n, 0), guides(3 * n, 0), result(n, 0), sampleColours, sampleGuides;
        for (int i = 0; i < ch; ++i)
            for (int j = 0; j < cw; ++j) {
                const std::size_t k = 3 * (static_cast<std::size_t>(i) * cw + j);
                const int x = x1 - 60 + j, y = y1 - 60 + i;
                if (x >= 0 && x < w && y >= 0 && y < h) {
                    const std::uint8_t* p = Pixel(x, y);
                    colours[k] = p[2];
                    colours[k + 1] = p[1];
                    colours[k + 2] = p[0];
                }
                if (j < 60 || j > cw - 60 || i < 60 || i > ch - 60)
                    guides[k + 1] = 255;
                const double u = (j - cx) / (rw * 0.25), v = (i - cy) / (rh * 0.25);
                if (u * u + v * v <= 1.0)
                    guides[k + 2] = 255;
            }
        CSuggestionSegmenter::ReduceSamples(colours.data(), guides.data(), cw, ch, 6, sampleColours, sampleGuides);
        CSuggestionSegmenter segmenter;
        segmenter.Run(colours.data(), cw, ch, guides.data(), result.data(), sampleColours.data(), cw / 6, ch / 6,
                      sampleGuides.data());
        Bytes alpha = Mask();
        for (int i = 0; i < ch; ++i)
            for (int j = 0; j < cw; ++j) {
                const int x = x1 - 60 + j, y = y1 - 60 + i;
                if (x >= 0 && x < w && y >= 0 && y < h) {
                    std::uint8_t& a = alpha[static_cast<std::size_t>(y) * w + x];
                    a = static_cast<std::uint8_t>(std::min(255, a + result[static_cast<std::size_t>(i) * cw + j]));
                }
            }
        return alpha;
    }
    // Runs the quick mask: its mask, which is one undo step away from the mask before.
    Bytes Run(int x1, int y1, int x2, int y2)
    {
        CSourceWorkspace& workspace = document->m_workspace;
        const Bytes before = Mask();
        const int steps = workspace.GetMaskUndoCount();
        document->QuickRectangleMask(x1, y1, x2, y2);
        const Bytes after = Mask();
        EXPECT_EQ(workspace.GetMaskUndoCount(), steps + 1);
        workspace.UndoMask();
        EXPECT_TRUE(Mask() == before);
        workspace.RedoMask();
        EXPECT_TRUE(Mask() == after);
        return after;
    }
};

// The work is done only where the crop comes within 60 pixels of the source, and the mask and its
// undo step are those of the work on the whole crop: rectangles past every side, past one side, past
// a corner, far past every side, and past the margin with the object guide reaching out of the
// source; rectangles whose ellipse reaches past the part worked on across its left, top, right and
// bottom edge; and one within the source.
TEST_F(QuickMaskTest, TheMaskIsTheWholeCropsWhereverTheRectangleReaches)
{
    struct Case {
        int x1, y1, x2, y2;
    };
    const Case cases[] = {
        {-20, -20, 140, 100}, {-40, 10, 90, 70}, {130, -30, 50, 60}, {-50, -50, 500, 500},
        {-170, 5, 110, 75},   {20, 15, 100, 65},    {-150, -150, 800, 800}, {-150, 10, 150, 70},
        {20, -150, 100, 150}, {10, 10, 270, 70},    {-30, -30, 110, 230},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x1) + "," + std::to_string(c.y1) + " " + std::to_string(c.x2) + "," +
                     std::to_string(c.y2));
        Load(120, 80, [](int x, int y) { return (x - 60) * (x - 60) / 900.0 + (y - 40) * (y - 40) / 400.0 <= 1.0; });
        const Bytes expected = Reference(c.x1, c.y1, c.x2, c.y2);
        const Bytes mask = Run(c.x1, c.y1, c.x2, c.y2);
        std::size_t differ = 0;
        for (std::size_t i = 0; i < mask.size(); ++i)
            differ += mask[i] != expected[i] ? 1 : 0;
        EXPECT_EQ(differ, 0u);
        EXPECT_TRUE(messages.empty());
    }
}

// The rectangle of the report, reaching far past a small source on two sides: only the source's
// part is worked on, so it runs in a memory that the whole crop (5170 x 5170 pixels) would not fit,
// records its undo step and, as the work on the whole crop did, changes no pixel of the mask: the
// object guide lies far off the picture, and the margin guide runs past its left and top.
TEST_F(QuickMaskTest, ARectangleFarPastASmallSourceCostsWhatTheSourcesPartCosts)
{
    for (const int height : {200, 1}) {
        SCOPED_TRACE(height);
        Load(300, height, [](int x, int y) { return x > 100 && x < 200 && y > 50 && y < 150; });
        messages.clear();
        document->SetModifiedFlag(FALSE);
        const Bytes before = Mask();
        Bytes mask;
        {
            const testkit::MemoryOverride memory(96u << 20);
            mask = Run(-50, -50, 5000, 5000);
        }
        EXPECT_TRUE(messages.empty());
        EXPECT_TRUE(mask == before);
        EXPECT_TRUE(document->IsModified());
    }
}

// A rectangle clearly wider than tall and one taller than wide, each round an object that fills it:
// the mask takes each object whole and nothing of the ground round it.
TEST_F(QuickMaskTest, TheMaskFollowsTheRectanglesOwnWidthAndHeight)
{
    auto wide = [](int x, int y) { return x >= 30 && x < 230 && y >= 40 && y < 100; };
    auto tall = [](int x, int y) { return x >= 270 && x < 330 && y >= 30 && y < 250; };
    Load(380, 290, [&](int x, int y) { return wide(x, y) || tall(x, y); });
    const Bytes before = Mask();
    for (const bool isWide : {true, false}) {
        SCOPED_TRACE(isWide ? "wide" : "tall");
        if (isWide)
            Run(26, 36, 234, 104);
        else
            Run(266, 26, 334, 254);
        const auto& object = isWide ? std::function<bool(int, int)>(wide) : std::function<bool(int, int)>(tall);
        std::size_t missed = 0, spilt = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::uint8_t a = Pixel(x, y)[3];
                if (object(x, y))
                    missed += a != 255 ? 1 : 0;
                else if (!wide(x, y) && !tall(x, y))
                    spilt += a != before[static_cast<std::size_t>(y) * w + x] ? 1 : 0;
            }
        EXPECT_EQ(missed, 0u);
        EXPECT_EQ(spilt, 0u);
    }
}

} // namespace
