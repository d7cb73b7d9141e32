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

struct ViewOverlayFixture : ViewFixture {
    void SetUp() override
    {
        ViewFixture::SetUp();
        arrowDoc.m_composition.m_pObjects = &objects;
        view.SetDocument(&arrowDoc);
        std::vector<std::uint8_t> rgb(400 * 300 * 3, 128);
        arrowDoc.m_composition.SetBackdrop(rgb.data(), 400, 300);
        Resize(412, 312);
    }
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

TEST_F(ViewOverlayFixture, PointerArrowFromAPaneIsDrawnOnceWhenThereIsRoomAndAlwaysCleared)
{
    struct Case {
        const char* name;
        int objectLeft;
        CPoint pane;
        bool drawn;
    };
    const Case cases[] = {
        {"pane left, room", 150, CPoint(-20, 100), true},
        {"pane left, pointer on the view's edge", 150, CPoint(0, 100), true},
        {"pane left, frame at 55", 55, CPoint(-20, 100), false},
        {"pane right, room", 150, CPoint(600, 100), true},
        {"pane right, frame near the edge", 290, CPoint(600, 100), false},
    };
    for (const Case& c : cases) {
        objects.DeleteAll();
        SelectAt(c.objectLeft);
        Request(c.pane);
        QImage image = Paint();
        EXPECT_EQ(CountColour(image, kArrow) > 0, c.drawn) << c.name;
        // The arrow comes from the pane's side and stops short of the frame.
        const QImage beside = c.pane.x <= 0 ? image.copy(c.objectLeft, 0, 412 - c.objectLeft, 312)
                                            : image.copy(0, 0, c.objectLeft + 100, 312);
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
    comp.m_dFlareX = 0.5;
    comp.m_dFlareY = 0.25; // from the bottom
    comp.m_dFlareSize = 0.1;
    view.SetTool(LensFlare);
    const QImage image = Paint();
    // Centre (200, 300 - 75) with a white dot; the circle of radius 40 outlined in red.
    EXPECT_EQ(At(image, 200, 225), RGB(255, 255, 255));
    int red = 0;
    for (int x = 230; x < 245; ++x)
        red += At(image, x, 225) == RGB(255, 0, 0) ? 1 : 0;
    EXPECT_GT(red, 0);
    EXPECT_TRUE(view.Painter().Layout().frame.IsRectEmpty());

    comp.m_dFlareSize = 0.0;
    EXPECT_EQ(At(Paint(), 200, 225), RGB(128, 128, 128));
}

TEST_F(ViewOverlayFixture, RotateGuideIsAVerticalLineWhenTheHandleIsStraightAboveTheCentre)
{
    SelectAt(150); // frame (150, 40, 250, 120), centre (200, 80)
    objects.GetAt(0)->m_dAngle = 90.0;
    view.SetTool(Rotate);
    const QImage image = Paint();
    const COLORREF guide = RGB(255, 175, 0);
    int onColumn = 0, elsewhere = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (ViewFixture::At(image, x, y) == guide)
                ++(x == 200 ? onColumn : elsewhere);
    // Dotted from the top to the bottom of the client area.
    EXPECT_GT(onColumn, 100);
    EXPECT_EQ(elsewhere, 0);
}
