/*
 * Keeps the range, step and position itself and mirrors them into a child QProgressBar. Direct
 * calls and PBM_ messages change the same fields, and each change of range or position ends in the
 * virtual Show.
 */
#include "platform/qt/ProgressCtrl.h"

#include <QProgressBar>

#include <algorithm>

CProgressCtrl::CProgressCtrl(QWidget* parent) : CWnd(parent) {}

void CProgressCtrl::OnCreate()
{
    m_bar = new QProgressBar(this);
    m_bar->setTextVisible(false);
    m_bar->setGeometry(rect());
    // Range and position may have been set before the bar existed; this applies them.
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
    // std::clamp needs ordered bounds, so a reversed range is swapped for display only. m_pos
    // stays unclamped: 150 in 0..100 shows as 100, yet GetPos returns 150.
    const int lo = std::min(m_low, m_high), hi = std::max(m_low, m_high);
    m_bar->setRange(lo, hi);
    m_bar->setValue(std::clamp(m_pos, lo, hi));
}

LRESULT CProgressCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case PBM_SETRANGE: {
        // Saved before SetRange overwrites them, since the reply carries the previous range.
        const int low = m_low, high = m_high;
        // Low word is the lower limit, high word the upper: 0x00640000 sets 0..100.
        SetRange(LOWORD(static_cast<std::uintptr_t>(lParam)), HIWORD(static_cast<std::uintptr_t>(lParam)));
        return static_cast<LRESULT>(MAKEWPARAM(low, high));
    }
    case PBM_SETRANGE32: {
        const int low = m_low, high = m_high;
        SetRange(static_cast<int>(wParam), static_cast<int>(lParam));
        return static_cast<LRESULT>(MAKEWPARAM(low, high));
    }
    case PBM_GETRANGE:
        return wParam ? m_low : m_high;
    case PBM_SETPOS:
        return SetPos(static_cast<int>(wParam));
    case PBM_DELTAPOS:
        return OffsetPos(static_cast<int>(wParam));
    case PBM_SETSTEP: {
        const int old = m_step;
        m_step = static_cast<int>(wParam);
        return old;
    }
    case PBM_STEPIT:
        return StepIt();
    case PBM_GETPOS:
        return m_pos;
    default:
        return CWnd::WindowProc(message, wParam, lParam);
    }
}
