/*
 * Draws a framed ramp over the base slider's point fields and sends its own drag messages. Each
 * paint first rebuilds the 256-entry table from those fields, then looks up one grey per column.
 * Moves change the points through DragHandle, and a release closes the drag.
 */
#include "controls/LevelsBar.h"

#include "imaging/ColorTables.h"
#include "platform/qt/BufferDC.h"
#include "platform/qt/PaintDC.h"

#include <QMouseEvent>

#include <algorithm>

CLevelsBar::CLevelsBar(QWidget* parent) : CLevelsSlider(parent) { BuildDisplayTable(); }

void CLevelsBar::BuildDisplayTable()
{
    // Keeps the exponent 1 / gamma at 10 or less; a NaN fails the comparison and also becomes 0.1.
    const double gamma = m_gamma >= 0.1 ? m_gamma : 0.1;
    for (int i = 0; i < 256; ++i) {
        const double v = m_outputMode ? CColorTables::LevelsCurve(0, 255, m_black, m_white, 1.0, i / 255.0)
                                      : CColorTables::LevelsCurve(m_black, m_white, 0, 255, 1.0 / gamma, i / 255.0);
        const double scaled = v * 255 + 0.5;
        m_display[i] = static_cast<std::uint8_t>(scaled >= 0 ? std::min(static_cast<int>(scaled), 255) : 0);
    }
}

void CLevelsBar::paintEvent(QPaintEvent* event)
{
    CPaintDC paint(this, event);
    const CRect client = GetClientRect();
    CBufferDC dc(&paint, &client);
    dc.FillSolidRect(client, 0x968984);
    BuildDisplayTable();
    const int w = client.Width();
    const CRect ramp(client.left, client.top + 3, client.right, client.bottom - 3);
    for (int i = 0; i < w; ++i) {
        const int f = static_cast<int>(std::clamp(i * 255.0 / w, 0.0, 255.0));
        const int g = m_display[f];
        // Both tests are strict: with points 0 and 255 only levels 1..253 show the ramp, the rest
        // get kOutside.
        const COLORREF c = (m_black + 1 <= f && f < m_white - 1) ? RGB(g, g, g) : kOutside;
        dc.FillSolidRect(CRect(i, ramp.top, i + 1, ramp.bottom), c);
    }
    dc.FrameRect(ramp, kRampFrame);
    DrawHandles(dc, 0x645550, 0x524539);
}

void CLevelsBar::mouseMoveEvent(QMouseEvent* event)
{
    if (DragHandle(event->position().toPoint().x())) {
        RedrawWindow();
        NotifyParent(SB_THUMBTRACK);
    }
    event->accept();
}

void CLevelsBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    ReleaseCapture();
    // Read before the handle is cleared, or the end message would never be sent.
    const bool held = m_activeHandle != kNone;
    m_activeHandle = kNone;
    Invalidate();
    if (held)
        NotifyParent(SB_ENDSCROLL);
}
