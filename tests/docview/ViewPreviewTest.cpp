#include "ViewFixture.h"
#include "docview/tools/FrameGesture.h"
#include "docview/tools/ViewTool.h"
#include "platform/qt/KeyMap.h"

#include <cmath>

namespace {

// A selected 100 x 80 object at (50, 40) in a 400 x 300 composition shown at zoom 2 and scrolled
// by (-120, -130): the image's top-left corner at view (-80, -20), the object's frame at (20, 60) to
// (220, 220), each object pixel two view pixels wide and high. Its rendered pixels are red 200,
// green 80, blue 40, with alpha 200 in the left half and 50 in the right half; the composition
// under it is grey 128.
struct ViewPreviewFixture : ViewFixture {
    void SetUp() override
    {
        ViewFixture::SetUp();
        SetBackdrop(400, 300);
        Resize(412, 312);
        view.SetZoom(2.0);
        view.UpdateScrollBars();
        view.ScrollTo(-120, -130, 0);
        object = &AddSelectedObject(100, 80, 50, 40);
        FillRendered(200, 50);
    }
    void FillRendered(int leftAlpha, int rightAlpha)
    {
        std::uint8_t* p = object->m_rendered.GetBits();
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 100; ++x, p += 4) {
                p[0] = 40;
                p[1] = 80;
                p[2] = 200;
                p[3] = static_cast<std::uint8_t>(x < 50 ? leftAlpha : rightAlpha);
            }
    }
    // The Arrow tool pressed on the object's middle, its drag then set as a case has it.
    void Press(int moved, int handle = -1, CRect drag = CRect())
    {
        view.OnLButtonDown(MK_LBUTTON, kMiddle);
        CFrameGesture& gesture = *view.Tool().Gesture();
        gesture.moved = moved;
        gesture.handle = handle;
        gesture.drag = drag;
        gesture.moveArrow = 0;
    }
    // View points over the object's alpha-200 and alpha-50 halves (image (70, 60) and (120, 60)),
    // and its middle (image (100, 80)).
    static constexpr int kX200 = 60, kX50 = 160, kY = 100;
    static constexpr CPoint kMiddle{120, 140};
    CCompObject* object = nullptr;
};

} // namespace

TEST_F(ViewPreviewFixture, DragPreviewTintsByPressMovementCloneKindAndReblend)
{
    struct Case {
        const char* name;
        int moved, clone, shadow, reblending, locked;
        COLORREF at200, at50;
    };
    const COLORREF grey = RGB(128, 128, 128);
    const Case cases[] = {
        // Pressed, not moved: only the opaque part is marked, in red (blue for any clone).
        {"pressed", 0, 0, 0, 0, 0, RGB(164, 128, 128), grey},
        {"pressed clone", 0, 1, 0, 0, 0, RGB(128, 128, 164), grey},
        {"pressed shadow clone", 0, 0, 1, 0, 0, RGB(128, 128, 164), grey},
        {"pressed locked", 0, 0, 0, 0, 1, RGB(164, 128, 128), grey},
        // Moving: the object blended over the screen with one channel pushed up.
        {"moving", 1, 0, 0, 0, 0, RGB(204, 90, 58), RGB(146, 118, 110)},
        {"moving clone", 1, 1, 0, 0, 0, RGB(183, 90, 141), RGB(141, 118, 131)},
        {"moving shadow clone", 1, 0, 1, 0, 0, RGB(77, 77, 177), RGB(115, 115, 139)},
        // While the bar shows a re-blend.
        {"reblending", 1, 0, 0, 1, 0, RGB(199, 90, 58), RGB(145, 118, 110)},
        {"reblending clone", 1, 1, 0, 1, 0, RGB(183, 90, 123), RGB(141, 118, 126)},
        {"reblending shadow clone", 1, 0, 1, 1, 0, RGB(77, 77, 127), RGB(115, 115, 127)},
    };
    for (const Case& c : cases) {
        object->m_nCloneOf = c.clone ? 99 : 0;
        object->m_nShadowCloneOf = c.shadow ? 98 : 0;
        object->m_nLock = c.locked;
        Press(c.moved);
        view.Reblend().ProgressBar().m_nShown = c.reblending ? SW_SHOW : SW_HIDE;
        const QImage image = Paint();
        EXPECT_EQ(At(image, kX200, kY), c.at200) << c.name;
        EXPECT_EQ(At(image, kX50, kY), c.at50) << c.name;
        view.Reblend().ProgressBar().m_nShown = SW_HIDE;
        view.OnLButtonUp(0, kMiddle);
    }

    // A move with the button down marks the drag moved.
    object->m_nCloneOf = object->m_nShadowCloneOf = object->m_nLock = 0;
    Press(0);
    view.OnMouseMove(MK_LBUTTON, kMiddle);
    EXPECT_EQ(At(Paint(), kX200, kY), RGB(204, 90, 58));
    view.OnLButtonUp(0, kMiddle);

    // With Alt held the drag pans the view: no preview over the object, its frame as ever.
    Press(1);
    {
        CKeyStateScope alt(Qt::AltModifier);
        const QImage image = Paint();
        EXPECT_EQ(At(image, kX200, kY), grey);
        EXPECT_EQ(At(image, 45, 60), RGB(255, 0, 0));
    }
    view.OnLButtonUp(0, kMiddle);
}

// A handle drag stretches the object into the drag rectangle, here 150 x 200: its columns and rows
// scale each by their own factor.
TEST_F(ViewPreviewFixture, DragPreviewFollowsTheDragRectangleAndDrawsTheMoveArrow)
{
    const CRect drag(180, 100, 330, 300);
    Press(1, 0, drag);
    auto arrowPixels = [](const QImage& image) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += At(image, x, y) == RGB(190, 190, 0) ? 1 : 0;
        return n;
    };

    QImage image = Paint();
    EXPECT_EQ(view.Painter().Layout().frame, drag);
    // The tinted object at its new place: columns 0-74 of the drag show the alpha-200 half.
    EXPECT_EQ(At(image, 250, 150), RGB(204, 90, 58));
    EXPECT_EQ(At(image, 260, 150), RGB(146, 118, 110));
    EXPECT_EQ(At(image, 250, 290), RGB(204, 90, 58));
    EXPECT_EQ(At(image, kX200, kY), RGB(128, 128, 128));
    EXPECT_EQ(arrowPixels(image), 0);

    view.Tool().Gesture()->moveArrow = 1;
    image = Paint();
    // From the old centre (120, 140) to the new (255, 200): its start dot and a curve between.
    EXPECT_EQ(At(image, 120, 140), RGB(190, 190, 0));
    EXPECT_GT(arrowPixels(image), 100);
}

TEST_F(ViewPreviewFixture, AdjustmentPreviewShowsTheObjectAloneOnWhite)
{
    FillRendered(255, 0);
    view.Adjustments().SetTarget(CViewAdjustments::Target::Object);
    QImage image = Paint();
    EXPECT_EQ(view.Painter().Layout().frame, CRect(20, 61, 220, 221));
    EXPECT_EQ(At(image, 15, 56), RGB(0, 0, 0));       // outline of the white margin
    EXPECT_EQ(At(image, 17, 58), RGB(255, 255, 255)); // margin
    EXPECT_EQ(At(image, kX200, kY), RGB(199, 79, 39));
    EXPECT_EQ(At(image, kX50, kY), RGB(255, 255, 255)); // transparent part shows the white
    for (const CRect& h : view.Painter().Layout().handles)
        EXPECT_TRUE(h.IsRectEmpty());

    // A dialog on the backdrop or the source: no frame at all.
    view.Adjustments().SetTarget(CViewAdjustments::Target::Backdrop);
    image = Paint();
    EXPECT_TRUE(view.Painter().Layout().frame.IsRectEmpty());
    EXPECT_EQ(At(image, 20, 60), RGB(128, 128, 128));
}

TEST_F(ViewPreviewFixture, PreviewsOfAnEmptyFrameOrWithoutARenderedImageDrawNothing)
{
    Press(1);
    object->m_rendered.Free();
    QImage image = Paint();
    EXPECT_EQ(At(image, kX200, kY), RGB(128, 128, 128));

    // Zoomed far out the object's frame has no size.
    object->m_rendered.Create(100, 80);
    FillRendered(200, 50);
    view.SetZoom(0.001);
    Paint();
    view.Adjustments().SetTarget(CViewAdjustments::Target::Object);
    Paint();
    EXPECT_EQ(view.Painter().Layout().frame.Width(), 0);
}

// The preview copies the screen from one row below the frame's top and takes each of its rows from
// the object one object row further up: the copy's top two rows lie past the object and stay
// untinted, its bottom two show the object's second row from the bottom.
TEST_F(ViewPreviewFixture, DragPreviewRowsComeFromOneRowFurtherUpTheObject)
{
    FillRendered(200, 200);
    std::uint8_t* row1 = object->m_rendered.GetBits() + 100 * 4; // rows are stored bottom-up
    for (int x = 0; x < 100; ++x)
        row1[x * 4 + 3] = 0;
    const COLORREF grey = RGB(128, 128, 128), tinted = RGB(204, 90, 58);
    Press(1);
    const QImage image = Paint();
    // The frame spans rows 60-219 (its bottom edge drawn on row 219); the copy rows 61-220.
    EXPECT_EQ(At(image, kX200, 62), grey);
    EXPECT_EQ(At(image, kX200, 63), tinted);
    EXPECT_EQ(At(image, kX200, 218), tinted);
    EXPECT_EQ(At(image, kX200, 220), grey);
    EXPECT_EQ(At(image, kX200, 221), grey);
    view.OnLButtonUp(0, kMiddle);
}
