#include "ViewFixture.h"

namespace {

// A fake document that holds a pane's pointer-arrow request.
class CArrowDocument : public CFakeViewDocument {
public:
    bool GetPointerArrow(int& x, int& y) const override
    {
        x = m_x;
        y = m_y;
        return m_pending;
    }
    void ClearPointerArrow() override { m_pending = false; }
    bool m_pending = false;
    int m_x = 0, m_y = 0;
};

int CountColour(const QImage& image, COLORREF colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += ViewFixture::At(image, x, y) == colour ? 1 : 0;
    return n;
}

// A 400 x 300 composition shown at zoom 2 and scrolled by (-120, -130): image point (x, y) at view
// point (2x - 80, 2y - 20).
struct ViewOverlayFixture : ViewFixture {
    void SetUp() override
    {
        ViewFixture::SetUp();
        arrowDoc.m_composition.m_pObjects = &objects;
        view.SetDocument(&arrowDoc);
        std::vector<std::uint8_t> rgb(400 * 300 * 3, 128);
        arrowDoc.m_composition.SetBackdrop(rgb.data(), 400, 300);
        Resize(412, 312);
        view.SetZoom(2.0);
        view.UpdateScrollBars();
        view.ScrollTo(-120, -130, 0);
    }
    static int ViewX(int imageX) { return 2 * imageX - 80; }
    // Selects a 100 x 80 object at image (left, 40): 200 x 160 view pixels from view row 60.
    void SelectAt(int left)
    {
        CCompObject* object = objects.FindObjectById(objects.AddNewObject());
        object->m_rendered.Create(100, 80);
        object->m_dOffsetX = left / 400.0;
        object->m_dOffsetY = 40 / 300.0;
        arrowDoc.m_composition.SelectById(object->m_nId);
    }
    void Request(CPoint client)
    {
        const CPoint screen = view.ClientToScreen(client);
        arrowDoc.m_pending = true;
        arrowDoc.m_x = screen.x;
        arrowDoc.m_y = screen.y;
    }
    CArrowDocument arrowDoc;
};

constexpr COLORREF kArrow = RGB(190, 190, 0);

} // namespace

// The room is counted in view pixels: the arrow needs more than 55 of them beside the frame.
TEST_F(ViewOverlayFixture, PointerArrowFromAPaneIsDrawnOnceWhenThereIsRoomAndAlwaysCleared)
{
    struct Case {
        const char* name;
        int objectLeft; // image pixels
        CPoint pane;
        bool drawn;
    };
    const Case cases[] = {
        {"pane left, room", 150, CPoint(-20, 100), true},
        {"pane left, pointer on the view's edge", 150, CPoint(0, 100), true},
        {"pane left, frame at 56", 68, CPoint(-20, 100), true},
        {"pane left, frame at 54", 67, CPoint(-20, 100), false},
        {"pane right, room", 40, CPoint(600, 100), true},
        {"pane right, frame's right at 354", 117, CPoint(600, 100), true},
        {"pane right, frame's right at 356", 118, CPoint(600, 100), false},
    };
    for (const Case& c : cases) {
        objects.DeleteAll();
        SelectAt(c.objectLeft);
        Request(c.pane);
        QImage image = Paint();
        EXPECT_EQ(CountColour(image, kArrow) > 0, c.drawn) << c.name;
        // The arrow comes from the pane's side and stops short of the frame.
        const int left = ViewX(c.objectLeft);
        const QImage beside = c.pane.x <= 0 ? image.copy(left, 0, 412 - left, 312) : image.copy(0, 0, left + 200, 312);
        EXPECT_EQ(CountColour(beside, kArrow), 0) << c.name;
        EXPECT_FALSE(arrowDoc.m_pending) << c.name;
        image = Paint();
        EXPECT_EQ(CountColour(image, kArrow), 0) << c.name << ": drawn once";
    }
}

TEST_F(ViewOverlayFixture, LensFlareToolShowsTheFlareMarkerInsteadOfTheFrame)
{
    SelectAt(50);
    CComposition& comp = arrowDoc.m_composition;
    comp.m_dFlareX = 0.25;
    comp.m_dFlareY = 0.6; // from the bottom
    comp.m_dFlareSize = 0.1;
    view.SetTool(LensFlare);
    const QImage image = Paint();
    // Centre image (100, 300 - 180), view (120, 220), with a white dot; the circle of radius 40
    // image pixels, 80 in the view, outlined in red.
    EXPECT_EQ(At(image, 120, 220), RGB(255, 255, 255));
    auto redIn = [&](int from, int to) {
        int red = 0;
        for (int x = from; x < to; ++x)
            red += At(image, x, 220) == RGB(255, 0, 0) ? 1 : 0;
        return red;
    };
    EXPECT_GT(redIn(195, 206), 0);
    EXPECT_EQ(redIn(126, 195), 0);
    EXPECT_TRUE(view.Painter().Layout().frame.IsRectEmpty());

    comp.m_dFlareSize = 0.0;
    EXPECT_EQ(At(Paint(), 120, 220), RGB(128, 128, 128));
}

TEST_F(ViewOverlayFixture, RotateGuideIsAVerticalLineWhenTheHandleIsStraightAboveTheCentre)
{
    SelectAt(100); // frame (120, 60, 320, 220) in the view, centre (220, 140)
    objects.GetAt(0)->m_dAngle = 90.0;
    view.SetTool(Rotate);
    const QImage image = Paint();
    const COLORREF guide = RGB(255, 175, 0);
    int onColumn = 0, elsewhere = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (ViewFixture::At(image, x, y) == guide)
                ++(x == 220 ? onColumn : elsewhere);
    // Dotted from the top to the bottom of the client area (under the draft notice at the top).
    EXPECT_GT(onColumn, 80);
    EXPECT_EQ(elsewhere, 0);
}
