#pragma once

#include "platform/base/Point.h"
#include "platform/base/Rect.h"

// The mapping between the view's client pixels and the image's pixels as it stands: the zoom, the
// scroll offsets, the client area and the image centred in its drawing area. A value the view
// makes when asked; the points and lengths are computed from it.
class CViewMapping {
public:
    CViewMapping() = default;
    // The image of the size (image pixels) centred in the drawing area and moved by the scroll
    // offsets (view pixels).
    CViewMapping(double zoom, int imageWidth, int imageHeight, CPoint scroll, const CRect& client,
                 const CRect& drawingArea);

    double Zoom() const { return m_dZoom; }
    int ScrollX() const { return m_scroll.x; }
    int ScrollY() const { return m_scroll.y; }
    const CRect& ClientRect() const { return m_client; }
    // The client area less the room of the scroll bars.
    const CRect& DrawingArea() const { return m_drawingArea; }
    // The client point of the image's top-left pixel.
    CPoint ImageOrigin() const { return m_origin; }

    int ToViewLength(int length) const { return static_cast<int>(length * m_dZoom); }
    int ToImageLength(int length) const { return m_dZoom > 0 ? static_cast<int>(length / m_dZoom) : 0; }
    CPoint ImageToView(CPoint image) const;
    CPoint ViewToImage(CPoint view) const;
    CRect ImageRectToView(const CRect& image) const;

private:
    double m_dZoom = 1.0;
    CPoint m_scroll;
    CRect m_client;
    CRect m_drawingArea;
    CPoint m_origin;
};
