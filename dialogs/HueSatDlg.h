#pragma once

#include "dialogs/AdjustDialog.h"

// "Hue/Saturation": hue -180..180, saturation and lightness -100..100 and the Colorize switch,
// each slider linked to the edit beside it. A finished slider move, Reset and each click of
// Colorize preview the whole adjustment in the view.
class CHueSatDlg : public CAdjustDialog {
    Q_OBJECT
public:
    static constexpr unsigned IDD = 154;
    static constexpr int kHueSlider = 1000, kSaturationSlider = 1022, kLightnessSlider = 1023;
    static constexpr int kHueEdit = 1011, kSaturationEdit = 1009, kLightnessEdit = 1012;
    static constexpr int kColorize = 1006, kReset = 1015;

    explicit CHueSatDlg(QWidget* parent = nullptr);

    BOOL OnInitDialog() override;
    void OnHScroll(int code, int value, CWnd* sender) override;
    bool OnCommand(int id, int notifyCode, CWnd* sender) override;
    void OnOK() override;
    void OnReset();
    void OnColorize();

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    // Hue, saturation, lightness from the edits (limited to the sliders' ranges), colorize from
    // the check box; false, with nothing read, when an edit holds no integer (it is reported).
    bool ReadControls();
};
