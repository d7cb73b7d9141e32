#pragma once

#include "platform/qt/Wnd.h"

// A pair of arrow buttons (class "msctls_updown32") side by side: the left one lowers, the right
// one raises a position within 0..maximum. Each click tells the parent with WM_HSCROLL,
// SB_THUMBPOSITION and the new position, then SB_ENDSCROLL.
class CSpinButtonCtrl : public CWnd {
    Q_OBJECT
public:
    explicit CSpinButtonCtrl(QWidget* parent = nullptr);

    void SetRange(int maximum);
    int GetRangeMax() const { return m_max; }
    void SetPos(int pos);
    int GetPos() const { return m_pos; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int m_max = 0;
    int m_pos = 0;
};
