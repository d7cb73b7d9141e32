#pragma once

#include "platform/qt/Wnd.h"

class QProgressBar;

// The standard progress bar (class "msctls_progress32"): a range, a step and a position, set by
// calls or by the PBM_ messages.
class CProgressCtrl : public CWnd {
    Q_OBJECT
public:
    explicit CProgressCtrl(QWidget* parent = nullptr);

    void SetRange(int low, int high);
    void GetRange(int& low, int& high) const { low = m_low; high = m_high; }
    void SetStep(int step) { m_step = step; }
    int GetStep() const { return m_step; }
    // Returns the previous position; the bar shows the position clamped into the range.
    int SetPos(int pos);
    int GetPos() const { return m_pos; }
    // Moves the position by delta; returns the previous position.
    int OffsetPos(int delta) { return SetPos(m_pos + delta); }
    int StepIt() { return SetPos(m_pos + m_step); }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void OnCreate() override;
    // Shows the range and position: the stock bar here, a derived class paints its own.
    virtual void Show();
    void resizeEvent(QResizeEvent* event) override;

private:
    QProgressBar* m_bar = nullptr;
    int m_low = 0, m_high = 100, m_step = 10, m_pos = 0;
};
