#pragma once

#include "platform/base/ColorRef.h"
#include "platform/qt/Edit.h"

#include <QPointer>

class CSkinSlider;

// The flat edit box of the program's dialogs, on a light background. Linked to a skinned slider it
// is the slider's numeric entry: every character typed (Backspace, and a paste or a cut with
// Ctrl+V or Ctrl+X too, but not Delete, which is no character) moves the slider to value * scale + offset, clamped to its range; the text
// stays as typed. A read-only box keeps the edit colours but ignores all input.
class CSliderEdit : public CEdit {
    Q_OBJECT
public:
    explicit CSliderEdit(QWidget* parent = nullptr);

    void LinkSlider(CSkinSlider* slider, double scale, int offset);
    // Passes a forwarded wheel step to the linked slider when the screen point lies over the box;
    // returns 0 when the box is gone, disabled, hidden or the point is outside it, else 1.
    int HandleMouseWheel(UINT flags, short delta, CPoint screenPoint);
    bool IsReadOnlyBox() const { return m_readOnly; }

    static constexpr COLORREF kBackground = 0xDACFCB;

protected:
    void OnCreate() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_readOnly = false;
    QPointer<CSkinSlider> m_slider;
    double m_scale = 1.0;
    int m_offset = 0;
    void ApplyTypedValue();
};
