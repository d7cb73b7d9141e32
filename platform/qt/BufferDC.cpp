/*
 * Paints off screen between constructor and destructor: the constructor aims drawing at a memory
 * image and the destructor copies that image to the target, so the target must outlive this
 * object. When printing, or when the image can't be allocated, drawing reaches the target directly
 * and the destructor does nothing.
 */
#include "platform/qt/BufferDC.h"

#include <QPainter>

CBufferDC::CBufferDC(CQtDC* target, const CRect* area)
    : m_target(target), m_area(area ? *area : target->GetClipBox()), m_buffered(!target->IsPrinting())
{
    if (!m_buffered) {
        Attach(&target->Painter(), target->GetClipBox());
        SetPrinting(true);
        return;
    }
    // An empty area still gets a surface, so the handler draws without checks; nothing is shown.
    const int w = std::max(m_area.Width(), 1), h = std::max(m_area.Height(), 1);
    m_bitmap = QImage(w, h, QImage::Format_RGB32);
    if (m_bitmap.isNull()) {
        // No memory for the buffer: the handler draws straight onto the target instead.
        m_buffered = false;
        Attach(&target->Painter(), target->GetClipBox());
        return;
    }
    m_bitmap.fill(Qt::black);
    m_memPainter = std::make_unique<QPainter>(&m_bitmap);
    m_memPainter->setFont(target->Painter().font());
    // Keeps target coordinates valid in the image: with left 100, a point at x 120 lands in column
    // 20.
    m_memPainter->translate(-m_area.left, -m_area.top);
    Attach(m_memPainter.get(), m_area);
    SetQFont(target->Painter().font());
}

CBufferDC::~CBufferDC()
{
    if (!m_buffered)
        return;
    // Painting on the image must end before it is read as a source.
    m_memPainter->end();
    if (m_area.IsRectEmpty())
        return;
    QPainter& p = m_target->Painter();
    if (m_zoom == 1.0) {
        p.drawImage(QPoint(m_area.left, m_area.top), m_bitmap);
        return;
    }
    // At zoom 0.5, left 15 and width 25 give 7 and 12.
    const QRect dest(static_cast<int>(m_area.left * m_zoom), static_cast<int>(m_area.top * m_zoom),
                     static_cast<int>(m_area.Width() * m_zoom), static_cast<int>(m_area.Height() * m_zoom));
    const bool smooth = p.testRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(dest, m_bitmap);
    p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}
