#include "DocviewFixture.h"

#include "dialogs/ProgressDlg.h"
#include "docview/CorvalaView.h"
#include "platform/qt/BufferDC.h"
#include "platform/qt/QtDC.h"

#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

constexpr int kSide = 100; // the source is kSide x kSide; at zoom 2 it fills the 200 x 200 drawing area

// The real document and view, joined, editing the mask of one grey source shown at zoom 2, so a
// view point (x, y) is the source pixel (x / 2, y / 2).
struct SourceEditingTest : DocviewFixture {
    CCorvalaDoc doc;
    CCorvalaView view;

    void SetUp() override
    {
        DocviewFixture::SetUp();
        view.SetDocument(&doc);
        view.resize(kSide * 2 + CCorvalaView::kBarRoom, kSide * 2 + CCorvalaView::kBarRoom);
        std::vector<std::uint8_t> rgb(kSide * kSide * 3, 128);
        doc.m_workspace.AddObjectFromRgb(rgb.data(), kSide, kSide, "a.png", 1.0, 0);
        doc.SetEditMode(CCorvalaDoc::EditSource);
        view.SetZoom(2.0);
        view.SetTool(PaintMask);
        doc.SetModifiedFlag(FALSE);
    }
    void TearDown() override
    {
        view.SetDocument(nullptr);
        DocviewFixture::TearDown();
    }

    CDib32& Source() { return *doc.m_workspace.GetCurrentSourceImage(); }
    // Mask byte of the source pixel (x, y), y counted from the top.
    int Alpha(int x, int y) { return Source().GetBits()[((kSide - 1 - y) * kSide + x) * 4 + 3]; }
    void FillAlpha(std::uint8_t value)
    {
        for (int i = 0; i < kSide * kSide; ++i)
            Source().GetBits()[i * 4 + 3] = value;
    }

    void Click(QPoint p, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::mouseClick(&view, Qt::LeftButton, m, p); }
    void Move(QPoint p, Qt::MouseButtons buttons = Qt::NoButton)
    {
        QMouseEvent move(QEvent::MouseMove, QPointF(p), view.mapToGlobal(QPointF(p)), Qt::NoButton, buttons,
                         Qt::NoModifier);
        QApplication::sendEvent(&view, &move);
    }
    void Drag(Qt::MouseButton button, std::initializer_list<QPoint> path, Qt::KeyboardModifiers release = {})
    {
        auto it = path.begin();
        QTest::mousePress(&view, button, Qt::NoModifier, *it);
        for (++it; it != path.end(); ++it)
            Move(*it, button);
        QTest::mouseRelease(&view, button, release, *(path.end() - 1));
    }
    void Wheel(int dx, int dy, Qt::KeyboardModifiers m)
    {
        QWheelEvent e(QPointF(50, 50), view.mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(dx, dy), Qt::NoButton, m,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view, &e);
    }
    // The view painted into a picture; `area` paints through a back buffer of that part only, as
    // a partial repaint does.
    QImage Paint(const CRect* area = nullptr)
    {
        QImage image(view.width(), view.height(), QImage::Format_RGB32);
        image.fill(Qt::magenta);
        QPainter painter(&image);
        CQtDC target(painter);
        if (area) {
            CBufferDC buffer(&target, area);
            view.OnDraw(buffer);
        } else {
            view.OnDraw(target);
        }
        return image;
    }
};

TEST_F(SourceEditingTest, PaintStrokeChangesTheMaskAsOneUndoStepAndRightDragErases)
{
    ASSERT_EQ(Alpha(50, 50), 0);
    Drag(Qt::LeftButton, {{100, 100}, {130, 100}, {160, 100}});
    EXPECT_EQ(Alpha(50, 50), 255);
    EXPECT_EQ(Alpha(80, 50), 255);
    EXPECT_EQ(Alpha(50, 5), 0);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.m_workspace.GetMaskUndoCount(), 1);
    doc.m_workspace.UndoMask();
    EXPECT_EQ(Alpha(50, 50), 0);
    EXPECT_EQ(Alpha(80, 50), 0);

    // The right button erases along its path and marks the project changed at its end too.
    FillAlpha(255);
    doc.SetModifiedFlag(FALSE);
    const int steps = doc.m_workspace.GetMaskUndoCount();
    Drag(Qt::RightButton, {{100, 100}, {130, 100}, {160, 100}});
    EXPECT_EQ(Alpha(50, 50), 0);
    EXPECT_EQ(Alpha(80, 50), 0);
    EXPECT_EQ(Alpha(50, 5), 255);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.m_workspace.GetMaskUndoCount(), steps + 1);
    doc.m_workspace.UndoMask();
    EXPECT_EQ(Alpha(50, 50), 255);
    EXPECT_EQ(Alpha(80, 50), 255);

    // Shift held at the press erases from the stroke's first dab.
    QTest::mouseClick(&view, Qt::LeftButton, Qt::ShiftModifier, QPoint(100, 100));
    EXPECT_EQ(Alpha(50, 50), 0);
    EXPECT_EQ(Alpha(50, 5), 255);
}

TEST_F(SourceEditingTest, ClosingAnOutlineShowsItsLiveMaskEnterKeepsItEscTakesItBack)
{
    const QPoint corners[] = {{40, 40}, {160, 40}, {160, 160}, {40, 160}};
    // The Live Curvature dial: 50 gives curvature 0, 0 gives -1 and 100 gives 1 (straight, as
    // the outline starts).
    view.SelectTool(Curve);
    for (auto [dial, curvature] : {std::pair{50, 0.0}, {0, -1.0}, {100, 1.0}}) {
        doc.SetLiveCurvature(dial);
        EXPECT_DOUBLE_EQ(view.SourceInput().GetDrawingCurve().curvature, curvature) << "dial " << dial;
    }

    // Two points enclose nothing: a click on the first point adds a third instead of closing.
    Click({40, 40});
    Click({160, 40});
    Click({41, 41});
    EXPECT_EQ(view.SourceInput().GetDrawingCurve().closed, 0);
    EXPECT_EQ(view.SourceInput().GetDrawingCurve().GetPointCount(), 3);
    EXPECT_EQ(Alpha(50, 50), 0);
    EXPECT_EQ(view.HandleKey(VK_ESCAPE, 0, 0), 1);

    // A rounded Curve outline: closed by its first point, then dropped with Esc.
    for (const QPoint& p : corners)
        Click(p);
    Click({41, 41});
    EXPECT_EQ(Alpha(50, 50), 255);
    EXPECT_EQ(view.HandleKey(VK_ESCAPE, 0, 0), 1);
    EXPECT_EQ(Alpha(50, 50), 0);

    view.SetTool(Poly);
    for (const QPoint& p : corners)
        Click(p);
    EXPECT_EQ(view.SourceInput().GetCurveDragState(), 1);
    EXPECT_EQ(Alpha(50, 50), 0);
    Click({41, 41}); // on the first point
    EXPECT_EQ(view.SourceInput().GetDrawingCurve().closed, 1);
    EXPECT_EQ(Alpha(50, 50), 255);
    EXPECT_EQ(Alpha(5, 5), 0);
    // Dragging a corner redraws the live mask; Shift at the release subtracts it instead.
    Drag(Qt::LeftButton, {{160, 160}, {180, 180}});
    EXPECT_EQ(Alpha(85, 85), 255);
    Drag(Qt::LeftButton, {{180, 180}, {170, 170}}, Qt::ShiftModifier);
    EXPECT_EQ(Alpha(50, 50), 0);
    Drag(Qt::LeftButton, {{170, 170}, {160, 160}});
    EXPECT_EQ(Alpha(50, 50), 255);

    EXPECT_EQ(view.HandleKey(VK_RETURN, 0, 0), 1);
    EXPECT_FALSE(view.SourceInput().GetDrawingCurve().HasPoints());
    EXPECT_EQ(Alpha(50, 50), 255);
    EXPECT_EQ(doc.m_nEditMode, CCorvalaDoc::EditSource);

    // Shift on the closing click subtracts; Esc puts the mask from before the outline back.
    for (const QPoint& p : corners)
        Click(p);
    Click({41, 41}, Qt::ShiftModifier);
    EXPECT_EQ(Alpha(50, 50), 0);
    EXPECT_EQ(view.HandleKey(VK_ESCAPE, 0, 0), 1);
    EXPECT_FALSE(view.SourceInput().GetDrawingCurve().HasPoints());
    EXPECT_EQ(Alpha(50, 50), 255);

    // Esc drops an outline still being drawn; the mask is untouched.
    Click({40, 40});
    Click({160, 40});
    EXPECT_EQ(view.HandleKey(VK_ESCAPE, 0, 0), 1);
    EXPECT_FALSE(view.SourceInput().GetDrawingCurve().HasPoints());
    EXPECT_EQ(view.SourceInput().GetCurveDragState(), 0);
    EXPECT_EQ(Alpha(50, 50), 255);

    // Enter with nothing pending leaves source editing.
    view.SetTool(PaintMask);
    EXPECT_EQ(view.HandleKey(VK_RETURN, 0, 0), 1);
    EXPECT_EQ(doc.m_nEditMode, CCorvalaDoc::EditComposition);
}

TEST_F(SourceEditingTest, FreehandStrokeIsClosedIntoTheMaskUnlessTooShort)
{
    view.SetTool(FreehandCurve);
    Drag(Qt::LeftButton, {{40, 40}, {41, 40}});
    EXPECT_FALSE(view.SourceInput().GetDrawingCurve().HasPoints());
    EXPECT_EQ(doc.m_workspace.GetMaskUndoCount(), 0);

    Drag(Qt::LeftButton, {{40, 40}, {100, 40}, {160, 40}, {160, 100}, {160, 160}, {100, 160}, {40, 160}, {40, 100}});
    EXPECT_EQ(view.SourceInput().GetDrawingCurve().closed, 1);
    EXPECT_EQ(Alpha(50, 50), 255);
    EXPECT_EQ(Alpha(5, 5), 0);
    EXPECT_EQ(doc.m_workspace.GetMaskUndoCount(), 1);
}

TEST_F(SourceEditingTest, WheelAndBracketKeysChangeTheBrushWithinItsLimits)
{
    struct Case {
        ToolMode tool;
        int size, softness, opacity, pushPull;
        int dx, dy;
        Qt::KeyboardModifiers mods;
        int expectSize, expectSoftness, expectOpacity, expectPushPull;
    };
    const Case cases[] = {
        {PaintMask, 80, 0, 100, 30, 0, 120, Qt::NoModifier, 90, 0, 100, 30},
        {PaintMask, 200, 0, 100, 30, 0, 120, Qt::NoModifier, 200, 0, 100, 30},
        {EraseMask, 5, 0, 100, 30, 0, -120, Qt::NoModifier, 5, 0, 100, 30},
        {PaintMask, 80, 50, 100, 30, 0, 120, Qt::ShiftModifier, 80, 50, 100, 30},
        {PaintMask, 80, 0, 100, 30, 0, -120, Qt::ShiftModifier, 80, 0, 100, 30},
        // Shift+wheel arriving as a horizontal delta.
        {HairBrush, 80, 10, 100, 30, 120, 0, Qt::ShiftModifier, 80, 15, 100, 30},
        {PaintMask, 80, 0, 100, 30, 0, 120, Qt::ControlModifier, 80, 0, 100, 30},
        {InteractiveAutoMask, 80, 0, 0, 30, 0, -120, Qt::ControlModifier, 80, 0, 0, 30},
        {PaintMask, 80, 0, 50, 30, 0, 120, Qt::ControlModifier, 80, 0, 55, 30},
        {PushPull, 80, 0, 100, 100, 0, 120, Qt::NoModifier, 80, 0, 100, 100},
        {PushPull, 80, 0, 100, 2, 0, -120, Qt::NoModifier, 80, 0, 100, 2},
        {PushPull, 80, 0, 100, 30, 0, 120, Qt::NoModifier, 80, 0, 100, 35},
        {Poly, 80, 0, 100, 30, 0, 120, Qt::NoModifier, 80, 0, 100, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tool " << c.tool << " size " << c.size << " delta " << c.dx << "," << c.dy);
        view.SetTool(c.tool);
        doc.SetBrushParameters(c.size, c.softness, c.opacity, 0);
        doc.SetPushPullSize(c.pushPull, 0);
        Wheel(c.dx, c.dy, c.mods);
        EXPECT_EQ(view.SourceInput().GetBrushTip().GetSize(), c.expectSize);
        EXPECT_EQ(view.SourceInput().GetBrushTip().GetSoftness(), static_cast<double>(c.expectSoftness));
        EXPECT_EQ(view.SourceInput().GetBrushTip().GetOpacity(), c.expectOpacity);
        EXPECT_EQ(view.SourceInput().GetPushPull().GetSize(), c.expectPushPull);
        // The document's tool options, which the source pane shows, follow.
        const CToolOptions& options = doc.GetToolOptions();
        EXPECT_EQ(options.brushSize, c.expectSize);
        EXPECT_EQ(options.brushSoftness, static_cast<double>(c.expectSoftness));
        EXPECT_EQ(options.brushOpacity, c.expectOpacity);
        EXPECT_EQ(options.pushPullSize, c.expectPushPull);
    }

    struct Key {
        ToolMode tool;
        Qt::Key key;
        int start, expect;
    };
    const Key keys[] = {{PaintMask, Qt::Key_BracketRight, 80, 85}, {PaintMask, Qt::Key_BracketRight, 198, 200},
                        {EraseMask, Qt::Key_BracketLeft, 7, 5},    {PushPull, Qt::Key_BracketRight, 99, 100},
                        {PushPull, Qt::Key_BracketLeft, 30, 28},   {PushPull, Qt::Key_BracketLeft, 3, 2}};
    for (const Key& k : keys) {
        SCOPED_TRACE(testing::Message() << "tool " << k.tool << " start " << k.start);
        view.SetTool(k.tool);
        doc.SetBrushParameters(k.start, 0.0, 100, 0);
        doc.SetPushPullSize(k.start, 0);
        QTest::keyClick(&view, k.key);
        const int size = k.tool == PushPull ? view.SourceInput().GetPushPull().GetSize() : view.SourceInput().GetBrushTip().GetSize();
        EXPECT_EQ(size, k.expect);
    }
}

// The brush outline under the pointer at (100, 100): each case paints the view with the pointer
// outside, then inside, and compares one pixel at `offset` to the right of the pointer.
TEST_F(SourceEditingTest, BrushOutlineTintsTheDiscUnderThePointer)
{
    struct Case {
        const char* name;
        ToolMode tool;
        double zoom;
        int softness, opacity, guides;
        int offset;
        // Expected pixel from the untinted one; null: left alone.
        QRgb (*expect)(QRgb);
    };
    auto same = [](QRgb c) { return c; };
    const Case cases[] = {
        // Size 80 at zoom 0.5: radius 20, all core without softness.
        {"core edge", PaintMask, 0.5, 0, 100, 0, 19,
         [](QRgb c) { return qRgb((qRed(c) * 95 + 160 * 255) >> 8, qGreen(c), qBlue(c)); }},
        {"outside the disc", PaintMask, 0.5, 0, 100, 0, 20, same},
        {"zoom 0.05 draws nothing", PaintMask, 0.05, 0, 100, 0, 1, same},
        // Opacity 50: s = 80.
        {"opacity 50", PaintMask, 0.5, 0, 50, 0, 0,
         [](QRgb c) { return qRgb((qRed(c) * 95 + 80 * 255) >> 8, qGreen(c), qBlue(c)); }},
        // Softness 50 halves the hard diameter: the core has radius 10, the ring lightens blue.
        {"erase core", EraseMask, 0.5, 50, 100, 0, 5,
         [](QRgb c) { return qRgb(qRed(c), qGreen(c), (qBlue(c) * 45 + 210 * 255) >> 8); }},
        {"erase ring", EraseMask, 0.5, 50, 100, 0, 15,
         [](QRgb c) { return qRgb(qRed(c), qGreen(c), (qBlue(c) * 128 + 32385) >> 8); }},
        // Interactive masking: the background guide colour over the whole disc, no ring.
        {"guide, no ring", InteractiveAutoMask, 0.5, 50, 100, 1, 15,
         [](QRgb c) { return qRgb(qRed(c), (qGreen(c) * 95 + 160 * 255) >> 8, qBlue(c)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.SetTool(c.tool);
        view.SetZoom(c.zoom);
        doc.SetBrushParameters(80, c.softness, c.opacity, 0);
        if (c.guides)
            doc.m_workspace.BeginOverlay();
        else
            doc.m_workspace.EndOverlay();
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&view, &leave);
        const QImage before = Paint();
        Move(QPoint(100, 100));
        const QImage after = Paint();
        const QRgb expected = c.expect(before.pixel(100 + c.offset, 100));
        EXPECT_EQ(after.pixel(100 + c.offset, 100) & 0xFFFFFF, expected & 0xFFFFFF);
        if (c.zoom < 0.1) {
            EXPECT_EQ(before, after);
        }
    }
}

TEST_F(SourceEditingTest, OutlineIsTintedInPlaceWhenOnlyPartOfTheViewIsRepainted)
{
    view.SetZoom(0.5);
    doc.SetBrushParameters(80, 0.0, 50, 0);
    Move(QPoint(100, 100));
    const QImage full = Paint();
    // The back buffer covers part of the disc only.
    const CRect area(70, 60, 110, 150);
    const QImage part = Paint(&area);
    doc.SetBrushParameters(80, 0.0, 0, 0);
    ASSERT_NE(Paint().pixel(100, 100), full.pixel(100, 100)); // the outline shows at all
    for (const QPoint p : {QPoint(100, 100), QPoint(85, 90), QPoint(109, 100), QPoint(75, 100)})
        EXPECT_EQ(part.pixel(p), full.pixel(p)) << p.x() << "," << p.y();
}

TEST_F(SourceEditingTest, TwoPointPinsAppearInStagesAndResetAfterTheSecondPin)
{
    view.SetTool(TwoPointAutoMask);
    const QRgb green = qRgb(0, 192, 64), blue = qRgb(0, 64, 192);
    const QPoint g(60, 60), b(140, 140);
    Click(g);
    EXPECT_EQ(view.SourceInput().GetPinState(), 1);
    QImage image = Paint();
    EXPECT_EQ(image.pixel(g + QPoint(20, 0)), green);
    EXPECT_NE(image.pixel(b + QPoint(20, 0)), blue);

    Move(b);
    image = Paint();
    EXPECT_EQ(image.pixel(b + QPoint(20, 0)), blue);
    EXPECT_EQ(image.pixel(g), qRgb(255, 255, 255)); // the white dot on the connecting line's end

    Click(b);
    EXPECT_EQ(view.SourceInput().GetPinState(), -1);
    EXPECT_EQ(view.SourceInput().GetCurveDragState(), 0);
    EXPECT_EQ(doc.m_workspace.GetMaskUndoCount(), 1);
}

} // namespace

namespace {

int CountColour(const QImage& image, QRgb colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    return n;
}

} // namespace

TEST_F(SourceEditingTest, FreehandPointsShowOnceTheOutlineIsClosed)
{
    view.SetTool(FreehandCurve);
    const QRgb white = qRgb(255, 255, 255);
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, {40, 40});
    for (const QPoint p : {QPoint(100, 40), QPoint(160, 40), QPoint(160, 160), QPoint(40, 160)})
        Move(p, Qt::LeftButton);
    QImage image = Paint();
    EXPECT_NE(image.pixel(160, 40), white); // no point circles while drawing
    EXPECT_EQ(image.pixel(40, 40), white);  // the first-point marker
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, {40, 160});
    image = Paint();
    EXPECT_EQ(image.pixel(160, 40), white);
}

// Direction arrows along a selection made from an outline: suppressed for a small path of many
// points, shown for a larger one; an inverted selection outlines the view's border.
TEST_F(SourceEditingTest, SelectionPathArrowsDependOnItsSizeAndPointCount)
{
    const QRgb arrow = qRgb(15, 60, 115);
    struct Case {
        int width, height, perSide;
        bool arrows;
    };
    // At zoom 2 a path spanning w x h view pixels counts as 2w x 2h.
    for (const Case c : {Case{50, 150, 5, false}, Case{150, 150, 2, true}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        view.SetTool(Poly);
        const QPoint tl(20, 20);
        std::vector<QPoint> points;
        for (int i = 0; i < c.perSide; ++i)
            points.push_back(tl + QPoint(c.width * i / c.perSide, 0));
        for (int i = 0; i < c.perSide; ++i)
            points.push_back(tl + QPoint(c.width, c.height * i / c.perSide));
        for (int i = 0; i < c.perSide; ++i)
            points.push_back(tl + QPoint(c.width - c.width * i / c.perSide, c.height));
        for (int i = 0; i < c.perSide; ++i)
            points.push_back(tl + QPoint(0, c.height - c.height * i / c.perSide));
        for (const QPoint& p : points)
            Click(p);
        Click(tl);
        ASSERT_EQ(view.CurveCommand(CurveAction::SelectionFromCurve), 1);
        ASSERT_EQ(view.SourceInput().GetSelectionPath().GetPointCount(), static_cast<int>(points.size()) + 1);
        const QImage image = Paint();
        EXPECT_EQ(CountColour(image, arrow) > 0, c.arrows);
        EXPECT_NE(image.pixel(100, 1) & 0xFFFFFF, qRgb(85, 152, 233) & 0xFFFFFF);
        EXPECT_EQ(view.CurveCommand(CurveAction::ToggleOutside), 1); // invert
        EXPECT_EQ(Paint().pixel(100, 1) & 0xFFFFFF, qRgb(85, 152, 233) & 0xFFFFFF);
        view.CurveCommand(CurveAction::ToggleOutside);
        EXPECT_EQ(view.HandleKey(VK_DELETE, 0, 0), 1); // disables the selection
        EXPECT_FALSE(view.HasActiveSelection());
        EXPECT_EQ(view.HandleKey(VK_DELETE, 0, 0), 1); // a disabled path is no active selection
        EXPECT_FALSE(view.HasActiveSelection());
    }
}

// A bright square on a dark ground: both automatic masks add the square to the mask.
TEST(AutoMaskTest, RectangleAndPinsCutTheObjectOutOfItsGround)
{
    const int w = 300, h = 200;
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant ? "two pins" : "rectangle");
        CCorvalaDoc doc;
        std::vector<std::uint8_t> rgb(w * h * 3, 20);
        for (int y = 50; y < 150; ++y)
            for (int x = 120; x < 220; ++x)
                for (int c = 0; c < 3; ++c)
                    rgb[(y * w + x) * 3 + c] = 230;
        doc.m_workspace.AddObjectFromRgb(rgb.data(), w, h, "a.png", 1.0, 0);
        const CDib32& source = *doc.m_workspace.GetCurrentSourceImage();
        auto alpha = [&](int x, int y) { return source.GetBits()[((h - 1 - y) * w + x) * 4 + 3]; };
        if (variant)
            doc.TwoPointMask(20, 20, 170, 100);
        else
            doc.QuickRectangleMask(220, 150, 120, 50);
        EXPECT_EQ(alpha(170, 100), 255);
        EXPECT_EQ(alpha(122, 52), 255);
        EXPECT_EQ(alpha(110, 100), 0);
        EXPECT_EQ(alpha(170, 170), 0);
        EXPECT_TRUE(doc.IsModified());
    }
}

TEST(AutoMaskTest, RectangleWithoutAreaLeavesTheMaskAlone)
{
    CCorvalaDoc doc;
    std::vector<std::uint8_t> rgb(64 * 64 * 3, 90);
    doc.m_workspace.AddObjectFromRgb(rgb.data(), 64, 64, "a.png", 1.0, 0);
    doc.QuickRectangleMask(0, 0, 0, 0);
    const CDib32& source = *doc.m_workspace.GetCurrentSourceImage();
    for (int i = 0; i < 64 * 64; ++i)
        ASSERT_EQ(source.GetBits()[i * 4 + 3], 0);
}

// While the quick auto-mask rectangle is dragged, all four of its edges are drawn.
TEST_F(SourceEditingTest, QuickMaskRectangleShowsFourEdgesWhileDragged)
{
    view.SetTool(QuickAutoMask);
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, {40, 40});
    Move({160, 150}, Qt::LeftButton);
    const QImage image = Paint();
    auto edgeAt = [&](int x, int y, bool horizontal) {
        for (int d = -1; d <= 1; ++d) {
            const QColor c = image.pixelColor(horizontal ? x : x + d, horizontal ? y + d : y);
            if (c == QColor(128, 0, 0))
                return true;
        }
        return false;
    };
    EXPECT_TRUE(edgeAt(100, 40, true));   // top
    EXPECT_TRUE(edgeAt(100, 150, true));  // bottom
    EXPECT_TRUE(edgeAt(40, 95, false));   // left
    EXPECT_TRUE(edgeAt(160, 95, false));  // right
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, {160, 150});
}

// The rectangle and the two pins drawn in the view: each calculation is one mask undo step.
TEST_F(SourceEditingTest, QuickAndTwoPointMasksAreOneUndoStep)
{
    for (const ToolMode tool : {QuickAutoMask, TwoPointAutoMask}) {
        SCOPED_TRACE(tool);
        FillAlpha(0);
        for (int y = 40; y < 60; ++y)
            for (int x = 40; x < 60; ++x)
                Source().GetBits()[(y * kSide + x) * 4 + 3] = 200;
        const std::vector<std::uint8_t> before(Source().GetBits(), Source().GetBits() + kSide * kSide * 4);
        const int steps = doc.m_workspace.GetMaskUndoCount();
        doc.SetModifiedFlag(FALSE);
        view.SetTool(tool);
        if (tool == QuickAutoMask) {
            Drag(Qt::LeftButton, {{30, 30}, {100, 100}, {170, 170}});
        } else {
            Click({20, 20});
            Click({100, 100});
        }
        EXPECT_TRUE(doc.IsModified());
        ASSERT_EQ(doc.m_workspace.GetMaskUndoCount(), steps + 1);
        doc.m_workspace.UndoMask();
        EXPECT_TRUE(std::equal(before.begin(), before.end(), Source().GetBits()));
    }
}

TEST_F(SourceEditingTest, ColourSelectionIsKeptByEnterAndTakenBackByEsc)
{
    view.SetTool(MagicWand);
    Click({100, 100});
    EXPECT_EQ(Alpha(50, 50), 255); // the uniform grey source is one colour region
    EXPECT_EQ(view.HandleKey(VK_ESCAPE, 0, 0), 1);
    EXPECT_EQ(Alpha(50, 50), 0);

    Click({100, 100});
    EXPECT_EQ(view.HandleKey(VK_RETURN, 0, 0), 1);
    EXPECT_EQ(doc.m_nEditMode, CCorvalaDoc::EditSource);
    EXPECT_EQ(view.HandleKey(VK_ESCAPE, 0, 0), 1); // nothing pending any more
    EXPECT_EQ(Alpha(50, 50), 255);
}

TEST_F(SourceEditingTest, PushPullDragMovesTheMaskEdgeAsOneUndoStep)
{
    // Left half masked: a drag from inside across the edge pushes the mask outwards.
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide / 2; ++x)
            Source().GetBits()[(y * kSide + x) * 4 + 3] = 255;
    view.SetTool(PushPull);
    doc.SetPushPullSize(30, 0);
    ASSERT_EQ(Alpha(51, 50), 0);
    Drag(Qt::LeftButton, {{90, 100}, {100, 100}, {110, 100}, {120, 100}});
    EXPECT_GT(Alpha(51, 50), 0);
    EXPECT_EQ(Alpha(50, 5), 0); // far from the stroke nothing moved
    EXPECT_EQ(doc.m_workspace.GetMaskUndoCount(), 1);
    EXPECT_TRUE(doc.IsModified());
}

// While a brush slider moves the brush is previewed in the middle of the view, for one paint.
TEST_F(SourceEditingTest, BrushPreviewShowsForOnePaint)
{
    view.SetZoom(0.5);
    doc.SetBrushParameters(80, 0.0, 100, 0);
    const QImage plain = Paint();
    const QPoint centre(kSide, kSide); // the middle of the 200 x 200 drawing area
    doc.SetBrushParameters(80, 0.0, 100, 1);
    const QImage preview = Paint();
    const QRgb c = plain.pixel(centre);
    EXPECT_EQ(preview.pixel(centre) & 0xFFFFFF, qRgb((qRed(c) * 95 + 160 * 255) >> 8, qGreen(c), qBlue(c)) & 0xFFFFFF);
    EXPECT_EQ(Paint(), plain);

    // The push-pull size slider likewise.
    view.SetTool(PushPull);
    doc.SetPushPullSize(60, 0);
    const QImage plainPush = Paint();
    doc.SetPushPullSize(60, 1);
    EXPECT_NE(Paint(), plainPush);
    EXPECT_EQ(Paint(), plainPush);
}

TEST_F(SourceEditingTest, TheOutlineDrawnWhereAStrokeEndedIsRepaintedWhenThePointerMovesOn)
{
    // Records what the view repaints.
    struct Recorder : QObject {
        QRegion painted;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                painted += static_cast<QPaintEvent*>(e)->region();
            return false;
        }
    } recorder;
    doc.SetBrushParameters(10, 0.0, 100, 0);
    view.show();
    view.installEventFilter(&recorder);
    const std::pair<ToolMode, Qt::MouseButton> strokes[] = {
        {PaintMask, Qt::LeftButton}, {PaintMask, Qt::RightButton}, {InteractiveAutoMask, Qt::LeftButton}};
    for (const auto& [tool, button] : strokes) {
        SCOPED_TRACE(tool);
        SCOPED_TRACE(button);
        view.SelectTool(tool);
        Move(QPoint(30, 30));
        Drag(button, {{40, 40}, {150, 150}});
        QApplication::processEvents();
        recorder.painted = QRegion();
        Move(QPoint(40, 170));
        QApplication::processEvents();
        EXPECT_TRUE(recorder.painted.contains(QPoint(150, 150)));
        EXPECT_TRUE(recorder.painted.contains(QPoint(40, 170)));
    }
    view.removeEventFilter(&recorder);
}

TEST_F(SourceEditingTest, QuickAutoMaskRectangleShowsAllFourEdgesWhileDragged)
{
    view.SetTool(QuickAutoMask);
    const QRgb pen = qRgb(128, 0, 0);
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
    Move(QPoint(100, 90), Qt::LeftButton);
    Move(QPoint(160, 140), Qt::LeftButton);
    const QImage image = Paint();
    // The pen colour within two pixels across the middle of each edge.
    auto edgeAt = [&image, pen](QPoint mid, bool horizontal) {
        for (int d = -2; d <= 2; ++d) {
            const QPoint p = mid + (horizontal ? QPoint(0, d) : QPoint(d, 0));
            if ((image.pixel(p) & 0xFFFFFF) == (pen & 0xFFFFFF))
                return true;
        }
        return false;
    };
    EXPECT_TRUE(edgeAt({100, 40}, true)) << "top";
    EXPECT_TRUE(edgeAt({100, 140}, true)) << "bottom";
    EXPECT_TRUE(edgeAt({40, 90}, false)) << "left";
    EXPECT_TRUE(edgeAt({160, 90}, false)) << "right";
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, QPoint(160, 140));
}

namespace {

// A press in source editing shows a hidden mask again, redrawn over the whole source, and goes
// on to paint.
TEST_F(SourceEditingTest, APressShowsTheHiddenMaskAgainAndPaintsOn)
{
    doc.SetBrushParameters(10, 0.0, 100, 0);
    for (int y = 80; y < kSide; ++y) // the bottom rows masked
        for (int x = 0; x < kSide; ++x)
            Source().GetBits()[((kSide - 1 - y) * kSide + x) * 4 + 3] = 255;
    doc.m_workspace.UpdateWholeDisplay();
    const QPoint far(20, 180); // in the masked rows, well away from the stroke
    const QRgb shown = Paint().pixel(far);
    ASSERT_EQ(view.ToggleMaskDisplay(), 1);
    ASSERT_NE(Paint().pixel(far), shown);
    view.Painter().ClearLongNotice();
    Click(QPoint(100, 100));
    EXPECT_FALSE(view.IsMaskHidden());
    EXPECT_EQ(view.Painter().GetLongNotice(), "Mask ON");
    EXPECT_EQ(Paint().pixel(far), shown);
    EXPECT_EQ(Alpha(50, 50), 255);
}

} // namespace
