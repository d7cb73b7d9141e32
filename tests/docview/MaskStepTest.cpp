// Mask operations on a pending step (a colour pick or a closed outline): which pixels they work
// on, how they join the mask from before the step, and what Clear and the notices do.
#include "DocviewFixture.h"

#include "docview/CorvalaView.h"
#include "masking/ColourSelectionTools.h"
#include "masking/MaskOperations.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

namespace {

constexpr int kSide = 100;
using maskops::MaskOperation;

// The real document and view editing one source shown at zoom 2 (view point (x, y) is source
// pixel (x / 2, y / 2)): its left half (x < 50) is red, its right half blue.
struct MaskStepTest : DocviewFixture {
    CCorvalaDoc doc;
    CCorvalaView view;

    void SetUp() override
    {
        DocviewFixture::SetUp();
        view.SetDocument(&doc);
        view.resize(kSide * 2 + CCorvalaView::kBarRoom, kSide * 2 + CCorvalaView::kBarRoom);
        std::vector<std::uint8_t> rgb(kSide * kSide * 3);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                std::uint8_t* p = &rgb[(y * kSide + x) * 3];
                p[0] = x < 50 ? 210 : 40, p[1] = 50, p[2] = x < 50 ? 40 : 210;
            }
        doc.m_workspace.AddObjectFromRgb(rgb.data(), kSide, kSide, "a.png", 1.0, 0);
        doc.SetEditMode(CCorvalaDoc::EditSource);
        view.SetZoom(2.0);
        view.SetTool(PaintMask);
    }
    void TearDown() override
    {
        view.SetDocument(nullptr);
        DocviewFixture::TearDown();
    }

    CDib32& Source() { return *doc.m_workspace.GetCurrentSourceImage(); }
    int Alpha(int x, int y) { return Source().GetBits()[((kSide - 1 - y) * kSide + x) * 4 + 3]; }
    void SetSquare(int x0, int y0, int x1, int y1, std::uint8_t value)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                Source().GetBits()[((kSide - 1 - y) * kSide + x) * 4 + 3] = value;
        doc.m_workspace.UpdateWholeDisplay();
    }
    void Click(QPoint p, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::mouseClick(&view, Qt::LeftButton, m, p); }
    // A pick of the red left half with the tool.
    void PickLeftHalf(ToolMode tool, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        view.SetTool(tool);
        Click({50, 100}, m);
    }
    const std::string& Notice() { return view.Painter().GetShortNotice(); }
};

// A hue pick or a magic-wand pick: the operation works on the pick's own mask, not on the square
// masked before it.
TEST_F(MaskStepTest, OperationAfterAPickWorksOnThePickAlone)
{
    for (ToolMode tool : {FromHue, MagicWand}) {
        SCOPED_TRACE(tool);
        SetSquare(0, 0, kSide, kSide, 0);
        SetSquare(70, 20, 90, 40, 255); // a hard square in the blue half
        PickLeftHalf(tool);
        ASSERT_EQ(Alpha(25, 50), 255);
        ASSERT_EQ(Alpha(60, 50), 0);
        doc.ApplyMaskOperation(MaskOperation::Shrink);
        EXPECT_LT(Alpha(49, 50), 255) << "the pick shrinks";
        EXPECT_EQ(Alpha(25, 50), 255);
        EXPECT_EQ(Alpha(70, 20), 255) << "the square keeps its corner";
        EXPECT_EQ(Alpha(89, 39), 255);
        view.HandleKey(VK_RETURN, 0, 0);
    }
}

// Subtracting a pick from a mask with a hole: an operation on the pick leaves the hole empty (no
// wrap below zero) and the pick stays a subtraction for the next operation.
TEST_F(MaskStepTest, OperationOnASubtractingPickNeverWrapsAndKeepsSubtracting)
{
    SetSquare(0, 0, kSide, kSide, 255);
    SetSquare(10, 10, 20, 30, 0); // a hole inside the pick
    PickLeftHalf(MagicWand, Qt::ShiftModifier);
    ASSERT_EQ(Alpha(25, 50), 0);
    ASSERT_EQ(Alpha(80, 50), 255);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        doc.ApplyMaskOperation(MaskOperation::Expand);
        EXPECT_EQ(Alpha(15, 20), 0) << "the hole wrapped";
        EXPECT_EQ(Alpha(25, 50), 0) << "the pick is no longer taken away";
        EXPECT_LT(Alpha(50, 50), 255) << "the removed region grows";
        EXPECT_EQ(Alpha(80, 50), 255);
    }
    EXPECT_EQ(doc.GetColourTools()->GetLiveSubtract(), 1);
}

// An outline closed in Outside mode: an operation works on the outside it filled.
TEST_F(MaskStepTest, OperationOnAnOutsideOutlineWorksOnTheOutside)
{
    view.SetTool(Poly);
    for (QPoint p : {QPoint(40, 40), QPoint(160, 40), QPoint(160, 160), QPoint(40, 160)})
        Click(p);
    Click({41, 41});
    ASSERT_EQ(view.SourceInput().GetDrawingCurve().closed, 1);
    ASSERT_EQ(doc.CurveCommand(CurveAction::ToggleOutside), 1);
    ASSERT_EQ(Alpha(50, 50), 0);
    ASSERT_EQ(Alpha(5, 50), 255);
    long before = 0, after = 0;
    for (int x = 0; x < kSide; ++x)
        before += Alpha(x, 50);
    doc.ApplyMaskOperation(MaskOperation::Expand);
    for (int x = 0; x < kSide; ++x)
        after += Alpha(x, 50);
    EXPECT_EQ(Alpha(50, 50), 0) << "the inside stays empty";
    EXPECT_EQ(Alpha(2, 50), 255);
    EXPECT_GT(after, before) << "the outside grows inwards";
}

// Clear with a curve tool drops the outline being drawn, also with the free-hand tool mid-stroke.
TEST_F(MaskStepTest, ClearDropsAnOpenOutlineOfEveryCurveTool)
{
    SetSquare(0, 0, kSide, kSide, 255);
    for (ToolMode tool : {Poly, FreehandCurve}) {
        SCOPED_TRACE(tool);
        view.SetTool(tool);
        if (tool == Poly) {
            for (QPoint p : {QPoint(40, 40), QPoint(160, 40), QPoint(160, 160)})
                Click(p);
        } else {
            QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, {40, 40});
            for (QPoint p : {QPoint(100, 40), QPoint(160, 40), QPoint(160, 160)}) {
                QMouseEvent move(QEvent::MouseMove, QPointF(p), view.mapToGlobal(QPointF(p)), Qt::NoButton,
                                 Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(&view, &move);
            }
        }
        ASSERT_TRUE(view.SourceInput().GetDrawingCurve().HasPoints());
        ASSERT_EQ(view.SourceInput().GetDrawingCurve().closed, 0);
        doc.ApplyMaskOperation(MaskOperation::Clear);
        EXPECT_FALSE(view.SourceInput().GetDrawingCurve().HasPoints());
        EXPECT_EQ(Alpha(50, 50), 0);
        if (tool == FreehandCurve)
            QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, {160, 160});
        SetSquare(0, 0, kSide, kSide, 255);
    }
}

// "Effect Reset" shows when a pick's pending effect is dropped while the pick stays, and only then.
TEST_F(MaskStepTest, EffectResetNoticeShowsOnlyWhenAPendingEffectIsReset)
{
    const struct {
        const char* what;
        bool operate; // an operation on the pick first
        bool endPick; // the pick committed before the tolerance changes
        const char* notice;
    } cases[] = {
        {"effect reset", true, false, "Effect Reset"},
        {"no effect pending", false, false, ""},
        {"pick committed", true, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PickLeftHalf(FromHue);
        if (c.operate)
            doc.ApplyMaskOperation(MaskOperation::Feather);
        if (c.endPick)
            view.HandleKey(VK_RETURN, 0, 0);
        view.SetShortNoticeText("");
        doc.ApplyLiveTolerance(doc.GetColourTools()->GetTolerance() + 5);
        EXPECT_EQ(Notice(), c.notice);
        EXPECT_FALSE(view.MaskCommands().HasLiveEffect());
        view.HandleKey(VK_RETURN, 0, 0);
    }
}

} // namespace
