#pragma once

#include "platform/qt/Button.h"

#include <QPointer>

class CDC;
class CDialog;

// A narrow knob button that sits right of an edit holding a number. Pressing it opens a vertical
// pop-up slider under the mouse (CPopupSliderDlg); dragging up or down changes the number, which
// is written into the edit at every step, so the parent follows through the edit's change
// notifications. At the end of a drag the parent also gets message 2025 with the button's id.
class CValueButton : public CButton {
    Q_OBJECT
public:
    static constexpr UINT kEndMessage = 2025;

    explicit CValueButton(QWidget* parent = nullptr);

    // Takes the place of a dialog's button control with that id (its rectangle, id and styles).
    bool SubclassDlgItem(int id, CDialog* dialog);
    // Attaches the edit and its range; a created button moves beside the edit.
    void AttachToEdit(CWnd* edit, double minimum, double maximum);
    // Writes the number of the current position into the attached edit ("%d" of the truncated
    // number); a range of zero writes the minimum.
    void WriteValueToEdit();

    // The knob position 0..100 and its number.
    int GetPosition() const { return m_position; }
    void SetPosition(int position);
    double PositionToNumber(int position) const;
    // The position of a number typed in the edit, limited to 0..100; text that is no number at
    // all ("nan") leaves the fallback.
    int PositionFromText(const std::string& text, int fallback) const;
    CWnd* GetAttachedEdit() const { return m_edit; }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // The knob's relief over a rectangle: vertical gradients dark at the ends and light in the
    // middle, lighter at the left edge and darker at the right (shared with the pop-up).
    static void DrawRelief(CDC& dc, const CRect& rect);

protected:
    void OnCreate() override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void DrawItem(CDC& dc);

private:
    CRect m_buttonRect;
    QPointer<CWnd> m_edit;
    double m_minimum = 0.0;
    double m_maximum = 100.0;
    int m_position = 0;
};
