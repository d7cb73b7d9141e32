// The commands on the selected object as a whole (flips, depth order, clones, knock-out mask,
// hide and lock, blend-depth fixes, resets, copy and paste) and on the backdrop (turns, flips,
// Backdrop -> Source).
#include "docview/CorvalaView.h"

#include "composition/CompObject.h"
#include "composition/Composition.h"
#include "composition/ObjectList.h"
#include "composition/StageLights.h"
#include "composition/WaitCursor.h"
#include "masking/GuideOverlayResult.h"
#include "masking/SourceWorkspace.h"
#include "platform/base/CommandIds.h"
#include "platform/qt/MessageBox.h"

namespace {

// Binds command ids to handlers that change the composition or the source workspace and then bring
// the picture up to date. A typical handler asks SelectionInComposition for the composition and
// leaves on null, reads the old state or rectangle it will need, and makes its change inside Edit
// or TryEdit, which go through the document. After that it re-blends where the picture changed,
// informs the document's panes and invalidates the view. Copying an object, a light or a knock-out
// mask keeps just an id or index in the view, so a paste must look the thing up again.
const char* const kAddKnockOutQuestion =
    "Add Knock-Out Mask?\nThe Object Doesn't Have Knock-Out Mask. Do you want to add new Knock-Out Mask?";
const char* const kRemoveKnockOutQuestion = "Remove Knock-Out Mask?\nDo you want to completely remove the Knock-Out Mask?";
const char* const kPastedObjectGone = "Object no longer exist.\nThe object that has been copied in clipboard no longer "
                                      "exist. The Paste operation cannot paste deleted object.";

// One row per smudge fix command. RegisterObjectCommands turns each into a SetSmudgeFix call; the
// caption is for switching the fix on, as removal has a caption of its own.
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

void CCorvalaView::RegisterObjectCommands()
{
    // Adapts a member function without parameters to the handler signature. The command id is
    // dropped, because each function bound this way serves a single command.
    auto on = [this](unsigned id, void (CCorvalaView::*handler)()) {
        CCmdTarget::OnCommand(id, [this, handler](unsigned) { (this->*handler)(); });
    };

    // Placement changes: one undo step, the change, a re-blend.
    struct Placement {
        unsigned id;
        void (CComposition::*change)();
        const char* caption;
    };
    // Flips and resets that need nothing beyond one call on the composition. Reset Position is
    // bound separately because its handler computes the new offsets itself.
    const Placement placements[] = {
        {ID_FLIP_HORIZONTAL, &CComposition::FlipSelectedHorizontal, " Horizontal Flip "},
        {ID_FLIP_VERTICAL, &CComposition::FlipSelectedVertical, " Vertical Flip "},
        {ID_RESET_ROTATION, &CComposition::ResetSelectedRotation, "Resetting Rotation"},
        {ID_RESET_SIZE, &CComposition::ResetSelectedSize, "Resetting Size"},
        {ID_RESET_3D, &CComposition::ResetSelected3DTransform, "Resetting 3D Transformation"},
    };
    // p is captured by value: the table is local and gone by the time a command arrives, so a
    // captured reference would dangle.
    for (const Placement& p : placements)
        CCmdTarget::OnCommand(p.id, [this, p](unsigned) { ChangePlacement(p.change, p.caption); });
    on(ID_RESET_POSITION, &CCorvalaView::OnResetPosition);

    struct Arrange {
        unsigned id;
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

    on(ID_CREATE_CLONE, &CCorvalaView::OnCreateClone);
    on(ID_CREATE_SHADOW_CLONE, &CCorvalaView::OnCreateShadowClone);
    on(ID_KNOCKOUT_ADD, &CCorvalaView::OnAddKnockOut);
    on(ID_KNOCKOUT_EDIT, &CCorvalaView::OnEditKnockOut);
    on(ID_KNOCKOUT_REMOVE, &CCorvalaView::OnRemoveKnockOut);
    on(ID_KNOCKOUT_COPY, &CCorvalaView::OnCopyKnockOut);
    on(ID_KNOCKOUT_PASTE, &CCorvalaView::OnPasteKnockOut);
    on(ID_EDIT_COPY, &CCorvalaView::OnEditCopy);
    on(ID_EDIT_PASTE, &CCorvalaView::OnEditPaste);
    on(ID_HIDE_OBJECT, &CCorvalaView::OnHideObject);
    on(ID_LOCK_OBJECT, &CCorvalaView::OnLockObject);
    on(ID_FULL_LOCK_OBJECT, &CCorvalaView::OnFullLockObject);
    on(ID_SHOW_ALL, &CCorvalaView::OnShowAll);
    on(ID_RENDER_FULL_RESOLUTION, &CCorvalaView::OnRenderFullResolution);
    // Always enabled.
    for (unsigned id : {ID_SHOW_ALL, ID_RENDER_FULL_RESOLUTION})
        OnUpdateCommand(id, [](CCmdUI&) {});
    for (const FixCommand& f : kFixCommands)
        CCmdTarget::OnCommand(f.id, [this, f](unsigned) { SetSmudgeFix(f.fix, f.caption); });
    // The empty caption is not shown: with Off as the requested fix, SetSmudgeFix ends at Off
    // whatever was set before and uses its removal caption.
    CCmdTarget::OnCommand(ID_FIX_OFF, [this](unsigned) { SetSmudgeFix(SmudgeFix::Off, ""); });
    on(ID_FIX_FEATHER_MASK, &CCorvalaView::OnFeatherFix);
    on(ID_BACKDROP_TO_SOURCE, &CCorvalaView::OnBackdropToSource);
    // For a turn, flip is -1 and the angle counts. For a flip the angle is ignored, and flip is 0
    // for horizontal or 1 for vertical.
    CCmdTarget::OnCommand(ID_BACKDROP_ROTATE_CW, [this](unsigned) { TurnBackdrop(90, -1); });
    CCmdTarget::OnCommand(ID_BACKDROP_ROTATE_CCW, [this](unsigned) { TurnBackdrop(270, -1); });
    CCmdTarget::OnCommand(ID_BACKDROP_FLIP_HORIZONTAL, [this](unsigned) { TurnBackdrop(0, 0); });
    CCmdTarget::OnCommand(ID_BACKDROP_FLIP_VERTICAL, [this](unsigned) { TurnBackdrop(0, 1); });
}

// The composition when the view is in composition editing with a selected object.
CComposition* CCorvalaView::SelectionInComposition() const
{
    CComposition* comp = Composition();
    return comp && IsComposition() && comp->GetSelectedObject() ? comp : nullptr;
}

// Runs the change through the document, which is told the kind of undo step wanted. Without a
// document the change is not run at all.
void CCorvalaView::Edit(EditUndo undo, const std::function<void()>& change)
{
    if (m_pDocument)
        m_pDocument->Edit(undo, change);
}

// Like Edit, for changes that can fail. False also comes back when there is no document; the
// lambda has not run then, so an id it would have set keeps its start value of 0.
bool CCorvalaView::TryEdit(const std::function<bool()>& change)
{
    return m_pDocument && m_pDocument->TryEdit(change);
}

// The placement commands, also the composition pane's reset buttons. The full-resolution render
// gives way to the draft first, as before every pane edit: the re-blend replaces its picture.
void CCorvalaView::ChangePlacement(void (CComposition::*change)(), const char* caption)
{
    CComposition* comp = SelectionInComposition();
    if (!comp)
        return;
    CWaitCursor wait;
    BackToDraft();
    Edit(EditUndo::Placement, [&] { (comp->*change)(); });
    // The empty rectangle lets ReblendWithProgress place its bar over the object as it lies after
    // the change, or across the whole image if that area is under 20 wide or 10 high.
    ReblendWithProgress(CRect(), caption);
    InvalidateErase();
}

// Centers the object by writing its offsets directly, as fractions of the composition's size
// rather than in pixels.
void CCorvalaView::OnResetPosition()
{
    CComposition* comp = SelectionInComposition();
    CCompObject* object = comp ? comp->GetSelectedObject() : nullptr;
    if (!object)
        return;
    CWaitCursor wait;
    // Taken before the move, so the progress bar appears where the object was.
    const CRect area = ImageRectToView(comp->GetSelectedRect());
    Edit(EditUndo::Placement, [&] {
        const int W = comp->m_main.GetWidth(), H = comp->m_main.GetHeight();
        const int w = object->m_rendered.GetWidth(), h = object->m_rendered.GetHeight();
        // Guards the divisions below: an image without width or height leaves the offsets alone.
        if (W > 0 && H > 0) {
            // The halves are whole numbers: W 1001 and w 301 give 500 - 150 = 350, divided by
            // 1001. An object wider than the image gets a negative offset: W 100 and w 300 give
            // -100 / 100 = -1.
            object->m_dOffsetX = static_cast<double>(W / 2 - w / 2) / W;
            object->m_dOffsetY = static_cast<double>(H / 2 - h / 2) / H;
        }
        // The offsets were written straight into the object, so it is marked by hand, before the
        // re-blend reads it.
        object->MarkChanged();
    });
    ReblendWithProgress(area, "Resetting Position");
    InvalidateErase();
}

// A move that returns false causes no re-blend and no source update; the view is redrawn either
// way.
void CCorvalaView::ArrangeSelected(bool (CComposition::*move)(), const char* caption)
{
    CComposition* comp = SelectionInComposition();
    if (!comp)
        return;
    CWaitCursor wait;
    // The composition records its own depth-order step when the object moves.
    if (TryEdit([&] { return (comp->*move)(); })) {
        ReblendWithProgress(CRect(), caption);
        m_pDocument->SourcesChanged();
    }
    InvalidateErase();
}

void CCorvalaView::OnCreateClone()
{
    CComposition* comp = SelectionInComposition();
    CSourceWorkspace* workspace = Workspace();
    if (!comp || !workspace)
        return;
    ShowHelpTopic("clone");
    CWaitCursor wait;
    const CRect area = ImageRectToView(comp->GetSelectedRect());
    int clone = 0;
    // The new id is result and success flag in one: 0 or less makes the edit count as failed, and
    // the selection is then left alone.
    if (TryEdit([&] { return (clone = workspace->CreateClone(comp->m_nSelectedId)) > 0; })) {
        ReblendWithProgress(area, "Creating Clone");
        comp->SelectById(clone);
        ShowShortNotice("New Clone");
    }
    InvalidateErase();
}

// Works like OnCreateClone, but the workspace also needs the composition's size, the cache is
// dropped before the re-blend, and the document's thumbnail selection is moved to the shadow.
void CCorvalaView::OnCreateShadowClone()
{
    CComposition* comp = SelectionInComposition();
    CSourceWorkspace* workspace = Workspace();
    if (!comp || !workspace)
        return;
    ShowHelpTopic("shadowclone");
    const CRect area = ImageRectToView(comp->GetSelectedRect());
    CWaitCursor wait;
    int shadow = 0;
    if (TryEdit([&] {
            shadow = workspace->CreateShadowClone(comp->m_nSelectedId, comp->m_main.GetWidth(),
                                                  comp->m_main.GetHeight());
            return shadow > 0;
        })) {
        comp->InvalidateCache();
        ReblendWithProgress(area, "Creating Shadow Clone");
        comp->SelectById(shadow);
        ShowShortNotice("Shadow Clone");
        // The thumbnail goes by index, not by id. The index is read after SelectById, so it
        // belongs to the shadow and not to the original.
        m_pDocument->SelectThumbnail(comp->GetSelectedIndex());
    }
    InvalidateErase();
}

// ---------------------------------------------------------------- knock-out mask

void CCorvalaView::OnAddKnockOut()
{
    CComposition* comp = SelectionInComposition();
    if (!comp || comp->SelectedHasKnockOutMask())
        return;
    TryEdit([&] { return comp->CreateSelectedKnockOutMask(); });
    OnEditKnockOut();
    ShowHelpTopic("addknockout");
    InvalidateErase();
}

// Works as a toggle: during source editing it returns to the composition, otherwise it opens the
// selected object's mask, creating one after a question if there is none.
void CCorvalaView::OnEditKnockOut()
{
    if (!m_pDocument)
        return;
    if (IsSource()) {
        m_pDocument->SetEditMode(IViewDocument::EditComposition);
        return;
    }
    CComposition* comp = SelectionInComposition();
    CSourceWorkspace* workspace = Workspace();
    if (!comp || !workspace)
        return;
    if (!comp->SelectedHasKnockOutMask()) {
        if (AfxMessageBox(kAddKnockOutQuestion, MB_YESNO) != IDYES)
            return;
        if (!TryEdit([&] { return comp->CreateSelectedKnockOutMask(); }))
            return;
    }
    // Read before the mode switch, so the edit opens on the object selected in the composition
    // even if the switch touches the selection.
    const int id = comp->m_nSelectedId;
    m_pDocument->SetEditMode(IViewDocument::EditSource);
    SetStatusPrompt("Editing Knock-Out Mask");
    workspace->BeginKnockOutEdit(id, comp->m_pBackdrop, comp->m_nWorkWidth, comp->m_nWorkHeight,
                                 comp->m_strBackdropFile);
    // Set again: the panes show the knock-out edit.
    m_pDocument->SetEditMode(IViewDocument::EditSource);
    ShowTransientMessage("Knock-Out Mask");
    InvalidateErase();
    ShowHelpTopic("addknockout");
}

void CCorvalaView::OnRemoveKnockOut()
{
    CComposition* comp = SelectionInComposition();
    if (!comp || !comp->SelectedHasKnockOutMask())
        return;
    if (AfxMessageBox(kRemoveKnockOutQuestion, MB_YESNO) != IDYES)
        return;
    CWaitCursor wait;
    Edit(EditUndo::None, [&] { comp->RemoveSelectedKnockOutMask(); });
    m_pDocument->SelectionChanged();
    InvalidateErase();
}

// Keeps the owner's id, not the mask itself. If the selected object has no mask, nothing is stored
// and an earlier copy stays in force.
void CCorvalaView::OnCopyKnockOut()
{
    CComposition* comp = SelectionInComposition();
    if (comp && comp->SelectedHasKnockOutMask())
        m_nCopiedKnockOutId = comp->m_nSelectedId;
}

void CCorvalaView::OnPasteKnockOut()
{
    CComposition* comp = SelectionInComposition();
    if (!comp || m_nCopiedKnockOutId == 0)
        return;
    CWaitCursor wait;
    TryEdit([&] { return comp->PasteKnockOutMask(m_nCopiedKnockOutId); });
    InvalidateErase();
}

// ---------------------------------------------------------------- copy and paste

void CCorvalaView::OnEditCopy()
{
    CComposition* comp = Composition();
    if (!comp)
        return;
    // What is copied depends on tool and mode: the light's index with the Stage Lights tool, the
    // mask in source editing, otherwise the selected object's id.
    if (m_nTool == StageLights) {
        if (comp->m_pStageLights)
            m_nCopiedLight = comp->m_pStageLights->GetSelectedLight();
    } else if (IsSource()) {
        if (CSourceWorkspace* workspace = Workspace())
            workspace->CopyMask();
    } else {
        // Copying with nothing selected stores 0, which clears the earlier copy and makes the
        // object paste do nothing.
        m_nCopiedObjectId = comp->GetSelectedObject() ? comp->m_nSelectedId : 0;
    }
}

void CCorvalaView::OnEditPaste()
{
    CComposition* comp = Composition();
    if (!comp)
        return;
    if (IsSource()) {
        CSourceWorkspace* workspace = Workspace();
        if (!workspace || !workspace->HasCopiedMask())
            return;
        CGuideOverlayResult(*workspace).DropHairMaskCopy();
        // The workspace records the mask's undo step itself before it pastes.
        Edit(EditUndo::None, [&] { workspace->PasteMask(); });
        workspace->UpdateWholeDisplay();
        m_pDocument->MarkCurrentSourceChanged();
        InvalidateErase();
        return;
    }
    if (m_nTool == StageLights) {
        if (comp->m_pStageLights && m_nCopiedLight >= 0) {
            Edit(EditUndo::None, [&] { comp->m_pStageLights->CopyLightSettings(m_nCopiedLight); });
            m_pDocument->SelectLight(-1);
            RenderStageLights();
        }
        return;
    }
    if (m_nCopiedObjectId != 0) {
        CWaitCursor wait;
        // Only the id was kept at the copy, and the object may have been deleted since, so the
        // list is asked before its rectangle is used.
        if (comp->m_pObjects && comp->m_pObjects->ContainsId(m_nCopiedObjectId)) {
            const CRect area = ImageRectToView(comp->GetObjectRect(m_nCopiedObjectId));
            CSourceWorkspace* workspace = Workspace();
            int copy = 0;
            if (workspace && TryEdit([&] { return (copy = workspace->DuplicateObject(m_nCopiedObjectId)) > 0; })) {
                ReblendWithProgress(area, "Creating New Copy");
                comp->SelectById(copy);
                ShowShortNotice("New Copy");
            }
        } else {
            // The copied object was deleted since: nothing is pasted, and Paste stays off.
            m_nCopiedObjectId = 0;
            AfxMessageBox(kPastedObjectGone, MB_OK);
        }
    }
    InvalidateErase();
}

// ---------------------------------------------------------------- visibility and locks

void CCorvalaView::OnHideObject()
{
    CComposition* comp = SelectionInComposition();
    if (comp) {
        // Read before the edit, which reverses it: the caption must still tell hiding from showing
        // afterwards.
        const bool hidden = comp->IsSelectedHidden();
        const CRect area = ImageRectToView(comp->GetSelectedRect());
        CWaitCursor wait;
        Edit(EditUndo::Placement, [&] { comp->SetSelectedHidden(hidden ? 0 : 1); });
        m_pDocument->SourceThumbnailsChanged(true);
        ReblendWithProgress(area, hidden ? "Un-Hiding" : "Hiding");
    }
    InvalidateErase();
}

void CCorvalaView::OnLockObject()
{
    CComposition* comp = SelectionInComposition();
    if (!comp)
        return;
    // The old state decides the new one, so the command is a toggle. Unlike hiding, a lock starts
    // no re-blend; the thumbnails and the view are refreshed.
    const bool locked = comp->IsSelectedLocked();
    CWaitCursor wait;
    Edit(EditUndo::Placement, [&] { comp->SetSelectedLocked(locked ? 0 : 1); });
    m_pDocument->SourceThumbnailsChanged(true);
    InvalidateErase();
}

void CCorvalaView::OnFullLockObject()
{
    CComposition* comp = SelectionInComposition();
    if (!comp)
        return;
    const bool full = comp->IsSelectedFullLocked();
    CWaitCursor wait;
    Edit(EditUndo::Placement, [&] { comp->SetSelectedFullLock(full ? 0 : 1); });
    m_pDocument->SourceThumbnailsChanged(true);
    InvalidateErase();
}

void CCorvalaView::OnShowAll()
{
    // Tests the mode but not the selection, so hidden objects can be brought back while nothing is
    // selected.
    CComposition* comp = Composition();
    if (!comp || !IsComposition())
        return;
    CWaitCursor wait;
    Edit(EditUndo::None, [&] {
        // Undo steps would hide the objects again behind the user's back.
        comp->DestroyUndoList();
        comp->ShowAllObjects();
    });
    m_pDocument->SourceThumbnailsChanged(false);
    InvalidateErase();
}

// ---------------------------------------------------------------- blend-depth fixes

void CCorvalaView::SetSmudgeFix(SmudgeFix fix, const char* captionOn)
{
    CComposition* comp = SelectionInComposition();
    if (!comp)
        return;
    CWaitCursor wait;
    // Choosing the fix that is already on removes it: Halo over Halo gives Off, while Halo over
    // HardMask gives Halo.
    const SmudgeFix value = comp->GetSelectedSmudgeFix() == fix ? SmudgeFix::Off : fix;
    Edit(EditUndo::Placement, [&] { comp->SetSelectedSmudgeFix(value); });
    m_pDocument->ObjectParametersChanged();
    ReblendWithProgress(CRect(), value != SmudgeFix::Off ? captionOn : "Removing Smudge Fix");
    InvalidateErase();
}

void CCorvalaView::OnFeatherFix()
{
    CComposition* comp = SelectionInComposition();
    if (!comp)
        return;
    CWaitCursor wait;
    // Any value but 1 counts as off and turns to 1.
    const int on = comp->GetSelectedFeatherFix() == 1 ? 0 : 1;
    Edit(EditUndo::Placement, [&] { comp->SetSelectedFeatherFix(on); });
    m_pDocument->ObjectParametersChanged();
    // The feather setting is stored either way, but the re-blend is skipped while no smudge fix is
    // on for it to work with.
    if (comp->GetSelectedSmudgeFix() != SmudgeFix::Off)
        ReblendWithProgress(CRect(), on ? "Feather Mask for Fix" : "Removing Feather mask for Fix");
    InvalidateErase();
}

// ---------------------------------------------------------------- the backdrop

void CCorvalaView::OnBackdropToSource()
{
    CComposition* comp = Composition();
    CSourceWorkspace* workspace = Workspace();
    if (!comp || !workspace || !IsComposition() || !comp->m_pBackdrop)
        return;
    // comp is fetched and tested before this switch, since the IsComposition test above holds only
    // while the composition is being edited.
    m_pDocument->SetEditMode(IViewDocument::EditSource);
    Edit(EditUndo::None, [&] {
        workspace->AddObjectFromBackdrop(comp->m_pBackdrop, comp->m_nWorkWidth, comp->m_nWorkHeight,
                                         comp->m_dExportScale, comp->m_strBackdropFile);
    });
    InvalidateErase();
}

void CCorvalaView::TurnBackdrop(int angle, int flip)
{
    CComposition* comp = Composition();
    if (comp && IsComposition() && comp->m_pBackdrop) {
        // Kept from before the turn so the test below can tell whether the sides swapped: 800 by
        // 600 becomes 600 by 800 and is fitted anew, while a square keeps its width and the
        // current zoom.
        const int width = comp->m_main.GetWidth();
        Edit(EditUndo::None, [&] {
            if (flip < 0)
                comp->RotateBackdrop(angle);
            else
                comp->FlipBackdrop(flip);
        });
        // A quarter turn swaps the picture's sides: the view is fitted to the new shape.
        if (flip < 0 && comp->m_main.GetWidth() != width)
            ZoomToFit();
    }
    InvalidateErase();
}
