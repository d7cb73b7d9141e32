/*
 * Keeps the pane's sliders, labels and buttons in step with the selected object of the document's
 * composition and carries the user's changes back to it. Document changes enter at
 * OnDocumentChange and flow into the load and update functions; slider releases and clicks flow
 * the other way, as edits through the document, frame commands or a mode switch. The object and
 * knock-out state last shown are remembered, so a preview update can notice changes that were not
 * reported. Slider edits, the smudge box and the resets act only in composition mode, while the
 * fix and lens menus open in either mode.
 */
#include "panes/CompositionPanelDlg.h"

#include "composition/Composition.h"
#include "composition/WaitCursor.h"
#include "controls/CaptionBar.h"
#include "controls/SkinButton.h"
#include "platform/base/CommandIds.h"
#include "platform/qt/MenuResource.h"

#include <QApplication>
#include <QMenu>
#include <QWheelEvent>

#include <algorithm>
#include <array>

namespace {

// Indexed by the object's blur mode, so the order must stay the same as in kLensCommands, which
// turns a menu choice back into that number.
constexpr std::array<const char*, 5> kBlurKinds = {"Simple Blur", "Real Lens Blur", "High Bloom Blur", "Top-Defocus",
                                                   "Bottom-Defocus"};
// The lens menu's items in blur-kind order.
constexpr std::array<unsigned, 5> kLensCommands = {ID_LENS_SIMPLE_BLUR, ID_LENS_REAL_BLUR, ID_LENS_HIGH_BLOOM_BLUR,
                                                   ID_LENS_TOP_DEFOCUS, ID_LENS_BOTTOM_DEFOCUS};
// The fix menu's items in fix-kind order.
constexpr std::array<unsigned, 6> kFixCommands = {ID_FIX_OFF,         ID_FIX_HARD_SMUDGE, ID_FIX_SOFTER_SMUDGE,
                                                  ID_FIX_SOFT_SMUDGE, ID_FIX_HARD_MASK,   ID_FIX_HALO};

// One slider's setup. IsTypingInto also uses the table, to find the number box that belongs to a
// slider.
struct SliderSetup {
    int slider;
    int edit; // 0: none
    int minimum;
    // Both the first position and the place of the mark on the slider.
    int start;
};
constexpr SliderSetup kSliders[] = {
    {CCompositionPanelDlg::kDepthSlider, CCompositionPanelDlg::kDepthEdit, 0, 100},
    {CCompositionPanelDlg::kOpacitySlider, CCompositionPanelDlg::kOpacityEdit, 0, 100},
    {CCompositionPanelDlg::kAmbientSlider, CCompositionPanelDlg::kAmbientEdit, 0, 0},
    {CCompositionPanelDlg::kFocusSlider, CCompositionPanelDlg::kFocusEdit, -100, 0},
    {CCompositionPanelDlg::kShadowSlider, CCompositionPanelDlg::kShadowEdit, 0, 0},
    {CCompositionPanelDlg::kShadowOffsetSlider, 0, 0, 0},
};

} // namespace

CCompositionPanelDlg::CCompositionPanelDlg(QWidget* parent) : CPaneDialog(IDD, parent), m_preview(this) {}

void CCompositionPanelDlg::DoDataExchange()
{
    m_resetCaption = BindControl<CCaptionBar>(kResetCaption);
    m_cloneCaption = BindControl<CCaptionBar>(kCloneCaption);
    m_knockOutCaption = BindControl<CCaptionBar>(kKnockOutCaption);
    m_parametersCaption = BindControl<CCaptionBar>(kParametersCaption);
}

BOOL CCompositionPanelDlg::OnInitDialog()
{
    CPaneDialog::OnInitDialog();
    if (CWnd* place = GetControl(kPreviewPlace))
        m_preview.CreateOverControl(place, this);
    for (const SliderSetup& s : kSliders) {
        SetSliderRange(s.slider, s.minimum, 100, s.start, 0);
        if (s.edit)
            LinkSliderToEdit(s.slider, s.edit, 1.0, 0);
        AddSliderMark(s.slider, s.start, FALSE);
    }
    if (auto* edit = dynamic_cast<CSkinButton*>(GetControl(kEditComposition))) {
        edit->m_active = FALSE;
        edit->m_toggleLook = TRUE;
    }
    // A document may be bound before the controls exist, so the first fill is done here, after
    // they have been set up.
    OnDocumentBound();
    return TRUE;
}

void CCompositionPanelDlg::OnDocumentChange(const CDocumentChange& change)
{
    // The last, generic handler swallows the changes this pane does not show; a new kind of change
    // lands there silently until it gets a handler of its own.
    std::visit(Overloaded{
                   [this](const CDocumentChange::EditModeSet&) { UpdateEditButton(); },
                   [this](const CDocumentChange::Selection& c) {
                       // The values follow the selection, none included (a click on empty view).
                       LoadObjectParameters();
                       UpdateKnockOutButtons(c.hasKnockOutMask);
                   },
                   [this](const CDocumentChange::ObjectParameters&) { LoadObjectParameters(); },
                   [this](const CDocumentChange::CompositionPreview&) { UpdatePreview(); },
                   [](const auto&) {},
               },
               change.what);
}

void CCompositionPanelDlg::OnDocumentBound()
{
    if (!m_pDocument)
        return;
    // The sliders keep their start values until an object is selected: UpdatePreview loads the
    // values of an object selected before the pane was made.
    UpdateEditButton();
    UpdatePreview();
    // UpdatePreview touches these buttons only when the state differs from the remembered one;
    // here they are set regardless, so their look is right from the start.
    if (CComposition* comp = m_pDocument->GetComposition())
        UpdateKnockOutButtons(comp->SelectedHasKnockOutMask() ? 1 : 0);
}

// The gate for edits that belong to composition mode: null without a document, in source editing
// or without a composition, so callers need a single test.
CComposition* CCompositionPanelDlg::EditedComposition() const
{
    if (!m_pDocument || m_pDocument->GetEditMode() != EditMode::Composition)
        return nullptr;
    return m_pDocument->GetComposition();
}

void CCompositionPanelDlg::FocusView()
{
    if (m_pDocument)
        m_pDocument->FocusView();
}

// ---------------------------------------------------------------- what the document's changes ask

void CCompositionPanelDlg::UpdatePreview()
{
    CComposition* comp = m_pDocument ? m_pDocument->GetComposition() : nullptr;
    if (!comp || !IsCreated())
        return;
    m_preview.SetImage(&comp->m_main);
    m_preview.update();
    // Hide, New, opening a project and other ends of a selection re-render without reporting the
    // selection: the values shown follow it here.
    if (comp->m_nSelectedId != m_shownObjectId)
        LoadObjectParameters();
    // A new backdrop or project frees the knock-out masks without reporting a selection.
    const int hasKnockOut = comp->SelectedHasKnockOutMask() ? 1 : 0;
    if (hasKnockOut != m_shownKnockOut)
        UpdateKnockOutButtons(hasKnockOut);
}

void CCompositionPanelDlg::LoadObjectParameters()
{
    CComposition* comp = m_pDocument ? m_pDocument->GetComposition() : nullptr;
    if (!comp)
        return;
    // Remembered so that UpdatePreview reloads the values only when the selection has moved on to
    // another object.
    m_shownObjectId = comp->m_nSelectedId;
    const SmudgeFix fix = comp->GetSelectedSmudgeFix();
    if (auto* box = dynamic_cast<CSkinButton*>(GetControl(kSmudgeFix))) {
        box->SetCheckState(fix != SmudgeFix::Off ? 1 : 0, true);
        // The box is ticked for every fix but Off, yet only two fixes have a caption of their own;
        // the rest, Off included, share the last one.
        box->SetWindowText(fix == SmudgeFix::Halo       ? "Halo Fix"
                           : fix == SmudgeFix::HardMask ? "Hard Mask"
                                                        : "Smudge Fix");
    }
    // With nothing selected the composition gives 0 for every value.
    SetSliderPos(kDepthSlider, comp->GetSelectedBlendDepth() * 10);
    SetSliderPos(kOpacitySlider, comp->GetSelectedOpacity());
    SetSliderPos(kAmbientSlider, comp->GetSelectedAmbient());
    SetSliderPos(kFocusSlider, comp->GetSelectedFocus());
    SetSliderPos(kShadowSlider, comp->GetSelectedShadow());
    SetSliderPos(kShadowOffsetSlider, comp->GetSelectedShadowOffset());
    UpdateLensLabel();
}

// Puts the focus value into words. With blur mode 1, a focus of -30 reads "Real Lens Blur", 0
// leaves the label empty and 30 reads "Sharp". The lens menu's button is shown only below 0, where
// the blur kind matters.
void CCompositionPanelDlg::UpdateLensLabel()
{
    CComposition* comp = m_pDocument ? m_pDocument->GetComposition() : nullptr;
    CWnd* label = GetControl(kLensLabel);
    if (!comp || !label)
        return;
    const int focus = comp->GetSelectedFocus();
    const int kind = comp->GetSelectedBlurMode();
    // A mode outside the table gives an empty text instead of a read past its end.
    std::string text = kind >= 0 && kind < static_cast<int>(kBlurKinds.size()) ? kBlurKinds[kind] : "";
    if (focus == 0)
        text.clear();
    else if (focus > 0)
        text = "Sharp";
    // This runs on every load of the values, so a label that already reads right is left alone.
    if (label->GetWindowText() != text)
        label->SetWindowText(text);
    ShowControl(kLensMenu, focus < 0 ? SW_SHOW : SW_HIDE);
}

void CCompositionPanelDlg::UpdateKnockOutButtons(int hasKnockOut)
{
    auto look = [this](int id, BOOL pressed, BOOL accent) {
        if (auto* b = dynamic_cast<CSkinButton*>(GetControl(id))) {
            b->m_active = pressed;
            b->m_toggleLook = accent;
            b->update();
        }
    };
    // Stored as 0 or 1 whatever nonzero value came in, because UpdatePreview compares it with a 0
    // or 1 of its own; a stored 2 would differ every time and refresh the buttons at each preview.
    m_shownKnockOut = hasKnockOut ? 1 : 0;
    look(kKnockOutEdit, FALSE, hasKnockOut ? TRUE : FALSE);
    look(kKnockOutRemove, TRUE, FALSE);
    look(kKnockOutAdd, FALSE, FALSE);
    // Adding is open only while there is no mask, editing and removing only while there is one.
    EnableControl(kKnockOutAdd, hasKnockOut == 0);
    EnableControl(kKnockOutEdit, hasKnockOut != 0);
    EnableControl(kKnockOutRemove, hasKnockOut != 0);
}

void CCompositionPanelDlg::UpdateEditButton()
{
    auto* button = dynamic_cast<CSkinButton*>(GetControl(kEditComposition));
    if (!button || !m_pDocument)
        return;
    const bool composing = m_pDocument->GetEditMode() == EditMode::Composition;
    button->SetWindowText(composing ? "Editing Composition" : "Edit Composition");
    button->m_active = composing ? TRUE : FALSE;
    button->m_toggleLook = TRUE;
    button->update();
}

// ---------------------------------------------------------------- notifications

void CCompositionPanelDlg::OnHScroll(int code, int value, CWnd* sender)
{
    // The preview reports through the scroll notification too. A hover change only relights the
    // edit button; its other codes switch to composition editing, as a click on that button does.
    if (sender && sender == &m_preview) {
        if (code == CImagePreviewWnd::kHoverChanged) {
            if (auto* button = dynamic_cast<CSkinButton*>(GetControl(kEditComposition))) {
                const bool composing = m_pDocument && m_pDocument->GetEditMode() == EditMode::Composition;
                // Lit while the pointer is over the preview or pressing it, and for as long as
                // composition mode lasts.
                button->m_active = (m_preview.IsHovered() || m_preview.IsPressed() || composing) ? TRUE : FALSE;
                button->m_toggleLook = TRUE;
                button->update();
            }
        } else if (m_pDocument) {
            UpdateEditButton();
            m_pDocument->SetEditMode(EditMode::Composition);
            FocusView();
        }
    } else if (code == SB_THUMBTRACK) {
        // Nothing is written to the object during the drag, only the arrow is moved. The values
        // wait for SB_ENDSCROLL, so a release makes one undo step and one re-blend instead of one
        // for each position passed.
        if (m_pDocument && sender && GetControlIdFromHandle(sender) != 0) {
            const QPoint corner = sender->mapToGlobal(QPoint(0, 0));
            m_pDocument->ShowPointerArrow(corner.x(), corner.y() + 12);
        }
    } else if (code == SB_ENDSCROLL) {
        OnSliderReleased(GetControlIdFromHandle(sender));
    }
    // The base class gets the message as well, after the pane's own handling.
    CPaneDialog::OnHScroll(code, value, sender);
}

void CCompositionPanelDlg::OnSliderReleased(int id)
{
    CComposition* comp = EditedComposition();
    if (!comp)
        return;
    CWaitCursor wait;
    // Comes before the selection test, so a release with nothing selected returns to the draft
    // too.
    m_pDocument->BackToDraft();
    // Without a selection the composition would ignore the values: no step, no re-blend.
    if (!comp->GetSelectedObject())
        return;
    // One placement step for the whole change: the pane's values, all of them, go to the object.
    m_pDocument->Edit(EditUndo::Placement, [&] {
        // The slider shows ten times the object's depth: 7 is shown as 70, and the whole-number
        // division stores 75 as 7. As every slider is written here, the values shown must be those
        // of the selected object, which the reload at each change of selection provides.
        comp->SetSelectedBlendDepth(GetSliderPos(kDepthSlider) / 10);
        comp->SetSelectedOpacity(GetSliderPos(kOpacitySlider));
        comp->SetSelectedAmbient(GetSliderPos(kAmbientSlider));
        comp->SetSelectedSpareValue(0);
        const int focus = comp->GetSelectedFocus();
        comp->SetSelectedFocus(GetSliderPos(kFocusSlider));
        // Compares what the object held before with what it holds now, so the label and the lens
        // button are refreshed only when the stored focus really moved.
        if (comp->GetSelectedFocus() != focus)
            UpdateLensLabel();
        // Shadow and offset go in together, so both sliders are read whichever of them was
        // released.
        comp->SetSelectedShadow(GetSliderPos(kShadowSlider), GetSliderPos(kShadowOffsetSlider));
    });
    m_pDocument->Reblend("");
    m_pDocument->UpdateAllViews();
    // A value typed into the slider's box keeps the keyboard there until Enter, Tab or a click
    // elsewhere: the next character belongs to the box, not to the view's shortcuts.
    if (!IsTypingInto(id))
        FocusView();
}

void CCompositionPanelDlg::wheelEvent(QWheelEvent* event)
{
    // The wheel over a number box turns its slider; over a slider the slider takes it itself.
    const QPoint g = event->globalPosition().toPoint();
    const CPoint screen(g.x(), g.y());
    // Clamped before the cast to 16 bits: 40000 becomes 32767, where a bare cast would wrap to a
    // negative number and reverse the direction.
    const short delta = static_cast<short>(std::clamp(event->angleDelta().y(), -32768, 32767));
    for (int slider : {kDepthSlider, kOpacitySlider, kAmbientSlider, kFocusSlider})
        ForwardWheelToSlider(slider, 0, delta, screen);
    for (int edit : {kDepthEdit, kOpacityEdit, kAmbientEdit, kFocusEdit})
        ForwardWheelToEdit(edit, 0, delta, screen);
    // Accepted whether or not a control used it, so the wheel does not travel on to the parent
    // widget.
    event->accept();
}

// Tells whether the keyboard is in the number box of the given slider. Focus on a widget inside
// the box counts as well, and a slider without a box gives false.
bool CCompositionPanelDlg::IsTypingInto(int sliderId) const
{
    const QWidget* focused = QApplication::focusWidget();
    for (const SliderSetup& s : kSliders)
        if (s.slider == sliderId && s.edit)
            if (const CWnd* edit = GetControl(s.edit))
                return focused && (focused == edit || edit->isAncestorOf(focused));
    return false;
}

bool CCompositionPanelDlg::OnCommand(int id, int notifyCode, CWnd* sender)
{
    // Other notifications, and commands that come without a control, are left to the base class.
    if (notifyCode != BN_CLICKED || !sender)
        return CPaneDialog::OnCommand(id, notifyCode, sender);
    // Gives the keyboard back to the view after the command, so that its shortcuts work again
    // after a click on the pane.
    auto send = [this](unsigned command) {
        SendFrameCommand(command);
        FocusView();
    };
    const bool composing = m_pDocument && m_pDocument->GetEditMode() == EditMode::Composition;
    switch (id) {
    case kAddBackdrop: send(ID_ADD_BACKDROP); return true;
    case kEditComposition:
        if (m_pDocument)
            m_pDocument->SetEditMode(EditMode::Composition);
        FocusView();
        return true;
    case kSmudgeFix: OnSmudgeFixBox(); return true;
    case kFixMenu: OnFixMenu(); return true;
    case kLensMenu: OnLensMenu(); return true;
    case kClone: send(ID_CREATE_CLONE); return true;
    case kShadowClone: send(ID_CREATE_SHADOW_CLONE); return true;
    case kResetRotation:
    case kResetSize:
    case kReset3D: ResetPlacement(id); return true;
    case kKnockOutAdd:
    case kKnockOutEdit:
    case kKnockOutRemove:
        // Source editing: the knock-out buttons do nothing, not even return the focus.
        if (composing)
            send(id == kKnockOutAdd ? ID_KNOCKOUT_ADD : id == kKnockOutEdit ? ID_KNOCKOUT_EDIT : ID_KNOCKOUT_REMOVE);
        // Counts as handled in source editing as well, so the base class does not see the ignored
        // click.
        return true;
    default: return CPaneDialog::OnCommand(id, notifyCode, sender);
    }
}

void CCompositionPanelDlg::OnSmudgeFixBox()
{
    CComposition* comp = EditedComposition();
    if (comp) {
        // The click is a toggle: an object with any fix loses it, and one without gets the softer
        // smudge.
        SendFrameCommand(comp->GetSelectedSmudgeFix() != SmudgeFix::Off ? ID_FIX_OFF : ID_FIX_SOFTER_SMUDGE);
        FocusView();
    }
    // The box shows the object's fix, not the click.
    LoadObjectParameters();
}

// Opens a popup at the top right corner of the button, or of the pane when there is no such
// button. Returns the chosen command, or 0 when the menu is dismissed or its resource cannot be
// loaded.
unsigned CCompositionPanelDlg::ChooseFromMenu(unsigned menuId, const std::set<unsigned>& checked, int buttonId)
{
    CPoint at;
    if (CWnd* button = GetControl(buttonId)) {
        const QPoint corner = button->mapToGlobal(QPoint(button->width(), 0));
        at = CPoint(corner.x(), corner.y());
    } else {
        const QPoint corner = mapToGlobal(QPoint(width(), 0));
        at = CPoint(corner.x(), corner.y());
    }
    // A chooser that has been set answers in place of the menu, given the same marks and position,
    // and no popup is opened.
    if (m_chooseFromMenu)
        return m_chooseFromMenu(menuId, checked, at);
    CMenuResource res;
    if (!CMenuResource::Load(menuId, res) || res.popups.empty())
        return 0;
    QMenu menu(this);
    // Only the first popup of the resource is used; its items become the menu's top level.
    for (const CMenuResource::Item& item : res.popups.front().children) {
        if (item.separator) {
            menu.addSeparator();
            continue;
        }
        QAction* a = menu.addAction(QString::fromStdString(item.text));
        a->setData(item.id);
        a->setEnabled(!item.grayed);
        a->setCheckable(checked.count(item.id) != 0);
        a->setChecked(checked.count(item.id) != 0);
    }
    // Waits in an event loop of its own until the menu closes. The actions belong to the menu, so
    // the id is read before the menu goes out of scope.
    QAction* chosen = menu.exec(QPoint(at.x, at.y));
    return chosen ? chosen->data().toUInt() : 0;
}

void CCompositionPanelDlg::OnFixMenu()
{
    CComposition* comp = m_pDocument ? m_pDocument->GetComposition() : nullptr;
    if (!comp)
        return;
    std::set<unsigned> checked;
    // The fix number is the index into the command table, tested because other values have no
    // item. Feathering is marked independently: fix 5 with a feather of 2 ticks both ID_FIX_HALO
    // and ID_FIX_FEATHER_MASK.
    const int fix = static_cast<int>(comp->GetSelectedSmudgeFix());
    if (fix >= 0 && fix < static_cast<int>(kFixCommands.size()))
        checked.insert(kFixCommands[fix]);
    if (comp->GetSelectedFeatherFix() > 0)
        checked.insert(ID_FIX_FEATHER_MASK);
    const unsigned chosen = ChooseFromMenu(kFixMenuResource, checked, kFixMenu);
    // The frame carries out the choice, unlike the lens menu's, which is applied to the
    // composition directly.
    if (chosen)
        SendFrameCommand(chosen);
    FocusView();
}

void CCompositionPanelDlg::OnLensMenu()
{
    CComposition* comp = m_pDocument ? m_pDocument->GetComposition() : nullptr;
    if (!comp)
        return;
    std::set<unsigned> checked;
    const int kind = comp->GetSelectedBlurMode();
    if (kind >= 0 && kind < static_cast<int>(kLensCommands.size()))
        checked.insert(kLensCommands[kind]);
    const int focus = comp->GetSelectedFocus();
    const unsigned chosen = ChooseFromMenu(kLensMenuResource, checked, kLensMenu);
    // The index of the matching command is the blur mode itself, so the third item gives mode 2.
    // Without a selection, or when the object already has that mode, nothing is written.
    for (std::size_t i = 0; i < kLensCommands.size(); ++i) {
        if (chosen == kLensCommands[i] && comp->GetSelectedObject() &&
            comp->GetSelectedBlurMode() != static_cast<int>(i))
            m_pDocument->Edit(EditUndo::None, [&] { comp->SetSelectedBlurMode(static_cast<int>(i)); });
    }
    UpdateLensLabel();
    // The blur kind has no effect at a focus of 0 or above, so there the choice is stored without
    // a re-blend.
    if (comp->GetSelectedObject() && focus < 0) {
        m_pDocument->Reblend("");
        m_pDocument->UpdateAllViews();
    }
    FocusView();
}

// The reset buttons are the view's reset commands: the same undo step, re-blend and display.
// Without a selected object there is nothing to reset, and the draft is re-blended all the same.
void CCompositionPanelDlg::ResetPlacement(int id)
{
    CComposition* comp = EditedComposition();
    // In source editing the click ends here, and the focus is not given back to the view.
    if (!comp)
        return;
    if (comp->GetSelectedObject()) {
        SendFrameCommand(id == kResetRotation ? ID_RESET_ROTATION : id == kResetSize ? ID_RESET_SIZE : ID_RESET_3D);
    } else {
        CWaitCursor wait;
        m_pDocument->Reblend(id == kResetRotation ? "Resetting Rotation"
                             : id == kResetSize   ? "Resetting Size"
                                                  : "Resetting 3D Transformation");
        m_pDocument->UpdateAllViews();
    }
    FocusView();
}
