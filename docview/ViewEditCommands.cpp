/*
 * Carries out undo, redo, text, object information and removal for the view. The constructor ties
 * each command id to a handler and to an enable rule, and the handlers ask the host anew for the
 * document, composition and workspace each time, since any of these can be null. Undo and redo
 * share StepEdit, which picks its list by the edit mode. Undo, redo and text changes go through
 * Edit, after which the view is invalidated. A text edited down to an empty string turns into a
 * deletion.
 */
#include "docview/ViewEditCommands.h"

#include "docview/CommandRule.h"
#include "docview/ViewCommandHost.h"

#include "composition/CompObject.h"
#include "composition/Composition.h"
#include "composition/ObjectList.h"
#include "composition/WaitCursor.h"
#include "dialogs/ObjectInfoDlg.h"
#include "dialogs/QuickTextDlg.h"
#include "masking/GuideOverlayResult.h"
#include "masking/SourceWorkspace.h"
#include "platform/base/CmdUI.h"
#include "platform/base/CommandIds.h"
#include "platform/qt/KeyMap.h"

namespace {

enum class Step { Undo, Redo };

// Undo and Redo act on the list of the edit mode: the mask list of the current source in source
// editing, the placement list of the composition in composition editing.
void StepEdit(IViewCommandHost& view, IViewDocument& document, Step step)
{
    if (view.IsSource()) {
        CSourceWorkspace* workspace = document.GetWorkspace();
        // The list is asked before anything is touched: with no step to take, the hair mask copy,
        // the drawing curve and the live effect all stay as they are.
        if (!workspace || !(step == Step::Undo ? workspace->CanUndoMask() : workspace->CanRedoMask()))
            return;
        CGuideOverlayResult(*workspace).DropHairMaskCopy();
        // The step taken is an edit of its own, which records none.
        document.Edit(EditUndo::None, [&] {
            if (step == Step::Undo)
                workspace->UndoMask();
            else
                workspace->RedoMask();
        });
        // The drawing curve belonged to the mask that was replaced.
        view.DropCurveOutline();
        // A pending live step keeps its own mask between operations; if that were left in place, a
        // later operation could merge it into the mask just restored.
        view.ResetLiveEffect();
        document.MarkCurrentSourceChanged();
    } else {
        CComposition* comp = document.GetComposition();
        if (!comp || !(step == Step::Undo ? comp->CanUndo() : comp->CanRedo()))
            return;
        document.Edit(EditUndo::None, [&] {
            if (step == Step::Undo)
                comp->UndoPlacement();
            else
                comp->RedoPlacement();
        });
        // A rectangle smaller than the progress bar stands for the whole image.
        view.ReblendWithProgress(step == Step::Undo ? "Undo" : "Redo");
    }
}

} // namespace

CViewEditCommands::CViewEditCommands(IViewCommandHost& view) : m_view(view)
{
    RegisterCommands();
}

void CViewEditCommands::RegisterCommands()
{
    OnCommand(ID_EDIT_UNDO, [this](unsigned) { OnEditUndo(); });
    OnCommand(ID_EDIT_REDO, [this](unsigned) { OnEditRedo(); });
    // Undo and redo: the mask lists in source editing (not during interactive auto-masking), the
    // placement lists in composition editing.
    auto canStep = [this](Step step) {
        IViewDocument* doc = m_view.Document();
        CComposition* c = m_view.Composition();
        if (m_view.IsSource())
            return (step == Step::Undo ? doc->CanUndoMask() : doc->CanRedoMask()) &&
                   m_view.CurrentTool() != InteractiveAutoMask;
        return m_view.IsComposition() && c && (step == Step::Undo ? c->CanUndo() : c->CanRedo());
    };
    OnUpdateCommand(ID_EDIT_UNDO, CommandRule(m_view, [canStep] { return canStep(Step::Undo); }));
    OnUpdateCommand(ID_EDIT_REDO, CommandRule(m_view, [canStep] { return canStep(Step::Redo); }));

    OnCommand(ID_OBJECT_INFO, [this](unsigned) { OnObjectInfo(); });
    OnCommand(ID_TEXT, [this](unsigned) { OnText(); });
    OnCommand(ID_REMOVE_OBJECT, [this](unsigned) { OnRemoveObject(); });
    auto hasObject = [this] {
        CComposition* c = m_view.Composition();
        // An id of 0 or less means no object. Composition editing reads the selection and source
        // editing the object whose source is open, so a selection left in the composition does not
        // enable these commands while a source is edited.
        return (m_view.IsComposition() && c && c->m_nSelectedId > 0) ||
               (m_view.IsSource() && m_view.Document()->GetCurrentSourceObjectId() > 0);
    };
    OnUpdateCommand(ID_REMOVE_OBJECT, CommandRule(m_view, hasObject));
    OnUpdateCommand(ID_OBJECT_INFO, CommandRule(m_view, hasObject));
    OnUpdateCommand(ID_TEXT, CommandRule(m_view, [this] { return m_view.IsComposition(); }));
}

void CViewEditCommands::OnEditUndo()
{
    if (IViewDocument* doc = m_view.Document()) {
        StepEdit(m_view, *doc, Step::Undo);
        m_view.Invalidate();
    }
}

void CViewEditCommands::OnEditRedo()
{
    if (IViewDocument* doc = m_view.Document()) {
        StepEdit(m_view, *doc, Step::Redo);
        m_view.Invalidate();
    }
}

int CViewEditCommands::OnUndoKey()
{
    IViewDocument* doc = m_view.Document();
    // GetKeyState gives a negative value while a key is down, so zero or more means Ctrl is up and
    // the key is reported as not used.
    if (!doc || GetKeyState(VK_CONTROL) >= 0)
        return 0;
    CComposition* comp = m_view.Composition();
    // OnEditUndo returns nothing, so whether there is a step is found out here first; that answer
    // decides whether the key counts as used.
    const bool can = m_view.IsSource() ? doc->CanUndoMask() : comp && comp->CanUndo();
    if (!can)
        return 0;
    OnEditUndo();
    return 1;
}

// ---------------------------------------------------------------- the layer menu's Info and Remove

void CViewEditCommands::OnObjectInfo()
{
    IViewDocument* doc = m_view.Document();
    CComposition* composition = m_view.Composition();
    if (!doc || !composition || !composition->m_pObjects)
        return;
    // Both modes look the id up in the composition's own list, which is why a composition is
    // required even while a source is edited.
    const int id = m_view.IsSource() ? doc->GetCurrentSourceObjectId() : composition->m_nSelectedId;
    if (id <= 0)
        return;
    const CCompObject* object = composition->m_pObjects->FindObjectById(id);
    if (!object)
        return;
    CObjectInfoDlg dialog;
    dialog.m_pObject = object;
    dialog.m_dExportScale = composition->m_dExportScale;
    dialog.DoModal();
}

void CViewEditCommands::OnRemoveObject()
{
    IViewDocument* doc = m_view.Document();
    if (!doc)
        return;
    m_view.CloseAutoMasking();
    doc->DeleteSelected();
    m_view.FocusView();
}

// ---------------------------------------------------------------- text

void CViewEditCommands::OnText()
{
    // The double click on a text object reaches here without the update handler's check.
    CComposition* comp = m_view.Composition();
    CSourceWorkspace* workspace = m_view.Workspace();
    if (!comp || !workspace || !m_view.IsComposition())
        return;
    const CCompObject* selected = comp->GetSelectedObject();
    // Only a selected object that holds text is edited. With a picture or nothing selected, the
    // dialog opens with its own defaults and OK adds a new text.
    const bool editing = selected && !selected->m_strText.empty();

    CQuickTextDlg dialog(m_view.Window());
    if (editing) {
        dialog.m_strText = selected->m_strText;
        dialog.m_bBold = selected->m_bTextBold;
        dialog.m_bItalic = selected->m_bTextItalic;
        dialog.m_color = static_cast<COLORREF>(selected->m_crTextColor);
        dialog.m_strFontFace = selected->m_strFont;
        dialog.m_nBlendType = selected->m_nTextBlend;
    }
    // The id is kept because the object may be freed while the dialog runs: after the dialog the
    // object is reached by this id and no longer through the pointer. Zero stands for a new text.
    const int editedId = editing ? selected->m_nId : 0;
    if (dialog.DoModal() != IDOK)
        return;
    // The dialog ran modally: the selection may have gone meanwhile.
    if (editing && !comp->m_pObjects->FindObjectById(editedId))
        return;

    CWaitCursor wait;
    if (editing && dialog.m_strText.empty()) {
        // The rectangle is worked out as an argument, while the object still exists, because that
        // area must be re-blended once the object is gone.
        DeleteObjectAndReblend(*comp, editedId, m_view.ImageRectToView(comp->GetObjectRect(editedId)));
        m_view.Invalidate();
        return;
    }
    // A text whose picture cannot be made throws before anything changes: the project is marked
    // and the edit published only once the object is drawn.
    int id = 0;
    // The id turns positive only when a text was drawn. A new text left empty matches neither
    // branch, keeps 0 and returns below without an edit.
    if (editing) {
        id = workspace->RenderTextObject(editedId, dialog.m_strText, dialog.m_bItalic, dialog.m_bBold,
                                         dialog.m_strFontFace, dialog.m_color, dialog.m_nBlendType);
        if (id > 0)
            workspace->MarkClonesChanged(editedId);
    } else if (!dialog.m_strText.empty()) {
        id = workspace->AddTextObject(dialog.m_strText, dialog.m_bItalic, dialog.m_bBold, dialog.m_strFontFace,
                                      dialog.m_color, dialog.m_nBlendType);
    }
    if (id <= 0)
        return;
    m_view.Edit(EditUndo::None, nullptr);
    m_view.ReblendWithProgress(m_view.ImageRectToView(comp->GetObjectRect(id)), "Rendering Text");
    comp->SelectById(id);
    m_view.Invalidate();
}

void CViewEditCommands::DeleteObjectAndReblend(CComposition& comp, int id, CRect viewArea)
{
    m_view.Edit(EditUndo::None, [&] {
        if (CSourceWorkspace* workspace = m_view.Workspace())
            workspace->DeleteObject(id);
        // The selection would otherwise go on naming the deleted id, and the update rules, which
        // test only for a positive id, would keep Info and Remove enabled.
        comp.m_nSelectedId = 0;
        comp.InvalidateCache();
    });
    m_view.ReblendWithProgress(viewArea, "Deleting");
}
