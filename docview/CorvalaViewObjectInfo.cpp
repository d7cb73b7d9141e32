// The layer menu's "Remove" and "Info" commands.
#include "docview/CorvalaView.h"

#include "composition/Composition.h"
#include "composition/ObjectList.h"
#include "dialogs/ObjectInfoDlg.h"

// Shows a modal dialog about one object, found by id in the composition's list, and deletes the
// selection through the document.
void CCorvalaView::OnObjectInfo()
{
    CComposition* composition = Composition();
    if (!m_pDocument || !composition || !composition->m_pObjects)
        return;
    // The id comes from whichever object the current mode works on; 0 or less means there is none.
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
    if (!m_pDocument)
        return;
    CloseAutoMasking();
    m_pDocument->DeleteSelected();
    FocusView();
}
