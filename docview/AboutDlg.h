#pragma once

#include "controls/SkinDialog.h"

#include <string>

// The About box (dialog 100): the program's picture across the top, its version, the kind of
// build and two lines at the bottom beside the Close button.
class CAboutDlg : public CSkinDialog {
    Q_OBJECT
public:
    static constexpr unsigned IDD = 100;
    static constexpr int kBuild = 1075;
    static constexpr int kFooterLeft = 1076;
    static constexpr int kFooterRight = 1077;

    explicit CAboutDlg(QWidget* parent = nullptr);

    // "64 bit build" or "32 bit build", as the program was built.
    static std::string BuildText();

    BOOL OnInitDialog() override;
};
