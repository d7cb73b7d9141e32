#include "dialogs/QuickTextDlg.h"

#include "composition/CompObject.h"
#include "composition/TextLayout.h"
#include "controls/CaptionBar.h"
#include "controls/ColorSelect.h"
#include "controls/FontCombo.h"
#include "dialogs/TextLineValidator.h"
#include "platform/qt/Button.h"
#include "platform/qt/Edit.h"
#include "platform/qt/MessageBox.h"

#include <QFontInfo>
#include <QLineEdit>


CQuickTextDlg::CQuickTextDlg(QWidget* parent) : CSkinDialog(IDD, parent) {}

void CQuickTextDlg::DoDataExchange()
{
    m_fonts = BindControl<CFontCombo>(kFontCombo);
    m_textCaption = BindControl<CCaptionBar>(kTextCaption);
    m_blendCaption = BindControl<CCaptionBar>(kBlendCaption);
}

int CQuickTextDlg::Checked(int id) const
{
    auto* b = qobject_cast<CButton*>(GetControl(id));
    return b ? b->GetCheck() : 0;
}

void CQuickTextDlg::SetChecked(int id, int check)
{
    if (auto* b = qobject_cast<CButton*>(GetControl(id)))
        b->SetCheck(check);
}

BOOL CQuickTextDlg::OnInitDialog()
{
    CSkinDialog::OnInitDialog();

    m_colorSelect = new CColorSelect(this);
    m_colorSelect->CreateInPlace(this, GetControl(kColorFrame));
    m_colorSelect->SetColor(m_color);

    if (auto* edit = qobject_cast<CEdit*>(GetControl(kText))) {
        QFont font = edit->font();
        font.setPixelSize(kTextFontHeight);
        // A face with fixed sizes only (the dialog's bitmap face) cannot grow: a scalable one.
        if (QFontInfo(font).pixelSize() < kTextFontHeight - 2) {
            font = QFont(QStringLiteral("MS UI Gothic"));
            font.setPixelSize(kTextFontHeight);
            font.setWeight(QFont::Normal);
        }
        if (QLineEdit* line = edit->LineEdit()) {
            line->setFont(font);
            // The longest text a text object has, in whole characters: the box then takes it in a
            // moment.
            line->setValidator(new CTextLineValidator(CCompObject::kMaxTextLength, line));
        }
        edit->SetWindowText(m_strText);
    }
    SetChecked(kBold, m_bBold ? BST_CHECKED : BST_UNCHECKED);
    SetChecked(kItalic, m_bItalic ? BST_CHECKED : BST_UNCHECKED);
    SetChecked(kOverlay, m_nBlendType == 0 ? BST_CHECKED : BST_UNCHECKED);
    SetChecked(kBackgroundBlend, m_nBlendType == 1 ? BST_CHECKED : BST_UNCHECKED);

    if (m_fonts) {
        m_fonts->SetItemHeight(-1, CFontCombo::kItemHeight);
        m_fonts->FillFontList();
        if (m_fonts->SelectString(-1, m_strFontFace) < 0)
            m_fonts->SetCurSel(0);
    }
    return TRUE;
}

void CQuickTextDlg::OnOK()
{
    if (CWnd* edit = GetControl(kText))
        m_strText = edit->GetWindowText();
    m_bBold = Checked(kBold) == BST_CHECKED ? 1 : 0;
    m_bItalic = Checked(kItalic) == BST_CHECKED ? 1 : 0;
    m_nBlendType = Checked(kBackgroundBlend) == BST_CHECKED ? 1 : 0;
    if (m_colorSelect)
        m_color = m_colorSelect->m_color;
    if (m_fonts && m_fonts->GetSelectedLogFont(&m_logFont) >= 0)
        m_strFontFace = m_logFont.lfFaceName;
    // A line whose picture the program does not make is refused from its layout, before anything
    // is drawn; the box stays open with it, to be shortened.
    textcover::Layout layout;
    if (textcover::MeasureLine(m_strText, m_strFontFace, m_bBold != 0, m_bItalic != 0, layout) ==
        textcover::LineFit::TooLong) {
        AfxMessageBox(kLineTooLong, MB_OK | MB_ICONWARNING);
        return;
    }
    CSkinDialog::OnOK();
}
