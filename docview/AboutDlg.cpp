#include "docview/AboutDlg.h"

#include "platform/qt/Static.h"

#include <QLabel>
#include <QPalette>

CAboutDlg::CAboutDlg(QWidget* parent) : CSkinDialog(IDD, parent) {}

std::string CAboutDlg::BuildText() { return sizeof(void*) == 8 ? "64 bit build" : "32 bit build"; }

BOOL CAboutDlg::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    if (CWnd* build = GetDlgItem(kBuild))
        build->SetWindowText(BuildText());
    // The two bottom lines sit on the dark frame beside the button: light text there.
    for (int id : {kFooterLeft, kFooterRight}) {
        if (auto* text = qobject_cast<CStatic*>(GetDlgItem(id))) {
            QPalette palette = text->Label()->palette();
            palette.setColor(QPalette::WindowText, QColor(0xD9, 0xDC, 0xE2));
            text->Label()->setPalette(palette);
        }
    }
    return TRUE;
}
