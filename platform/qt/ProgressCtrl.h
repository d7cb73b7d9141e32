#pragma once

#include "platform/qt/Wnd.h"

class QProgressBar;

// The standard progress bar (class "msctls_progress32"): a range, a step and a position.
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

protected:
    void OnCreate() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QProgressBar* m_bar = nullptr;
    int m_low = 0, m_high = 100, m_step = 10, m_pos = 0;
    void Show();
};
