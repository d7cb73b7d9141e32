/*
 * Converts between client and image pixels by scaling with the zoom and shifting by an origin
 * worked out once in the constructor.
 */
#include "docview/tools/ViewMapping.h"

CViewMapping::CViewMapping(double zoom, int imageWidth, int imageHeight, CPoint scroll, const CRect& client,
                           const CRect& drawingArea)
    : m_dZoom(zoom), m_scroll(scroll), m_client(client), m_drawingArea(drawingArea)
{
    const CRect& c = drawingArea;
    // A 400 pixel image at zoom 1 in an area 800 wide starts at 200, or at 150 with a scroll of
    // 50.
    m_origin = {(c.right - ToViewLength(imageWidth) - c.left) / 2 - scroll.x,
                (c.bottom - c.top - ToViewLength(imageHeight)) / 2 - scroll.y};
}

CPoint CViewMapping::ImageToView(CPoint image) const
{
    return {m_origin.x + ToViewLength(image.x), m_origin.y + ToViewLength(image.y)};
}

CPoint CViewMapping::ViewToImage(CPoint view) const
{
    return {ToImageLength(view.x - m_origin.x), ToImageLength(view.y - m_origin.y)};
}

CRect CViewMapping::ImageRectToView(const CRect& image) const
{
    const CPoint tl = ImageToView({image.left, image.top});
    const CPoint br = ImageToView({image.right, image.bottom});
    return CRect(tl.x, tl.y, br.x, br.y);
}
