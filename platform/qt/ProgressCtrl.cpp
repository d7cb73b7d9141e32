#include "platform/qt/ProgressCtrl.h"

#include <QProgressBar>

#include <algorithm>

CProgressCtrl::CProgressCtrl(QWidget* parent) : CWnd(parent) {}

void CProgressCtrl::OnCreate()
{
    m_bar = new QProgressBar(this);
    m_bar->setTextVisible(false);
    m_bar->setGeometry(rect());
    Show();
}

void CProgressCtrl::resizeEvent(QResizeEvent* event)
{
    if (m_bar)
        m_bar->setGeometry(rect());
    CWnd::resizeEvent(event);
}

void CProgressCtrl::SetRange(int low, int high)
{
    m_low = low;
    m_high = high;
    Show();
}

int CProgressCtrl::SetPos(int pos)
{
    const int old = m_pos;
    m_pos = pos;
    Show();
    return old;
}

void CProgressCtrl::Show()
{
    if (!m_bar)
        return;
    const int lo = std::min(m_low, m_high), hi = std::max(m_low, m_high);
    m_bar->setRange(lo, hi);
    m_bar->setValue(std::clamp(m_pos, lo, hi));
}
