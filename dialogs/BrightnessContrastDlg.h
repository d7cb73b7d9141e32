#pragma once

#include "dialogs/AdjustDialog.h"

// "Brightness/Contrast": both -127..127, each slider linked to the edit beside it. A finished
// slider move and Reset preview the whole adjustment in the view.
class CBrightnessContrastDlg : public CAdjustDialog {
    Q_OBJECT
public:
    static constexpr unsigned IDD = 153;
    static constexpr int kBrightnessSlider = 1000, kContrastSlider = 1022;
    static constexpr int kBrightnessEdit = 1011, kContrastEdit = 1009;
    static constexpr int kReset = 1020;
    static constexpr int kOffset = 127;

    explicit CBrightnessContrastDlg(QWidget* parent = nullptr);

    BOOL OnInitDialog() override;
    void OnHScroll(int code, int value, CWnd* sender) override;
    bool OnCommand(int id, int notifyCode, CWnd* sender) override;
    void OnOK() override;
    void OnReset();

protected:
    void wheelEvent(QWheelEvent* event) override;
};
