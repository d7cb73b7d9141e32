#include "DocviewFixture.h"

#include "dialogs/ProgressDlg.h"
#include "docview/CorvalaView.h"
#include "imaging/GrayBuffer.h"
#include "masking/CurvePath.h"
#include "masking/MaskOperations.h"
#include "platform/base/CommandIds.h"
#include "platform/qt/BufferDC.h"
#include "platform/qt/QtDC.h"
#include "tests/support/SparseFiles.h"

#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <memory>
#include <tuple>
#include <utility>

namespace {

constexpr int kSide = 100; // the source is kSide x kSide; at zoom 2 it fills the 200 x 200 drawing area

// The real document and view, joined, editing the mask of one grey source shown at zoom 2, so a
// view point (x, y) is the source pixel (x / 2, y / 2).
struct SourceEditingTest : DocviewFixture {
    CCorvalaDoc doc;
    CCorvalaView view;
    int width = kSide, height = kSide; // of the source

    void SetUp() override
    {
        DocviewFixture::SetUp();
        view.SetDocument(&doc);
        view.resize(width * 2 + CCorvalaView::kBarRoom, height * 2 + CCorvalaView::kBarRoom);
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3, 128);
        doc.m_workspace.AddObjectFromRgb(rgb.data(), width, height, "a.png", 1.0, 0);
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
    int Alpha(int x, int y) { return Source().GetBits()[((height - 1 - y) * width + x) * 4 + 3]; }
    void FillAlpha(std::uint8_t value)
    {
        for (int i = 0; i < width * height; ++i)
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

    // A click on the first point closes the outline whatever its number of points: two points
    // enclose nothing, and the live mask stays empty.
    Click({40, 40});
    Click({160, 40});
    Click({41, 41});
    EXPECT_EQ(view.SourceInput().GetDrawingCurve().closed, 1);
    EXPECT_EQ(Alpha(50, 50), 0);
    EXPECT_EQ(view.HandleKey(VK_ESCAPE, 0, 0), 1);
    EXPECT_EQ(view.SourceInput().GetDrawingCurve().closed, 0);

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

// Source editing without a picture draws nothing: not the outline being drawn either.
TEST_F(SourceEditingTest, WithoutAPictureNothingIsDrawn)
{
    view.SelectTool(Curve);
    Click({40, 40});
    Click({160, 40});
    Move({160, 160});
    // Pixels of the area under the outline that differ from its first one.
    auto drawnPixels = [](const QImage& image) {
        int n = 0;
        for (int y = 30; y < 170; ++y)
            for (int x = 30; x < 170; ++x)
                n += image.pixelColor(x, y) != image.pixelColor(30, 30);
        return n;
    };
    ASSERT_GT(drawnPixels(Paint()), 0);
    doc.m_workspace.GetDisplayImage().Free();
    EXPECT_EQ(drawnPixels(Paint()), 0);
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

// The rectangle and the two pins drawn in the view: each calculation is one mask undo step. A
// calculation refused for memory (here the graph's first blocks do not fit) is the memory report
// and leaves no step, the mask and the modified flag as they were.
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
        const auto draw = [&] {
            if (tool == QuickAutoMask) {
                Drag(Qt::LeftButton, {{30, 30}, {100, 100}, {170, 170}});
            } else {
                Click({20, 20});
                Click({100, 100});
            }
        };
        messages.clear();
        {
            const testkit::MemoryOverride memory(8u << 20);
            draw();
        }
        EXPECT_EQ(messages, std::vector<std::string>{"Out of memory."});
        EXPECT_FALSE(doc.IsModified());
        EXPECT_EQ(doc.m_workspace.GetMaskUndoCount(), steps);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), Source().GetBits()));
        draw();
        EXPECT_TRUE(doc.IsModified());
        ASSERT_EQ(doc.m_workspace.GetMaskUndoCount(), steps + 1);
        doc.m_workspace.UndoMask();
        EXPECT_TRUE(std::equal(before.begin(), before.end(), Source().GetBits()));
    }
    // The step is recorded at the release, before the calculation: also when the calculation
    // has nothing to work on (a rectangle without area, a source too small for the pins).
    view.SetTool(QuickAutoMask);
    int steps = doc.m_workspace.GetMaskUndoCount();
    Click({40, 40});
    EXPECT_EQ(doc.m_workspace.GetMaskUndoCount(), steps + 1);
    std::vector<std::uint8_t> tiny(3 * 3 * 3, 90);
    doc.m_workspace.AddObjectFromRgb(tiny.data(), 3, 3, "b.png", 1.0, 0);
    view.SetTool(TwoPointAutoMask);
    steps = doc.m_workspace.GetMaskUndoCount();
    Click({2, 2});
    Click({4, 4});
    EXPECT_EQ(doc.m_workspace.GetMaskUndoCount(), steps + 1);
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

    // Del takes a pending pick back too.
    FillAlpha(0);
    Click({100, 100});
    ASSERT_EQ(Alpha(50, 50), 255);
    EXPECT_EQ(view.HandleKey(VK_DELETE, 0, 0), 1);
    EXPECT_EQ(Alpha(50, 50), 0);
}

// Each colour tool shows the Live Tolerance dial at 10; a hue pick made at no tolerance picks with 2.
TEST_F(SourceEditingTest, ColourToolsShowTheToleranceDialAndAHuePickHasSomeTolerance)
{
    for (const ToolMode tool : {FromHue, FloodFill, MagicWand}) {
        view.SelectTool(PaintMask);
        view.SelectTool(tool);
        EXPECT_EQ(doc.GetToolOptions().panelMode, SourcePanelMode::LiveTolerance) << tool;
        EXPECT_EQ(doc.GetToolOptions().panelValue, 10) << tool;
    }
    doc.GetColourTools()->SetLiveTolerance(0);
    view.SelectTool(FromHue);
    Click({100, 100});
    EXPECT_EQ(doc.GetColourTools()->GetTolerance(), 2);
}

// Fill Holes fills the area around the click whose mask is far from full, partly masked too, up to
// the fully masked ring; the magic wand would stop at partly masked pixels.
TEST_F(SourceEditingTest, FillHolesFillsThePartlyMaskedAreaInsideARing)
{
    FillAlpha(100);
    for (int y = 20; y < 80; ++y)
        for (int x = 20; x < 80; ++x)
            if (x < 30 || x >= 70 || y < 30 || y >= 70)
                Source().GetBits()[((kSide - 1 - y) * kSide + x) * 4 + 3] = 255;
    view.SetTool(FloodFill);
    Click({100, 120});
    EXPECT_EQ(Alpha(50, 60), 255);
    EXPECT_EQ(Alpha(31, 68), 255);
    EXPECT_EQ(Alpha(10, 10), 100);
    EXPECT_EQ(Alpha(90, 50), 100);
}

// With a painting brush the right button held shows the erase cursor.
TEST_F(SourceEditingTest, RightButtonHeldShowsTheEraseCursor)
{
    view.SetTool(PaintMask);
    Move({100, 100});
    EXPECT_EQ(view.ComposeInput().GetCursorId(), PaintCursor);
    QTest::mousePress(&view, Qt::RightButton, Qt::NoModifier, {100, 100});
    Move({110, 100}, Qt::RightButton);
    EXPECT_EQ(view.ComposeInput().GetCursorId(), EraseCursor);
    QTest::mouseRelease(&view, Qt::RightButton, Qt::NoModifier, {110, 100});
}

// The brush paints at the size the wheel set; the end of a stroke marks the source's clones
// changed, so that their cut-out follows in the composition.
TEST_F(SourceEditingTest, StrokePaintsAtTheWheelsSizeAndMarksTheClonesChanged)
{
    const int clone = doc.m_workspace.CreateClone(doc.m_workspace.GetCurrentObjectId());
    CCompObject* cloneObject = doc.m_workspace.GetObjectList().FindObjectById(clone);
    ASSERT_NE(cloneObject, nullptr);
    ASSERT_NE(doc.m_workspace.GetCurrentObjectId(), clone);
    cloneObject->m_bChanged = 0;
    view.SetTool(PaintMask);
    doc.SetBrushParameters(10, 0.0, 100, 0);
    Wheel(0, 120, Qt::NoModifier);
    ASSERT_EQ(doc.GetToolOptions().brushSize, 20);
    Click({100, 100});
    EXPECT_EQ(Alpha(58, 50), 255);
    EXPECT_EQ(Alpha(50, 42), 255);
    EXPECT_EQ(Alpha(62, 50), 0);
    EXPECT_EQ(cloneObject->m_bChanged, 1);
}

// The hair brush's strokes go to the hair pass when each stroke ends: none are left waiting.
TEST_F(SourceEditingTest, HairBrushStrokesAreProcessedWhenTheStrokeEnds)
{
    view.SelectTool(HairBrush);
    ASSERT_EQ(view.GetTool(), HairBrush);
    const CDib32& overlay = doc.m_workspace.GetOverlay();
    ASSERT_TRUE(overlay.IsValid());
    auto strokePixels = [&overlay] {
        int n = 0;
        for (int i = 0; i < overlay.GetWidth() * overlay.GetHeight(); ++i)
            n += overlay.GetBits()[4 * i] != 0;
        return n;
    };
    doc.SetBrushParameters(10, 0.0, 100, 0);
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, {60, 100});
    Move({140, 100}, Qt::LeftButton);
    EXPECT_GT(strokePixels(), 0);
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, {140, 100});
    EXPECT_EQ(strokePixels(), 0);
}

// A small brush moved far between two pointer reports paints the whole way between them.
TEST_F(SourceEditingTest, SmallBrushStrokePaintsBetweenDistantPointerPoints)
{
    doc.SetBrushParameters(10, 0.0, 100, 0);
    Drag(Qt::LeftButton, {{40, 100}, {160, 100}});
    for (int x : {20, 50, 80})
        EXPECT_EQ(Alpha(x, 50), 255) << x;
    EXPECT_EQ(Alpha(50, 60), 0);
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
    CCompObject* object = doc.m_workspace.GetCurrentObject();
    object->m_bChanged = 0;
    Drag(Qt::LeftButton, {{90, 100}, {100, 100}, {110, 100}, {120, 100}});
    EXPECT_GT(Alpha(51, 50), 0);
    EXPECT_EQ(object->m_bChanged, 1) << "the composition cuts the object out anew";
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

// The source is 120 x 80 (wider than high) at zoom 2: view point (x, y) is source pixel (x / 2, y / 2).
struct WideSourceEditingTest : SourceEditingTest {
    WideSourceEditingTest()
    {
        width = 120;
        height = 80;
    }
    // A straight outline (source (20, 10), (100, 10), (20, 70)) closed on its first point.
    void CloseTriangle()
    {
        view.SetTool(Poly);
        for (QPoint p : {QPoint(40, 20), QPoint(200, 20), QPoint(40, 140)})
            Click(p);
        Click({41, 21});
        ASSERT_EQ(view.SourceInput().GetDrawingCurve().closed, 1);
    }
    static CCurvePath::Point At(const CCurvePath& path, int i) { return path.GetPoint(i); }
    // Whether the colour is within a pixel of p.
    static bool ColourNear(const QImage& image, QPoint p, QRgb colour)
    {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if ((image.pixel(p + QPoint(dx, dy)) & 0xFFFFFF) == (colour & 0xFFFFFF))
                    return true;
        return false;
    }
};

using Pt = CCurvePath::Point;

} // namespace

// Each curve tool starts at its own curvature, and the Live Curvature dial shows it.
TEST_F(WideSourceEditingTest, ChoosingACurveToolSetsItsCurvatureAndTheDial)
{
    const std::tuple<ToolMode, double, int> rows[] = {{Curve, 0.0, 50}, {Poly, 1.0, 100}, {FreehandCurve, 1.0, 100}};
    for (const auto& [tool, curvature, dial] : rows) {
        view.SelectTool(PaintMask);
        view.SelectTool(tool);
        EXPECT_DOUBLE_EQ(view.SourceInput().GetDrawingCurve().curvature, curvature) << tool;
        EXPECT_EQ(doc.GetToolOptions().liveCurvature, dial) << tool;
        EXPECT_EQ(doc.GetToolOptions().panelValue, dial) << tool;
    }
}

// An outline of three points closes; its points move where they are dragged and the live mask
// follows (what the outline left goes back to the mask from before); Del flips add/subtract and
// Outside fills the outside, each filled again at once.
TEST_F(WideSourceEditingTest, ClosedOutlineIsReshapedByItsPointsAndItsModes)
{
    FillAlpha(100);
    view.SetTool(Poly);
    // The right button takes the last point back, down to none.
    for (QPoint p : {QPoint(40, 20), QPoint(200, 20), QPoint(40, 140)})
        Click(p);
    QTest::mouseClick(&view, Qt::RightButton, Qt::NoModifier, {100, 100});
    EXPECT_EQ(view.SourceInput().GetDrawingCurve().GetPointCount(), 2);
    EXPECT_EQ(view.SourceInput().GetCurveDragState(), 1);
    QTest::mouseClick(&view, Qt::RightButton, Qt::NoModifier, {100, 100});
    QTest::mouseClick(&view, Qt::RightButton, Qt::NoModifier, {100, 100});
    EXPECT_FALSE(view.SourceInput().GetDrawingCurve().HasPoints());
    EXPECT_EQ(view.SourceInput().GetCurveDragState(), 0);

    CloseTriangle();
    EXPECT_EQ(Alpha(30, 20), 255);
    EXPECT_EQ(Alpha(80, 12), 255);
    EXPECT_EQ(Alpha(110, 70), 100);

    // The second point dragged along its row.
    Drag(Qt::LeftButton, {{200, 20}, {160, 20}, {120, 20}});
    const CCurvePath& curve = view.SourceInput().GetDrawingCurve();
    EXPECT_EQ(At(curve, 0), (Pt{20, 10}));
    EXPECT_EQ(At(curve, 1), (Pt{60, 10}));
    EXPECT_EQ(At(curve, 2), (Pt{20, 70}));
    EXPECT_EQ(Alpha(30, 20), 255);
    EXPECT_EQ(Alpha(80, 12), 100);

    struct Step {
        const char* name;
        int inside, outside;
    };
    EXPECT_EQ(view.HandleKey(VK_DELETE, 0, 0), 1);
    for (const Step& s : {Step{"Del subtracts", 0, 100}, Step{"then Outside", 100, 0}}) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(Alpha(30, 20), s.inside);
        EXPECT_EQ(Alpha(110, 70), s.outside);
        EXPECT_EQ(view.SourceInput().GetDrawingCurve().closed, 1);
        view.CurveCommand(CurveAction::ToggleOutside);
    }
    EXPECT_EQ(view.HandleKey(VK_ESCAPE, 0, 0), 1);
    EXPECT_EQ(Alpha(30, 20), 100);
    EXPECT_EQ(Alpha(110, 70), 100);
}

// A closed free-hand outline's points, the first among them, are dragged rather than starting a
// new stroke.
TEST_F(WideSourceEditingTest, FreehandOutlineFirstPointIsDragged)
{
    view.SetTool(FreehandCurve);
    Drag(Qt::LeftButton, {{40, 20}, {120, 20}, {200, 20}, {200, 80}, {200, 140}, {120, 140}, {40, 140}, {40, 80}});
    const CCurvePath& curve = view.SourceInput().GetDrawingCurve();
    ASSERT_EQ(curve.closed, 1);
    const int points = curve.GetPointCount();
    ASSERT_EQ(At(curve, 0), (Pt{20, 10}));
    ASSERT_EQ(Alpha(10, 14), 0);
    Drag(Qt::LeftButton, {{40, 20}, {20, 20}, {10, 20}});
    EXPECT_EQ(curve.GetPointCount(), points);
    EXPECT_EQ(At(curve, 0), (Pt{5, 10}));
    EXPECT_EQ(Alpha(10, 14), 255);
}

// Create from Curve takes the outline's live mask back and makes the outline the selection; its
// points are dragged like the outline's, the first too, and the limit follows them, the dial's
// bend and Invert Selection.
TEST_F(WideSourceEditingTest, SelectionFromAnOutlineIsReshapedAndLimitsTheOperations)
{
    FillAlpha(100);
    CloseTriangle();
    ASSERT_EQ(view.CurveCommand(CurveAction::SelectionFromCurve), 1);
    EXPECT_EQ(Alpha(30, 20), 100);
    const CCurvePath& path = view.SourceInput().GetSelectionPath();
    ASSERT_EQ(path.GetPointCount(), 4); // the closing point repeats the first

    Drag(Qt::LeftButton, {{40, 20}, {30, 20}, {24, 20}});
    Drag(Qt::LeftButton, {{200, 20}, {160, 20}, {120, 20}});
    EXPECT_EQ(At(path, 0), (Pt{12, 10}));
    EXPECT_EQ(At(path, 1), (Pt{60, 10}));
    EXPECT_EQ(At(path, 2), (Pt{20, 70}));
    doc.ApplyMaskOperation(maskops::MaskOperation::Clear);
    EXPECT_EQ(Alpha(25, 20), 0);
    EXPECT_EQ(Alpha(80, 12), 100);
    EXPECT_EQ(Alpha(110, 70), 100);
    view.EditCommands().OnEditUndo();
    ASSERT_EQ(Alpha(25, 20), 100);

    // Invert Selection makes the outside the selection and shows Outside mode.
    for (int inverted : {1, 0}) {
        view.CurveCommand(CurveAction::ToggleOutside);
        EXPECT_EQ(doc.m_workspace.IsSelectionInverted(), inverted);
        EXPECT_EQ(doc.m_workspace.GetOutsideMode(), inverted);
        doc.ApplyMaskOperation(maskops::MaskOperation::Clear);
        EXPECT_EQ(Alpha(25, 20), inverted ? 100 : 0) << inverted;
        EXPECT_EQ(Alpha(110, 70), inverted ? 0 : 100) << inverted;
        view.EditCommands().OnEditUndo();
    }

    // Inverted, the selection is drawn in its own colour when its direction arrows are off.
    view.CurveCommand(CurveAction::ToggleOutside);
    EXPECT_TRUE(ColourNear(Paint(), {70, 20}, qRgb(85, 152, 233)));
    view.OnCmdMsg(ID_SHOW_SELECTION_VECTORS);
    EXPECT_TRUE(ColourNear(Paint(), {70, 20}, qRgb(85, 233, 152)));
    view.OnCmdMsg(ID_SHOW_SELECTION_VECTORS);
    view.CurveCommand(CurveAction::ToggleOutside);

    // The dial bends the selection and its limit with it.
    const CGrayBuffer& limit = doc.m_workspace.GetSelectionLimit();
    const std::vector<std::uint8_t> straight(limit.GetBits(), limit.GetBits() + limit.GetWidth() * limit.GetHeight());
    doc.SetLiveCurvature(0);
    EXPECT_FALSE(std::equal(straight.begin(), straight.end(), limit.GetBits()));

    // Choosing another source drops the selection with its limit.
    std::vector<std::uint8_t> rgb(60 * 40 * 3, 50);
    doc.m_workspace.AddObjectFromRgb(rgb.data(), 60, 40, "b.png", 1.0, 0);
    doc.SelectSourceByIndex(1);
    EXPECT_FALSE(path.HasPoints());
}

namespace {

// A 300 x 200 source at zoom 2 whose bright block, source x [110, 250) and y [40, 150), stands on a
// dark ground.
struct BlockSourceEditingTest : SourceEditingTest {
    BlockSourceEditingTest()
    {
        width = 300;
        height = 200;
    }
    void SetUp() override
    {
        SourceEditingTest::SetUp();
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const std::uint8_t v = x >= 110 && x < 250 && y >= 40 && y < 150 ? 230 : 20;
                std::uint8_t* p = Source().GetBits() + ((height - 1 - y) * width + x) * 4;
                p[0] = p[1] = p[2] = v;
            }
    }
};

} // namespace

// The rectangle dragged around the block and the pins placed on the ground (green) and on the block
// (blue) each cut the block out; Esc while the rectangle is dragged drops it.
TEST_F(BlockSourceEditingTest, AutomaticMasksCutTheBlockWhereTheViewPlacesThem)
{
    for (const ToolMode tool : {QuickAutoMask, TwoPointAutoMask}) {
        SCOPED_TRACE(tool);
        FillAlpha(0);
        view.SetTool(tool);
        if (tool == QuickAutoMask) {
            Drag(Qt::LeftButton, {{200, 60}, {400, 200}, {520, 320}});
        } else {
            Click({40, 40});
            Click({360, 190});
        }
        EXPECT_EQ(Alpha(180, 95), 255);
        EXPECT_EQ(Alpha(112, 42), 255);
        EXPECT_EQ(Alpha(247, 147), 255);
        EXPECT_EQ(Alpha(100, 95), 0);
        EXPECT_EQ(Alpha(180, 160), 0);
        EXPECT_EQ(Alpha(270, 30), 0);
    }

    FillAlpha(0);
    const int steps = doc.m_workspace.GetMaskUndoCount();
    view.SetTool(QuickAutoMask);
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, {200, 60});
    Move({520, 320}, Qt::LeftButton);
    EXPECT_EQ(view.HandleKey(VK_ESCAPE, 0, 0), 1);
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, {520, 320});
    EXPECT_EQ(doc.m_workspace.GetMaskUndoCount(), steps + 1); // the release's step, of an unchanged mask
    EXPECT_EQ(Alpha(180, 95), 0);
}

// While an outline is drawn the rubber band runs from its last point to the pointer; in Outside mode
// the view's border is framed in the outline's colour, in Inside mode it is not.
TEST_F(WideSourceEditingTest, OutlineBeingDrawnShowsItsRubberBandAndTheOutsideFrame)
{
    const QRgb pen = qRgb(128, 0, 0);
    auto penNear = [pen](const QImage& image, QPoint p) { return ColourNear(image, p, pen); };
    view.SetTool(Poly);
    Click({40, 20});
    Move({200, 120});
    QImage image = Paint();
    EXPECT_TRUE(penNear(image, {120, 70})) << "rubber band";
    EXPECT_FALSE(penNear(image, {160, 2})) << "no frame inside";
    view.CurveCommand(CurveAction::ToggleOutside);
    ASSERT_EQ(doc.m_workspace.GetOutsideMode(), 1);
    image = Paint();
    EXPECT_TRUE(penNear(image, {160, 2})) << "frame outside";
}

// Shift pushes the mask edge less far than a plain stroke, Ctrl further.
TEST_F(SourceEditingTest, PushPullStrengthFollowsShiftAndCtrl)
{
    view.SetTool(PushPull);
    doc.SetPushPullSize(30, 0);
    auto pushed = [&](Qt::KeyboardModifiers keys) {
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                Source().GetBits()[(y * kSide + x) * 4 + 3] = x < kSide / 2 ? 255 : 0;
        QTest::mousePress(&view, Qt::LeftButton, keys, QPoint(90, 100));
        for (int x : {100, 110, 120})
            Move(QPoint(x, 100), Qt::LeftButton);
        QTest::mouseRelease(&view, Qt::LeftButton, keys, QPoint(120, 100));
        long sum = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                sum += Alpha(x, y);
        return sum;
    };
    const long slow = pushed(Qt::ShiftModifier), plain = pushed(Qt::NoModifier), fast = pushed(Qt::ControlModifier);
    EXPECT_LT(slow, plain);
    EXPECT_LT(plain, fast);
}

// The first point's marker grows while the pointer is close enough to close the outline there.
TEST_F(WideSourceEditingTest, FirstPointMarkerGrowsWhereAClickClosesTheOutline)
{
    view.SetTool(Poly);
    for (QPoint p : {QPoint(40, 20), QPoint(200, 20), QPoint(40, 140)})
        Click(p);
    auto whiteAroundFirst = [this] {
        const QImage image = Paint();
        int n = 0;
        for (int y = 20 - 7; y <= 20 + 7; ++y)
            for (int x = 40 - 7; x <= 40 + 7; ++x)
                n += (image.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
        return n;
    };
    Move({120, 100});
    const int away = whiteAroundFirst();
    Move({42, 22});
    EXPECT_GT(whiteAroundFirst(), away);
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

// Paint Mask and Erase Mask show their own pictures: the brush with its tip low at the left, the
// eraser with its point further in.
TEST_F(SourceEditingTest, PaintAndEraseMaskSetTheirOwnCursorPictures)
{
    const struct {
        ToolMode tool;
        QPoint hotSpot;
    } cases[] = {{PaintMask, QPoint(5, 19)}, {EraseMask, QPoint(9, 19)}};
    for (const auto& c : cases) {
        view.SetTool(c.tool);
        Move({100, 100});
        Move({104, 102});
        EXPECT_EQ(view.cursor().shape(), Qt::BitmapCursor) << c.tool;
        EXPECT_EQ(view.cursor().hotSpot(), c.hotSpot) << c.tool;
    }
}

// A clone is drawn from its source's pixels and mask: after a quick or two-pin mask on the source,
// the next render of the composition draws the clone with the new mask, not the one it had.
TEST(AutoMaskTest, TheClonesOfTheSourceTakeTheNewMask)
{
    const int w = 300, h = 200;
    std::vector<std::uint8_t> rgb(w * h * 3, 20);
    for (int y = 50; y < 150; ++y)
        for (int x = 120; x < 220; ++x)
            for (int c = 0; c < 3; ++c)
                rgb[(y * w + x) * 3 + c] = 230;
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant ? "two pins" : "rectangle");
        CCorvalaDoc doc;
        std::vector<std::uint8_t> backdrop(420 * 280 * 3, 60);
        doc.m_composition.SetBackdrop(backdrop.data(), 420, 280);
        doc.m_workspace.AddObjectFromRgb(rgb.data(), w, h, "a.png", 1.0, 0);
        const int sourceId = doc.m_workspace.GetCurrentObjectId();
        // A strip of mask on the left, so that the clone is drawn before the new mask.
        CDib32& source = *doc.m_workspace.GetCurrentSourceImage();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < 30; ++x)
                source.GetBits()[(static_cast<std::size_t>(y) * w + x) * 4 + 3] = 255;
        const int cloneId = doc.m_workspace.CreateClone(sourceId);
        const CCompObject& clone = *doc.m_workspace.GetObjectList().FindObjectById(cloneId);
        doc.m_composition.RenderDraft();
        const CDib32& drawn = clone.m_rendered;
        ASSERT_TRUE(drawn.IsValid());
        auto opaque = [&drawn] {
            int count = 0;
            for (int i = 0; i < drawn.GetWidth() * drawn.GetHeight(); ++i)
                count += drawn.GetBits()[i * 4 + 3] > 128 ? 1 : 0;
            return count;
        };
        const int before = opaque();
        ASSERT_GT(before, 0);

        doc.m_workspace.SelectSourceObject(sourceId);
        ASSERT_EQ(doc.m_workspace.GetCurrentObjectId(), sourceId);
        if (variant)
            doc.TwoPointMask(20, 20, 170, 100);
        else
            doc.QuickRectangleMask(220, 150, 120, 50);
        doc.m_composition.RenderDraft();
        EXPECT_GT(opaque(), before + before / 2); // the square is larger than the strip
    }
}
