#pragma once

#include "platform/qt/QtDC.h"

#include <QImage>

#include <memory>

// Draws into an off-screen picture for the length of one paint handler and copies it to the
// target in one go when it goes out of scope. Coordinates are the target's own: the picture covers
// the given area (by default the target's clip box) and is placed back at the same place. On a
// printer's surface nothing is buffered and drawing goes straight through.
class CBufferDC : public CQtDC {
public:
    explicit CBufferDC(CQtDC* target, const CRect* area = nullptr);
    ~CBufferDC() override;
    CBufferDC(const CBufferDC&) = delete;
    CBufferDC& operator=(const CBufferDC&) = delete;

    // Scale applied when copying back: the target rectangle's left, top, width and height are the
    // area's multiplied by it (truncated); pixels are repeated or dropped, never smoothed.
    void SetZoom(double zoom) { m_zoom = zoom; }
    const CRect& Area() const { return m_area; }
    bool IsBuffered() const { return m_buffered; }

private:
    CQtDC* m_target;
    CRect m_area;
    bool m_buffered;
    double m_zoom = 1.0;
    QImage m_bitmap;
    std::unique_ptr<QPainter> m_memPainter;
};
