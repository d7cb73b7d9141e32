/*
 * Connects the object and backdrop commands of composition editing to the composition and the
 * workspace. Each command id gets a handler and an update rule. Handlers that change the selected
 * object take the composition from SelectionInComposition and leave it alone when that gives null;
 * otherwise they make the change inside the view's Edit or TryEdit, so that it counts as an edit
 * of the project, and then refresh the view. Copying an object, a knock-out mask or a light keeps
 * just an id or an index, so paste works from the original as it is at that moment. The copied
 * mask of source editing is held by the workspace instead.
 */
#include "docview/ViewObjectCommands.h"

#include "docview/CommandRule.h"

#include "docview/ViewCommandHost.h"

#include "composition/CompObject.h"
#include "composition/Composition.h"
#include "composition/ObjectList.h"
#include "composition/StageLights.h"
#include "composition/WaitCursor.h"
#include "masking/GuideOverlayResult.h"
#include "masking/SourceWorkspace.h"
#include "platform/base/CmdUI.h"
#include "platform/base/CommandIds.h"
#include "platform/qt/MessageBox.h"

#include <functional>
#include <utility>

namespace {

const char* const kAddKnockOutQuestion =
    "Add Knock-Out Mask?\nThe Object Doesn't Have Knock-Out Mask. Do you want to add new Knock-Out Mask?";
const char* const kRemoveKnockOutQuestion = "Remove Knock-Out Mask?\nDo you want to completely remove the Knock-Out Mask?";
const char* const kPastedObjectGone = "Object no longer exist.\nThe object that has been copied in clipboard no longer "
                                      "exist. The Paste operation cannot paste deleted object.";

// One row serves one fix command, whose fix and caption go to SetSmudgeFix. Off and the feather
// mask have no row: Off never shows a caption of its own, and the feather mask is a separate
// switch beside the fix in use.
struct FixCommand {
    unsigned id;
    SmudgeFix fix;
    const char* caption;
};
constexpr FixCommand kFixCommands[] = {
    {ID_FIX_HARD_SMUDGE, SmudgeFix::HardSmudge, "Adding Smudge Fix (Hard)"},
    {ID_FIX_SOFTER_SMUDGE, SmudgeFix::SofterSmudge, "Adding Smudge Fix (Softer)"},
    {ID_FIX_SOFT_SMUDGE, SmudgeFix::SoftSmudge, "Adding Smudge Fix (Soft)"},
    {ID_FIX_HARD_MASK, SmudgeFix::HardMask, "Adding Smudge Fix (Hard Mask)"},
    {ID_FIX_HALO, SmudgeFix::Halo, "Adding Smudge Fix (Halo)"},
};

} // namespace

CViewObjectCommands::CViewObjectCommands(IViewCommandHost& view) : m_view(view)
{
    RegisterCommands();
    RegisterUpdates();
}

bool CViewObjectCommands::HasSelection() const
{
    // Looks only at the id, in either edit mode, because it serves the update rules, which add the
    // mode themselves where it matters. The handlers go through SelectionInComposition, which also
    // wants the object to be found.
    CComposition* c = m_view.Composition();
    return c && c->m_nSelectedId > 0;
}

void CViewObjectCommands::ForgetCopies()
{
    m_nCopiedKnockOutId = 0;
    m_nCopiedObjectId = 0;
    // Light indices count from 0, so "none" has to be -1 here, while object ids can use 0 for it.
    m_nCopiedLight = -1;
}

void CViewObjectCommands::RegisterCommands()
{
    auto on = [this](unsigned id, void (CViewObjectCommands::*handler)()) {
        CCmdTarget::OnCommand(id, [this, handler](unsigned) { (this->*handler)(); });
    };

    // Placement changes: one undo step, the change, a re-blend.
    struct Placement {
        unsigned id;
        void (CComposition::*change)();
        const char* caption;
    };
    const Placement placements[] = {
        {ID_FLIP_HORIZONTAL, &CComposition::FlipSelectedHorizontal, " Horizontal Flip "},
        {ID_FLIP_VERTICAL, &CComposition::FlipSelectedVertical, " Vertical Flip "},
        {ID_RESET_ROTATION, &CComposition::ResetSelectedRotation, "Resetting Rotation"},
        {ID_RESET_SIZE, &CComposition::ResetSelectedSize, "Resetting Size"},
        {ID_RESET_3D, &CComposition::ResetSelected3DTransform, "Resetting 3D Transformation"},
    };
    // The row is captured by copy: the table is a local of this function, and the command runs
    // after the function has ended.
    for (const Placement& p : placements)
        CCmdTarget::OnCommand(p.id, [this, p](unsigned) { ChangePlacement(p.change, p.caption); });
    // Position is not in the table because its reset needs the sizes of the image and of the drawn
    // object, and re-blends one rectangle instead of the whole image.
    on(ID_RESET_POSITION, &CViewObjectCommands::OnResetPosition);

    struct Arrange {
        unsigned id;
        // The result tells whether the order changed, which the void placement changes above
        // cannot do. ArrangeSelected hands it to TryEdit.
        bool (CComposition::*move)();
        const char* caption;
    };
    const Arrange arranges[] = {
        {ID_BRING_FORWARD, &CComposition::BringSelectedForward, "Bringing Forward"},
        {ID_SEND_BACKWARD, &CComposition::SendSelectedBackward, "Sending Backward"},
        {ID_BRING_TO_FRONT, &CComposition::BringSelectedToFront, "Moving to Top"},
        {ID_SEND_TO_BACK, &CComposition::SendSelectedToBack, "Moving to Bottom"},
    };
    for (const Arrange& a : arranges)
        CCmdTarget::OnCommand(a.id, [this, a](unsigned) { ArrangeSelected(a.move, a.caption); });

    on(ID_CREATE_CLONE, &CViewObjectCommands::OnCreateClone);
    on(ID_CREATE_SHADOW_CLONE, &CViewObjectCommands::OnCreateShadowClone);
    on(ID_KNOCKOUT_ADD, &CViewObjectCommands::OnAddKnockOut);
    on(ID_KNOCKOUT_EDIT, &CViewObjectCommands::OnEditKnockOut);
    on(ID_KNOCKOUT_REMOVE, &CViewObjectCommands::OnRemoveKnockOut);
    on(ID_KNOCKOUT_COPY, &CViewObjectCommands::OnCopyKnockOut);
    on(ID_KNOCKOUT_PASTE, &CViewObjectCommands::OnPasteKnockOut);
    on(ID_EDIT_COPY, &CViewObjectCommands::OnEditCopy);
    on(ID_EDIT_PASTE, &CViewObjectCommands::OnEditPaste);
    on(ID_HIDE_OBJECT, &CViewObjectCommands::OnHideObject);
    on(ID_LOCK_OBJECT, &CViewObjectCommands::OnLockObject);
    on(ID_FULL_LOCK_OBJECT, &CViewObjectCommands::OnFullLockObject);
    on(ID_SHOW_ALL, &CViewObjectCommands::OnShowAll);
    for (const FixCommand& f : kFixCommands)
        CCmdTarget::OnCommand(f.id, [this, f](unsigned) { SetSmudgeFix(f.fix, f.caption); });
    CCmdTarget::OnCommand(ID_FIX_OFF, [this](unsigned) { SetSmudgeFix(SmudgeFix::Off, ""); });
    on(ID_FIX_FEATHER_MASK, &CViewObjectCommands::OnFeatherFix);
    on(ID_BACKDROP_TO_SOURCE, &CViewObjectCommands::OnBackdropToSource);
    // The second argument picks the operation: -1 turns by the angle, while 0 and 1 flip and leave
    // the angle unused. The counterclockwise quarter turn is given as 270 degrees, so one turn
    // each way adds up to 360 and brings the picture back.
    CCmdTarget::OnCommand(ID_BACKDROP_ROTATE_CW, [this](unsigned) { TurnBackdrop(90, -1); });
    CCmdTarget::OnCommand(ID_BACKDROP_ROTATE_CCW, [this](unsigned) { TurnBackdrop(270, -1); });
    CCmdTarget::OnCommand(ID_BACKDROP_FLIP_HORIZONTAL, [this](unsigned) { TurnBackdrop(0, 0); });
    CCmdTarget::OnCommand(ID_BACKDROP_FLIP_VERTICAL, [this](unsigned) { TurnBackdrop(0, 1); });
}

void CViewObjectCommands::RegisterUpdates()
{
    // Commands on the selected object.
    auto selected = [this](CCmdUI& ui) {
        if (m_view.Document())
            ui.Enable(m_view.IsComposition() && HasSelection());
    };
    for (unsigned id :
         {ID_FLIP_HORIZONTAL, ID_FLIP_VERTICAL, ID_BRING_FORWARD, ID_SEND_BACKWARD, ID_BRING_TO_FRONT, ID_SEND_TO_BACK,
          ID_CREATE_CLONE, ID_CREATE_SHADOW_CLONE, ID_RESET_ROTATION, ID_RESET_SIZE, ID_RESET_3D, ID_RESET_POSITION})
        OnUpdateCommand(id, selected);
    RegisterFixUpdates();
    OnUpdateCommand(ID_KNOCKOUT_ADD, [this](CCmdUI& ui) {
        // HasSelection() has to stand before the mask test: it is false when there is no
        // composition, and && then stops before Composition() is dereferenced.
        if (m_view.Document())
            ui.Enable(m_view.IsComposition() && HasSelection() && !m_view.Composition()->SelectedHasKnockOutMask());
    });
    for (unsigned id : {ID_KNOCKOUT_EDIT, ID_KNOCKOUT_REMOVE, ID_KNOCKOUT_COPY})
        OnUpdateCommand(id, [this](CCmdUI& ui) {
            if (m_view.Document())
                ui.Enable(m_view.IsComposition() && HasSelection() && m_view.Composition()->SelectedHasKnockOutMask());
        });
    OnUpdateCommand(ID_KNOCKOUT_PASTE, [this](CCmdUI& ui) {
        if (m_view.Document())
            ui.Enable(m_view.IsComposition() && HasSelection() && m_nCopiedKnockOutId != 0);
    });
    OnUpdateCommand(ID_HIDE_OBJECT, [this](CCmdUI& ui) {
        if (!m_view.Document())
            return;
        ui.Enable(m_view.IsComposition() && HasSelection());
        ui.SetCheck(HasSelection() && m_view.Composition()->IsSelectedHidden() ? 1 : 0);
    });
    OnUpdateCommand(ID_LOCK_OBJECT, [this](CCmdUI& ui) {
        if (!m_view.Document())
            return;
        ui.Enable(m_view.IsComposition() && HasSelection());
        // Lock and Full Lock never show a check mark together. When both getters are true, this
        // item stays unmarked and Full Lock carries the mark; when only IsSelectedLocked() is
        // true, the mark is here.
        ui.SetCheck(HasSelection() && m_view.Composition()->IsSelectedLocked() &&
                    !m_view.Composition()->IsSelectedFullLocked());
    });
    OnUpdateCommand(ID_FULL_LOCK_OBJECT, [this](CCmdUI& ui) {
        if (!m_view.Document())
            return;
        ui.Enable(m_view.IsComposition() && HasSelection());
        ui.SetCheck(HasSelection() && m_view.Composition()->IsSelectedFullLocked() ? 1 : 0);
    });
    OnUpdateCommand(ID_EDIT_COPY, [this](CCmdUI& ui) {
        // In source editing the mask is copied, and with the light tool the selected light, so
        // neither case asks for a selected object.
        if (m_view.Document())
            ui.Enable(m_view.IsSource() || m_view.CurrentTool() == StageLights || HasSelection());
    });
    OnUpdateCommand(ID_EDIT_PASTE, [this](CCmdUI& ui) {
        const IViewDocument* doc = m_view.Document();
        if (!doc)
            return;
        if (m_view.IsSource())
            ui.Enable(doc->HasCopiedMask());
        else
            ui.Enable(m_view.CurrentTool() == StageLights ? m_nCopiedLight >= 0 : m_nCopiedObjectId != 0);
    });
    // Always enabled.
    OnUpdateCommand(ID_SHOW_ALL, [](CCmdUI&) {});
    for (unsigned id : {ID_BACKDROP_TO_SOURCE, ID_BACKDROP_ROTATE_CW, ID_BACKDROP_ROTATE_CCW,
                        ID_BACKDROP_FLIP_HORIZONTAL, ID_BACKDROP_FLIP_VERTICAL})
        OnUpdateCommand(id, [this](CCmdUI& ui) {
            // The backdrop is not an object of the list, so composition editing is enough and no
            // selection is asked for.
            if (m_view.Document())
                ui.Enable(m_view.IsComposition());
        });
}

void CViewObjectCommands::RegisterFixUpdates()
{
    auto rule = [this](unsigned id, std::function<bool()> enabled, std::function<bool()> checked) {
        OnUpdateCommand(id, CommandRule(m_view, std::move(enabled), std::move(checked)));
    };
    auto selected = [this] { return m_view.IsComposition() && HasSelection(); };
    auto comp = [this] { return m_view.Composition(); };

    // Blend-depth fixes of the selected object: one check mark for the fix in use.
    const std::pair<unsigned, SmudgeFix> fixes[] = {
        {ID_FIX_OFF, SmudgeFix::Off},          {ID_FIX_HARD_SMUDGE, SmudgeFix::HardSmudge},
        {ID_FIX_SOFTER_SMUDGE, SmudgeFix::SofterSmudge}, {ID_FIX_SOFT_SMUDGE, SmudgeFix::SoftSmudge},
        {ID_FIX_HARD_MASK, SmudgeFix::HardMask}, {ID_FIX_HALO, SmudgeFix::Halo}};
    // The name f is needed because a structured binding such as fix cannot be captured by a plain
    // [=] before C++20. The helper lambdas are copied into the rule too, as they are locals of
    // this function. Calling selected() first also makes sure comp() is not null.
    for (const auto& [id, fix] : fixes)
        rule(id, selected, [=, f = fix] { return selected() && comp()->GetSelectedSmudgeFix() == f; });
    rule(ID_FIX_FEATHER_MASK, selected, [=] { return selected() && comp()->GetSelectedFeatherFix() > 0; });
}

// The composition when the view is in composition editing with a selected object.
CComposition* CViewObjectCommands::SelectionInComposition() const
{
    CComposition* comp = m_view.Composition();
    // Asks for the object itself and not just a positive id, so a caller that gets a composition
    // back can rely on a selected object.
    return comp && m_view.IsComposition() && comp->GetSelectedObject() ? comp : nullptr;
}

// The placement commands, also the composition pane's reset buttons. The re-blend puts the draft
// in place of a full-resolution render; the view's flag stays until Back to Draft.
void CViewObjectCommands::ChangePlacement(void (CComposition::*change)(), const char* caption)
{
    CComposition* comp = SelectionInComposition();
    if (!comp)
        return;
    CWaitCursor wait;
    m_view.Edit(EditUndo::Placement, [&] { (comp->*change)(); });
    // The empty rectangle asks for the whole image, since a flip, a turn or a new size can alter
    // more than the area the object covered before.
    m_view.ReblendWithProgress(CRect(), caption);
    m_view.Invalidate();
}

void CViewObjectCommands::OnResetPosition()
{
    CComposition* comp = SelectionInComposition();
    CCompObject* object = comp ? comp->GetSelectedObject() : nullptr;
    if (!object)
        return;
    CWaitCursor wait;
    // Taken before the edit, so this is the place the object is moved away from; afterwards
    // GetSelectedRect() would follow the new offsets.
    const CRect area = m_view.ImageRectToView(comp->GetSelectedRect());
    m_view.Edit(EditUndo::Placement, [&] {
        const int W = comp->m_main.GetWidth(), H = comp->m_main.GetHeight();
        const int w = object->m_rendered.GetWidth(), h = object->m_rendered.GetHeight();
        // Offsets are fractions of the composition's size, measured to the object's top left
        // corner. With W = 800 and w = 200 the corner goes to 400 - 100 = 300, stored as 300 / 800
        // = 0.375. An object wider than the image gets a negative offset: w = 1000 gives 400 - 500
        // = -100, stored as -0.125. The halves are whole pixels, and only the last division is
        // done in floating point. The test keeps an empty image from dividing by zero; the offsets
        // then stay as they were.
        if (W > 0 && H > 0) {
            object->m_dOffsetX = static_cast<double>(W / 2 - w / 2) / W;
            object->m_dOffsetY = static_cast<double>(H / 2 - h / 2) / H;
        }
        object->MarkChanged();
    });
    m_view.ReblendWithProgress(area, "Resetting Position");
    m_view.Invalidate();
}

void CViewObjectCommands::ArrangeSelected(bool (CComposition::*move)(), const char* caption)
{
    CComposition* comp = SelectionInComposition();
    if (!comp)
        return;
    CWaitCursor wait;
    // The composition records its own depth-order step when the object moves.
    if (m_view.TryEdit([&] { return (comp->*move)(); })) {
        // Reached only when the move returned true. Otherwise the picture and the order of the
        // sources are the same as before, and neither the re-blend nor the notice to the document
        // is needed.
        m_view.ReblendWithProgress(CRect(), caption);
        m_view.Document()->SourcesChanged();
    }
    m_view.Invalidate();
}

void CViewObjectCommands::OnCreateClone()
{
    CComposition* comp = SelectionInComposition();
    CSourceWorkspace* workspace = m_view.Workspace();
    if (!comp || !workspace)
        return;
    m_view.ShowHelpTopic("clone");
    CWaitCursor wait;
    const CRect area = m_view.ImageRectToView(comp->GetSelectedRect());
    int clone = 0;
    // The new id is assigned inside the edit and read after it, and only a positive one means that
    // a clone was made. Until SelectById runs, the selection still names the original.
    if (m_view.TryEdit([&] { return (clone = workspace->CreateClone(comp->m_nSelectedId)) > 0; })) {
        m_view.ReblendWithProgress(area, "Creating Clone");
        comp->SelectById(clone);
        m_view.ShowShortNotice("New Clone");
    }
    m_view.Invalidate();
}

void CViewObjectCommands::OnCreateShadowClone()
{
    CComposition* comp = SelectionInComposition();
    CSourceWorkspace* workspace = m_view.Workspace();
    if (!comp || !workspace)
        return;
    m_view.ShowHelpTopic("shadowclone");
    const CRect area = m_view.ImageRectToView(comp->GetSelectedRect());
    CWaitCursor wait;
    int shadow = 0;
    if (m_view.TryEdit([&] {
            shadow = workspace->CreateShadowClone(comp->m_nSelectedId, comp->m_main.GetWidth(),
                                                  comp->m_main.GetHeight());
            return shadow > 0;
        })) {
        comp->InvalidateCache();
        m_view.ReblendWithProgress(area, "Creating Shadow Clone");
        comp->SelectById(shadow);
        m_view.ShowShortNotice("Shadow Clone");
        // The thumbnail comes after SelectById, because GetSelectedIndex() must already give the
        // shadow's place and not the original's.
        m_view.Document()->SelectThumbnail(comp->GetSelectedIndex());
    }
    m_view.Invalidate();
}

// ---------------------------------------------------------------- knock-out mask

void CViewObjectCommands::OnAddKnockOut()
{
    CComposition* comp = SelectionInComposition();
    if (!comp || comp->SelectedHasKnockOutMask())
        return;
    // The result is not needed here, because OnEditKnockOut tests for the mask again: once the
    // mask exists, it goes straight to editing without asking its question.
    m_view.TryEdit([&] { return comp->CreateSelectedKnockOutMask(); });
    OnEditKnockOut();
    m_view.ShowHelpTopic("addknockout");
    m_view.Invalidate();
}

void CViewObjectCommands::OnEditKnockOut()
{
    if (!m_view.Document())
        return;
    // In source editing the same command leads back to the composition. This comes before the
    // selection test below, which would give null in source editing and end the handler.
    if (m_view.IsSource()) {
        m_view.Document()->SetEditMode(IViewDocument::EditComposition);
        return;
    }
    CComposition* comp = SelectionInComposition();
    CSourceWorkspace* workspace = m_view.Workspace();
    if (!comp || !workspace)
        return;
    if (!comp->SelectedHasKnockOutMask()) {
        if (AfxMessageBox(kAddKnockOutQuestion, MB_YESNO) != IDYES)
            return;
        if (!m_view.TryEdit([&] { return comp->CreateSelectedKnockOutMask(); }))
            return;
    }
    // The id is read before the edit mode changes, so the mask edit begins on this object whatever
    // the switch does to the selection.
    const int id = comp->m_nSelectedId;
    m_view.Document()->SetEditMode(IViewDocument::EditSource);
    m_view.SetStatusPrompt("Editing Knock-Out Mask");
    workspace->BeginKnockOutEdit(id, comp->m_pBackdrop, comp->m_nWorkWidth, comp->m_nWorkHeight,
                                 comp->m_strBackdropFile);
    // Set again: the panes show the knock-out edit.
    m_view.Document()->SetEditMode(IViewDocument::EditSource);
    m_view.ShowTransientMessage("Knock-Out Mask");
    m_view.Invalidate();
    m_view.ShowHelpTopic("addknockout");
}

void CViewObjectCommands::OnRemoveKnockOut()
{
    CComposition* comp = SelectionInComposition();
    if (!comp || !comp->SelectedHasKnockOutMask())
        return;
    if (AfxMessageBox(kRemoveKnockOutQuestion, MB_YESNO) != IDYES)
        return;
    CWaitCursor wait;
    m_view.Edit(EditUndo::None, [&] { comp->RemoveSelectedKnockOutMask(); });
    // The same object stays selected; the notice is sent because what is known about it, whether
    // it has a knock-out mask, has changed.
    m_view.Document()->SelectionChanged();
    m_view.Invalidate();
}

void CViewObjectCommands::OnCopyKnockOut()
{
    CComposition* comp = SelectionInComposition();
    // Only the id is remembered and no mask data is copied, so a paste uses the mask this object
    // has at that later time. When the selected object has no mask, the id from an earlier copy
    // stays.
    if (comp && comp->SelectedHasKnockOutMask())
        m_nCopiedKnockOutId = comp->m_nSelectedId;
}

void CViewObjectCommands::OnPasteKnockOut()
{
    CComposition* comp = SelectionInComposition();
    if (!comp || m_nCopiedKnockOutId == 0)
        return;
    CWaitCursor wait;
    m_view.TryEdit([&] { return comp->PasteKnockOutMask(m_nCopiedKnockOutId); });
    m_view.Invalidate();
}

// ---------------------------------------------------------------- copy and paste

void CViewObjectCommands::OnEditCopy()
{
    CComposition* comp = m_view.Composition();
    if (!comp)
        return;
    if (m_view.CurrentTool() == StageLights) {
        if (comp->m_pStageLights)
            m_nCopiedLight = comp->m_pStageLights->GetSelectedLight();
    } else if (m_view.IsSource()) {
        if (CSourceWorkspace* workspace = m_view.Workspace())
            workspace->CopyMask();
    } else {
        // With nothing selected this clears an earlier copy, and paste is then disabled. Copying a
        // knock-out mask differs here, as it keeps the earlier id.
        m_nCopiedObjectId = comp->GetSelectedObject() ? comp->m_nSelectedId : 0;
    }
}

void CViewObjectCommands::OnEditPaste()
{
    CComposition* comp = m_view.Composition();
    if (!comp)
        return;
    if (m_view.IsSource()) {
        CSourceWorkspace* workspace = m_view.Workspace();
        if (!workspace || !workspace->HasCopiedMask())
            return;
        CGuideOverlayResult(*workspace).DropHairMaskCopy();
        // The workspace records the mask's undo step itself before it pastes.
        m_view.Edit(EditUndo::None, [&] { workspace->PasteMask(); });
        workspace->UpdateWholeDisplay();
        m_view.Document()->MarkCurrentSourceChanged();
        m_view.Invalidate();
        return;
    }
    if (m_view.CurrentTool() == StageLights) {
        if (comp->m_pStageLights && m_nCopiedLight >= 0) {
            m_view.Edit(EditUndo::None, [&] { comp->m_pStageLights->CopyLightSettings(m_nCopiedLight); });
            m_view.Document()->SelectLight(-1);
            m_view.RenderStageLights();
        }
        return;
    }
    if (m_nCopiedObjectId != 0) {
        CWaitCursor wait;
        if (comp->m_pObjects && comp->m_pObjects->ContainsId(m_nCopiedObjectId)) {
            const CRect area = m_view.ImageRectToView(comp->GetObjectRect(m_nCopiedObjectId));
            CSourceWorkspace* workspace = m_view.Workspace();
            int copy = 0;
            if (workspace && m_view.TryEdit([&] { return (copy = workspace->DuplicateObject(m_nCopiedObjectId)) > 0; })) {
                m_view.ReblendWithProgress(area, "Creating New Copy");
                // The new copy becomes the selection, but the remembered id still names the
                // original, so pasting again duplicates the original and not this copy.
                comp->SelectById(copy);
                m_view.ShowShortNotice("New Copy");
            }
        } else {
            // The copied object was deleted since: nothing is pasted.
            AfxMessageBox(kPastedObjectGone, MB_OK);
        }
    }
    m_view.Invalidate();
}

// ---------------------------------------------------------------- visibility and locks

void CViewObjectCommands::OnHideObject()
{
    CComposition* comp = SelectionInComposition();
    if (comp) {
        // The old state is read before the edit because it is used twice: it decides the new value
        // and, after the edit, the caption. Asked again at that point, it would give the opposite
        // answer.
        const bool hidden = comp->IsSelectedHidden();
        const CRect area = m_view.ImageRectToView(comp->GetSelectedRect());
        CWaitCursor wait;
        m_view.Edit(EditUndo::Placement, [&] { comp->SetSelectedHidden(hidden ? 0 : 1); });
        m_view.Document()->SourceThumbnailsChanged(true);
        m_view.ReblendWithProgress(area, hidden ? "Un-Hiding" : "Hiding");
    }
    m_view.Invalidate();
}

void CViewObjectCommands::ToggleLock(bool (CComposition::*isOn)() const, void (CComposition::*set)(int))
{
    CComposition* comp = SelectionInComposition();
    if (!comp)
        return;
    // The getter and the setter passed in must belong to the same lock, as the setter receives the
    // opposite of what the getter reports: on gives 0, off gives 1. No re-blend follows, since a
    // lock does not alter the picture.
    const bool on = (comp->*isOn)();
    CWaitCursor wait;
    m_view.Edit(EditUndo::Placement, [&] { (comp->*set)(on ? 0 : 1); });
    m_view.Document()->SourceThumbnailsChanged(true);
    m_view.Invalidate();
}

void CViewObjectCommands::OnLockObject()
{
    ToggleLock(&CComposition::IsSelectedLocked, &CComposition::SetSelectedLocked);
}

void CViewObjectCommands::OnFullLockObject()
{
    ToggleLock(&CComposition::IsSelectedFullLocked, &CComposition::SetSelectedFullLock);
}

void CViewObjectCommands::OnShowAll()
{
    // The composition is taken directly, without SelectionInComposition, because showing all
    // objects does not depend on one being selected.
    CComposition* comp = m_view.Composition();
    if (!comp || !m_view.IsComposition())
        return;
    CWaitCursor wait;
    m_view.Edit(EditUndo::None, [&] {
        // Undo steps would hide the objects again behind the user's back.
        comp->DestroyUndoList();
        comp->ShowAllObjects();
    });
    m_view.Document()->SourceThumbnailsChanged(false);
    m_view.Invalidate();
}

// ---------------------------------------------------------------- blend-depth fixes

void CViewObjectCommands::SetSmudgeFix(SmudgeFix fix, const char* captionOn)
{
    CComposition* comp = SelectionInComposition();
    if (!comp)
        return;
    CWaitCursor wait;
    // Choosing the fix already in use switches it off, as its menu item works like a check box.
    // With Halo in use, Halo gives Off and the removal caption, while Hard Mask replaces Halo and
    // shows its own caption. Choosing Off gives Off in both cases, so the empty caption registered
    // for it is never shown.
    const SmudgeFix value = comp->GetSelectedSmudgeFix() == fix ? SmudgeFix::Off : fix;
    m_view.Edit(EditUndo::Placement, [&] { comp->SetSelectedSmudgeFix(value); });
    m_view.Document()->ObjectParametersChanged();
    m_view.ReblendWithProgress(CRect(), value != SmudgeFix::Off ? captionOn : "Removing Smudge Fix");
    m_view.Invalidate();
}

void CViewObjectCommands::OnFeatherFix()
{
    CComposition* comp = SelectionInComposition();
    if (!comp)
        return;
    CWaitCursor wait;
    const int on = comp->GetSelectedFeatherFix() == 1 ? 0 : 1;
    m_view.Edit(EditUndo::Placement, [&] { comp->SetSelectedFeatherFix(on); });
    m_view.Document()->ObjectParametersChanged();
    // The feather setting only affects how a smudge fix is drawn. With the fix off the new value
    // is stored for later and the picture is not re-blended.
    if (comp->GetSelectedSmudgeFix() != SmudgeFix::Off)
        m_view.ReblendWithProgress(CRect(), on ? "Feather Mask for Fix" : "Removing Feather mask for Fix");
    m_view.Invalidate();
}

// ---------------------------------------------------------------- the backdrop

void CViewObjectCommands::OnBackdropToSource()
{
    CComposition* comp = m_view.Composition();
    CSourceWorkspace* workspace = m_view.Workspace();
    if (!comp || !workspace || !m_view.IsComposition())
        return;
    // Source editing first; without a backdrop no object is made.
    m_view.Document()->SetEditMode(IViewDocument::EditSource);
    // The view is in source editing from here on, whether or not an object is made. Only an id
    // above zero counts as success for TryEdit.
    m_view.TryEdit([&] {
        return workspace->AddObjectFromBackdrop(comp->m_pBackdrop, comp->m_nWorkWidth, comp->m_nWorkHeight,
                                                comp->m_dExportScale, comp->m_strBackdropFile) > 0;
    });
    m_view.Invalidate();
}

void CViewObjectCommands::TurnBackdrop(int angle, int flip)
{
    CComposition* comp = m_view.Composition();
    if (comp && m_view.IsComposition() && comp->m_pBackdrop) {
        // The zoom stays; the next paint sets the scroll ranges for a picture whose sides swapped.
        m_view.Edit(EditUndo::None, [&] {
            if (flip < 0)
                comp->RotateBackdrop(angle);
            else
                comp->FlipBackdrop(flip);
        });
    }
    m_view.Invalidate();
}
