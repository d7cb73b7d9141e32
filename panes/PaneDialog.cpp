#include "panes/PaneDialog.h"

#include <QApplication>
#include <QLineEdit>

CPaneDialog::CPaneDialog(unsigned templateId, QWidget* parent) : CSkinDialog(templateId, parent) {}

void CPaneDialog::SetDocument(IPaneDocument* document)
{
    if (document == m_pDocument)
        return;
    m_pDocument = document;
    m_changes = document ? document->Changes().Subscribe([this](const CDocumentChange& c) { OnDocumentChange(c); })
                         : CDocumentNotifier::CSubscription();
    if (IsCreated())
        OnDocumentBound();
}

bool CPaneDialog::Create(QWidget* parent) { return CDialog::Create(GetTemplateId(), parent); }

BOOL CPaneDialog::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    return TRUE;
}

BOOL CPaneDialog::PreTranslateMessage(UINT message, UINT key)
{
    if (message == WM_KEYDOWN && (key == VK_ESCAPE || key == VK_RETURN)) {
        // Enter ends typing into one of the pane's boxes: the view takes the keys again.
        const QWidget* focused = QApplication::focusWidget();
        if (key == VK_RETURN && m_pDocument && qobject_cast<const QLineEdit*>(focused) && isAncestorOf(focused))
            m_pDocument->FocusView();
        return TRUE;
    }
    return CSkinDialog::PreTranslateMessage(message, key);
}
