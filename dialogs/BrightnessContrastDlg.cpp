/*
 * Edits brightness and contrast through two sliders whose positions run 0..254, 127 standing for
 * no change. Moving a slider copies both positions into m_adjust, and the end of the move previews
 * them. OK reads the edits instead, so a typed number is what the caller gets back in m_adjust.
 */
#include "dialogs/BrightnessContrastDlg.h"

#include <QWheelEvent>

CBrightnessContrastDlg::CBrightnessContrastDlg(QWidget* parent) : CAdjustDialog(IDD, parent) {}

BOOL CBrightnessContrastDlg::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    // Linking comes before positioning so that the edit is filled through the link: a stored
    // brightness of 20 puts the slider at 147 and shows 20.
    LinkSliderToEdit(kBrightnessSlider, kBrightnessEdit, 1.0, kOffset);
    LinkSliderToEdit(kContrastSlider, kContrastEdit, 1.0, kOffset);
    // Positioning a linked slider also writes its edit.
    SetSliderRange(kBrightnessSlider, 0, 2 * kOffset, SliderPosition(m_adjust.m_nBrightness, kOffset), 0);
    SetSliderRange(kContrastSlider, 0, 2 * kOffset, SliderPosition(m_adjust.m_nContrast, kOffset), 0);
    ApplyPreview();
    RestorePosition();
    return TRUE;
}

void CBrightnessContrastDlg::OnHScroll(int code, int value, CWnd* sender)
{
    // Both sliders are read whichever one moved; position 0 gives -127 and 254 gives 127.
    m_adjust.m_nBrightness = GetSliderPos(kBrightnessSlider) - kOffset;
    m_adjust.m_nContrast = GetSliderPos(kContrastSlider) - kOffset;
    if (code == SB_ENDSCROLL)
        ApplyPreview();
    CAdjustDialog::OnHScroll(code, value, sender);
}

bool CBrightnessContrastDlg::OnCommand(int id, int notifyCode, CWnd* sender)
{
    if (notifyCode == BN_CLICKED && id == kReset) {
        OnReset();
        return true;
    }
    return CAdjustDialog::OnCommand(id, notifyCode, sender);
}

void CBrightnessContrastDlg::OnReset()
{
    SetSliderPos(kBrightnessSlider, kOffset);
    SetSliderPos(kContrastSlider, kOffset);
    // Acting as a finished slider move stores the two zeros in m_adjust and previews them once.
    OnHScroll(SB_ENDSCROLL, 0, nullptr);
}

void CBrightnessContrastDlg::OnOK()
{
    // An entry that holds no integer is reported and the dialog stays open.
    int brightness = 0, contrast = 0;
    // Both edits go into locals first, so a bad contrast leaves the brightness in m_adjust as it
    // was.
    if (!ReadEdit(kBrightnessEdit, brightness) || !ReadEdit(kContrastEdit, contrast))
        return;
    m_adjust.m_nBrightness = brightness;
    m_adjust.m_nContrast = contrast;
    EndDialog(IDOK);
}

void CBrightnessContrastDlg::wheelEvent(QWheelEvent* event)
{
    const QPoint g = event->globalPosition().toPoint();
    const CPoint screen(g.x(), g.y());
    const short delta = static_cast<short>(event->angleDelta().y());
    for (int id : {kBrightnessSlider, kContrastSlider})
        ForwardWheelToSlider(id, 0, delta, screen);
    for (int id : {kBrightnessEdit, kContrastEdit})
        ForwardWheelToEdit(id, 0, delta, screen);
    // Accepting the event keeps Qt from passing it on to the parent widget.
    event->accept();
}
