#pragma once

#include "controls/SkinDialog.h"

#include <string>

// Asks for one line of text (dialog 163). The caller sets the caption and the starting text,
// runs DoModal and, on IDOK, reads m_strText.
class CTextInputDlg : public CSkinDialog {
    Q_OBJECT
public:
    static constexpr unsigned IDD = 163;
    static constexpr int kEdit = 1009;

    explicit CTextInputDlg(QWidget* parent = nullptr);

    std::string m_strCaption; // "" keeps the template's caption
    std::string m_strText;

    BOOL OnInitDialog() override;
    void OnOK() override;
};
