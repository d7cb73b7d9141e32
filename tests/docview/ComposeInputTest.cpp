#include "DocviewFixture.h"

#include "composition/Composition.h"
#include "composition/StageLights.h"
#include "docview/CorvalaView.h"
#include "platform/base/CommandIds.h"
#include "platform/qt/QtDC.h"
#include "platform/qt/TimerClock.h"
#include "tests/support/WaitFor.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QWindow>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// The real document and view, joined: a 400 x 300 view on a 200 x 150 grey backdrop
// with one 40 x 30 source placed at backdrop pixel (50, 40). At zoom 1 the backdrop's top-left
// corner lies at view pixel (94, 69).
struct ComposeInputTest : DocviewFixture {
    CCorvalaDoc doc;
    CCorvalaView view;
    int objectId = 0;

    void SetUp() override
    {
        DocviewFixture::SetUp();
        doc.OnNewDocument();
        view.SetDocument(&doc);
        view.resize(400, 300);
        view.show();
        testkit::RunEventsUntil([&] { return view.windowHandle() && view.windowHandle()->isExposed(); });
        std::vector<std::uint8_t> grey(200 * 150 * 3, 128);
        doc.m_composition.SetBackdrop(grey.data(), 200, 150);
        std::vector<std::uint8_t> red(40 * 30 * 3, 0);
        for (std::size_t i = 0; i < red.size(); i += 3)
            red[i] = 255;
        doc.m_workspace.AddObjectFromRgb(red.data(), 40, 30, "red.png", 1.0, 0);
        objectId = doc.m_workspace.GetCurrentObjectId();
        // An opaque mask: an object without one renders nothing.
        CDib32& source = doc.m_workspace.GetObjectList().FindObjectById(objectId)->m_source;
        for (int i = 0; i < 40 * 30; ++i)
            source.GetBits()[i * 4 + 3] = 255;
        doc.m_composition.SelectById(objectId);
        doc.m_composition.MoveSelectedTo(50, 40);
        doc.m_composition.RenderDraft();
        doc.m_composition.m_nSelectedId = 0;
        view.UpdateScrollBars();
        doc.SetModifiedFlag(FALSE);
        Paint();
    }
    void TearDown() override
    {
        view.SetDocument(nullptr);
        DocviewFixture::TearDown();
    }

    CComposition& Comp() { return doc.m_composition; }
    // Lays out the frame and handles as the painting does.
    void Paint()
    {
        QImage image(view.width(), view.height(), QImage::Format_RGB32);
        QPainter painter(&image);
        CQtDC dc(painter);
        view.OnDraw(dc);
    }
    CPoint ObjectCentreInView()
    {
        const CRect r = view.ImageRectToView(Comp().GetObjectRect(objectId));
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    static QPoint Q(CPoint p) { return {p.x, p.y}; }
    // A drag that holds the button for `holdMs` of the program's clock.
    void Drag(CPoint from, CPoint to, Qt::MouseButton button = Qt::LeftButton,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier, int holdMs = 300)
    {
        QTest::mousePress(&view, button, modifiers, Q(from));
        QTest::mouseMove(&view, Q(CPoint((from.x + to.x) / 2, (from.y + to.y) / 2)));
        QTest::mouseMove(&view, Q(to));
        CTimerClock::Advance(holdMs);
        QTest::mouseRelease(&view, button, modifiers, Q(to));
    }
    void SelectObject()
    {
        Comp().SelectById(objectId);
        Paint();
    }
    CPoint HandleCentre(int index) const
    {
        const CRect& h = view.Painter().Layout().handles[static_cast<std::size_t>(index)];
        return {(h.left + h.right) / 2, (h.top + h.bottom) / 2};
    }
    int UndoCount() { return Comp().GetUndoList().GetUndoCount(); }
};

TEST_F(ComposeInputTest, DragMovesAnObjectAsOneUndoStepAndAClickMovesNothing)
{
    const CPoint centre = ObjectCentreInView();
    // A click selects the object under the pointer and leaves it where it is.
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, Q(centre));
    EXPECT_EQ(Comp().m_nSelectedId, objectId);
    EXPECT_DOUBLE_EQ(Comp().GetSelectedX(), 50.0);
    EXPECT_EQ(UndoCount(), 0);
    EXPECT_FALSE(doc.IsModified());

    // A drag held past 250 ms moves it.
    Drag(centre, CPoint(centre.x + 20, centre.y + 10));
    EXPECT_DOUBLE_EQ(Comp().GetSelectedX(), 70.0);
    EXPECT_DOUBLE_EQ(Comp().GetSelectedY(), 50.0);
    EXPECT_EQ(UndoCount(), 1);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_FALSE(view.ComposeInput().IsPanning());
    EXPECT_EQ(view.ComposeInput().GetDragHandle(), -1);

    view.OnCmdMsg(ID_EDIT_UNDO);
    EXPECT_DOUBLE_EQ(Comp().GetSelectedX(), 50.0);
    view.OnCmdMsg(ID_EDIT_REDO);
    EXPECT_DOUBLE_EQ(Comp().GetSelectedX(), 70.0);

    // A press with the Arrow tool goes back from the full-resolution render to the draft.
    view.Reblend().SetFullResolution(1);
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(120, 200));
    EXPECT_FALSE(view.Reblend().IsFullResolution());
}

TEST_F(ComposeInputTest, AQuickDragFromTheSelectingPressIsAClick)
{
    // A press that selects the object and lets go within 250 ms leaves it where it was, however
    // far the pointer went; a press on the selected object's frame keeps the time of that press.
    CTimerClock::Advance(1000);
    const CPoint centre = ObjectCentreInView();
    Drag(centre, CPoint(centre.x + 20, centre.y + 10), Qt::LeftButton, Qt::NoModifier, 250);
    EXPECT_EQ(Comp().m_nSelectedId, objectId);
    EXPECT_DOUBLE_EQ(Comp().GetSelectedX(), 50.0);
    EXPECT_EQ(UndoCount(), 0);
    EXPECT_FALSE(doc.IsModified());
    Paint();
    Drag(ObjectCentreInView(), CPoint(ObjectCentreInView().x - 10, ObjectCentreInView().y), Qt::LeftButton,
         Qt::NoModifier, 100);
    EXPECT_DOUBLE_EQ(Comp().GetSelectedX(), 40.0);
    EXPECT_EQ(UndoCount(), 1);

    // Held longer, the drag from the selecting press moves the object it selected.
    Comp().Deselect();
    Paint();
    Drag(ObjectCentreInView(), CPoint(ObjectCentreInView().x, ObjectCentreInView().y + 10));
    EXPECT_EQ(Comp().m_nSelectedId, objectId);
    EXPECT_DOUBLE_EQ(Comp().GetSelectedY(), 50.0);
    EXPECT_EQ(UndoCount(), 2);
}

TEST_F(ComposeInputTest, ArrowKeysNudgeAsOneUndoStepPerRunAndSkipLockedObjects)
{
    SelectObject();
    for (int i = 0; i < 10; ++i)
        QTest::keyClick(&view, Qt::Key_Right);
    QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_DOUBLE_EQ(Comp().GetSelectedX(), 60.0);
    EXPECT_DOUBLE_EQ(Comp().GetSelectedY(), 41.0);
    EXPECT_EQ(UndoCount(), 1);
    EXPECT_TRUE(doc.IsModified());

    // A click ends the run: the next nudge is a new step.
    Paint();
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, Q(ObjectCentreInView()));
    QTest::keyClick(&view, Qt::Key_Left);
    EXPECT_DOUBLE_EQ(Comp().GetSelectedX(), 59.0);
    EXPECT_EQ(UndoCount(), 2);
    view.OnCmdMsg(ID_EDIT_UNDO);
    view.OnCmdMsg(ID_EDIT_UNDO);
    EXPECT_DOUBLE_EQ(Comp().GetSelectedX(), 50.0);
    EXPECT_DOUBLE_EQ(Comp().GetSelectedY(), 40.0);
    QTest::keyClick(&view, Qt::Key_Up);
    EXPECT_DOUBLE_EQ(Comp().GetSelectedY(), 39.0);

    Comp().SetSelectedLocked(1);
    QTest::keyClick(&view, Qt::Key_Up);
    EXPECT_DOUBLE_EQ(Comp().GetSelectedY(), 39.0);
}

TEST_F(ComposeInputTest, CornerHandleResizesKeepingTheAspectAndNeverBelowOnePixel)
{
    auto reset = [this] {
        Comp().SelectById(objectId);
        CCompObject* object = Comp().GetSelectedObject();
        object->m_dSizeX = object->m_dSizeY = 1.0;
        object->MarkChanged();
        Comp().MoveSelectedTo(50, 40);
        Comp().RenderDraft();
        Paint();
        return Comp().GetObjectRect(objectId);
    };
    const CRect start = reset();
    const int w = start.Width(), h = start.Height();
    ASSERT_GT(w, 2);
    enum { TopLeft, TopRight, BottomRight, BottomLeft };
    struct Case {
        const char* name;
        int corner; // index in the layout
        int dx, dy;
        int width, height; // of the rendered object afterwards
    };
    const Case cases[] = {
        {"sideways doubles both sides", BottomRight, w, 0, 2 * w, 2 * h},
        {"vertical motion alone changes nothing", BottomRight, 0, 25, w, h},
        {"past the opposite corner clamps", BottomRight, -300, -300, 1, 1},
        {"top-right grows up and right", TopRight, w, 0, 2 * w, 2 * h},
        {"top-left grows up and left", TopLeft, -w, 0, 2 * w, 2 * h},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        const CCompObject* object = Comp().GetSelectedObject();
        const int before = UndoCount();
        const CPoint corner = HandleCentre(c.corner);
        Drag(corner, CPoint(corner.x + c.dx, corner.y + c.dy));
        Comp().RenderDraft();
        const CRect r = Comp().GetObjectRect(objectId);
        EXPECT_GE(r.Width(), 1);
        EXPECT_GE(r.Height(), 1);
        EXPECT_NEAR(r.Width(), c.width, 1);
        EXPECT_NEAR(r.Height(), c.height, 1);
        EXPECT_GT(object->m_dSizeX, 0.0);
        // The opposite corner stays.
        if (c.corner == BottomRight || c.corner == TopRight)
            EXPECT_EQ(r.left, start.left);
        else
            EXPECT_NEAR(r.right, start.right, 1);
        if (c.corner == BottomRight)
            EXPECT_EQ(r.top, start.top);
        else
            EXPECT_NEAR(r.bottom, start.bottom, 1);
        EXPECT_EQ(UndoCount(), before + 1);
    }
}

// An edge handle scales the one side it stands on; the opposite edge stays where it was.
TEST_F(ComposeInputTest, EdgeHandlesScaleOnlyTheirOwnSide)
{
    struct Case {
        const char* name;
        int handle; // index in the layout: 4 top, 5 right, 6 bottom, 7 left
        int dx, dy;
        double sizeX, sizeY;
        CRect rect; // of the rendered object afterwards
    };
    const Case cases[] = {
        {"top", 4, 7, -15, 1.0, 1.5, CRect(50, 25, 90, 70)},
        {"bottom", 6, -7, 15, 1.0, 1.5, CRect(50, 40, 90, 85)},
        {"right", 5, 20, 3, 1.5, 1.0, CRect(50, 40, 110, 70)},
        {"left", 7, -20, 9, 1.5, 1.0, CRect(30, 40, 90, 70)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Comp().SelectById(objectId);
        CCompObject* object = Comp().GetSelectedObject();
        object->m_dSizeX = object->m_dSizeY = 1.0;
        object->MarkChanged();
        Comp().MoveSelectedTo(50, 40);
        Comp().RenderDraft();
        Paint();
        const CPoint handle = HandleCentre(c.handle);
        Drag(handle, CPoint(handle.x + c.dx, handle.y + c.dy));
        // The factor is taken from the frame, a pixel narrower than the image: near 1.5; the
        // other side keeps its size exactly.
        EXPECT_NEAR(object->m_dSizeX, c.sizeX, 0.05);
        EXPECT_NEAR(object->m_dSizeY, c.sizeY, 0.05);
        EXPECT_EQ(c.sizeX == 1.0 ? object->m_dSizeX : object->m_dSizeY, 1.0);
        Comp().RenderDraft();
        const CRect r = Comp().GetObjectRect(objectId);
        EXPECT_NEAR(r.left, c.rect.left, 1);
        EXPECT_NEAR(r.top, c.rect.top, 1);
        EXPECT_NEAR(r.right, c.rect.right, 1);
        EXPECT_NEAR(r.bottom, c.rect.bottom, 1);
    }
}

// A fully locked object can only be selected from the pane: it neither moves with the arrow keys
// nor shows handles; the lock's frame and notice stand over it.
TEST_F(ComposeInputTest, FullyLockedObjectSelectedFromThePaneStaysAndShowsItsLock)
{
    SelectObject();
    Comp().SetSelectedFullLock(1);
    Comp().Deselect();
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, Q(ObjectCentreInView()));
    EXPECT_EQ(Comp().m_nSelectedId, 0) << "a click does not select it";

    SelectObject(); // as the pane selects
    for (const Qt::Key key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down})
        QTest::keyClick(&view, key);
    EXPECT_DOUBLE_EQ(Comp().GetSelectedX(), 50.0);
    EXPECT_DOUBLE_EQ(Comp().GetSelectedY(), 40.0);
    EXPECT_EQ(UndoCount(), 0);

    QImage image(view.width(), view.height(), QImage::Format_RGB32);
    {
        QPainter painter(&image);
        CQtDC dc(painter);
        view.OnDraw(dc);
    }
    // No handles and no red selection frame: the lock's frame with its notice over the object.
    const CRect frame = view.ImageRectToView(Comp().GetObjectRect(objectId));
    EXPECT_TRUE(view.Painter().Layout().handles[0].IsRectEmpty());
    EXPECT_EQ(image.pixel(frame.left, frame.top + 2), qRgb(196, 126, 129));
    EXPECT_EQ(image.pixel(frame.right - 1, frame.bottom - 2), qRgb(196, 126, 129));
}

// Locked since the last paint: the press still finds the corner handle, but the paint during the
// drag lets go of it, so the object keeps its size.
TEST_F(ComposeInputTest, ObjectLockedUnderAPressedHandleIsNotResized)
{
    SelectObject();
    const CRect before = Comp().GetObjectRect(objectId);
    const CPoint corner = HandleCentre(2);
    Comp().SetSelectedLocked(1);
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, Q(corner));
    Paint();
    QTest::mouseMove(&view, Q(CPoint(corner.x + 30, corner.y + 20)));
    CTimerClock::Advance(300);
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, Q(CPoint(corner.x + 30, corner.y + 20)));
    Comp().RenderDraft();
    EXPECT_EQ(Comp().GetObjectRect(objectId), before);
    EXPECT_EQ(UndoCount(), 0);
}

// A selection made or dropped by the pointer is told to the panes: the thumbnail to select (-1
// for none) and the selection's change.
TEST_F(ComposeInputTest, SelectionChangesByThePointerReachThePanes)
{
    std::vector<int> thumbnails;
    int selections = 0;
    auto subscription = doc.Changes().Subscribe([&](const CDocumentChange& c) {
        if (const auto* s = c.As<CDocumentChange::ThumbnailSelection>())
            thumbnails.push_back(s->index);
        else if (c.As<CDocumentChange::Selection>())
            ++selections;
    });
    const CPoint beside(100, 75);
    struct Case {
        const char* name;
        ToolMode tool;
        bool selected; // before the click
        bool onObject;
        int thumbnail;
    };
    const Case cases[] = {
        {"Arrow click on the object", Arrow, false, true, 0},
        {"Arrow click beside it", Arrow, true, false, -1},
        {"Rotate 3D press beside it", Rotate3D, true, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.SetTool(c.tool);
        if (c.selected)
            SelectObject();
        else
            Comp().m_nSelectedId = 0;
        Paint();
        thumbnails.clear();
        selections = 0;
        QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, Q(c.onObject ? ObjectCentreInView() : beside));
        EXPECT_EQ(Comp().m_nSelectedId, c.onObject ? objectId : 0);
        ASSERT_FALSE(thumbnails.empty());
        EXPECT_EQ(thumbnails.front(), c.thumbnail);
        EXPECT_GE(selections, 1);
    }
    view.SetTool(Arrow);
}

TEST_F(ComposeInputTest, DeleteAsksAndRemovesOnlyOnYes)
{
    SelectObject();
    answer = IDNO;
    EXPECT_EQ(view.HandleKey(VK_DELETE, 0, 0), 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("Delete Source?\n", 0), 0u);
    EXPECT_EQ(messageTypes[0] & MB_YESNO, static_cast<UINT>(MB_YESNO));
    EXPECT_NE(Comp().m_pObjects->FindObjectById(objectId), nullptr);
    EXPECT_TRUE(doc.IsModified()); // a delete marks the project whatever the answer
    doc.SetModifiedFlag(FALSE);

    answer = IDYES;
    EXPECT_EQ(view.HandleKey(VK_DELETE, 0, 0), 1);
    EXPECT_EQ(Comp().m_pObjects->FindObjectById(objectId), nullptr);
    EXPECT_EQ(Comp().m_nSelectedId, 0);
    EXPECT_TRUE(doc.IsModified());

    // Nothing selected: no question.
    EXPECT_EQ(view.HandleKey(VK_DELETE, 0, 0), 1);
    EXPECT_EQ(messages.size(), 2u);
}

TEST_F(ComposeInputTest, EnterAndEscEndTheTransformToolsAndEscLeavesFullResolution)
{
    struct Case {
        ToolMode tool;
        UINT key;
        int used;
        ToolMode after;
    };
    const Case cases[] = {
        {Rotate, VK_RETURN, 1, Arrow},   {Perspective, VK_RETURN, 1, Arrow}, {Rotate3D, VK_RETURN, 1, Arrow},
        {Arrow, VK_RETURN, 0, Arrow},    {LensFlare, VK_RETURN, 0, LensFlare}, {Rotate, VK_ESCAPE, 1, Arrow},
        {Perspective, VK_ESCAPE, 1, Arrow}, {Rotate3D, VK_ESCAPE, 1, Arrow}, {LensFlare, VK_ESCAPE, 1, LensFlare},
    };
    for (const Case& c : cases) {
        view.SetTool(c.tool);
        EXPECT_EQ(view.HandleKey(c.key, 0, 0), c.used) << c.tool << " key " << c.key;
        EXPECT_EQ(view.GetTool(), c.after) << c.tool << " key " << c.key;
    }

    view.SetTool(Hand);
    view.Reblend().SetFullResolution(1);
    view.SetZoom(2.5);
    view.ComposeInput().SetBlendingOff(1);
    EXPECT_EQ(view.HandleKey(VK_ESCAPE, 0, 0), 1);
    EXPECT_FALSE(view.Reblend().IsFullResolution());
    EXPECT_TRUE(view.IsFit());
    EXPECT_FALSE(view.ComposeInput().IsBlendingOff());
    EXPECT_EQ(view.GetTool(), Arrow);

    // Tab is for source editing; Esc and Delete there are always used, and never delete objects.
    EXPECT_EQ(view.HandleKey(VK_TAB, 0, 0), 0);
    SelectObject();
    doc.m_nEditMode = CCorvalaDoc::EditSource;
    EXPECT_EQ(view.HandleKey(VK_ESCAPE, 0, 0), 1);
    EXPECT_EQ(view.HandleKey(VK_DELETE, 0, 0), 1);
    EXPECT_TRUE(messages.empty());
    EXPECT_NE(Comp().m_pObjects->FindObjectById(objectId), nullptr);
    doc.m_nEditMode = CCorvalaDoc::EditComposition;
}

TEST_F(ComposeInputTest, UndoAndRedoInEachEditModeTouchOnlyTheirOwnList)
{
    SelectObject();
    QTest::keyClick(&view, Qt::Key_Right);
    ASSERT_EQ(UndoCount(), 1);

    doc.SetEditMode(CCorvalaDoc::EditSource);
    ASSERT_EQ(doc.m_workspace.GetCurrentObjectId(), objectId);
    doc.m_workspace.PushMaskUndo();
    ASSERT_TRUE(doc.m_workspace.CanUndoMask());
    view.OnCmdMsg(ID_EDIT_UNDO);
    EXPECT_EQ(doc.m_workspace.GetMaskUndoCount(), 0);
    EXPECT_EQ(doc.m_workspace.GetMaskRedoCount(), 1);
    EXPECT_EQ(UndoCount(), 1);
    view.OnCmdMsg(ID_EDIT_UNDO); // empty list: nothing
    EXPECT_EQ(doc.m_workspace.GetMaskRedoCount(), 1);

    doc.SetEditMode(CCorvalaDoc::EditComposition);
    view.OnCmdMsg(ID_EDIT_UNDO);
    EXPECT_EQ(UndoCount(), 0);
    EXPECT_EQ(Comp().GetUndoList().GetRedoCount(), 1);
    EXPECT_EQ(doc.m_workspace.GetMaskRedoCount(), 1);
    view.OnCmdMsg(ID_EDIT_REDO);
    EXPECT_EQ(UndoCount(), 1);
    EXPECT_EQ(doc.m_workspace.GetMaskRedoCount(), 1);
}

TEST_F(ComposeInputTest, CtrlZUndoesOnlyWhileAStepIsAvailable)
{
    EXPECT_EQ(view.HandleKey('Z', 0, 0), 0);
    SelectObject();
    QTest::keyClick(&view, Qt::Key_Left);
    EXPECT_EQ(view.HandleKey('Z', 0, 0), 0); // without Ctrl
    QTest::keyPress(&view, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_EQ(view.HandleKey('Z', 0, 0), 1);
    EXPECT_DOUBLE_EQ(Comp().GetSelectedX(), 50.0);
    EXPECT_EQ(view.HandleKey('Z', 0, 0), 0);
    QTest::keyRelease(&view, Qt::Key_Control, Qt::NoModifier);
}

TEST_F(ComposeInputTest, CursorFollowsTheToolAndThePartUnderThePointer)
{
    SelectObject();
    const CRect frame = view.Painter().Layout().frame;
    const CPoint body = ObjectCentreInView();
    const CPoint outside(frame.left - 30, frame.top - 30);
    enum Where { Body, TopLeft, TopRight, Top, Right, Outside };
    struct Case {
        int mode;
        ToolMode tool;
        Where where;
        bool alt;
        int cursor;
        bool shift = false;
    };
    const Case cases[] = {
        {0, Arrow, Body, false, 442},     {0, Arrow, TopLeft, false, 444},  {0, Arrow, TopRight, false, 443},
        {0, Arrow, Top, false, 439},      {0, Arrow, Right, false, 440},    {0, Arrow, Outside, false, 0},
        {0, Arrow, Body, true, 21809},    {0, Hand, Outside, false, 21809}, {0, Rotate, Outside, false, 21804},
        {0, Rotate3D, Body, false, 21804}, {0, Rotate3D, Outside, false, 0}, {0, Perspective, TopLeft, false, 21800},
        {0, Perspective, Body, false, 442}, {0, Perspective, Outside, false, 0}, {0, LensFlare, Outside, false, 21822},
        {1, PushPull, Body, false, 21822}, {1, EraseMask, Body, false, 193}, {1, FromHue, Body, false, 21820},
        {1, FloodFill, Body, false, 136}, {1, MagicWand, Body, false, 138}, {1, Curve, Body, false, 21822},
        {1, PaintMask, Body, false, 275}, {1, PaintMask, Body, false, 193, true}, {1, Curve, Body, false, 193, true},
    };
    for (const Case& c : cases) {
        doc.m_nEditMode = static_cast<EditMode>(c.mode);
        view.SetTool(c.tool);
        Paint();
        CPoint p = body;
        switch (c.where) {
        case Body: p = body; break;
        case TopLeft: p = c.tool == Perspective ? view.Painter().Layout().quad[0] : HandleCentre(0); break;
        case TopRight: p = HandleCentre(1); break;
        case Top: p = HandleCentre(4); break;
        case Right: p = HandleCentre(5); break;
        case Outside: p = outside; break;
        }
        QTest::mouseMove(&view, QPoint(1, 1));
        if (c.alt)
            QTest::keyPress(&view, Qt::Key_Alt, Qt::AltModifier);
        if (c.shift)
            QTest::keyPress(&view, Qt::Key_Shift, Qt::ShiftModifier);
        QTest::mouseMove(&view, Q(p));
        EXPECT_EQ(view.ComposeInput().GetCursorId(), c.cursor) << "tool " << c.tool << " where " << c.where << " mode " << c.mode;
        if (c.alt)
            QTest::keyRelease(&view, Qt::Key_Alt, Qt::NoModifier);
        if (c.shift)
            QTest::keyRelease(&view, Qt::Key_Shift, Qt::NoModifier);
    }
    doc.m_nEditMode = CCorvalaDoc::EditComposition;
}

// Over the Esc box of the full-resolution banner the hand gives way to the plain pointer.
TEST_F(ComposeInputTest, EscBoxOfTheFullResolutionBannerShowsThePlainPointer)
{
    view.SetTool(Hand);
    view.Reblend().SetFullResolution(1);
    Paint();
    QPoint esc(-1, -1);
    for (int y = 0; y < 40 && esc.x() < 0; ++y)
        for (int x = 0; x < view.width() && esc.x() < 0; ++x)
            if (view.Painter().IsOnEscBox(CPoint(x, y)))
                esc = QPoint(x + 2, y + 2);
    ASSERT_GE(esc.x(), 0);
    QTest::mouseMove(&view, esc);
    EXPECT_EQ(view.ComposeInput().GetCursorId(), 0);
    QTest::mouseMove(&view, esc + QPoint(0, 60));
    EXPECT_EQ(view.ComposeInput().GetCursorId(), HandCursor);
    view.Reblend().SetFullResolution(0);
}

TEST_F(ComposeInputTest, WheelZoomsOnlyTheFullResolutionRender)
{
    auto wheel = [this](QPoint angle) {
        QWheelEvent event(QPointF(100, 100), QPointF(view.mapToGlobal(QPoint(100, 100))), QPoint(), angle,
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view, &event);
    };
    wheel(QPoint(0, 120));
    EXPECT_DOUBLE_EQ(view.GetZoom(), 1.0);

    view.Reblend().SetFullResolution(1);
    wheel(QPoint(0, 120));
    EXPECT_DOUBLE_EQ(view.GetZoom(), 1.1);
    wheel(QPoint(-120, 0)); // Shift+wheel arrives on the horizontal axis
    EXPECT_NEAR(view.GetZoom(), 1.0, 1e-12);

    doc.m_nEditMode = CCorvalaDoc::EditSource;
    wheel(QPoint(0, 120));
    EXPECT_NEAR(view.GetZoom(), 1.0, 1e-12);
    doc.m_nEditMode = CCorvalaDoc::EditComposition;
}

TEST_F(ComposeInputTest, DoubleClickOnAnObjectEditsItsSource)
{
    // An empty spot only drops the selection.
    SelectObject();
    QTest::mouseDClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(100, 75));
    EXPECT_EQ(Comp().m_nSelectedId, 0);
    EXPECT_EQ(doc.m_nEditMode, CCorvalaDoc::EditComposition);

    doc.m_workspace.SelectSourceObject(0);
    QTest::mouseDClick(&view, Qt::LeftButton, Qt::NoModifier, Q(ObjectCentreInView()));
    EXPECT_EQ(doc.m_nEditMode, CCorvalaDoc::EditSource);
    EXPECT_EQ(doc.m_workspace.GetCurrentObjectId(), objectId);
}

TEST_F(ComposeInputTest, MiddleButtonAndAltDragPanTheImage)
{
    view.SetZoom(4.0);
    view.UpdateScrollBars();
    Drag(CPoint(200, 150), CPoint(170, 130), Qt::MiddleButton);
    EXPECT_EQ(view.GetScrollX(), 30);
    EXPECT_EQ(view.GetScrollY(), 20);
    EXPECT_FALSE(view.ComposeInput().IsPanning());

    Drag(CPoint(200, 150), CPoint(210, 160), Qt::LeftButton, Qt::AltModifier);
    EXPECT_EQ(view.GetScrollX(), 20);
    EXPECT_EQ(view.GetScrollY(), 10);
    EXPECT_EQ(UndoCount(), 0);

    // The middle button pressed during a left drag starts no pan.
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(200, 150));
    QTest::mousePress(&view, Qt::MiddleButton, Qt::NoModifier, QPoint(200, 150));
    EXPECT_FALSE(view.ComposeInput().IsPanning());
    QTest::mouseRelease(&view, Qt::MiddleButton, Qt::NoModifier, QPoint(200, 150));
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, QPoint(200, 150));
}

// The pan repaints as it scrolls; its release only ends the drag. A tool's release redraws the view.
TEST_F(ComposeInputTest, APansReleaseOnlyEndsTheDragAndAToolsReleaseRedraws)
{
    struct CPaintCount : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            paints += e->type() == QEvent::Paint;
            return false;
        }
    };
    auto paintsAtRelease = [&](Qt::MouseButton button, CPoint from, CPoint to) {
        QTest::mousePress(&view, button, Qt::NoModifier, Q(from));
        QTest::mouseMove(&view, Q(to));
        CTimerClock::Advance(300);
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
        CPaintCount count;
        view.installEventFilter(&count);
        QTest::mouseRelease(&view, button, Qt::NoModifier, Q(to));
        QApplication::processEvents();
        view.removeEventFilter(&count);
        return count.paints;
    };
    view.SetZoom(4.0);
    view.UpdateScrollBars();
    view.SetTool(Hand);
    EXPECT_EQ(paintsAtRelease(Qt::LeftButton, CPoint(200, 150), CPoint(170, 130)), 0);
    EXPECT_EQ(paintsAtRelease(Qt::MiddleButton, CPoint(200, 150), CPoint(190, 140)), 0);
    EXPECT_EQ(view.GetScrollX(), 40);
    EXPECT_EQ(view.GetScrollY(), 30);

    view.SetZoom(1.0);
    view.UpdateScrollBars();
    view.SetTool(Arrow);
    SelectObject();
    const CPoint centre = ObjectCentreInView();
    EXPECT_GT(paintsAtRelease(Qt::LeftButton, centre, centre), 0);
}

TEST_F(ComposeInputTest, ContextMenuDependsOnSelectionAndTool)
{
    struct Case {
        bool selected;
        ToolMode tool;
        unsigned menu;
    };
    const Case cases[] = {{false, Arrow, 137}, {true, Arrow, 135}, {true, Rotate, 162},
                          {true, Perspective, 163}, {true, Rotate3D, 163}};
    for (const Case& c : cases) {
        Comp().m_nSelectedId = c.selected ? objectId : 0;
        view.SetTool(c.tool);
        view.OnContextMenu(CPoint(10, 10));
        EXPECT_EQ(view.ComposeInput().GetLastContextMenu(), c.menu) << c.tool;
    }
    Comp().CreateSelectedKnockOutMask();
    view.SetTool(Arrow);
    view.OnContextMenu(CPoint(10, 10));
    EXPECT_EQ(view.ComposeInput().GetLastContextMenu(), 136u);
}

TEST_F(ComposeInputTest, LensFlareDragPlacesAndAShortDragRemoves)
{
    view.SetTool(LensFlare);
    auto shown = [this] { return std::vector<std::uint8_t>(Comp().m_main.GetBits(), Comp().m_main.GetBits() + 200 * 150 * 4); };
    const std::vector<std::uint8_t> plain = shown();
    const CPoint origin = view.ImageToView(CPoint(100, 50));
    Drag(origin, CPoint(origin.x + 30, origin.y + 40));
    EXPECT_DOUBLE_EQ(Comp().m_dFlareX, 0.5);
    EXPECT_DOUBLE_EQ(Comp().m_dFlareY, 100.0 / 150.0); // counted from the bottom
    EXPECT_DOUBLE_EQ(Comp().m_dFlareSize, 50.0 / 200.0);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_NE(shown(), plain) << "the view shows the flare at once";

    // Four pixels is the shortest drag that places a flare.
    Drag(origin, CPoint(origin.x + 4, origin.y));
    EXPECT_DOUBLE_EQ(Comp().m_dFlareSize, 4.0 / 200.0);
    Drag(origin, CPoint(origin.x + 2, origin.y + 1));
    EXPECT_DOUBLE_EQ(Comp().m_dFlareSize, 0.0);
    EXPECT_EQ(shown(), plain);

    // Delete takes the flare away, not the selected object; without a flare it changes nothing.
    Drag(origin, CPoint(origin.x + 30, origin.y + 40));
    SelectObject();
    doc.SetModifiedFlag(FALSE);
    EXPECT_EQ(view.HandleKey(VK_DELETE, 0, 0), 1);
    EXPECT_DOUBLE_EQ(Comp().m_dFlareSize, 0.0);
    EXPECT_TRUE(messages.empty());
    EXPECT_NE(Comp().m_pObjects->FindObjectById(objectId), nullptr);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(shown(), plain);
    doc.SetModifiedFlag(FALSE);
    EXPECT_EQ(view.HandleKey(VK_DELETE, 0, 0), 1);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_TRUE(messages.empty());

    // Without a render buffer a flare drag does nothing.
    Comp().ClearBackdrop();
    Comp().m_dFlareX = 0.25;
    Drag(origin, CPoint(origin.x + 30, origin.y + 40));
    EXPECT_DOUBLE_EQ(Comp().m_dFlareX, 0.25);
    EXPECT_DOUBLE_EQ(Comp().m_dFlareSize, 0.0);
}

TEST_F(ComposeInputTest, RotateDragTurnsTheObjectAsOneUndoStep)
{
    view.SetTool(Rotate);
    SelectObject();
    const CPoint centre = ObjectCentreInView();
    const CRect before = Comp().GetObjectRect(objectId);
    // Outside the middle half: a turn by a quarter about the centre.
    Drag(CPoint(centre.x + 60, centre.y), CPoint(centre.x, centre.y - 60));
    EXPECT_NEAR(std::abs(Comp().GetSelectedAngle()), 90.0, 1.0);
    EXPECT_EQ(UndoCount(), 1);
    // The object, wider than high, turns about its centre.
    Comp().RenderDraft();
    const CRect turned = Comp().GetObjectRect(objectId);
    ASSERT_GT(before.Width(), before.Height() + 3);
    EXPECT_EQ(turned.Width(), before.Height());
    EXPECT_NEAR(turned.left + turned.right, before.left + before.right, 2);
    EXPECT_NEAR(turned.top + turned.bottom, before.top + before.bottom, 2);
    view.OnCmdMsg(ID_EDIT_UNDO);
    EXPECT_DOUBLE_EQ(Comp().GetSelectedAngle(), 0.0);

    // Inside the middle half the drag moves the object instead. The middle half's quarters are
    // truncated, so the object may land a pixel short of the pointer.
    Comp().RenderDraft();
    Paint();
    Drag(ObjectCentreInView(), CPoint(ObjectCentreInView().x + 20, ObjectCentreInView().y + 10));
    EXPECT_DOUBLE_EQ(Comp().GetSelectedAngle(), 0.0);
    EXPECT_NEAR(Comp().GetSelectedX(), 70.0, 1.0);
    EXPECT_NEAR(Comp().GetSelectedY(), 50.0, 1.0);
    EXPECT_EQ(UndoCount(), 1);
}

} // namespace

namespace {

TEST_F(ComposeInputTest, PerspectiveCornerDragMovesTheMatchingObjectCornerAsOneUndoStep)
{
    // Drawn corners in the order top-left, top-right, bottom-right, bottom-left are the object's
    // corners 0, 1, 3 and 2.
    const int objectCorner[4] = {0, 1, 3, 2};
    view.SetTool(Perspective);
    for (int drawn = 0; drawn < 4; ++drawn) {
        SCOPED_TRACE(drawn);
        SelectObject();
        CCompObject* object = Comp().GetSelectedObject();
        const auto saved = object->m_corners[objectCorner[drawn]];
        const CRect frame = view.Painter().Layout().frame;
        const CPoint from = view.Painter().Layout().quad[static_cast<std::size_t>(drawn)];
        const int before = UndoCount();
        Drag(from, CPoint(from.x + 5, from.y + 3));
        EXPECT_DOUBLE_EQ(object->m_corners[objectCorner[drawn]].x,
                         static_cast<double>(from.x + 5 - frame.left) / frame.Width());
        EXPECT_DOUBLE_EQ(object->m_corners[objectCorner[drawn]].y,
                         static_cast<double>(from.y + 3 - frame.top) / frame.Height());
        EXPECT_EQ(UndoCount(), before + 1);
        EXPECT_EQ(Comp().m_nSelectedId, objectId); // a corner press never falls back to selection
        view.OnCmdMsg(ID_EDIT_UNDO);
        EXPECT_DOUBLE_EQ(object->m_corners[objectCorner[drawn]].x, saved.x);
        EXPECT_DOUBLE_EQ(object->m_corners[objectCorner[drawn]].y, saved.y);
    }

    // Inside the quad, away from its corners, the drag moves the object.
    Comp().RenderDraft();
    SelectObject();
    const int before = UndoCount();
    Drag(ObjectCentreInView(), CPoint(ObjectCentreInView().x + 20, ObjectCentreInView().y + 10));
    EXPECT_NEAR(Comp().GetSelectedX(), 70.0, 1.0);
    EXPECT_NEAR(Comp().GetSelectedY(), 50.0, 1.0);
    EXPECT_EQ(UndoCount(), before + 1);
}

// A press on the object's outer quarter, inside its frame but outside its middle half, turns it
// about its centre: a short drag from each side turns it by about 30 degrees and leaves its
// centre where it was.
TEST_F(ComposeInputTest, RotatePressOnTheOuterQuarterTurnsTheObject)
{
    view.SetZoom(2.0);
    view.UpdateScrollBars();
    view.SetTool(Rotate);
    const struct {
        const char* side;
        int dx, dy; // from the centre
    } presses[] = {{"right", 15, 0}, {"left", -16, 0}, {"top", 0, -11}, {"bottom", 0, 11}, {"corner", 16, 12}};
    for (const auto& p : presses) {
        SCOPED_TRACE(p.side);
        Comp().RenderDraft();
        SelectObject();
        const CPoint centre = ObjectCentreInView();
        // The press lies on the object (about 38 x 28 at this zoom), outside its middle half.
        const CRect object = view.ImageRectToView(Comp().GetObjectRect(objectId));
        ASSERT_GE(object.Width(), 36);
        ASSERT_GE(object.Height(), 26);
        ASSERT_TRUE(object.PtInRect(CPoint(centre.x + p.dx, centre.y + p.dy)));
        const CRect before = Comp().GetObjectRect(objectId);
        const double a = 30.0 * 0.017453292519943295;
        const CPoint from(centre.x + p.dx, centre.y + p.dy);
        const CPoint to(centre.x + static_cast<int>(std::lround(p.dx * std::cos(a) + p.dy * std::sin(a))),
                        centre.y + static_cast<int>(std::lround(-p.dx * std::sin(a) + p.dy * std::cos(a))));
        Drag(from, to);
        EXPECT_NEAR(std::abs(Comp().GetSelectedAngle()), 30.0, 4.0);
        Comp().RenderDraft();
        const CRect after = Comp().GetObjectRect(objectId);
        EXPECT_NEAR(after.left + after.right, before.left + before.right, 2);
        EXPECT_NEAR(after.top + after.bottom, before.top + before.bottom, 2);
        view.OnCmdMsg(ID_EDIT_UNDO);
        EXPECT_DOUBLE_EQ(Comp().GetSelectedAngle(), 0.0);
        EXPECT_DOUBLE_EQ(Comp().GetSelectedX(), 50.0);
        EXPECT_DOUBLE_EQ(Comp().GetSelectedY(), 40.0);
    }
    view.SetTool(Arrow);
}

// While the Perspective tool moves the object, its frame is drawn where it is being dragged.
TEST_F(ComposeInputTest, PerspectiveMoveDrawsTheFrameWhereItIsDragged)
{
    view.SetTool(Perspective);
    SelectObject();
    const auto before = view.Painter().Layout().quad;
    const CPoint from = ObjectCentreInView();
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, Q(from));
    QTest::mouseMove(&view, Q(CPoint(from.x + 10, from.y + 4)));
    QTest::mouseMove(&view, Q(CPoint(from.x + 20, from.y + 10)));
    Paint();
    const auto during = view.Painter().Layout().quad;
    for (std::size_t i = 0; i < during.size(); ++i) {
        EXPECT_EQ(during[i].x, before[i].x + 20) << i;
        EXPECT_EQ(during[i].y, before[i].y + 10) << i;
    }
    EXPECT_DOUBLE_EQ(Comp().GetSelectedX(), 50.0); // nothing moves before the release
    CTimerClock::Advance(300);
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, Q(CPoint(from.x + 20, from.y + 10)));
    EXPECT_NEAR(Comp().GetSelectedX(), 70.0, 1.0);
    view.SetTool(Arrow);
}

// A Perspective corner press and a Rotate 3D press on the object record their undo step at the
// press, before anything moves.
TEST_F(ComposeInputTest, PerspectiveCornerAndRotate3DPressesRecordTheUndoStepAtThePress)
{
    for (const ToolMode tool : {Perspective, Rotate3D}) {
        SCOPED_TRACE(tool);
        view.SetTool(tool);
        SelectObject();
        const CPoint at = tool == Perspective ? view.Painter().Layout().quad[0] : ObjectCentreInView();
        const int before = UndoCount();
        view.OnLButtonDown(MK_LBUTTON, at);
        EXPECT_EQ(UndoCount(), before + 1);
        view.OnLButtonUp(0, at);
        EXPECT_EQ(UndoCount(), before + 1);
    }
    view.SetTool(Arrow);
}

// A Rotate press with a locked or hidden object selected keeps the selection: it does not select
// again at the point.
TEST_F(ComposeInputTest, RotatePressKeepsALockedOrHiddenSelection)
{
    view.SetTool(Rotate);
    for (const bool locked : {true, false}) {
        SCOPED_TRACE(locked ? "locked" : "hidden");
        SelectObject();
        CCompObject* object = Comp().GetSelectedObject();
        object->m_nLock = locked ? 1 : 0;
        object->m_bHide = locked ? 0 : 1;
        Paint();
        view.OnLButtonDown(MK_LBUTTON, CPoint(2, 2));
        view.OnLButtonUp(0, CPoint(2, 2));
        EXPECT_EQ(Comp().m_nSelectedId, objectId);
        object->m_nLock = 0;
        object->m_bHide = 0;
    }
    view.SetTool(Arrow);
}

TEST_F(ComposeInputTest, FirstPressAfterBlendingOffOnlyBlendsAgain)
{
    view.ComposeInput().SetBlendingOff(1);
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, Q(ObjectCentreInView()));
    EXPECT_FALSE(view.ComposeInput().IsBlendingOff());
    EXPECT_EQ(Comp().m_nSelectedId, 0);
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, Q(ObjectCentreInView()));
    EXPECT_EQ(Comp().m_nSelectedId, objectId);
}

} // namespace

namespace {

TEST_F(ComposeInputTest, Rotate3DDragTurnsTheAxesChosenByTheKeys)
{
    struct Case {
        UINT keys;
        double x, y, z; // the three angles after a drag by (-20, +10)
    };
    const Case cases[] = {
        {0, 0.05, 0.0, 0.1},
        {MK_CONTROL, 0.075, 0.0, 0.0},
        {MK_SHIFT, 0.0, 0.075, 0.0},
        {MK_CONTROL | MK_SHIFT, 0.0, 0.0, 0.075},
    };
    view.SetTool(Rotate3D);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        SelectObject();
        CCompObject* object = Comp().GetSelectedObject();
        object->m_dRot3DX = object->m_dRot3DY = object->m_dRot3DZ = 0.0;
        const double unit[4][2] = {{0.0, 0.0}, {1.0, 0.0}, {0.0, 1.0}, {1.0, 1.0}};
        for (int k = 0; k < 4; ++k)
            object->m_corners[k] = {unit[k][0], unit[k][1]};
        const int before = UndoCount();
        const CPoint centre = ObjectCentreInView();
        view.OnLButtonDown(MK_LBUTTON, centre);
        view.OnMouseMove(MK_LBUTTON | c.keys, CPoint(centre.x - 20, centre.y + 10));
        view.OnLButtonUp(0, CPoint(centre.x - 20, centre.y + 10));
        EXPECT_NEAR(object->m_dRot3DX, c.x, 1e-12);
        EXPECT_NEAR(object->m_dRot3DY, c.y, 1e-12);
        EXPECT_NEAR(object->m_dRot3DZ, c.z, 1e-12);
        EXPECT_EQ(UndoCount(), before + 1);
        // On release the turn reaches the object's corners, each staying near its own one; a
        // turn in the picture's plane moves them visibly.
        double moved = 0.0;
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(object->m_corners[k].x, unit[k][0], 0.3) << k;
            EXPECT_NEAR(object->m_corners[k].y, unit[k][1], 0.3) << k;
            moved = std::max({moved, std::abs(object->m_corners[k].x - unit[k][0]),
                              std::abs(object->m_corners[k].y - unit[k][1])});
        }
        if (c.z != 0.0) {
            EXPECT_GT(moved, 0.01);
        }
    }
}

TEST_F(ComposeInputTest, StageLightHandleDragMovesTheLightAndRelightsTheBackdrop)
{
    view.SelectTool(StageLights);
    ASSERT_TRUE(Comp().HasStageLights());
    CStageLights& lights = *Comp().m_pStageLights;
    const auto active = lights.HasActiveLight();
    ASSERT_TRUE(active.found);
    Paint();
    const CRect handle = lights.GetHighlightHandle(active.value);
    ASSERT_FALSE(handle.IsRectEmpty());
    const double before[2] = {lights.GetLight(active.value)->position[0], lights.GetLight(active.value)->position[1]};
    std::vector<std::uint8_t> backdrop(Comp().m_pBackdrop, Comp().m_pBackdrop + 200 * 150 * 3);
    doc.SetModifiedFlag(FALSE);

    const CPoint from((handle.left + handle.right) / 2, (handle.top + handle.bottom) / 2);
    Drag(from, CPoint(from.x + 40, from.y + 25));
    const StageLight& moved = *lights.GetLight(active.value);
    EXPECT_TRUE(moved.position[0] != before[0] || moved.position[1] != before[1]);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_FALSE(std::equal(backdrop.begin(), backdrop.end(), Comp().m_pBackdrop));

    // A press beside every handle drags nothing.
    const StageLight still = moved;
    Drag(CPoint(2, 2), CPoint(30, 30));
    EXPECT_EQ(lights.GetLight(active.value)->position[0], still.position[0]);
}

} // namespace

// Zoomed in three times and scrolled, a drag moves the object by the view's distance over the
// zoom, up and to the left as well as down and to the right.
TEST_F(ComposeInputTest, DragInAZoomedAndScrolledViewMovesByTheImageDistance)
{
    view.SetZoom(3.0);
    view.UpdateScrollBars();
    view.ScrollTo(30, 20, 0);
    SelectObject();
    const struct {
        int dx, dy;
        double x, y;
    } cases[] = {{30, -15, 60.0, 35.0}, {-60, 45, 40.0, 50.0}};
    for (const auto& c : cases) {
        const CPoint centre = ObjectCentreInView();
        Drag(centre, CPoint(centre.x + c.dx, centre.y + c.dy));
        EXPECT_DOUBLE_EQ(Comp().GetSelectedX(), c.x) << c.dx;
        EXPECT_DOUBLE_EQ(Comp().GetSelectedY(), c.y) << c.dy;
        Paint();
    }
}

namespace {

// Records the shapes and texts a paint of the view draws.
class CViewRecordingDC : public CDC {
public:
    struct Ellipse {
        CRect rect;
        COLORREF pen;
        bool filled;
    };
    std::vector<Ellipse> ellipses;
    std::vector<std::string> texts;

    int SetStretchBltMode(int) override { return 0; }
    int GetStretchBltMode() const override { return 0; }
    int SetDIBitsToDevice(int, int, int, int, int, int, const void*, const BITMAPINFOHEADER&) override { return 0; }
    int StretchDIBits(int, int, int, int, int, int, int, int, const void*, const BITMAPINFOHEADER&) override
    {
        return 0;
    }
    void SelectPen(int, int, COLORREF colour) override { m_pen = colour; }
    void SelectSolidBrush(COLORREF) override { m_filled = true; }
    void SelectHollowBrush() override { m_filled = false; }
    void Ellipse(int l, int t, int r, int b) override { ellipses.push_back({{l, t, r, b}, m_pen, m_filled}); }
    int DrawText(const std::string& text, CRect&, unsigned) override
    {
        texts.push_back(text);
        return 0;
    }

private:
    COLORREF m_pen = 0;
    bool m_filled = false;
};

// The pixels of two composites that differ by more than a little.
int ChangedPixels(const std::vector<std::uint8_t>& a, const CDib32& b)
{
    int n = 0;
    const std::uint8_t* p = b.GetBits();
    for (std::size_t i = 0; i + 3 < a.size(); i += 4)
        n += std::abs(a[i] - p[i]) > 30 || std::abs(a[i + 1] - p[i + 1]) > 30 || std::abs(a[i + 2] - p[i + 2]) > 30;
    return n;
}

} // namespace

// Releasing a Perspective corner drag re-blends the object bent: the composite changes where the
// corner was pulled inwards.
TEST_F(ComposeInputTest, PerspectiveCornerReleaseReblendsTheObjectBent)
{
    view.SetTool(Perspective);
    SelectObject();
    Comp().RenderDraft();
    const CDib32& main = Comp().m_main;
    const std::vector<std::uint8_t> before(main.GetBits(), main.GetBits() + main.GetWidth() * main.GetHeight() * 4);
    const CPoint from = view.Painter().Layout().quad[0];
    Drag(from, CPoint(from.x + 18, from.y + 14));
    QApplication::processEvents();
    ASSERT_EQ(main.GetWidth() * main.GetHeight() * 4, static_cast<int>(before.size()));
    EXPECT_GT(ChangedPixels(before, main), 100);
    view.SetTool(Arrow);
}

// After a turn the rotation handle is drawn at the object's new angle, not at the angle with the
// turn added once more.
TEST_F(ComposeInputTest, RotateHandleFollowsTheTurnedObject)
{
    view.SetTool(Rotate);
    SelectObject();
    const CPoint centre = ObjectCentreInView();
    Drag(CPoint(centre.x + 60, centre.y), CPoint(centre.x + 42, centre.y - 42)); // an eighth of a turn
    QApplication::processEvents();
    const double angle = Comp().GetSelectedAngle();
    ASSERT_GT(std::abs(std::remainder(angle, 360.0)), 30.0);
    CViewRecordingDC dc;
    view.OnDraw(dc);
    // The filled dots of the red pen: the centre, then the handle.
    std::vector<CPoint> dots;
    for (const auto& e : dc.ellipses)
        if (e.filled && e.pen == RGB(255, 0, 0) && e.rect.Width() == 6)
            dots.push_back({(e.rect.left + e.rect.right) / 2, (e.rect.top + e.rect.bottom) / 2});
    ASSERT_EQ(dots.size(), 2u);
    const double drawn = std::atan2(-(dots[1].y - dots[0].y), dots[1].x - dots[0].x) * 180.0 / 3.14159265358979;
    EXPECT_NEAR(std::remainder(drawn - angle, 360.0), 0.0, 3.0) << drawn << " for " << angle;
    view.SetTool(Arrow);
}

// A locked object's notice names its lock.
TEST_F(ComposeInputTest, LockNoticeNamesTheObjectsLock)
{
    const struct {
        int lock;
        const char* notice;
    } cases[] = {{1, " Locked "}, {2, " Full Lock "}};
    for (const auto& c : cases) {
        SelectObject();
        Comp().GetSelectedObject()->m_nLock = c.lock;
        CViewRecordingDC dc;
        view.OnDraw(dc);
        EXPECT_NE(std::find(dc.texts.begin(), dc.texts.end(), c.notice), dc.texts.end()) << c.lock;
    }
    Comp().GetSelectedObject()->m_nLock = 0;
}
