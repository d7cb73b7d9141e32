#include "panes/PaneDialog.h"

#include "platform/qt/Edit.h"

#include <QApplication>
#include <QDockWidget>
#include <QLineEdit>

#include <vector>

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

bool CPaneDialog::TabToNextControl(bool back)
{
    std::vector<CWnd*> stops;
    for (CWnd* c : GetChildWindows())
        if ((c->GetStyle() & WS_TABSTOP) && c->isEnabled() && c->isVisible() &&
            (c->focusPolicy() != Qt::NoFocus || c->focusProxy()))
            stops.push_back(c);
    if (stops.empty())
        return false;
    const QWidget* focused = QApplication::focusWidget();
    const int count = static_cast<int>(stops.size());
    int at = -1;
    for (int i = 0; i < count && at < 0; ++i) {
        const CWnd* stop = stops[static_cast<std::size_t>(i)];
        if (focused && (stop == focused || stop->isAncestorOf(focused)))
            at = i;
    }
    const int next = at < 0 ? (back ? count - 1 : 0) : (at + (back ? count - 1 : 1)) % count;
    CWnd* target = stops[static_cast<std::size_t>(next)];
    target->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    // The dialog manager selects the text of an edit box the keyboard tabs into, so typing
    // replaces it.
    if (auto* edit = qobject_cast<CEdit*>(target))
        edit->SetSel(0, -1);
    return true;
}

bool CPaneDialog::focusNextPrevChild(bool next)
{
    if (IsCreated() && TabToNextControl(!next))
        return true;
    return CSkinDialog::focusNextPrevChild(next);
}
