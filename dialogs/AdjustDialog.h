#pragma once

#include "composition/ColorAdjustment.h"
#include "controls/SkinDialog.h"

#include <cstdint>
#include <string>

class IAdjustPreview;

// The part the Levels, Hue/Saturation and Brightness/Contrast dialogs share. The caller hands
// the dialog the preview, the pixels the view shows (live) with an untouched copy of them
// (pristine), their size, a settings record and all colour-adjustment values of the target; the
// dialog edits its own values within m_adjust and hands the others through. Every preview puts
// the pristine pixels back, writes m_adjust into the settings record and asks the preview to
// apply it. The dialog's top-left, relative to the main window's, is kept in m_nSavedX/Y
// (-1, -1 = none): read at initialisation, written when the window goes.
class CAdjustDialog : public CSkinDialog {
    Q_OBJECT
public:
    explicit CAdjustDialog(unsigned templateId, QWidget* parent = nullptr);

    IAdjustPreview* m_pView = nullptr;
    // The window the saved position is relative to (null: the screen's origin).
    QWidget* m_pMainWnd = nullptr;
    std::uint8_t* m_pLive = nullptr;
    const std::uint8_t* m_pPristine = nullptr;
    int m_nWidth = 0;
    int m_nHeight = 0;
    // Null disables the preview.
    CColorAdjustment* m_pSettings = nullptr;
    CColorAdjustment m_adjust;
    int m_nSavedX = -1;
    int m_nSavedY = -1;

    void ApplyPreview();

    // The integer and the number at the start of an edit's text (leading blanks, a sign, digits;
    // 0 when there are none), the integer saturated to the int range, the number always finite.
    static int ParseInt(const std::string& text);
    static double ParseNumber(const std::string& text);
    // The integer of edit `id` as typed. An edit that holds no integer is reported and given the
    // focus, and the result is false (value unchanged).
    bool ReadEdit(int id, int& value);
    // The slider position showing `value` (value + offset, kept within the int range).
    static int SliderPosition(int value, int offset);
    void WriteEdit(int id, int value);

protected:
    // Moves the dialog to the main window's top-left plus the saved position, kept within the
    // screen's available area; nothing without a saved position.
    void RestorePosition();
    void OnDestroy() override;
};
