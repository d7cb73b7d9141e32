/*
 * Edits hue, saturation, lightness and the colorize switch in m_adjust by two routes. Slider moves
 * and Reset take the three numbers from the slider positions and leave the switch alone. OK and a
 * click on Colorize go through ReadControls, which takes the numbers from the edits and the switch
 * from the check box.
 */
#include "dialogs/HueSatDlg.h"

#include "platform/qt/Button.h"

#include <QWheelEvent>

CHueSatDlg::CHueSatDlg(QWidget* parent) : CAdjustDialog(IDD, parent) {}

BOOL CHueSatDlg::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    // Slider positions start at 0, so each row carries the offset that maps its signed value: a
    // hue of -30 sits at 150 of 360.
    const struct {
        int slider, edit, offset, maximum, value;
    } rows[] = {{kHueSlider, kHueEdit, 180, 360, m_adjust.m_nHue},
                {kSaturationSlider, kSaturationEdit, 100, 200, m_adjust.m_nSaturation},
                {kLightnessSlider, kLightnessEdit, 100, 200, m_adjust.m_nLightness}};
    for (const auto& r : rows) {
        LinkSliderToEdit(r.slider, r.edit, 1.0, r.offset);
        // Positioning the linked slider also writes its edit.
        SetSliderRange(r.slider, 0, r.maximum, SliderPosition(r.value, r.offset), 0);
    }
    if (auto* check = qobject_cast<CButton*>(GetControl(kColorize)))
        check->SetCheck(m_adjust.m_bColorize ? BST_CHECKED : BST_UNCHECKED);
    ApplyPreview();
    RestorePosition();
    return TRUE;
}

void CHueSatDlg::OnHScroll(int code, int value, CWnd* sender)
{
    // These offsets must match the ones in OnInitDialog's rows, or the stored values would drift
    // from what the edits show.
    m_adjust.m_nHue = GetSliderPos(kHueSlider) - 180;
    m_adjust.m_nSaturation = GetSliderPos(kSaturationSlider) - 100;
    m_adjust.m_nLightness = GetSliderPos(kLightnessSlider) - 100;
    if (code == SB_ENDSCROLL)
        ApplyPreview();
    CAdjustDialog::OnHScroll(code, value, sender);
}

bool CHueSatDlg::OnCommand(int id, int notifyCode, CWnd* sender)
{
    if (notifyCode == BN_CLICKED && id == kReset) {
        OnReset();
        return true;
    }
    if (notifyCode == BN_CLICKED && id == kColorize) {
        OnColorize();
        return true;
    }
    return CAdjustDialog::OnCommand(id, notifyCode, sender);
}

bool CHueSatDlg::ReadControls()
{
    int hue = 0, saturation = 0, lightness = 0;
    // Nothing is stored until all three edits have been read, so a bad lightness cannot leave a
    // new hue behind. The first bad edit ends the reading.
    if (!ReadEdit(kHueEdit, hue) || !ReadEdit(kSaturationEdit, saturation) || !ReadEdit(kLightnessEdit, lightness))
        return false;
    m_adjust.m_nHue = hue;
    m_adjust.m_nSaturation = saturation;
    m_adjust.m_nLightness = lightness;
    const auto* check = qobject_cast<const CButton*>(GetControl(kColorize));
    // A missing check box counts as unchecked.
    m_adjust.m_bColorize = check && check->GetCheck() ? 1 : 0;
    return true;
}

void CHueSatDlg::OnReset()
{
    SetSliderPos(kHueSlider, 180);
    SetSliderPos(kSaturationSlider, 100);
    SetSliderPos(kLightnessSlider, 100);
    // The simulated end of a move stores the three zeros and previews them; m_bColorize keeps its
    // state.
    OnHScroll(SB_ENDSCROLL, 0, nullptr);
}

void CHueSatDlg::OnColorize()
{
    // An entry that holds no integer is reported; nothing is read or previewed.
    if (!ReadControls())
        return;
    if (m_adjust.m_bColorize) {
        // The preview below already shows the saturation that OK keeps.
        SetSliderPos(kSaturationSlider, 50);
        // ReadControls has just stored the old saturation, so it is replaced here to agree with
        // slider position 50 (50 - 100 = -50). Switching Colorize off does not bring the earlier
        // saturation back.
        m_adjust.m_nSaturation = -50;
    }
    ApplyPreview();
}

void CHueSatDlg::OnOK()
{
    // An entry that holds no integer is reported and the dialog stays open.
    if (!ReadControls())
        return;
    EndDialog(IDOK);
}

void CHueSatDlg::wheelEvent(QWheelEvent* event)
{
    const QPoint g = event->globalPosition().toPoint();
    const CPoint screen(g.x(), g.y());
    // Qt gives the wheel angle in eighths of a degree, so a usual notch arrives as 120 or -120.
    const short delta = static_cast<short>(event->angleDelta().y());
    for (int id : {kHueSlider, kSaturationSlider, kLightnessSlider})
        ForwardWheelToSlider(id, 0, delta, screen);
    for (int id : {kHueEdit, kSaturationEdit, kLightnessEdit})
        ForwardWheelToEdit(id, 0, delta, screen);
    event->accept();
}
