// The text command: adds a text object, or edits the selected one, through the Quick Text dialog.
#include "docview/CorvalaView.h"

#include "composition/CompObject.h"
#include "composition/Composition.h"
#include "composition/ObjectList.h"
#include "composition/WaitCursor.h"
#include "dialogs/QuickTextDlg.h"
#include "masking/SourceWorkspace.h"

// The selected object and the dialog's values decide between three outcomes: edit the text, delete
// the object or add a new one. Nothing in the composition changes before the dialog is confirmed.
void CCorvalaView::OnText()
{
    // The double click on a text object reaches here without the update handler's check.
    CComposition* comp = Composition();
    CSourceWorkspace* workspace = m_pDocument ? m_pDocument->GetWorkspace() : nullptr;
    if (!comp || !workspace || !IsComposition())
        return;
    const CCompObject* selected = comp->GetSelectedObject();
    // A selected object without text does not count as editable, so the command then adds a new
    // text object and leaves the selected one alone.
    const bool editing = selected && !selected->m_strText.empty();

    CQuickTextDlg dialog(this);
    if (editing) {
        dialog.m_strText = selected->m_strText;
        dialog.m_bBold = selected->m_bTextBold;
        dialog.m_bItalic = selected->m_bTextItalic;
        dialog.m_color = static_cast<COLORREF>(selected->m_crTextColor);
        dialog.m_strFontFace = selected->m_strFont;
        dialog.m_nBlendType = selected->m_nTextBlend;
    }
    // The id is kept because the object behind `selected` may be gone once the dialog closes; the
    // pointer is not used after this line. 0 stands for no edited object.
    const int editedId = editing ? selected->m_nId : 0;
    if (dialog.DoModal() != IDOK)
        return;
    // The dialog ran modally: the selection may have gone meanwhile.
    if (editing && !comp->m_pObjects->FindObjectById(editedId))
        return;

    CWaitCursor wait;
    // Confirming an edit with the text emptied deletes the object. Its rectangle is worked out as
    // an argument, so before the deletion starts.
    if (editing && dialog.m_strText.empty()) {
        DeleteObjectAndReblend(*comp, editedId, ImageRectToView(comp->GetObjectRect(editedId)));
        InvalidateErase();
        return;
    }
    // The lambda fills this in by reference. A new text left empty calls neither workspace method,
    // so the id stays 0, the edit reports false and nothing is reblended or selected.
    int id = 0;
    const bool made = TryEdit([&] {
        if (editing) {
            id = workspace->RenderTextObject(editedId, dialog.m_strText, dialog.m_bItalic, dialog.m_bBold,
                                             dialog.m_strFontFace, dialog.m_color, dialog.m_nBlendType);
            if (id > 0)
                workspace->MarkClonesChanged(editedId);
        } else if (!dialog.m_strText.empty()) {
            id = workspace->AddTextObject(dialog.m_strText, dialog.m_bItalic, dialog.m_bBold,
                                          dialog.m_strFontFace, dialog.m_color, dialog.m_nBlendType);
        }
        return id > 0;
    });
    if (!made)
        return;
    // The rectangle is read after the edit and from the returned id, so it is that of the newly
    // rendered text.
    ReblendWithProgress(ImageRectToView(comp->GetObjectRect(id)), "Rendering Text");
    comp->SelectById(id);
    InvalidateErase();
}
