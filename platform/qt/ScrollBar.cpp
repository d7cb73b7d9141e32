/*
 * Keeps a scroll range, page and position and, in the native form, mirrors them into a child
 * QScrollBar. User actions go to the owner as scroll codes and leave the stored position alone;
 * the owner answers through SetScrollInfo, where the other setters also end. SetScrollInfo
 * corrects the values, then SyncNative copies them to the child. Values set before OnCreate are
 * kept and reach the child once it exists.
 */
#include "platform/qt/ScrollBar.h"

#include <QScrollBar>

#include <algorithm>

CScrollBar::CScrollBar(QWidget* parent) : CScrollBar(parent, true) {}

CScrollBar::CScrollBar(QWidget* parent, bool native) : CWnd(parent), m_nativeLook(native)
{
    m_info.nMax = 100;
}

void CScrollBar::OnCreate()
{
    if (!m_nativeLook)
        return;
    m_native = new QScrollBar(IsVertical() ? Qt::Vertical : Qt::Horizontal, this);
    m_native->setGeometry(rect());
    SyncNative();
    // Qt emits actionTriggered after moving the slider position but before taking it over as the
    // value, so resetting the position in the handler cancels the step. Jumps to either end take
    // the default case: they send no code and are undone too.
    connect(m_native, &QAbstractSlider::actionTriggered, this, [this](int action) {
        int code = -1;
        switch (action) {
        case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
        case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
        case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
        case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
        case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
        default: break;
        }
        if (code >= 0)
            SendNotify(ScrollMessage(), code, code == SB_THUMBTRACK ? m_native->sliderPosition() : 0);
        // The owner sets the position itself; Qt's own move is undone.
        if (code != SB_THUMBTRACK)
            m_native->setSliderPosition(m_info.nPos);
    });
    connect(m_native, &QAbstractSlider::sliderReleased, this, [this] {
        SendNotify(ScrollMessage(), SB_THUMBPOSITION, m_native->sliderPosition());
        SendNotify(ScrollMessage(), SB_ENDSCROLL, 0);
    });
}

void CScrollBar::resizeEvent(QResizeEvent* event)
{
    if (m_native)
        m_native->setGeometry(rect());
    CWnd::resizeEvent(event);
}

void CScrollBar::SyncNative()
{
    if (!m_native)
        return;
    const QSignalBlocker block(m_native);
    const int page = static_cast<int>(m_info.nPage);
    // Qt's maximum is the last reachable position: 0 to 100 with page 10 gives 100 - 9 = 91. Page
    // 0 acts like page 1.
    m_native->setRange(m_info.nMin, std::max(m_info.nMin, m_info.nMax - std::max(page - 1, 0)));
    m_native->setPageStep(std::max(page, 1));
    m_native->setValue(m_info.nPos);
}

int CScrollBar::SetScrollInfo(const SCROLLINFO& in, bool redraw)
{
    if (in.fMask & SIF_RANGE) {
        m_info.nMin = in.nMin;
        m_info.nMax = in.nMax;
    }
    if (in.fMask & SIF_PAGE)
        m_info.nPage = in.nPage;
    if (in.fMask & SIF_POS)
        m_info.nPos = in.nPos;
    // A page larger than the range is cut to it; the position stays where a full page fits.
    const long long span = static_cast<long long>(m_info.nMax) - m_info.nMin + 1;
    // The span is 64-bit because max - min + 1 can exceed an int. Range 0 to 9 with page 25 has
    // span 10, so the page becomes 10 and only position 0 remains.
    if (span > 0 && m_info.nPage > span)
        m_info.nPage = static_cast<UINT>(span);
    const int page = static_cast<int>(m_info.nPage);
    // The outer max keeps top at or above nMin, as std::clamp requires; a reversed range pins the
    // position to nMin. The clamp runs whatever the mask names, so a new range or page alone can
    // move the position.
    const int top = std::max(m_info.nMin, m_info.nMax - std::max(page - 1, 0));
    m_info.nPos = std::clamp(m_info.nPos, m_info.nMin, top);
    SyncNative();
    if (redraw)
        update();
    return m_info.nPos;
}

bool CScrollBar::GetScrollInfo(SCROLLINFO& info) const
{
    if (info.fMask & SIF_RANGE) {
        info.nMin = m_info.nMin;
        info.nMax = m_info.nMax;
    }
    if (info.fMask & SIF_PAGE)
        info.nPage = m_info.nPage;
    if (info.fMask & SIF_POS)
        info.nPos = m_info.nPos;
    // During a drag the child's slider position runs ahead of nPos, which waits for the owner.
    if (info.fMask & SIF_TRACKPOS)
        info.nTrackPos = m_native ? m_native->sliderPosition() : m_info.nPos;
    return true;
}

int CScrollBar::SetScrollPos(int position, bool redraw)
{
    const int old = m_info.nPos;
    SCROLLINFO si;
    si.fMask = SIF_POS;
    si.nPos = position;
    SetScrollInfo(si, redraw);
    return old;
}

void CScrollBar::SetScrollRange(int minimum, int maximum, bool redraw)
{
    SCROLLINFO si;
    si.fMask = SIF_RANGE;
    si.nMin = minimum;
    si.nMax = maximum;
    SetScrollInfo(si, redraw);
}
