/*
 * Shades a picture of a lit surface into a pixel buffer and lets the user drag the light across
 * it. Render does the shading and paintEvent only copies the finished buffer, so a change to the
 * light, colours or size shows in the picture only after Render has run. A drag works from the
 * inner rectangle stored by the last paint, adds up the movement in doubles, rounds it into the
 * integer position, then renders, repaints and notifies. Base colours blended from colour points
 * are cached in a grid, because they do not depend on the light.
 */
#include "controls/LightSphere.h"

#include "platform/qt/BufferDC.h"
#include "platform/qt/PaintDC.h"

#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kSpan = 1.745329252; // 100 degrees in radians

// The result is not limited to 0..1 when the value lies outside its range. A reversed range works
// too: 25 between 100 and 0 gives -75 / -100 = 0.75.
double Fraction(int value, int minimum, int maximum)
{
    return maximum != minimum ? static_cast<double>(value - minimum) / (maximum - minimum) : 0.5;
}

} // namespace

CLightSphere::CLightSphere(QWidget* parent) : CWnd(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void CLightSphere::SetColorPoints(const std::vector<COLORREF>& colours, const std::vector<int>& xs,
                                  const std::vector<int>& ys)
{
    // Lists of unequal length are cut to the shortest, so one index is valid in all three.
    const std::size_t n = std::min({colours.size(), xs.size(), ys.size()});
    m_pointColours.assign(colours.begin(), colours.begin() + static_cast<std::ptrdiff_t>(n));
    m_pointX.assign(xs.begin(), xs.begin() + static_cast<std::ptrdiff_t>(n));
    m_pointY.assign(ys.begin(), ys.begin() + static_cast<std::ptrdiff_t>(n));
    // The cached grid was blended from the previous points and no longer applies.
    m_grid.clear();
    m_gridWidth = m_gridHeight = 0;
}

double CLightSphere::FractionX() const { return Fraction(m_lightX, m_xMin, m_xMax); }
double CLightSphere::FractionY() const { return Fraction(m_lightY, m_yMin, m_yMax); }

// Adds to the base a share of each point's colour, weighted by (largest distance - own distance) /
// sum of distances. The farthest point therefore adds nothing, and a single point leaves the base
// as it is. With distances 50 and 150 the weights are 100 / 200 = 0.5 and 0, so a channel of 100
// at the nearer point lifts a base of 48 to 98.
COLORREF CLightSphere::BlendPointColours(int x, int y, COLORREF base) const
{
    if (m_pointColours.empty())
        return base;
    std::vector<int> distance(m_pointColours.size());
    long long sum = 0;
    int maximum = 0;
    for (std::size_t j = 0; j < m_pointColours.size(); ++j) {
        const double dx = x - m_pointX[j], dy = y - m_pointY[j];
        distance[j] = static_cast<int>(std::sqrt(dy * dy + dx * dx));
        sum += distance[j];
        maximum = std::max(maximum, distance[j]);
    }
    if (sum == 0)
        return base; // every point sits here: no distances to weigh by
    double r = GetRValue(base), g = GetGValue(base), b = GetBValue(base);
    for (std::size_t j = 0; j < m_pointColours.size(); ++j) {
        const double w = static_cast<double>(maximum - distance[j]) / static_cast<double>(sum);
        // Truncated after each point, so the order of the points can change the result slightly.
        r = std::trunc(r + w * GetRValue(m_pointColours[j]));
        g = std::trunc(g + w * GetGValue(m_pointColours[j]));
        b = std::trunc(b + w * GetBValue(m_pointColours[j]));
    }
    // The weights need not add up to 1, so with several points a channel can pass 255 and is
    // capped.
    return RGB(std::min(static_cast<int>(r), 255), std::min(static_cast<int>(g), 255), std::min(static_cast<int>(b), 255));
}

// Adds a diffuse part and a highlight to the base colour, which is kept in full as the darkest
// result. The light fractions become two angles of up to 50 degrees either way: 0.5 and 0.5 give
// the direction (0, 0, 1), straight at the viewer. y grows downwards as in the picture, so a light
// at the bottom gives a positive ly.
COLORREF CLightSphere::Shade(double nx, double ny, double nz, COLORREF base) const
{
    const double fx = FractionX(), fy = FractionY();
    const double e = (1 - fy - 0.5) * kSpan, a = (fx - 0.5) * kSpan;
    const double lx = std::cos(e) * std::sin(a), ly = -std::sin(e), lz = std::cos(e) * std::cos(a);
    double rx = nx, ry = ny, rz = nz;
    if (m_sphereMode) {
        // For the highlight alone the normal is tilted less, with z recomputed to restore unit
        // length: nx = 0.6, ny = 0 becomes rx = 0.4, rz = 0.917. The diffuse part keeps the normal
        // as passed in.
        rx = 2 * nx / 3;
        ry = 2 * ny / 3;
        rz = std::sqrt(std::max(0.0, 1 - rx * rx - ry * ry));
    }
    const double d = std::max(0.0, nx * lx + ny * ly + nz * lz);
    const double dot = rx * lx + ry * ly + rz * lz;
    // The z part of the light reflected about the normal, which is how directly it heads for the
    // viewer; reflections going away count as 0.
    const double s = std::max(0.0, -(lz - 2 * dot * rz));
    double w = s;
    // Five multiplications raise s to the sixth power, cutting to 0 once the product drops below
    // 0.01. s = 0.5 ends at 0.0156 and stays, while s = 0.4 reaches 0.0041 and is dropped.
    for (int k = 0; k < 5; ++k) {
        w *= s;
        if (w < 0.01) {
            w = 0;
            break;
        }
    }
    if (w > 2)
        w = 2;
    // Weights in 1/256 steps, so the channels are mixed in integers and shifted back by 8. With d
    // = 1, m_diffuse = 0.6 and no highlight, A is 153; light 255 on base 48 gives (39015 + 12288)
    // >> 8 = 200.
    const int A = static_cast<int>(d * m_diffuse * 256), Bw = static_cast<int>(w * m_specular * 256);
    auto channel = [&](int light, int spec, int baseChannel) {
        return std::clamp((A * light + Bw * spec + baseChannel * 256) >> 8, 0, 255);
    };
    return RGB(channel(GetRValue(m_lightColor), GetRValue(m_specularColor), GetRValue(base)),
               channel(GetGValue(m_lightColor), GetGValue(m_specularColor), GetGValue(base)),
               channel(GetBValue(m_lightColor), GetBValue(m_specularColor), GetBValue(base)));
}

// Needs m_imageWidth and m_imageHeight already set, as Render does before calling it. Rows run
// top-down here, unlike those of m_image.
void CLightSphere::RebuildGrid()
{
    m_grid.assign(static_cast<std::size_t>(m_imageWidth) * m_imageHeight * 3, 0);
    m_gridWidth = m_imageWidth;
    m_gridHeight = m_imageHeight;
    for (int i = 0; i < m_imageHeight; ++i)
        for (int k = 0; k < m_imageWidth; ++k) {
            // Pixel positions are scaled to the 0..255 square in which the colour points are
            // given.
            const COLORREF c = BlendPointColours(static_cast<int>(static_cast<double>(k) / m_imageWidth * 255),
                                                 static_cast<int>(static_cast<double>(i) / m_imageHeight * 255), m_baseColor);
            std::uint8_t* g = &m_grid[(static_cast<std::size_t>(i) * m_imageWidth + k) * 3];
            g[0] = static_cast<std::uint8_t>(GetBValue(c));
            g[1] = static_cast<std::uint8_t>(GetGValue(c));
            g[2] = static_cast<std::uint8_t>(GetRValue(c));
        }
}

void CLightSphere::Render()
{
    if (!m_imageShown)
        return;
    // With a callback set, m_lightColor is overwritten on every render, before any shading uses
    // it.
    if (m_colorCallback)
        m_lightColor = m_colorCallback(m_lightX, m_lightY);
    // Leaves 6 pixels on each side, matching the (6, 6) origin at which paintEvent places the
    // picture.
    const int W = width() - 12, H = height() - 12;
    if (W <= 0 || H <= 0) {
        // Too small for a picture.
        m_image.clear();
        m_imageWidth = m_imageHeight = 0;
        return;
    }
    if (W != m_imageWidth || H != m_imageHeight || m_image.empty()) {
        m_imageWidth = W;
        m_imageHeight = H;
        m_image.assign(static_cast<std::size_t>(W) * H, 0);
        if (!m_pointColours.empty())
            RebuildGrid();
    }
    // A grid of another size would be indexed wrongly, so m_baseColor is used unless both
    // dimensions match.
    const bool gridMatches = !m_grid.empty() && m_gridWidth == W && m_gridHeight == H;
    const double cx = W / 2, cy = H / 2;
    // In sphere mode the radii stop 10 pixels short of the edge. Otherwise dividing by the full
    // size keeps nx and ny within -0.5..0.5, which gives a gently curved surface instead of a
    // whole ball.
    const double rx = m_sphereMode ? cx - 10 : W, ry = m_sphereMode ? cy - 10 : H;
    // One shade serves a block of 2 x 2 pixels, which saves about three quarters of the Shade
    // calls. The bounds in the inner loops cut the blocks at an odd right or bottom edge.
    for (int y = 0; y < H; y += 2) {
        const bool squareRow = (y / 10) % 2 != 0;
        for (int x = 0; x < W; x += 2) {
            COLORREF base = m_baseColor;
            if (gridMatches) {
                const std::uint8_t* g = &m_grid[(static_cast<std::size_t>(y) * W + x) * 3];
                base = RGB(g[2], g[1], g[0]);
            }
            const double nx = rx > 0 ? (x - cx) / rx : 0.0, ny = ry > 0 ? (y - cy) / ry : 0.0;
            const double nz = std::sqrt(std::max(0.0, 1 - nx * nx - ny * ny));
            COLORREF c = Shade(nx, ny, nz, base);
            // nz is 0 on and beyond the sphere's outline; there the shade is varied by 5 percent
            // in squares of 10 pixels to form the checkerboard.
            if (m_sphereMode && !(nz > 0)) {
                const bool dark = squareRow != ((x / 10) % 2 != 0);
                const double f = dark ? 0.95 : 1.05;
                c = RGB(std::min(static_cast<int>(GetRValue(c) * f), 255), std::min(static_cast<int>(GetGValue(c) * f), 255),
                        std::min(static_cast<int>(GetBValue(c) * f), 255));
            }
            const std::uint32_t p = static_cast<std::uint32_t>(GetBValue(c)) | GetGValue(c) << 8 | GetRValue(c) << 16;
            for (int dy = 0; dy < 2 && y + dy < H; ++dy)
                for (int dx = 0; dx < 2 && x + dx < W; ++dx)
                    m_image[static_cast<std::size_t>(H - 1 - (y + dy)) * W + (x + dx)] = p; // rows bottom-up
        }
    }
}

void CLightSphere::paintEvent(QPaintEvent* event)
{
    CPaintDC paint(this, event);
    const CRect client = GetClientRect();
    CBufferDC dc(&paint, &client);
    m_enabled = isEnabled();
    dc.FillSolidRect(client, 0x968984);
    dc.FrameRect(client, 0x000000);
    CRect r = client;
    r.DeflateRect(3, 3);
    dc.FrameRect(r, 0x887E78);
    r.DeflateRect(1, 1);
    dc.FrameRect(r, 0x69615C);
    const double fx = FractionX(), fy = FractionY();
    // Without a picture the fill itself shows the position: red runs from 50 to 110 with x, blue
    // from 70 to 130 with y.
    const COLORREF fill = m_imageShown ? RGB(80, 0x55, 100)
                                       : RGB(static_cast<int>(fx * 60 - 30 + 80), 0x55, static_cast<int>(fy * 60 - 30 + 100));
    dc.FillSolidRect(r, fill);
    dc.FrameRect(r, 0x000000);
    r.DeflateRect(1, 1);
    // Kept for mouseMoveEvent, which scales pointer movement by this rectangle.
    m_inner = r;
    if (m_imageShown && !m_image.empty()) {
        BITMAPINFOHEADER header{};
        header.biWidth = m_imageWidth;
        // A positive height marks the rows as bottom-up, the order in which Render writes them.
        header.biHeight = m_imageHeight;
        header.biBitCount = 32;
        dc.SetDIBitsToDevice(6, 6, m_imageWidth, m_imageHeight, 0, 0, m_image.data(), header);
    }
    if (m_crosshairShown && !m_sphereMode && m_inner.Width() > 0 && m_inner.Height() > 0) {
        const int x = static_cast<int>(fx * m_inner.Width() + m_inner.left);
        const int y = static_cast<int>(fy * m_inner.Height() + m_inner.top);
        dc.FillSolidRect(CRect(m_inner.left, y, m_inner.right, y + 1), 0x232388);
        dc.FillSolidRect(CRect(x, m_inner.top, x + 1, m_inner.bottom), 0x232388);
        const CRect handle(x - 4, y - 4, x + 5, y + 5);
        dc.FillSolidRect(handle, 0x7070D6);
        dc.FrameRect(handle, 0x000000);
    }
}

void CLightSphere::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && isEnabled()) {
        const QPoint q = event->position().toPoint();
        // A press does not move the light; it only sets the point from which the next move is
        // measured.
        m_last = CPoint(q.x(), q.y());
        m_dragging = true;
        SetCapture();
        Invalidate();
    }
    event->accept();
}

void CLightSphere::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging) {
        event->accept();
        return;
    }
    const QPoint q = event->position().toPoint();
    // Relative to the inner square: a drag across it covers the whole range.
    const int iw = std::max(m_inner.Width(), 1), ih = std::max(m_inner.Height(), 1);
    // Fractions of a unit collect in the double. With a range of 100 over 400 pixels, one pixel is
    // 0.25, so two pixels take 50 to 50.5, which rounds to 51. Code that sets m_lightX must set
    // m_lightXExact as well, or the next drag continues from the old place.
    m_lightXExact += static_cast<double>(q.x() - m_last.x) / iw * (m_xMax - m_xMin);
    m_lightYExact += static_cast<double>(q.y() - m_last.y) / ih * (m_yMax - m_yMin);
    m_last = CPoint(q.x(), q.y());
    auto settle = [](double& exact, int& value, int lo, int hi) {
        if (lo > hi)
            std::swap(lo, hi);
        value = static_cast<int>(exact + 0.5);
        // The cast cuts towards zero, so -0.3 would round to 0 and pass the first test; the second
        // one catches it. Pulling the exact value back to the limit too means that a drag far past
        // the end reacts at once when it turns round.
        if (value < lo || exact < lo) {
            value = lo;
            exact = lo;
        } else if (value > hi) {
            value = hi;
            exact = hi;
        }
    };
    settle(m_lightXExact, m_lightX, m_xMin, m_xMax);
    settle(m_lightYExact, m_lightY, m_yMin, m_yMax);
    // Must come before the repaint, which would otherwise show the picture for the previous
    // position.
    Render();
    repaint();
    if (isEnabled())
        PostNotify(WM_HSCROLL, SB_THUMBTRACK, 0);
    event->accept();
}

void CLightSphere::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    ReleaseCapture();
    // A control disabled during a drag still ends the drag, but without a message.
    if (isEnabled())
        PostNotify(WM_HSCROLL, SB_ENDSCROLL, 0);
}
