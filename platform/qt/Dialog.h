#pragma once

#include "platform/qt/DialogTemplate.h"
#include "platform/qt/Wnd.h"

#include <QPointer>

class QEventLoop;

// A dialog built from a template (CDialogTemplate): modal with DoModal, or modeless with Create.
// The controls are made from the template in its order; OnInitDialog runs once they exist.
// Enter presses the default button (else IDOK) and Escape IDCANCEL, both as WM_COMMAND; IDOK and
// IDCANCEL end the dialog through OnOK and OnCancel.
class CDialog : public CWnd {
    Q_OBJECT
public:
    explicit CDialog(unsigned templateId, QWidget* parent = nullptr);
    ~CDialog() override;

    // Shows the dialog modally and returns the code given to EndDialog (-1 without a template).
    INT_PTR DoModal();
    // Creates the dialog modeless; a template with WS_CHILD makes it a child of the parent.
    bool Create(unsigned templateId, QWidget* parent = nullptr);
    bool Create(QWidget* parent = nullptr) { return Create(m_templateId, parent); }
    // Closes the window and deletes its controls; the object stays usable for another Create.
    void DestroyWindow();
    bool IsCreated() const { return m_created; }
    bool IsModal() const { return m_loop != nullptr; }

    virtual BOOL OnInitDialog() { return TRUE; }
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }
    void EndDialog(int result);
    int Result() const { return m_result; }

    bool OnCommand(int id, int notifyCode, CWnd* sender) override;
    // Keys go through here before the focused control sees them; returns whether consumed.
    virtual BOOL PreTranslateMessage(UINT message, UINT virtualKey);

    unsigned GetTemplateId() const { return m_templateId; }
    const CDialogTemplate* Template() const { return m_template; }
    // Dialog units to pixels in this dialog's font.
    CRect MapDialogRect(const CRect& dialogUnits) const;

    std::vector<CWnd*> GetChildWindows() const override;
    // Puts replacement where old was: same place in the walk and tab order, same rectangle in
    // the stacking order; deletes old.
    void ReplaceControl(CWnd* old, CWnd* replacement);
    // Sets the tab order to the walk order of the controls.
    void RebuildTabOrder();
    // Makes the plain control for a template entry.
    static CWnd* CreateControl(const CControlTemplate& tmpl, CDialog* parent);

protected:
    // Runs after the window and its controls exist and before OnInitDialog.
    virtual void PreSubclassWindow() {}
    // Runs when the window closes, before its controls are deleted.
    virtual void OnDestroy() {}

    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    unsigned m_templateId;
    const CDialogTemplate* m_template = nullptr;
    std::vector<QPointer<CWnd>> m_controls;
    QEventLoop* m_loop = nullptr;
    int m_result = IDCANCEL;
    bool m_created = false;

    bool Build(QWidget* parent, bool modal);
    void WatchKeys(QWidget* w);
};
