#include "CompositionFixture.h"

#include "controls/SkinButton.h"
#include "panes/CompositionPanelDlg.h"
#include "panes/LightsBarDlg.h"
#include "controls/ImageWellWnd.h"
#include "controls/ThumbStrip.h"
#include "platform/base/CmdUI.h"
#include "platform/base/CommandIds.h"
#include "platform/qt/Edit.h"
#include "tests/support/WaitFor.h"

#include <QLineEdit>
#include <QWheelEvent>
#include <QTest>

#include <functional>
#include <utility>

namespace {

struct CompositionPaneTest : CompositionFixture {
    CCompositionPanelDlg* pane = nullptr;

    void SetUp() override
    {
        CompositionFixture::SetUp();
        pane = dynamic_cast<CCompositionPanelDlg*>(frame->GetPaneDialog(CMainFrame::kCompositionPane));
        ASSERT_NE(pane, nullptr);
        ASSERT_TRUE(pane->IsCreated());
        pane->LoadObjectParameters();
    }

    // The slider dragged to `pos` and released there.
    void Release(int id, int pos)
    {
        pane->SetSliderPos(id, pos);
        pane->OnHScroll(8, pos, pane->GetControl(id));
    }
    std::string Text(int id) const { return pane->GetControl(id)->GetWindowText(); }
    bool Shown(int id) const { return !pane->GetControl(id)->isHidden(); }
    void Click(int id) { pane->OnCommand(id, BN_CLICKED, pane->GetControl(id)); }
};

} // namespace

TEST_F(CompositionPaneTest, ReleasedSliderSetsItsValueAsOneUndoStep)
{
    Release(CCompositionPanelDlg::kDepthSlider, 95);
    EXPECT_EQ(comp->GetSelectedBlendDepth(), 9);
    EXPECT_EQ(comp->GetUndoList().GetUndoCount(), 1);
    EXPECT_TRUE(doc->IsModified());
    Release(CCompositionPanelDlg::kShadowOffsetSlider, 30);
    EXPECT_EQ(comp->GetSelectedShadowOffset(), 30);
    EXPECT_EQ(comp->GetSelectedShadow(), 0);
    ASSERT_TRUE(Run(ID_EDIT_UNDO));
    EXPECT_EQ(comp->GetSelectedShadowOffset(), 0);
    EXPECT_EQ(comp->GetSelectedBlendDepth(), 9);

    comp->SetSelectedBlendDepth(10);
    pane->LoadObjectParameters();
    EXPECT_EQ(pane->GetSliderPos(CCompositionPanelDlg::kDepthSlider), 100);
    EXPECT_EQ(Text(CCompositionPanelDlg::kDepthEdit), "100");
}

// A release writes every value the pane shows into the object as one placement step and
// re-blends, also when nothing changes; with nothing selected it changes nothing.
TEST_F(CompositionPaneTest, ReleaseWritesThePanesValuesAsOnePlacementStep)
{
    // The object changed after the pane last loaded it: the pane's values win. The pane shows a
    // value of its own in every slider, so one written into another's field shows.
    comp->SetSelectedBlendDepth(3);
    comp->SetSelectedAmbient(40);
    comp->SetSelectedSpareValue(7);
    pane->SetSliderPos(CCompositionPanelDlg::kAmbientSlider, 15);
    pane->SetSliderPos(CCompositionPanelDlg::kFocusSlider, -25);
    pane->SetSliderPos(CCompositionPanelDlg::kShadowSlider, 35);
    const struct {
        const char* what;
        int slider, pos;
    } cases[] = {{"opacity", CCompositionPanelDlg::kOpacitySlider, 50},
                 {"same opacity again", CCompositionPanelDlg::kOpacitySlider, 50},
                 {"depth below its minimum", CCompositionPanelDlg::kDepthSlider, 4},
                 {"shadow offset", CCompositionPanelDlg::kShadowOffsetSlider, 30}};
    int steps = comp->GetUndoList().GetUndoCount();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        doc->SetModifiedFlag(FALSE);
        Release(c.slider, c.pos);
        EXPECT_EQ(comp->GetSelectedBlendDepth(), std::max(1, pane->GetSliderPos(CCompositionPanelDlg::kDepthSlider) / 10));
        EXPECT_EQ(comp->GetSelectedOpacity(), pane->GetSliderPos(CCompositionPanelDlg::kOpacitySlider));
        EXPECT_EQ(comp->GetSelectedAmbient(), pane->GetSliderPos(CCompositionPanelDlg::kAmbientSlider));
        EXPECT_EQ(comp->GetSelectedFocus(), pane->GetSliderPos(CCompositionPanelDlg::kFocusSlider));
        EXPECT_EQ(comp->GetSelectedShadow(), pane->GetSliderPos(CCompositionPanelDlg::kShadowSlider));
        EXPECT_EQ(comp->GetSelectedShadowOffset(), pane->GetSliderPos(CCompositionPanelDlg::kShadowOffsetSlider));
        EXPECT_EQ(comp->GetSelectedObject()->m_nSpare, 0);
        EXPECT_EQ(comp->GetUndoList().GetUndoCount(), ++steps);
        EXPECT_TRUE(doc->IsModified());
    }
    EXPECT_EQ(comp->GetSelectedAmbient(), 15);
    EXPECT_EQ(comp->GetSelectedFocus(), -25);
    EXPECT_EQ(comp->GetSelectedBlendDepth(), 1);
    // One Undo takes back one release.
    ASSERT_TRUE(Run(ID_EDIT_UNDO));
    EXPECT_EQ(comp->GetSelectedShadowOffset(), 0);
    EXPECT_EQ(comp->GetSelectedBlendDepth(), 1);

    comp->Deselect();
    doc->SetModifiedFlag(FALSE);
    steps = comp->GetUndoList().GetUndoCount();
    Release(CCompositionPanelDlg::kOpacitySlider, 20);
    EXPECT_EQ(comp->GetUndoList().GetUndoCount(), steps);
    EXPECT_FALSE(doc->IsModified());
}

// The wheel over the number boxes of depth, opacity, ambient light and focus steps their sliders;
// the shadow's box takes no wheel.
TEST_F(CompositionPaneTest, TheWheelOverANumberBoxStepsItsSlider)
{
    frame->show();
    QApplication::processEvents();
    const struct {
        int edit, slider, start, after;
    } cases[] = {
        {CCompositionPanelDlg::kDepthEdit, CCompositionPanelDlg::kDepthSlider, 50, 49},
        {CCompositionPanelDlg::kOpacityEdit, CCompositionPanelDlg::kOpacitySlider, 50, 49},
        {CCompositionPanelDlg::kAmbientEdit, CCompositionPanelDlg::kAmbientSlider, 50, 49},
        {CCompositionPanelDlg::kFocusEdit, CCompositionPanelDlg::kFocusSlider, 0, -1},
        {CCompositionPanelDlg::kShadowEdit, CCompositionPanelDlg::kShadowSlider, 50, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edit);
        pane->SetSliderPos(c.slider, c.start);
        QLineEdit* box = dynamic_cast<CEdit*>(pane->GetControl(c.edit))->LineEdit();
        ASSERT_TRUE(box->isVisible());
        // The box leaves the wheel to its parents; the pane is where it arrives.
        const QPoint global = box->mapToGlobal(box->rect().center());
        QWheelEvent wheel(pane->mapFromGlobal(global), global, QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(pane, &wheel);
        EXPECT_TRUE(wheel.isAccepted());

        EXPECT_EQ(pane->GetSliderPos(c.slider), c.after);
    }
}

TEST_F(CompositionPaneTest, FocusShowsTheBlurKindAndTheLensButton)
{
    const struct {
        int focus;
        const char* label;
        bool lensButton;
    } cases[] = {{-1, "Simple Blur", true}, {0, "", false}, {12, "Sharp", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.focus);
        comp->SetSelectedFocus(c.focus);
        pane->LoadObjectParameters();
        EXPECT_EQ(Text(CCompositionPanelDlg::kLensLabel), c.label);
        EXPECT_EQ(Shown(CCompositionPanelDlg::kLensMenu), c.lensButton);
        EXPECT_EQ(pane->GetSliderPos(CCompositionPanelDlg::kFocusSlider), c.focus);
    }

    // A lens chosen from the menu, or none, re-blends while the focus blurs.
    comp->SetSelectedFocus(-20);
    pane->LoadObjectParameters();
    unsigned offered = 0;
    std::set<unsigned> checked;
    pane->m_chooseFromMenu = [&](unsigned menu, const std::set<unsigned>& c, CPoint) {
        offered = menu;
        checked = c;
        return ID_LENS_TOP_DEFOCUS;
    };
    doc->SetModifiedFlag(FALSE);
    const int steps = comp->GetUndoList().GetUndoCount();
    Click(CCompositionPanelDlg::kLensMenu);
    EXPECT_EQ(offered, CCompositionPanelDlg::kLensMenuResource);
    EXPECT_EQ(checked, std::set<unsigned>{ID_LENS_SIMPLE_BLUR});
    EXPECT_EQ(comp->GetSelectedBlurMode(), 3);
    EXPECT_EQ(Text(CCompositionPanelDlg::kLensLabel), "Top-Defocus");
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(comp->GetUndoList().GetUndoCount(), steps); // the lens menu records no undo step
    pane->m_chooseFromMenu = [](unsigned, const std::set<unsigned>&, CPoint) { return 0u; };
    doc->SetModifiedFlag(FALSE);
    Click(CCompositionPanelDlg::kLensMenu);
    EXPECT_EQ(comp->GetSelectedBlurMode(), 3);
    EXPECT_FALSE(doc->IsModified()); // re-blended all the same, but nothing changed
}

TEST_F(CompositionPaneTest, FixBoxAndMenuDriveTheObjectsFix)
{
    comp->SetSelectedSmudgeFix(SmudgeFix::Halo);
    pane->LoadObjectParameters();
    auto* box = dynamic_cast<CSkinButton*>(pane->GetControl(CCompositionPanelDlg::kSmudgeFix));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetCheck(), 1);
    EXPECT_EQ(box->GetWindowText(), "Halo Fix");

    comp->SetSelectedSmudgeFix(SmudgeFix::Off);
    Click(CCompositionPanelDlg::kSmudgeFix); // no fix: the softer smudge fix
    EXPECT_EQ(comp->GetSelectedSmudgeFix(), SmudgeFix::SofterSmudge);
    EXPECT_EQ(box->GetCheck(), 1);
    EXPECT_EQ(box->GetWindowText(), "Smudge Fix");
    Click(CCompositionPanelDlg::kSmudgeFix); // again: off
    EXPECT_EQ(comp->GetSelectedSmudgeFix(), SmudgeFix::Off);
    EXPECT_EQ(box->GetCheck(), 0);

    std::set<unsigned> checked;
    pane->m_chooseFromMenu = [&](unsigned, const std::set<unsigned>& c, CPoint) {
        checked = c;
        return ID_FIX_HARD_MASK;
    };
    Click(CCompositionPanelDlg::kFixMenu);
    EXPECT_EQ(checked, (std::set<unsigned>{ID_FIX_OFF, ID_FIX_FEATHER_MASK}));
    EXPECT_EQ(comp->GetSelectedSmudgeFix(), SmudgeFix::HardMask);
    EXPECT_EQ(box->GetWindowText(), "Hard Mask");
}

TEST_F(CompositionPaneTest, ButtonsSendTheirCommandsOnlyWhereTheyApply)
{
    view->hide(); // keeps the progress caption that a paint would take
    Click(CCompositionPanelDlg::kClone);
    EXPECT_EQ(Count(), 3);

    comp->SelectById(first);
    Object(first)->m_dAngle = 25;
    Click(CCompositionPanelDlg::kResetRotation);
    EXPECT_EQ(Object(first)->m_dAngle, 0);
    EXPECT_EQ(view->Reblend().GetProgressCaption(), "Resetting Rotation");

    // Knock-out buttons follow the mask; in source editing Add does nothing.
    pane->UpdateKnockOutButtons(0);
    EXPECT_TRUE(pane->GetControl(CCompositionPanelDlg::kKnockOutAdd)->isEnabled());
    EXPECT_FALSE(pane->GetControl(CCompositionPanelDlg::kKnockOutEdit)->isEnabled());
    doc->SetEditMode(CCorvalaDoc::EditSource);
    EXPECT_EQ(Text(CCompositionPanelDlg::kEditComposition), "Edit Composition");
    comp->SelectById(first);
    Click(CCompositionPanelDlg::kKnockOutAdd);
    Click(CCompositionPanelDlg::kKnockOutEdit);
    Click(CCompositionPanelDlg::kKnockOutRemove);
    EXPECT_FALSE(Object(first)->m_knockOut.IsValid());
    EXPECT_EQ(doc->m_nEditMode, CCorvalaDoc::EditSource);

    // A click on the preview returns to composition editing.
    pane->OnHScroll(8, 0, &pane->Preview());
    EXPECT_EQ(doc->m_nEditMode, CCorvalaDoc::EditComposition);
    EXPECT_EQ(Text(CCompositionPanelDlg::kEditComposition), "Editing Composition");
    Click(CCompositionPanelDlg::kKnockOutAdd);
    EXPECT_TRUE(Object(first)->m_knockOut.IsValid());
}

// Each reset button is one undo step: Undo brings back the whole placement.
TEST_F(CompositionPaneTest, UndoAfterAResetRestoresThePlacement)
{
    view->hide();
    const int buttons[] = {CCompositionPanelDlg::kResetRotation, CCompositionPanelDlg::kResetSize,
                           CCompositionPanelDlg::kReset3D};
    for (int button : buttons) {
        SCOPED_TRACE(button);
        comp->SelectById(first);
        CCompObject* object = Object(first);
        object->m_dAngle = 25;
        object->m_dSizeX = 0.3;
        object->m_dSizeY = 0.2;
        object->m_corners[1] = {0.9, 0.1};
        object->m_dRot3DX = 12;
        Click(button);
        const bool reset = button == CCompositionPanelDlg::kResetRotation ? object->m_dAngle == 0
                           : button == CCompositionPanelDlg::kResetSize   ? object->m_dSizeX == 1.0
                                                                          : object->m_dRot3DX == 0;
        EXPECT_TRUE(reset);
        ASSERT_TRUE(Run(ID_EDIT_UNDO));
        object = Object(first);
        EXPECT_EQ(object->m_dAngle, 25);
        EXPECT_EQ(object->m_dSizeX, 0.3);
        EXPECT_EQ(object->m_dSizeY, 0.2);
        EXPECT_EQ(object->m_corners[1].x, 0.9);
        EXPECT_EQ(object->m_dRot3DX, 12);
    }
}

TEST_F(CompositionPaneTest, DraggingASliderAsksForOneArrowToTheObject)
{
    CWnd* slider = pane->GetControl(CCompositionPanelDlg::kAmbientSlider);
    pane->OnHScroll(5, 10, slider);
    const QPoint corner = slider->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(doc->m_bArrowPending, 1);
    EXPECT_EQ(doc->m_nArrowX, corner.x());
    EXPECT_EQ(doc->m_nArrowY, corner.y() + 12);
    EXPECT_EQ(comp->GetSelectedAmbient(), 0); // dragging changes nothing yet
}

TEST_F(CompositionPaneTest, FilesDroppedOnThePaneBecomeTheBackdrop)
{
    const std::string picture = Path("dropped.png");
    ASSERT_TRUE(WriteFlat(picture, 60, 40, RGB(0, 200, 0)));
    frame->OnDropFiles({picture}, pane->mapToGlobal(pane->rect().center()));
    EXPECT_EQ(comp->m_strBackdropFile, picture);
}

// A new backdrop frees the knock-out masks: the pane offers Add again, not Edit and Remove.
TEST_F(CompositionPaneTest, NewBackdropTakesTheKnockOutButtonsBackToAdd)
{
    Object(first)->EnsureKnockOutMask(comp->m_nWorkWidth, comp->m_nWorkHeight);
    pane->UpdateKnockOutButtons(1);
    ASSERT_TRUE(pane->GetControl(CCompositionPanelDlg::kKnockOutEdit)->isEnabled());

    const std::string picture = Path("other.png");
    ASSERT_TRUE(WriteFlat(picture, 90, 60, RGB(0, 200, 0)));
    frame->OnDropFiles({picture}, pane->mapToGlobal(pane->rect().center()));
    QApplication::processEvents();
    ASSERT_EQ(comp->m_strBackdropFile, picture);
    ASSERT_FALSE(comp->SelectedHasKnockOutMask());
    EXPECT_TRUE(pane->GetControl(CCompositionPanelDlg::kKnockOutAdd)->isEnabled());
    EXPECT_FALSE(pane->GetControl(CCompositionPanelDlg::kKnockOutEdit)->isEnabled());
    EXPECT_FALSE(pane->GetControl(CCompositionPanelDlg::kKnockOutRemove)->isEnabled());
}

TEST_F(CompositionPaneTest, NumberBoxesKeepTheKeysUntilEnter)
{
    frame->show();
    QApplication::setActiveWindow(frame);
    testkit::RunEventsUntil([&] { return frame->isActiveWindow(); });
    const double zoom = view->GetZoom();
    auto box = [this](int id) { return dynamic_cast<CEdit*>(pane->GetControl(id))->LineEdit(); };

    // Each keystroke re-blends the object; the next one still lands in the box, never in the
    // view's zoom keys ("0" fit, "1" 1:1).
    const struct {
        int edit;
        const char* typed;
        int (CComposition::*value)() const;
        int expected;
    } cases[] = {{CCompositionPanelDlg::kDepthEdit, "30", &CComposition::GetSelectedBlendDepth, 3},
                 {CCompositionPanelDlg::kOpacityEdit, "71", &CComposition::GetSelectedOpacity, 71},
                 {CCompositionPanelDlg::kAmbientEdit, "100", &CComposition::GetSelectedAmbient, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        QLineEdit* edit = box(c.edit);
        edit->setFocus(Qt::MouseFocusReason);
        edit->selectAll();
        // Each key goes where the keyboard focus is, as typed keys do.
        for (const char* k = c.typed; *k; ++k) {
            QTest::keyClick(QApplication::focusWidget(), *k);
            QApplication::processEvents();
        }
        EXPECT_EQ(edit->text().toStdString(), c.typed);
        EXPECT_EQ((comp->*c.value)(), c.expected);
        EXPECT_EQ(QApplication::focusWidget(), edit);
        EXPECT_EQ(view->GetZoom(), zoom);
    }
    QTest::keyClick(box(CCompositionPanelDlg::kAmbientEdit), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), view);
}

// Tab and Shift+Tab move the keyboard between the pane's controls as in a dialog: from a slider to
// its number box, whose text is then selected so that what is typed replaces it; round within
// the pane at either end (past disabled and hidden controls), never out of it. In the view they
// leave the keyboard where it is.
TEST_F(CompositionPaneTest, TabAndShiftTabWalkThePanesControls)
{
    frame->show();
    QApplication::setActiveWindow(frame);
    testkit::RunEventsUntil([&] { return frame->isActiveWindow(); });
    pane->UpdateKnockOutButtons(0); // "Edit" and "Remove" disabled: "Add" is the last stop
    ASSERT_FALSE(pane->GetControl(CCompositionPanelDlg::kKnockOutRemove)->isEnabled());
    // The control of the pane that has the keyboard focus (0: none of the pane's).
    const auto focused = [this] {
        const QWidget* f = QApplication::focusWidget();
        for (CWnd* c : pane->GetChildWindows())
            if (f && (c == f || c->isAncestorOf(f)))
                return c->GetDlgCtrlID();
        return 0;
    };
    const struct {
        int from;
        Qt::Key key;
        int to;
    } steps[] = {
        {CCompositionPanelDlg::kAmbientSlider, Qt::Key_Tab, CCompositionPanelDlg::kAmbientEdit},
        {CCompositionPanelDlg::kAmbientEdit, Qt::Key_Backtab, CCompositionPanelDlg::kAmbientSlider},
        {CCompositionPanelDlg::kDepthSlider, Qt::Key_Backtab, CCompositionPanelDlg::kFixMenu},
        {CCompositionPanelDlg::kKnockOutAdd, Qt::Key_Tab, CCompositionPanelDlg::kAddBackdrop},
        {CCompositionPanelDlg::kAddBackdrop, Qt::Key_Backtab, CCompositionPanelDlg::kKnockOutAdd},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(std::to_string(s.from) + (s.key == Qt::Key_Tab ? " Tab" : " Shift+Tab"));
        pane->GetControl(s.from)->setFocus(Qt::MouseFocusReason);
        ASSERT_EQ(focused(), s.from);
        QTest::keyClick(QApplication::focusWidget(), s.key, s.key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        EXPECT_EQ(focused(), s.to);
    }

    // Tab from the ambient slider, Ctrl+A, "30", Enter: the object's ambient light is 30.
    comp->SetSelectedAmbient(100);
    pane->LoadObjectParameters();
    pane->GetControl(CCompositionPanelDlg::kAmbientSlider)->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    auto* box = dynamic_cast<CEdit*>(pane->GetControl(CCompositionPanelDlg::kAmbientEdit))->LineEdit();
    ASSERT_EQ(QApplication::focusWidget(), box);
    EXPECT_EQ(box->selectedText().toStdString(), "100");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    for (char k : std::string("30"))
        QTest::keyClick(QApplication::focusWidget(), k);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(comp->GetSelectedAmbient(), 30);
    EXPECT_EQ(QApplication::focusWidget(), view);

    // Enter gave the keyboard back to the view; Tab and Shift+Tab there keep it in the view.
    for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
        QTest::keyClick(QApplication::focusWidget(), key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        EXPECT_EQ(QApplication::focusWidget(), view) << key;
    }
}

// A number typed past a slider's range moves the slider to its end; the box keeps what was typed,
// also once typing ends (Enter, or the focus going elsewhere).
TEST_F(CompositionPaneTest, NumberBoxesKeepWhatWasTypedPastTheirSlidersRange)
{
    frame->show();
    QApplication::setActiveWindow(frame);
    testkit::RunEventsUntil([&] { return frame->isActiveWindow(); });
    const struct {
        int edit, slider;
        const char* typed;
        int shown;
        int (CComposition::*value)() const;
        int expected;
        bool enter;
    } cases[] = {
        {CCompositionPanelDlg::kDepthEdit, CCompositionPanelDlg::kDepthSlider, "557", 100, &CComposition::GetSelectedBlendDepth, 10, true},
        {CCompositionPanelDlg::kOpacityEdit, CCompositionPanelDlg::kOpacitySlider, "557", 100, &CComposition::GetSelectedOpacity, 100, true},
        {CCompositionPanelDlg::kOpacityEdit, CCompositionPanelDlg::kOpacitySlider, "-5", 0, &CComposition::GetSelectedOpacity, 0, false},
        {CCompositionPanelDlg::kAmbientEdit, CCompositionPanelDlg::kAmbientSlider, "250", 100, &CComposition::GetSelectedAmbient, 100, true},
        {CCompositionPanelDlg::kFocusEdit, CCompositionPanelDlg::kFocusSlider, "-300", -100, &CComposition::GetSelectedFocus, -100, true},
        {CCompositionPanelDlg::kFocusEdit, CCompositionPanelDlg::kFocusSlider, "101", 100, &CComposition::GetSelectedFocus, 100, false},
        {CCompositionPanelDlg::kShadowEdit, CCompositionPanelDlg::kShadowSlider, "999", 100, &CComposition::GetSelectedShadow, 100, true},
        {CCompositionPanelDlg::kShadowEdit, CCompositionPanelDlg::kShadowSlider, "-1", 0, &CComposition::GetSelectedShadow, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.edit) + " " + c.typed);
        QLineEdit* box = dynamic_cast<CEdit*>(pane->GetControl(c.edit))->LineEdit();
        box->setFocus(Qt::MouseFocusReason);
        box->selectAll();
        QTest::keyClicks(box, c.typed);
        QApplication::processEvents();
        EXPECT_EQ(box->text().toStdString(), c.typed); // left as typed while typing
        if (c.enter)
            QTest::keyClick(box, Qt::Key_Return);
        else
            view->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        EXPECT_NE(QApplication::focusWidget(), box);
        EXPECT_EQ(box->text().toStdString(), c.typed);
        EXPECT_EQ(pane->GetSliderPos(c.slider), c.shown);
        EXPECT_EQ((comp->*c.value)(), c.expected);
    }
}

// With no object selected the pane shows the values the composition gives for no object, all 0,
// whatever object it showed before: after Hide, New and opening a project.
// A program that starts with nothing selected shows the pane's own start values, not the zeros of
// no object, until an object's values are loaded.
TEST_F(DocviewFixture, TheCompositionPaneStartsAtItsOwnValues)
{
    WriteProfileInt("Settings", "TutorialStart", 0);
    CCorvalaApp app;
    ASSERT_TRUE(app.InitInstance({}, true));
    QApplication::processEvents();
    auto* pane = dynamic_cast<CCompositionPanelDlg*>(app.GetMainFrame()->GetPaneDialog(CMainFrame::kCompositionPane));
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(pane->IsCreated());
    ASSERT_EQ(app.GetDocument()->m_composition.m_nSelectedId, 0);
    const std::pair<int, const char*> start[] = {{CCompositionPanelDlg::kDepthEdit, "100"},
                                                 {CCompositionPanelDlg::kOpacityEdit, "100"},
                                                 {CCompositionPanelDlg::kAmbientEdit, "0"},
                                                 {CCompositionPanelDlg::kFocusEdit, "0"},
                                                 {CCompositionPanelDlg::kShadowEdit, "0"}};
    for (const auto& [edit, text] : start)
        EXPECT_EQ(pane->GetControl(edit)->GetWindowText(), text) << edit;
    EXPECT_EQ(pane->GetSliderPos(CCompositionPanelDlg::kDepthSlider), 100);
    EXPECT_EQ(pane->GetSliderPos(CCompositionPanelDlg::kOpacitySlider), 100);
}

TEST_F(CompositionPaneTest, NoSelectionShowsTheValuesOfNoObject)
{
    const int edits[] = {CCompositionPanelDlg::kDepthEdit, CCompositionPanelDlg::kOpacityEdit,
                         CCompositionPanelDlg::kAmbientEdit, CCompositionPanelDlg::kFocusEdit,
                         CCompositionPanelDlg::kShadowEdit};
    const auto expectStart = [&] {
        const char* start[] = {"0", "0", "0", "0", "0"};
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(Text(edits[i]), start[i]) << edits[i];
        EXPECT_EQ(pane->GetSliderPos(CCompositionPanelDlg::kShadowOffsetSlider), 0);
        auto* box = dynamic_cast<CSkinButton*>(pane->GetControl(CCompositionPanelDlg::kSmudgeFix));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->GetCheck(), 0);
        EXPECT_EQ(Text(CCompositionPanelDlg::kLensLabel), "");
        EXPECT_FALSE(Shown(CCompositionPanelDlg::kLensMenu));
    };
    const auto giveOddValues = [&] {
        comp->SetSelectedBlendDepth(3);
        comp->SetSelectedOpacity(40);
        comp->SetSelectedAmbient(25);
        comp->SetSelectedFocus(-7);
        comp->SetSelectedShadow(60, 20);
        comp->SetSelectedSmudgeFix(SmudgeFix::Halo);
        pane->LoadObjectParameters();
        ASSERT_EQ(Text(CCompositionPanelDlg::kOpacityEdit), "40");
    };

    giveOddValues();
    const CPoint empty = view->ImageToView(CPoint(190, 5));
    view->OnLButtonDown(0, empty);
    view->OnLButtonUp(0, empty);
    QApplication::processEvents();
    ASSERT_EQ(comp->m_nSelectedId, 0);
    {
        SCOPED_TRACE("after a click on empty view");
        expectStart();
    }

    comp->SelectById(first);
    giveOddValues();
    ASSERT_TRUE(Run(ID_HIDE_OBJECT));
    QApplication::processEvents();
    ASSERT_EQ(comp->m_nSelectedId, 0);
    {
        SCOPED_TRACE("after Hide");
        expectStart();
    }

    comp->SelectById(second);
    giveOddValues();
    ASSERT_TRUE(doc->DoSave(Path("odd.cvl")));
    ASSERT_TRUE(doc->OnNewDocument());
    QApplication::processEvents();
    {
        SCOPED_TRACE("after New");
        expectStart();
    }

    ASSERT_NE(app.OpenDocumentFile(Path("odd.cvl")), nullptr);
    QApplication::processEvents();
    ASSERT_EQ(comp->m_nSelectedId, 0);
    {
        SCOPED_TRACE("after opening");
        expectStart();
    }
    comp->SelectById(second);
    EXPECT_EQ(Text(CCompositionPanelDlg::kOpacityEdit), "40"); // a selected object shows its own
}

// File > New while the Stage Lights pane is open: the old project's lights leave its list and its
// preview.
TEST_F(CompositionFixture, AfterNewTheStageLightsPaneShowsNoLights)
{
    ASSERT_TRUE(Run(ID_TOOL_STAGE_LIGHTS));
    auto* lights = dynamic_cast<CLightsBarDlg*>(frame->GetPaneDialog(CMainFrame::kLightsPane));
    ASSERT_NE(lights, nullptr);
    lights->OnCommand(CLightsBarDlg::kAdd, BN_CLICKED, lights->GetControl(CLightsBarDlg::kAdd));
    ASSERT_EQ(lights->LightList()->GetItemCount(), 2);
    ASSERT_TRUE(lights->Preview()->GetImage().GetBits());
    ASSERT_TRUE(doc->OnNewDocument());
    QApplication::processEvents();
    EXPECT_EQ(lights->LightList()->GetItemCount(), 0);
    EXPECT_FALSE(lights->Preview()->GetImage().GetBits());
}

// Leaving the knock-out mask's editing, by V or by "Edit Composition", comes back to the object
// it was edited for: selected, its commands on, its values in the pane, its mask in the buttons.
TEST_F(CompositionPaneTest, LeavingKnockOutEditingKeepsTheObjectSelected)
{
    auto byKey = [this] { ASSERT_TRUE(Run(ID_TOOL_ARROW)); };
    auto byPane = [this] { Click(CCompositionPanelDlg::kEditComposition); };
    for (const auto& [how, leave] : {std::pair<const char*, std::function<void()>>{"V", byKey}, {"pane", byPane}}) {
        SCOPED_TRACE(how);
        doc->SelectObjectByIndex(1);
        ASSERT_EQ(comp->m_nSelectedId, second);
        Release(CCompositionPanelDlg::kOpacitySlider, 40);
        Release(CCompositionPanelDlg::kAmbientSlider, 70);
        if (Object(second)->m_knockOut.IsValid())
            ASSERT_TRUE(Run(ID_KNOCKOUT_EDIT));
        else
            ASSERT_TRUE(Run(ID_KNOCKOUT_ADD));
        ASSERT_TRUE(doc->m_workspace.IsEditingKnockOut());

        // A stroke on the knock-out mask.
        CDib32* edited = doc->m_workspace.GetCurrentSourceImage();
        ASSERT_NE(edited, nullptr);
        for (int i = 0; i < 10; ++i)
            edited->GetBits()[4 * i + 3] = 255;

        leave();
        QApplication::processEvents();
        EXPECT_EQ(doc->m_nEditMode, CCorvalaDoc::EditComposition);
        EXPECT_EQ(comp->m_nSelectedId, second);
        EXPECT_TRUE(Object(second)->m_knockOut.IsValid());
        EXPECT_EQ(pane->GetSliderPos(CCompositionPanelDlg::kOpacitySlider), 40);
        EXPECT_EQ(pane->GetSliderPos(CCompositionPanelDlg::kAmbientSlider), 70);
        EXPECT_FALSE(pane->GetControl(CCompositionPanelDlg::kKnockOutAdd)->isEnabled());
        EXPECT_TRUE(pane->GetControl(CCompositionPanelDlg::kKnockOutEdit)->isEnabled());
        EXPECT_TRUE(pane->GetControl(CCompositionPanelDlg::kKnockOutRemove)->isEnabled());
        for (unsigned command : {ID_KNOCKOUT_REMOVE, ID_CREATE_CLONE}) {
            CCmdUI ui(command);
            frame->Router().Update(ui);
            EXPECT_TRUE(ui.IsEnabled()) << command;
        }
    }
}

// A reset button with nothing selected resets nothing and records no step, but re-blends the
// draft under its caption.
TEST_F(CompositionPaneTest, AResetWithoutASelectionReblendsOnly)
{
    view->hide(); // keeps the progress caption that a paint would take
    const struct {
        int button;
        const char* caption;
    } cases[] = {{CCompositionPanelDlg::kResetRotation, "Resetting Rotation"},
                 {CCompositionPanelDlg::kResetSize, "Resetting Size"},
                 {CCompositionPanelDlg::kReset3D, "Resetting 3D Transformation"}};
    comp->Deselect();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        view->Reblend().TakeProgressCaption();
        comp->m_main.GetBits()[0] ^= 0xFF; // a re-blend paints the draft again
        const std::uint8_t marked = comp->m_main.GetBits()[0];
        Click(c.button);
        EXPECT_EQ(view->Reblend().GetProgressCaption(), c.caption);
        EXPECT_NE(comp->m_main.GetBits()[0], marked);
        EXPECT_EQ(comp->GetUndoList().GetUndoCount(), 0);
        EXPECT_FALSE(doc->IsModified());
    }
}

// The Smudge Fix box ticks itself when clicked; where the click changes no fix (source editing,
// nothing selected) the box goes back to showing the object's fix rather than a fix it lacks.
TEST_F(CompositionPaneTest, TheFixBoxShowsTheObjectsFixAfterAClickThatChangesNothing)
{
    auto* box = dynamic_cast<CSkinButton*>(pane->GetControl(CCompositionPanelDlg::kSmudgeFix));
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(comp->GetSelectedSmudgeFix(), SmudgeFix::Off);
    doc->SetEditMode(CCorvalaDoc::EditSource);
    comp->SelectById(first);
    box->Click();
    EXPECT_EQ(Object(first)->m_nSmudgeFix, 0);
    EXPECT_EQ(box->GetCheck(), 0) << "source editing";

    doc->SetEditMode(CCorvalaDoc::EditComposition);
    comp->Deselect();
    box->Click();
    EXPECT_EQ(box->GetCheck(), 0) << "nothing selected";
}
