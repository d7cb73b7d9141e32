#pragma once

#include "platform/qt/Wnd.h"

class QSlider;

// A track bar (class "msctls_trackbar32") drawn by Qt. It keeps range, position, line size
// (1) and page size (20); dragging sends WM_HSCROLL to the parent with SB_THUMBTRACK and the value,
// and SB_ENDSCROLL when the change is complete.
class CSliderCtrl : public CWnd {
    Q_OBJECT
public:
    explicit CSliderCtrl(QWidget* parent = nullptr);

    // The third argument is the redraw flag here; derived controls may give it another meaning.
    virtual void SetRange(int minimum, int maximum, int redraw = FALSE);
    virtual int GetRangeMin() const { return m_min; }
    virtual int GetRangeMax() const { return m_max; }
    virtual void SetRangeMin(int minimum) { SetRange(minimum, m_max); }
    virtual void SetRangeMax(int maximum) { SetRange(m_min, maximum); }
    virtual int GetPos() const { return m_pos; }
    virtual void SetPos(int position);
    int GetLineSize() const { return m_line; }
    void SetLineSize(int size) { m_line = size; }
    int GetPageSize() const { return m_page; }
    void SetPageSize(int size) { m_page = size; }

protected:
    void OnCreate() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QSlider* m_native = nullptr;
    int m_min = 0, m_max = 100, m_pos = 0, m_line = 1, m_page = 20;
};
