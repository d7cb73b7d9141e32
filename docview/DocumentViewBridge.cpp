/*
 * Connects one document with one view by forwarding calls in both directions. The constructor
 * registers the bridge with both sides and the destructor takes it off again, so neither keeps a
 * pointer to a bridge that is gone. Calls from the view go to the document, its workspace or its
 * composition; calls from the document go to the view. The bridge stores no data of its own, and
 * most methods only convert between the integer flags of one side and the bool of the other.
 */
#include "docview/DocumentViewBridge.h"

#include "docview/CorvalaDoc.h"
#include "docview/CorvalaView.h"

CDocumentViewBridge::CDocumentViewBridge(CCorvalaDoc& document, CCorvalaView& view)
    : m_document(document), m_view(view)
{
    // The document learns of the bridge before the view does, so the view is attached to a bridge
    // that the document already lists.
    m_document.AddView(this);
    m_view.SetDocument(this);
}

CDocumentViewBridge::~CDocumentViewBridge()
{
    // The document is told first, so it no longer lists the bridge when the view lets go of it.
    m_document.RemoveView(this);
    m_view.SetDocument(nullptr);
}

int CDocumentViewBridge::GetEditMode() const { return m_document.m_nEditMode; }
void CDocumentViewBridge::SetEditMode(int mode) { m_document.SetEditMode(mode); }
// The address is that of the document's own image: the caller does not own it and must not keep it
// beyond the document's life. The same holds for the composition, the workspace and the colour
// tools.
CDib32* CDocumentViewBridge::GetViewImage() { return &m_document.GetViewImage(); }
CComposition* CDocumentViewBridge::GetComposition() { return &m_document.m_composition; }
// Opened from the command line: the path and title stay as they were.
void CDocumentViewBridge::OpenProject(const std::string& path) { m_document.OpenProject(path); }
void CDocumentViewBridge::ShowHelpPage(const std::string& page) { m_document.ShowHelpPage(page); }
bool CDocumentViewBridge::CanUndoMask() const { return m_document.m_workspace.CanUndoMask() != 0; }
bool CDocumentViewBridge::CanRedoMask() const { return m_document.m_workspace.CanRedoMask() != 0; }
bool CDocumentViewBridge::HasCopiedMask() const { return m_document.m_workspace.HasCopiedMask() != 0; }
bool CDocumentViewBridge::IsEditingKnockOut() const { return m_document.m_workspace.IsEditingKnockOut() != 0; }
bool CDocumentViewBridge::IsCurrentObjectLiquified() const
{
    return m_document.m_workspace.IsCurrentObjectLiquified() != 0;
}
int CDocumentViewBridge::GetCurrentSourceObjectId() const { return m_document.m_workspace.GetCurrentObjectId(); }
CSourceWorkspace* CDocumentViewBridge::GetWorkspace() { return &m_document.m_workspace; }
void CDocumentViewBridge::SetModifiedFlag(bool modified) { m_document.SetModifiedFlag(modified ? TRUE : FALSE); }
void CDocumentViewBridge::MarkCurrentSourceChanged() { m_document.MarkCurrentSourceChanged(); }
CColourSelectionTools* CDocumentViewBridge::GetColourTools() { return &m_document.m_colourTools; }
void CDocumentViewBridge::QuickRectangleMask(int x1, int y1, int x2, int y2)
{
    m_document.QuickRectangleMask(x1, y1, x2, y2);
}
void CDocumentViewBridge::TwoPointMask(int bx, int by, int ox, int oy) { m_document.TwoPointMask(bx, by, ox, oy); }
int CDocumentViewBridge::GetBrowseTarget() const { return m_document.m_nBrowseTarget; }
// Written straight into the document's field: no modified flag is set and no view is told.
void CDocumentViewBridge::SetBrowseTarget(int target) { m_document.m_nBrowseTarget = target; }
int CDocumentViewBridge::AddSource(const std::string& path) { return m_document.AddSource(path); }
bool CDocumentViewBridge::SetBackdrop(const std::string& path) { return m_document.SetBackdrop(path) != FALSE; }

// update() only queues a paint, so several document updates in a row can end in a single redraw.
void CDocumentViewBridge::OnDocumentUpdate() { m_view.update(); }
void CDocumentViewBridge::ShowTransientMessage(const std::string& text, int milliseconds)
{
    // The duration only chooses the kind of message and is not passed on: 2000 gives the transient
    // message, 1999 the short notice.
    if (milliseconds >= 2000)
        m_view.ShowTransientMessage(text);
    else
        m_view.ShowShortNotice(text);
}

void CDocumentViewBridge::SetBrushParameters(int size, double softness, int opacity, int tracking)
{
    m_view.SetBrushParameters(size, softness, opacity, tracking);
}
void CDocumentViewBridge::SetPushPullSize(int size, int tracking) { m_view.SetPushPullSize(size, tracking); }
void CDocumentViewBridge::SetLiveCurvature(int value) { m_view.SetLiveCurvature(value); }
void CDocumentViewBridge::ResetLiveEffect() { m_view.ResetLiveEffect(); }
void CDocumentViewBridge::ApplyMaskOperation(int op) { m_view.ApplyMaskOperation(op); }
int CDocumentViewBridge::CurveCommand(int type) { return m_view.CurveCommand(type); }
int CDocumentViewBridge::ToggleMaskDisplay() { return m_view.ToggleMaskDisplay(); }
// The view itself serves as the parent window for dialogs and stays owned by its creator.
QWidget* CDocumentViewBridge::GetDialogOwner() { return &m_view; }
void CDocumentViewBridge::CloseImageBrowser() { m_view.CloseImageBrowser(); }
void CDocumentViewBridge::BackToDraft() { m_view.BackToDraft(); }
bool CDocumentViewBridge::GetPointerArrow(int& screenX, int& screenY) const
{
    // Without a pending arrow the two outputs are left untouched, so the caller must check the
    // result before using them.
    if (!m_document.m_bArrowPending)
        return false;
    screenX = m_document.m_nArrowX;
    screenY = m_document.m_nArrowY;
    // Reading does not use the arrow up: it stays pending until ClearPointerArrow, so repeated
    // paints get the same point.
    return true;
}

// Only the flag: the same point asked for again draws nothing new.
void CDocumentViewBridge::ClearPointerArrow() { m_document.m_bArrowPending = 0; }

// A (0, 0, 1, 1) rectangle is below the bar's minimum and stands for the whole image.
void CDocumentViewBridge::ReblendWithProgress(const std::string& caption)
{
    m_view.ReblendWithProgress(CRect(0, 0, 1, 1), caption);
}

void CDocumentViewBridge::RemoveAllLights() { m_view.RemoveAllLights(); }

void CDocumentViewBridge::SetToolFromDocument(int tool) { m_view.SetToolFromDocument(tool); }
void CDocumentViewBridge::PrepareEditMode(int mode, int clone) { m_view.PrepareEditMode(mode, clone); }
void CDocumentViewBridge::OnSourceChanged() { m_view.OnSourceChanged(); }
void CDocumentViewBridge::FocusView() { m_view.FocusView(); }
void CDocumentViewBridge::ForgetObjectIds() { m_view.ForgetObjectIds(); }
