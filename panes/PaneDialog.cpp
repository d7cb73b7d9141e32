#include "panes/PaneDialog.h"

#include <QApplication>
#include <QDockWidget>
#include <QLineEdit>

CPaneDialog::CPaneDialog(unsigned templateId, QWidget* parent) : CSkinDialog(templateId, parent) {}

void CPaneDialog::SetDocument(IPaneDocument* document)
{
    // A document at the address of one gone since has a notifier of its own.
    if (document != m_pObserved || (document && !m_changes.IsActive())) {
        m_pObserved = document;
        m_changes = document ? document->Changes().Subscribe([this](const CDocumentChange& c) { HearChange(c); })
                             : CDocumentNotifier::CSubscription();
    }
    Bind(document);
}

void CPaneDialog::Bind(IPaneDocument* document)
{
    if (document == m_pDocument)
        return;
    m_pDocument = document;
    if (IsCreated())
        OnDocumentBound();
}

void CPaneDialog::HearChange(const CDocumentChange& change)
{
    // The document stays observed while it is detached: a new or opened project attaches it again.
    if (change.Is<CDocumentChange::Attached>())
        Bind(m_pObserved);
    else if (change.Is<CDocumentChange::Detached>())
        Bind(nullptr);
    if (IsCreated())
        OnDocumentChange(change);
}

bool CPaneDialog::IsPaneClosed() const
{
    if (!IsCreated())
        return true;
    for (const QWidget* w = this; w; w = w->parentWidget())
        if (qobject_cast<const QDockWidget*>(w))
            return w->isHidden();
    return false;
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
