// Selection in the composition at its edges: the hit test of flat and 3D-turned objects that are
// not square, Reset 3D Transformation, and the knock-out overlay's label box.
#include "tests/composition/CompositionTestKit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// Two 40 x 10 objects on a 256 x 128 backdrop: a flat one at (32, 32) and a 3D-turned one at
// (128, 64) whose corners stretch it to 1.5 times its width and twice its height.
TEST_F(CompositionFixture, HitTestCoversTheLeftColumnAndTheCornersOfAWideObject)
{
    SetIndexedBackdrop(256, 128);
    CCompObject& flat = AddObject(40, 10, 0.125, 0.25);
    CCompObject& turned = AddObject(40, 10, 0.5, 0.5);
    turned.m_corners[0] = {0.0, 0.0};
    turned.m_corners[1] = {1.5, 0.0};
    turned.m_corners[2] = {0.0, 2.0};
    turned.m_corners[3] = {1.5, 2.0};
    ASSERT_TRUE(turned.Has3DTransform());
    struct Case {
        int x, y;
        int selected; // 0 none, 1 flat, 2 turned
    } cases[] = {
        {32, 36, 1},  {31, 36, 0},  {71, 32, 1},  {50, 43, 0},  // the flat object's left column and sides
        {128, 70, 2}, {186, 82, 2}, {189, 70, 0}, {150, 85, 0}, // the turned one's corner box: 128..188 x 64..84
        {180, 66, 2}, {130, 82, 2},
    };
    for (const Case& c : cases) {
        composition.SelectAt(c.x, c.y, 1, false);
        const int expected = c.selected == 1 ? flat.m_nId : c.selected == 2 ? turned.m_nId : 0;
        EXPECT_EQ(composition.m_nSelectedId, expected) << c.x << ", " << c.y;
    }
}

TEST_F(CompositionFixture, Reset3DTransformationClearsEveryTurnAndCorner)
{
    CCompObject& object = AddObject(30, 20, 0.1, 0.2);
    object.m_corners[1] = {1.4, 0.1};
    object.m_corners[2] = {-0.2, 0.9};
    object.m_dRot3DX = 11.0;
    object.m_dRot3DY = -22.0;
    object.m_dRot3DZ = 33.0;
    composition.SelectById(object.m_nId);
    composition.ResetSelected3DTransform();
    EXPECT_FALSE(object.Has3DTransform());
    EXPECT_EQ(object.m_dRot3DX, 0.0);
    EXPECT_EQ(object.m_dRot3DY, 0.0);
    EXPECT_EQ(object.m_dRot3DZ, 0.0);
}

// The overlay tints the knock-out mask over the picture; a label box (darkened) goes at the middle
// of the mask's extent only when the extent is more than one pixel on both axes.
TEST_F(CompositionFixture, KnockOutLabelBoxNeedsAMaskThickerThanOnePixel)
{
    const int W = 160, H = 70;
    SetIndexedBackdrop(W, H);
    composition.m_main.SetFrom24Bit(composition.m_pBackdrop, W, H);
    CCompObject& object = AddObject(10, 10, 0.0, 0.0);
    object.m_strName = "Cut";
    composition.SelectById(object.m_nId);
    struct Case {
        const char* name;
        int x0, x1, y0, y1; // the set rectangle of the mask, inclusive, bottom-up rows
        bool label;
    } cases[] = {
        {"one row", 20, 120, 30, 30, false},
        {"one column", 80, 80, 5, 60, false},
        {"one pixel", 70, 70, 40, 40, false},
        {"two rows", 20, 120, 30, 31, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        object.m_knockOut.Create(W, H);
        for (int y = c.y0; y <= c.y1; ++y)
            for (int x = c.x0; x <= c.x1; ++x)
                object.m_knockOut.GetBits()[y * W + x] = 255;
        std::vector<std::uint8_t> out(static_cast<std::size_t>(W) * H * 4);
        int labelX = -1, labelY = -1;
        std::string name;
        ASSERT_TRUE(composition.DrawKnockOutOverlay(out.data(), W, H, labelX, labelY, name));
        EXPECT_EQ(name, "Cut");
        // Outside the mask the picture is untouched unless the label box covers it.
        int changed = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const bool masked = x >= c.x0 && x <= c.x1 && y >= c.y0 && y <= c.y1;
                const std::size_t i = (static_cast<std::size_t>(y) * W + x) * 4;
                if (!masked && std::memcmp(&out[i], composition.m_main.GetBits() + i, 3) != 0)
                    ++changed;
            }
        if (c.label) {
            EXPECT_GT(changed, 1000);
            EXPECT_EQ(labelX, 70);
            EXPECT_EQ(labelY, H - 30 - 1);
        } else {
            EXPECT_EQ(changed, 0);
            EXPECT_EQ(labelX, -1);
        }
    }
}
