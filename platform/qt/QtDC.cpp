#include "platform/qt/QtDC.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPixmap>

#include <cstring>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

// Copies the source rectangle of a 24- or 32-bit bitmap into an upright opaque QImage.
// The rectangle is clipped to the bitmap; the clipped offsets are returned so the caller can
// shift the destination. Returns a null image when nothing remains.
QImage UprightCopy(const void* bits, const BITMAPINFOHEADER& h, int& xSrc, int& ySrc, int& w, int& hgt)
{
    const int bpp = h.biBitCount;
    if (!bits || (bpp != 24 && bpp != 32) || h.biWidth <= 0 || h.biHeight == 0)
        return {};
    const int bw = h.biWidth;
    const int bh = std::abs(h.biHeight);
    const bool bottomUp = h.biHeight > 0;
    const std::size_t stride = ((static_cast<std::size_t>(bw) * bpp + 31) / 32) * 4;

    int x0 = std::max(xSrc, 0), y0 = std::max(ySrc, 0);
    int x1 = std::min(xSrc + w, bw), y1 = std::min(ySrc + hgt, bh);
    if (x1 <= x0 || y1 <= y0)
        return {};
    xSrc = x0; ySrc = y0; w = x1 - x0; hgt = y1 - y0;

    QImage img(w, hgt, QImage::Format_RGB32);
    if (img.isNull())
        return {};
    const auto* base = static_cast<const std::uint8_t*>(bits);
    const int bytesPerPixel = bpp / 8;
    for (int r = 0; r < hgt; ++r) {
        // DIB source y counts from the bottom of the picture; row r of the image is the top.
        const int fromBottom = y0 + (hgt - 1 - r);
        const int memRow = bottomUp ? fromBottom : (bh - 1 - fromBottom);
        const std::uint8_t* s = base + memRow * stride + static_cast<std::size_t>(x0) * bytesPerPixel;
        auto* d = reinterpret_cast<std::uint32_t*>(img.scanLine(r));
        for (int c = 0; c < w; ++c, s += bytesPerPixel)
            d[c] = 0xFF000000u | (std::uint32_t(s[2]) << 16) | (std::uint32_t(s[1]) << 8) | s[0];
    }
    return img;
}

} // namespace

CQtDC::CQtDC(QPainter& painter) : m_painter(painter) {}

int CQtDC::SetStretchBltMode(int mode)
{
    const int old = m_stretchMode;
    m_stretchMode = mode;
    return old;
}

int CQtDC::GetStretchBltMode() const { return m_stretchMode; }

int CQtDC::SetDIBitsToDevice(int xDest, int yDest, int width, int height, int xSrc, int ySrc,
                             const void* bits, const BITMAPINFOHEADER& header)
{
    const int reqX = xSrc, reqY = ySrc, reqH = height;
    QImage img = UprightCopy(bits, header, xSrc, ySrc, width, height);
    if (img.isNull())
        return 0;
    // Clipping at the bottom of the source (low y) moves the picture's top down by nothing;
    // clipping at its top moves the drawn part down.
    const int dx = xSrc - reqX;
    const int dy = (reqY + reqH) - (ySrc + height);
    m_painter.drawImage(QPoint(xDest + dx, yDest + dy), img);
    return height;
}

int CQtDC::StretchDIBits(int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                         int srcWidth, int srcHeight, const void* bits, const BITMAPINFOHEADER& header)
{
    if (destWidth == 0 || destHeight == 0 || srcWidth == 0 || srcHeight == 0)
        return 0;
    // A negative source or destination extent mirrors the picture along that axis.
    bool mirrorX = (destWidth < 0) != (srcWidth < 0);
    bool mirrorY = (destHeight < 0) != (srcHeight < 0);
    if (srcWidth < 0) { xSrc += srcWidth + 1; srcWidth = -srcWidth; }
    if (srcHeight < 0) { ySrc += srcHeight + 1; srcHeight = -srcHeight; }
    if (destWidth < 0) { xDest += destWidth + 1; destWidth = -destWidth; }
    if (destHeight < 0) { yDest += destHeight + 1; destHeight = -destHeight; }

    const int reqX = xSrc, reqY = ySrc, reqW = srcWidth, reqH = srcHeight;
    int w = srcWidth, h = srcHeight;
    QImage img = UprightCopy(bits, header, xSrc, ySrc, w, h);
    if (img.isNull())
        return 0;
    if (mirrorX || mirrorY)
        img = img.mirrored(mirrorX, mirrorY);

    // Map the clipped source part to the matching part of the destination.
    const double sx = double(destWidth) / reqW, sy = double(destHeight) / reqH;
    double left = xSrc - reqX, top = (reqY + reqH) - (ySrc + h);
    if (mirrorX) left = reqW - (left + w);
    if (mirrorY) top = reqH - (top + h);
    const QRectF target(xDest + left * sx, yDest + top * sy, w * sx, h * sy);

    const bool smooth = m_stretchMode == HALFTONE;
    const bool wasSmooth = m_painter.testRenderHint(QPainter::SmoothPixmapTransform);
    m_painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    m_painter.drawImage(target, img);
    m_painter.setRenderHint(QPainter::SmoothPixmapTransform, wasSmooth);
    return h;
}

bool CQtDC::ReadPixels(int left, int top, int width, int height, std::uint8_t* rgb)
{
    if (!rgb || width <= 0 || height <= 0)
        return false;
    QPaintDevice* device = m_painter.device();
    if (!device)
        return false;
    QImage source;
    if (device->devType() == QInternal::Image)
        source = static_cast<QImage*>(device)->copy(left, top, width, height);
    else if (device->devType() == QInternal::Pixmap)
        source = static_cast<QPixmap*>(device)->copy(left, top, width, height).toImage();
    else
        return false;
    // copy() fills what lies outside the device with zeros: black once made opaque RGB.
    source = source.convertToFormat(QImage::Format_RGB888);
    if (source.width() != width || source.height() != height)
        return false;
    for (int y = 0; y < height; ++y)
        std::memcpy(rgb + static_cast<std::size_t>(width) * 3 * y, source.constScanLine(y),
                    static_cast<std::size_t>(width) * 3);
    return true;
}

int CQtDC::SaveDC()
{
    m_painter.save();
    m_saved.push_back(m_shape);
    return static_cast<int>(m_saved.size());
}

bool CQtDC::RestoreDC(int savedDC)
{
    const int level = savedDC < 0 ? static_cast<int>(m_saved.size()) + 1 + savedDC : savedDC;
    if (level <= 0 || level > static_cast<int>(m_saved.size()))
        return false;
    while (static_cast<int>(m_saved.size()) >= level) {
        m_shape = m_saved.back();
        m_saved.pop_back();
        m_painter.restore();
    }
    return true;
}

void CQtDC::SelectPen(int style, int width, COLORREF colour)
{
    const QColor c(GetRValue(colour), GetGValue(colour), GetBValue(colour));
    m_shape.pen = QPen(c, std::max(width, 1), style == PS_DOT ? Qt::DotLine : Qt::SolidLine);
}

void CQtDC::SelectSolidBrush(COLORREF colour)
{
    m_shape.brush = QBrush(QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour)));
}

void CQtDC::SelectHollowBrush() { m_shape.brush = QBrush(Qt::NoBrush); }

int CQtDC::SetBkMode(int mode)
{
    const int old = m_shape.bkMode;
    m_shape.bkMode = mode;
    return old;
}

void CQtDC::MoveTo(int x, int y) { m_shape.position = QPoint(x, y); }

void CQtDC::LineTo(int x, int y)
{
    m_painter.setPen(m_shape.pen);
    m_painter.setBackgroundMode(m_shape.bkMode == TRANSPARENT ? Qt::TransparentMode : Qt::OpaqueMode);
    m_painter.drawLine(m_shape.position, QPoint(x, y));
    m_shape.position = QPoint(x, y);
}

void CQtDC::Ellipse(int left, int top, int right, int bottom)
{
    if (right <= left || bottom <= top)
        return;
    m_painter.setPen(m_shape.pen);
    m_painter.setBrush(m_shape.brush);
    // The outline stays inside the bounding rectangle, whose right and bottom are exclusive.
    m_painter.drawEllipse(QRect(left, top, right - left - 1, bottom - top - 1));
}
