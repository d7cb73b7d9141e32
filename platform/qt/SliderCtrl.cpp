/*
 * Wraps a child QSlider and turns its value changes into scroll messages for the parent. Changes
 * from code go through SetRange and SetPos, which block the child's signals, so only user changes
 * are posted.
 */
#include "platform/qt/SliderCtrl.h"

#include <QSlider>

CSliderCtrl::CSliderCtrl(QWidget* parent) : CWnd(parent) {}

void CSliderCtrl::OnCreate()
{
    m_native = new QSlider((GetStyle() & TBS_VERT) ? Qt::Vertical : Qt::Horizontal, this);
    // The range goes first because setValue is bound by it: under Qt's default 0 to 99, a position
    // of 100 would become 99.
    m_native->setRange(m_min, m_max);
    m_native->setValue(m_pos);
    m_native->setGeometry(rect());
    setFocusProxy(m_native);
    const UINT msg = (GetStyle() & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
    connect(m_native, &QSlider::valueChanged, this, [this, msg](int v) {
        if (v == m_pos)
            return;
        m_pos = v;
        PostNotify(msg, SB_THUMBTRACK, v);
        // A key or wheel step is complete at once; a drag gets its SB_ENDSCROLL from
        // sliderReleased.
        if (!m_native->isSliderDown())
            PostNotify(msg, SB_ENDSCROLL, v);
    });
    connect(m_native, &QSlider::sliderReleased, this, [this, msg] { PostNotify(msg, SB_ENDSCROLL, m_pos); });
}

void CSliderCtrl::resizeEvent(QResizeEvent* event)
{
    if (m_native)
        m_native->setGeometry(rect());
    CWnd::resizeEvent(event);
}

void CSliderCtrl::SetRange(int minimum, int maximum, int)
{
    m_min = minimum;
    m_max = maximum;
    if (m_native) {
        const QSignalBlocker block(m_native);
        m_native->setRange(minimum, maximum);
        m_pos = m_native->value();
    }
}

void CSliderCtrl::SetPos(int position)
{
    // The ends are stored as given, so they are ordered here for std::clamp.
    m_pos = std::clamp(position, std::min(m_min, m_max), std::max(m_min, m_max));
    if (m_native) {
        const QSignalBlocker block(m_native);
        m_native->setValue(m_pos);
    }
}
