// Where the renders put an object: the full-resolution position, the second eye's shift in the
// anaglyph draft and export, the knock-out mask of the unblended view, and the blur of a shadow
// clone's adjustment preview.
#include "composition/RenderProgress.h"
#include "tests/composition/CompositionTestKit.h"
#include "tests/support/TestImages.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr std::array<std::uint8_t, 3> kGrey = {90, 90, 90};
constexpr std::array<std::uint8_t, 3> kObject = {250, 20, 140}; // blue, green, red

class CSilentProgress : public CRenderProgress {
public:
    void SetRange(int, int) override {}
    void SetPos(int) override {}
    bool CheckCancel() override { return false; }
    void SetFileText(const std::string&) override {}
    void SetObjectText(const std::string&) override {}
    void SetSizeText(const std::string&) override {}
};

CDib32 Solid(int width, int height, std::array<std::uint8_t, 3> bgr)
{
    CDib32 image;
    image.Create(width, height);
    for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i) {
        std::uint8_t* p = image.GetBits() + 4 * i;
        p[0] = bgr[0];
        p[1] = bgr[1];
        p[2] = bgr[2];
        p[3] = 255;
    }
    return image;
}

// A grey backdrop whose file is the draft itself (export scale 1) and opaque objects of one colour
// whose files are their drafts, each blended as a plain paste (one level, full opacity).
class RenderPlacementTest : public CompositionFixture {
protected:
    void SetUp() override
    {
        folder = fs::path(testkit::OutputFolder()) /
                 ("render_placement_" + std::to_string(getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    void SetBackdrop(int width, int height)
    {
        const CDib32 backdrop = Solid(width, height, kGrey);
        const fs::path file = folder / "backdrop.png";
        ASSERT_TRUE(testkit::WritePng(file.string(), backdrop));
        const std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3, kGrey[0]);
        composition.SetBackdrop(rgb.data(), width, height);
        composition.m_strBackdropFile = file.string();
    }

    CCompObject& AddSolid(int width, int height, double x, double y)
    {
        const CDib32 picture = Solid(width, height, kObject);
        const fs::path file = folder / ("object" + std::to_string(list.GetCount()) + ".png");
        EXPECT_TRUE(testkit::WritePng(file.string(), picture));
        CCompObject* object = list.FindObjectById(list.AddNewObject());
        object->m_source.Copy(picture);
        object->m_strFile = file.string();
        object->m_dSizeX = object->m_dSizeY = 1.0;
        object->m_dOffsetX = x;
        object->m_dOffsetY = y;
        object->m_nBlendDepth = 1;
        object->MarkChanged();
        return *object;
    }

    // The first column of the top-down row `row` that holds the object's colour, or -1.
    static int FirstObjectColumn(const CDib32& image, int row)
    {
        const std::uint8_t* line =
            image.GetBits() + static_cast<std::size_t>(image.GetHeight() - 1 - row) * image.GetWidth() * 4;
        for (int x = 0; x < image.GetWidth(); ++x)
            if (line[4 * x] == kObject[0] && line[4 * x + 1] == kObject[1] && line[4 * x + 2] == kObject[2])
                return x;
        return -1;
    }
    // The first top-down row of column `column` that holds the object's colour, or -1.
    static int FirstObjectRow(const CDib32& image, int column)
    {
        for (int row = 0; row < image.GetHeight(); ++row) {
            const std::uint8_t* p =
                image.GetBits() + (static_cast<std::size_t>(image.GetHeight() - 1 - row) * image.GetWidth() + column) * 4;
            if (p[0] == kObject[0] && p[1] == kObject[1] && p[2] == kObject[2])
                return row;
        }
        return -1;
    }

    fs::path folder;
};

// The draft truncates the object's position, the full-resolution render rounds it. (The image's
// bottom row goes to bottom-up row H - top - height - 1, so its top row lies one below `top`.)
TEST_F(RenderPlacementTest, FullResolutionRoundsThePositionTheDraftTruncates)
{
    SetBackdrop(60, 40);
    struct Case {
        double left, top; // in pixels of the 60 x 40 picture
        int draftLeft, draftTop, fullLeft, fullTop;
    } cases[] = {{20.6, 10.3, 20, 10, 21, 10}, {20.3, 10.7, 20, 10, 20, 11}};
    CCompObject& object = AddSolid(10, 8, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.left) + ", " + std::to_string(c.top));
        object.m_dOffsetX = c.left / 60.0;
        object.m_dOffsetY = c.top / 40.0;
        object.MarkChanged();
        composition.FreeRenderCache();
        composition.RenderDraft();
        EXPECT_EQ(FirstObjectColumn(composition.m_main, c.draftTop + 2), c.draftLeft);
        EXPECT_EQ(FirstObjectRow(composition.m_main, c.draftLeft + 2), c.draftTop + 1);

        CSilentProgress progress;
        ASSERT_TRUE(composition.RenderFullResolution(&progress, nullptr)) << composition.m_strRenderResult;
        ASSERT_EQ(composition.m_main.GetWidth(), 60);
        EXPECT_EQ(FirstObjectColumn(composition.m_main, c.fullTop + 2), c.fullLeft);
        EXPECT_EQ(FirstObjectRow(composition.m_main, c.fullLeft + 2), c.fullTop + 1);
    }
}

// The second eye sees an object of stereo depth d at x + d in the draft and at
// x + d × max(1, longer side / 1000) in the export, on a wide and on a tall picture.
TEST_F(RenderPlacementTest, SecondEyeShiftFollowsTheDepthAndTheLongerSide)
{
    struct Case {
        int width, height;
        int exportShift;
    } cases[] = {{1500, 40, 30}, {40, 1500, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        list.DeleteAll();
        SetBackdrop(c.width, c.height);
        composition.m_nStereoDepth = 0;
        composition.m_nStereoTiltH = composition.m_nStereoTiltV = 0;
        CCompObject& object = AddSolid(10, 8, 5.25 / c.width, 4.5 / c.height);
        object.m_nStereoDepth = 20;
        composition.BeginStereoMode();

        composition.m_bSkipAnaglyphOnce = 1; // the two eyes' pictures stay apart
        composition.FreeRenderCache();
        composition.RenderDraft();
        EXPECT_EQ(FirstObjectColumn(composition.m_main, 6), 5);
        EXPECT_EQ(FirstObjectColumn(composition.m_secondEye, 6), 25);

        composition.m_bSkipAnaglyphOnce = 1;
        CSilentProgress progress;
        ASSERT_TRUE(composition.RenderFullResolution(&progress, nullptr)) << composition.m_strRenderResult;
        EXPECT_EQ(FirstObjectColumn(composition.m_main, 6), 5);
        EXPECT_EQ(FirstObjectColumn(composition.m_secondEye, 6), 5 + c.exportShift);
        composition.EndStereoMode();
    }
}

// Blending OFF: the object's alpha is cut to 255 - mask where the knock-out mask is set, and the
// object is pasted as it is everywhere else.
TEST_F(RenderPlacementTest, UnblendedViewCutsTheObjectWhereTheKnockOutMaskIsSet)
{
    const int W = 30, H = 20;
    SetIndexedBackdrop(W, H);
    CCompObject& object = AddSolid(12, 8, 6.5 / W, 5.5 / H);
    // Distinct colours in the object: blue = 100 + column, green = 30 + 9 x row.
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 12; ++c) {
            std::uint8_t* p = object.m_source.GetBits() + (static_cast<std::size_t>(r) * 12 + c) * 4;
            p[0] = static_cast<std::uint8_t>(100 + c);
            p[1] = static_cast<std::uint8_t>(30 + 9 * r);
        }
    // Mask (bottom-up like the picture): fully set on columns 9..11 of bottom-up rows 8..10, 100
    // on column 14 of every row, 255 on one pixel outside the object.
    object.m_knockOut.Create(W, H);
    std::uint8_t* mask = object.m_knockOut.GetBits();
    for (int y = 8; y <= 10; ++y)
        for (int x = 9; x <= 11; ++x)
            mask[y * W + x] = 255;
    for (int y = 0; y < H; ++y)
        mask[y * W + 14] = 100;
    mask[2 * W + 25] = 255;

    composition.RenderUnblended();
    CDib32 plain;
    plain.SetFrom24Bit(composition.m_pBackdrop, W, H);
    const CDib32& image = object.m_rendered;
    const int w = image.GetWidth(), h = image.GetHeight();
    ASSERT_GE(w, 10);
    ASSERT_GE(h, 6);
    const int x0 = 6, y0 = H - 5 - h - 1; // bottom-up row of the object's bottom row
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const std::uint8_t* d = composition.m_main.GetBits() + (static_cast<std::size_t>(y) * W + x) * 4;
            const std::uint8_t* b = plain.GetBits() + (static_cast<std::size_t>(y) * W + x) * 4;
            const bool inside = x >= x0 && x < x0 + w && y >= y0 && y < y0 + h;
            for (int k = 0; k < 3; ++k) {
                int expected = b[k];
                if (inside) {
                    const std::uint8_t* s = image.GetBits() + (static_cast<std::size_t>(y - y0) * w + x - x0) * 4;
                    const int a = std::min<int>(s[3], 255 - mask[y * W + x]);
                    expected = (s[k] * a + b[k] * (255 - a)) >> 8;
                }
                ASSERT_EQ(d[k], expected) << "column " << x << " row " << y << " channel " << k;
            }
        }
}

// The preview of a shadow clone blurs its silhouette by a radius of 20 pixels per 1000 of the
// backdrop's width, so a wide, low backdrop still softens the edges.
TEST_F(RenderPlacementTest, ShadowClonePreviewBlursByTheBackdropsWidth)
{
    const int W = 1000, H = 60;
    const std::vector<std::uint8_t> rgb(static_cast<std::size_t>(W) * H * 3, 200);
    composition.SetBackdrop(rgb.data(), W, H);
    CCompObject& source = AddObject(200, 40, 0.4, 0.25);
    CCompObject& shadow = AddObject(200, 40, 0.4, 0.25);
    shadow.m_nShadowCloneOf = source.m_nId;
    shadow.m_rendered = Solid(200, 40, kObject);
    composition.SelectById(shadow.m_nId);

    composition.PreviewObjectAdjustment(nullptr);
    // Eight columns inside the left edge, half-way down: the blurred alpha is well below 1, so
    // the backdrop still shows; at the object's centre the shadow is darker.
    const auto value = [&](int column) {
        return int(shadow.m_rendered.GetBits()[(static_cast<std::size_t>(20) * 200 + column) * 4 + 1]);
    };
    EXPECT_GT(value(8), 200 / 8);
    EXPECT_LT(value(100), value(8));
}

} // namespace
