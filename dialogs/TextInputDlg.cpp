/*
 * Copies the caller's caption and starting text into the controls, and the edited text back only
 * on OK, so cancelling leaves m_strText unchanged.
 */
#include "dialogs/TextInputDlg.h"

CTextInputDlg::CTextInputDlg(QWidget* parent) : CSkinDialog(IDD, parent) {}

BOOL CTextInputDlg::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    if (!m_strCaption.empty())
        SetWindowText(m_strCaption);
    if (CWnd* edit = GetControl(kEdit))
        edit->SetWindowText(m_strText);
    return TRUE;
}

void CTextInputDlg::OnOK()
{
    if (CWnd* edit = GetControl(kEdit))
        m_strText = edit->GetWindowText();
    CSkinDialog::OnOK();
}
