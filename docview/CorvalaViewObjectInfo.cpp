// The layer menu's "Remove" and "Info" commands.
#include "docview/CorvalaView.h"

#include "composition/Composition.h"
#include "composition/ObjectList.h"
#include "composition/WaitCursor.h"
#include "dialogs/ObjectInfoDlg.h"
#include "docview/CorvalaDoc.h"
#include "masking/SourceWorkspace.h"

void CCorvalaView::OnObjectInfo()
{
    CComposition* composition = Composition();
    if (!m_pDocument || !composition || !composition->m_pObjects)
        return;
    const int id = IsSource() ? m_pDocument->GetCurrentSourceObjectId() : composition->m_nSelectedId;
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

void CCorvalaView::OnRemoveObject()
{
    CComposition* comp = Composition();
    CSourceWorkspace* workspace = m_pDocument ? m_pDocument->GetWorkspace() : nullptr;
    if (!comp || !workspace)
        return;
    CloseAutoMasking();
    if (IsComposition()) {
        DeleteSelectedObject();
    } else if (workspace->GetCurrentObject() &&
               CCorvalaDoc::ConfirmDelete(workspace->CurrentObjectHasClones(), workspace->IsCurrentObjectClone())) {
        CWaitCursor wait;
        const int id = workspace->GetCurrentObjectId();
        m_pDocument->SetEditMode(IViewDocument::EditComposition);
        Edit(EditUndo::None, [&] {
            workspace->DeleteObject(id);
            comp->m_nSelectedId = 0;
            // Undo steps name the deleted objects by id, which a later object may take again.
            comp->ClearPlacementUndo();
            comp->InvalidateCache();
        });
        ReblendWithProgress(GetClientRect(), "Deleting");
        InvalidateErase();
    }
    FocusView();
}
