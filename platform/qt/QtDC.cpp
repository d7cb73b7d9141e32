#include "platform/qt/QtDC.h"

#include <QFontMetrics>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <cstdlib>
#include <vector>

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

// Draws the part of the bitmap's source rectangle (x0, y0, w, h, already clipped to the bitmap;
// y counts from the bottom) that falls into `visible`, stretched over `target`, by picking for
// each device pixel the source pixel under its centre. A picture far larger than what shows (a
// full-resolution render zoomed to fit, or a small part of it magnified) then costs what the
// window's pixels cost, not what the picture's do.
void DrawSampled(QPainter& painter, const void* bits, const BITMAPINFOHEADER& h, int x0, int y0, int w, int hgt,
                 const QRectF& target, const QRect& visible, bool mirrorX, bool mirrorY)
{
    const QRect area = target.toAlignedRect().intersected(visible);
    if (area.isEmpty())
        return;
    QImage img(area.width(), area.height(), QImage::Format_RGB32);
    if (img.isNull())
        return;
    const int bpp = h.biBitCount;
    const int bh = std::abs(h.biHeight);
    const bool bottomUp = h.biHeight > 0;
    const std::size_t stride = ((static_cast<std::size_t>(h.biWidth) * bpp + 31) / 32) * 4;
    const int bytesPerPixel = bpp / 8;
    const auto* base = static_cast<const std::uint8_t*>(bits);
    // Source column (bytes from the row's start) of each device column.
    std::vector<std::size_t> columns(static_cast<std::size_t>(area.width()));
    for (int c = 0; c < area.width(); ++c) {
        const double u = (area.left() + c + 0.5 - target.left()) / target.width() * w;
        int sx = std::clamp(static_cast<int>(u), 0, w - 1);
        if (mirrorX)
            sx = w - 1 - sx;
        columns[static_cast<std::size_t>(c)] = static_cast<std::size_t>(x0 + sx) * bytesPerPixel;
    }
    for (int r = 0; r < area.height(); ++r) {
        const double v = (area.top() + r + 0.5 - target.top()) / target.height() * hgt;
        int sy = std::clamp(static_cast<int>(v), 0, hgt - 1); // from the top of the source rectangle
        if (mirrorY)
            sy = hgt - 1 - sy;
        const int fromBottom = y0 + (hgt - 1 - sy);
        const int memRow = bottomUp ? fromBottom : (bh - 1 - fromBottom);
        const std::uint8_t* row = base + static_cast<std::size_t>(memRow) * stride;
        auto* d = reinterpret_cast<std::uint32_t*>(img.scanLine(r));
        for (int c = 0; c < area.width(); ++c) {
            const std::uint8_t* s = row + columns[static_cast<std::size_t>(c)];
            d[c] = 0xFF000000u | (std::uint32_t(s[2]) << 16) | (std::uint32_t(s[1]) << 8) | s[0];
        }
    }
    painter.drawImage(area.topLeft(), img);
}

// A source rectangle of a large bitmap, of which only a small share shows (`visible`, logical
// coordinates), drawn by DrawSampled. False, with nothing drawn, for a bitmap that the toolkit's
// own stretch draws quickly enough, and when the painter turns or scales; else the rows drawn.
int LargeSourceDrawn(QPainter& painter, const QRect& visible, int xDest, int yDest, int destWidth, int destHeight,
                      int xSrc, int ySrc, int srcWidth, int srcHeight, const void* bits, const BITMAPINFOHEADER& header,
                      bool mirrorX, bool mirrorY)
{
    const int bpp = header.biBitCount;
    if (!bits || (bpp != 24 && bpp != 32) || header.biWidth <= 0 || header.biHeight == 0 ||
        painter.transform().type() > QTransform::TxTranslate)
        return 0;
    // The source rectangle clipped to the bitmap.
    const int x0 = std::max(xSrc, 0), y0 = std::max(ySrc, 0);
    const int x1 = std::min(xSrc + srcWidth, static_cast<int>(header.biWidth));
    const int y1 = std::min(ySrc + srcHeight, std::abs(header.biHeight));
    if (x1 <= x0 || y1 <= y0)
        return 0;
    const long long sourcePixels = static_cast<long long>(x1 - x0) * (y1 - y0);
    const long long shownPixels = static_cast<long long>(visible.width()) * visible.height();
    // Small pictures, and those mostly on show, go the toolkit's way.
    constexpr long long kLarge = 1 << 21;
    if (sourcePixels < kLarge || sourcePixels < 4 * shownPixels)
        return 0;
    // The destination of the clipped part, as the toolkit's path maps it.
    const double sx = double(destWidth) / srcWidth, sy = double(destHeight) / srcHeight;
    double left = x0 - xSrc, top = (ySrc + srcHeight) - y1;
    if (mirrorX)
        left = srcWidth - (left + (x1 - x0));
    if (mirrorY)
        top = srcHeight - (top + (y1 - y0));
    const QRectF target(xDest + left * sx, yDest + top * sy, (x1 - x0) * sx, (y1 - y0) * sy);
    DrawSampled(painter, bits, header, x0, y0, x1 - x0, y1 - y0, target, visible, mirrorX, mirrorY);
    return y1 - y0;
}

} // namespace

QString StripMnemonic(const QString& s)
{
    QString out;
    for (int i = 0; i < s.size(); ++i) {
        if (s[i] == u'&') {
            if (i + 1 < s.size() && s[i + 1] == u'&')
                out += u'&', ++i;
            continue;
        }
        out += s[i];
    }
    return out;
}

QFont ToQFont(const CFontDesc& desc)
{
    QFont f(QString::fromStdString(desc.face));
    if (desc.height < 0)
        f.setPixelSize(-desc.height);
    else if (desc.height > 0)
        f.setPixelSize(std::max(1, desc.height * 4 / 5)); // a cell height holds about a fifth of leading
    else
        f.setPixelSize(11);
    f.setWeight(static_cast<QFont::Weight>(std::clamp(desc.weight, 100, 900)));
    f.setItalic(desc.italic);
    f.setStyleHint(QFont::SansSerif);
    return f;
}

CQtDC::CQtDC(QPainter& painter, const CRect& clipBox) { Attach(&painter, clipBox); }

void CQtDC::Attach(QPainter* painter, const CRect& clipBox)
{
    m_painter = painter;
    m_clipBox = clipBox;
    m_painter->setRenderHint(QPainter::Antialiasing, false);
    m_painter->setRenderHint(QPainter::TextAntialiasing, true);
    m_font = ToQFont(m_fontDesc);
    m_painter->setFont(m_font);
}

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
    m_painter->drawImage(QPoint(xDest + dx, yDest + dy), img);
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
    const bool smooth = m_stretchMode == HALFTONE;
    if (!smooth && !m_printing) {
        const CRect box = GetClipBox();
        if (const int rows = LargeSourceDrawn(*m_painter, QRect(box.left, box.top, box.Width(), box.Height()), xDest,
                                              yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight, bits,
                                              header, mirrorX, mirrorY))
            return rows;
    }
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

    const bool wasSmooth = m_painter->testRenderHint(QPainter::SmoothPixmapTransform);
    m_painter->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    m_painter->drawImage(target, img);
    m_painter->setRenderHint(QPainter::SmoothPixmapTransform, wasSmooth);
    return h;
}

void CQtDC::FillSolidRect(const CRect& r, COLORREF colour)
{
    if (r.IsRectEmpty())
        return;
    m_painter->fillRect(QRect(r.left, r.top, r.Width(), r.Height()), ToQColor(colour));
}

void CQtDC::SetPixel(int x, int y, COLORREF colour)
{
    m_painter->fillRect(QRect(x, y, 1, 1), ToQColor(colour));
}

COLORREF CQtDC::SelectPenColor(COLORREF colour)
{
    const COLORREF old = m_s.pen;
    m_s.pen = colour;
    m_s.penStyle = PS_SOLID;
    m_s.penWidth = 1;
    return old;
}

void CQtDC::MoveTo(int x, int y)
{
    m_s.curX = x;
    m_s.curY = y;
}

void CQtDC::LineTo(int x, int y)
{
    if (m_s.penStyle != PS_SOLID || m_s.penWidth > 1) {
        // Dotted or wide pens: Qt's own line with the pen's dash pattern.
        QPen pen(ToQColor(m_s.pen), m_s.penWidth, m_s.penStyle == PS_DOT ? Qt::DotLine : Qt::SolidLine);
        m_painter->save();
        m_painter->setPen(pen);
        m_painter->setBackground(ToQColor(m_s.bk));
        m_painter->setBackgroundMode(m_s.bkMode == TRANSPARENT ? Qt::TransparentMode : Qt::OpaqueMode);
        m_painter->drawLine(QPoint(m_s.curX, m_s.curY), QPoint(x, y));
        m_painter->restore();
        m_s.curX = x;
        m_s.curY = y;
        return;
    }
    // Bresenham from the current position, the end point left out, as screen lines are drawn.
    int x0 = m_s.curX, y0 = m_s.curY;
    const int dx = std::abs(x - x0), dy = -std::abs(y - y0);
    const int sx = x0 < x ? 1 : -1, sy = y0 < y ? 1 : -1;
    int err = dx + dy;
    QVector<QPoint> points;
    while (x0 != x || y0 != y) {
        points.push_back(QPoint(x0, y0));
        const int e2 = 2 * err;
        if (e2 >= dy) { err += dy; x0 += sx; }
        if (e2 <= dx) { err += dx; y0 += sy; }
    }
    if (!points.isEmpty()) {
        QPen pen(ToQColor(m_s.pen));
        pen.setWidth(0);
        m_painter->save();
        m_painter->setPen(pen);
        m_painter->drawPoints(points.constData(), int(points.size()));
        m_painter->restore();
    }
    m_s.curX = x;
    m_s.curY = y;
}

COLORREF CQtDC::SetTextColor(COLORREF colour)
{
    const COLORREF old = m_s.text;
    m_s.text = colour;
    return old;
}

COLORREF CQtDC::SetBkColor(COLORREF colour)
{
    const COLORREF old = m_s.bk;
    m_s.bk = colour;
    return old;
}

int CQtDC::SetBkMode(int mode)
{
    const int old = m_s.bkMode;
    m_s.bkMode = mode;
    return old;
}

CFontDesc CQtDC::SelectFont(const CFontDesc& font)
{
    const CFontDesc old = m_fontDesc;
    m_fontDesc = font;
    m_font = ToQFont(font);
    m_painter->setFont(m_font);
    return old;
}

void CQtDC::SetQFont(const QFont& font)
{
    m_font = font;
    m_painter->setFont(m_font);
}

int CQtDC::DrawText(const std::string& text, CRect& rect, unsigned format)
{
    QString s = QString::fromStdString(text);
    if (!(format & DT_NOPREFIX))
        s = StripMnemonic(s);
    if (format & DT_SINGLELINE)
        s.replace(u'\n', u' ');
    const QFontMetrics fm(m_font);
    if (format & DT_CALCRECT) {
        const QRect b = (format & DT_SINGLELINE)
                            ? QRect(0, 0, fm.horizontalAdvance(s), fm.height())
                            : fm.boundingRect(QRect(0, 0, std::max(rect.Width(), 1), 100000), Qt::TextWordWrap, s);
        rect.right = rect.left + b.width();
        rect.bottom = rect.top + b.height();
        return b.height();
    }
    int flags = 0;
    flags |= (format & DT_CENTER) ? Qt::AlignHCenter : (format & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
    if (format & DT_SINGLELINE)
        flags |= (format & DT_VCENTER) ? Qt::AlignVCenter : (format & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
    else
        flags |= Qt::AlignTop | Qt::TextWordWrap;
    const QRect qr(rect.left, rect.top, rect.Width(), rect.Height());
    if (m_s.bkMode == OPAQUE) {
        const QRect used = fm.boundingRect(qr, flags, s);
        m_painter->fillRect(used, ToQColor(m_s.bk));
    }
    m_painter->save();
    m_painter->setPen(ToQColor(m_s.text));
    m_painter->drawText(qr, flags, s);
    m_painter->restore();
    return fm.height();
}

CRect CQtDC::GetClipBox() const
{
    QRect box;
    if (m_clipBox.IsRectEmpty()) {
        const QPaintDevice* dev = m_painter->device();
        box = m_painter->transform().inverted().mapRect(QRect(0, 0, dev->width(), dev->height()));
    } else {
        box = QRect(m_clipBox.left, m_clipBox.top, m_clipBox.Width(), m_clipBox.Height());
    }
    if (m_painter->hasClipping())
        box = box.intersected(m_painter->clipBoundingRect().toAlignedRect());
    return CRect(box.left(), box.top(), box.left() + box.width(), box.top() + box.height());
}

void CQtDC::ExcludeClipRect(const CRect& r)
{
    QRegion current;
    if (m_painter->hasClipping()) {
        current = m_painter->clipRegion();
    } else {
        const CRect b = GetClipBox();
        current = QRegion(b.left, b.top, b.Width(), b.Height());
    }
    m_painter->setClipRegion(current.subtracted(QRegion(r.left, r.top, r.Width(), r.Height())));
}

void CQtDC::ResetClip() { m_painter->setClipping(false); }

int CQtDC::SaveDC()
{
    m_painter->save();
    m_saved.push_back(m_s);
    return static_cast<int>(m_saved.size());
}

bool CQtDC::RestoreDC(int savedDC)
{
    const int level = savedDC < 0 ? static_cast<int>(m_saved.size()) + 1 + savedDC : savedDC;
    if (level <= 0 || level > static_cast<int>(m_saved.size()))
        return false;
    while (static_cast<int>(m_saved.size()) >= level) {
        m_s = m_saved.back();
        m_saved.pop_back();
        m_painter->restore();
    }
    return true;
}

void CQtDC::SelectPen(int style, int width, COLORREF colour)
{
    m_s.pen = colour;
    m_s.penStyle = style;
    m_s.penWidth = width < 1 ? 1 : width;
}

void CQtDC::SelectSolidBrush(COLORREF colour)
{
    m_s.hollowBrush = false;
    m_s.brush = colour;
}

void CQtDC::SelectHollowBrush() { m_s.hollowBrush = true; }

void CQtDC::Ellipse(int left, int top, int right, int bottom)
{
    if (right <= left || bottom <= top)
        return;
    m_painter->save();
    m_painter->setPen(QPen(ToQColor(m_s.pen), m_s.penWidth, m_s.penStyle == PS_DOT ? Qt::DotLine : Qt::SolidLine));
    m_painter->setBrush(m_s.hollowBrush ? QBrush(Qt::NoBrush) : QBrush(ToQColor(m_s.brush)));
    // The outline stays inside the bounding rectangle, whose right and bottom are exclusive.
    m_painter->drawEllipse(QRect(left, top, right - left - 1, bottom - top - 1));
    m_painter->restore();
}

void CQtDC::Polygon(const CPoint* points, int count)
{
    if (!points || count < 2)
        return;
    QPolygon polygon(count);
    for (int i = 0; i < count; ++i)
        polygon.setPoint(i, points[i].x, points[i].y);
    m_painter->save();
    m_painter->setPen(QPen(ToQColor(m_s.pen), m_s.penWidth, m_s.penStyle == PS_DOT ? Qt::DotLine : Qt::SolidLine));
    m_painter->setBrush(m_s.hollowBrush ? QBrush(Qt::NoBrush) : QBrush(ToQColor(m_s.brush)));
    m_painter->drawPolygon(polygon);
    m_painter->restore();
}

bool CQtDC::ReadPixels(int left, int top, int width, int height, std::uint8_t* rgb)
{
    if (!rgb || width <= 0 || height <= 0)
        return false;
    // Callers give logical coordinates, as for drawing: a buffered surface's painter is translated.
    const QPoint origin = m_painter->transform().map(QPoint(left, top));
    left = origin.x();
    top = origin.y();
    QPaintDevice* device = m_painter->device();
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
