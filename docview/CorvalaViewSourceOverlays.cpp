// What the view paints over the current source in source editing: brush preview and outline,
// the push/pull circle, the selection path, the drawing curve and the two pins.
#include "docview/CorvalaView.h"

#include "docview/DiscTint.h"

#include "masking/SourceWorkspace.h"
#include "platform/base/BitmapInfoHeader.h"
#include "platform/base/DC.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr COLORREF kSelectionPen = RGB(85, 152, 233);
constexpr COLORREF kSelectionInvertedPen = RGB(85, 233, 152);
constexpr COLORREF kSelectionDisabledPen = RGB(89, 87, 85);
constexpr COLORREF kCurvePen = RGB(128, 0, 0);
constexpr COLORREF kQuickMaskPen = RGB(0, 0, 128);
constexpr COLORREF kPinPen = RGB(128, 0, 0);
constexpr COLORREF kGreenPin = RGB(0, 192, 64);
constexpr COLORREF kBluePin = RGB(0, 64, 192);
constexpr COLORREF kMarkerCross = RGB(255, 160, 0);
constexpr COLORREF kMarkerCircle = RGB(255, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr int kBorderArrowSize = 35;

// Channel positions in the scratch rows (red, green, blue).
constexpr int kRed = 0;
constexpr int kGreen = 1;
constexpr int kBlue = 2;

int Trunc(double v) { return static_cast<int>(v); }

bool IsCurveTool(ToolMode t) { return t == Curve || t == Poly || t == FreehandCurve; }

// One short arrow across the segment (x1, y1)-(x2, y2), standing at (mx, my) perpendicular to it,
// on the side the flag chooses.
void DrawDirectionArrow(CDC& dc, int x1, int y1, int x2, int y2, int mx, int my, int side, int size)
{
    const double halfPi = 1.57079632679;
    const double a = std::atan2(double(y1 - y2), double(x1 - x2)) + (side ? -halfPi : halfPi);
    const double ux = std::cos(a), uy = std::sin(a);
    const int tx = Trunc(mx + size * ux), ty = Trunc(my + size * uy);
    dc.MoveTo(Trunc(mx + 10 * ux), Trunc(my + 10 * uy));
    dc.LineTo(tx, ty);
    dc.MoveTo(tx, ty);
    dc.LineTo(Trunc(tx - 6 * ux + 3 * uy + 0.5), Trunc(ty - 6 * uy - 3 * ux + 0.5));
    dc.MoveTo(tx, ty);
    dc.LineTo(Trunc(tx - 6 * ux - 3 * uy + 0.5), Trunc(ty - 6 * uy + 3 * ux + 0.5));
}

// The arrow step and whether arrows show for a path whose points span `box` (view pixels).
struct ArrowPlan {
    int step = 30;
    bool show = false;
};

ArrowPlan PlanArrows(const CRect& box, double zoom, int outside, int count, int vectors, int minSide)
{
    ArrowPlan plan;
    const int bw = Trunc(box.Width() * zoom), bh = Trunc(box.Height() * zoom);
    bool suppressed = false;
    if (!outside && (bw < 120 || bh < 120)) {
        plan.step = 20;
        suppressed = count >= 15;
    }
    plan.show = vectors && !suppressed && (outside || (bw >= minSide && bh >= minSide));
    return plan;
}

} // namespace

// Tints the disc of radius `radius` around `centre`: the square under it is read from the surface,
// changed in integer arithmetic and drawn back. Only the part of the square inside the client area
// is read, so big brushes at high zoom cost no more than the window.
void CCorvalaView::TintDisc(CDC& dc, CPoint centre, int radius, int hard, int level, int channel, int pushPull,
                            int ring)
{
    if (radius < 3)
        return;
    const CRect client = GetClientRect();
    const int left = centre.x - radius, top = centre.y - radius, side = 2 * radius;
    const int x0 = std::max(left, client.left), y0 = std::max(top, client.top);
    const int x1 = std::min(left + side, client.right), y1 = std::min(top + side, client.bottom);
    if (x1 <= x0 || y1 <= y0)
        return;
    const int w = x1 - x0, h = y1 - y0;
    m_overlayRgb.resize(static_cast<std::size_t>(w) * h * 3);
    if (!dc.ReadPixels(x0, y0, w, h, m_overlayRgb.data()))
        return;

    disctint::Disc disc;
    disc.radius = radius;
    disc.hard = hard;
    disc.level = level;
    disc.strength = level * m_brushTip.GetOpacity() / 100;
    disc.channel = channel;
    disc.pushPull = pushPull;
    disc.ring = ring;
    disctint::TintWindow(m_overlayRgb.data(), w, h, x0 - left, y0 - top, disc);

    // Back as a top-down 24-bit bitmap: blue, green, red, rows padded to four bytes.
    const std::size_t stride = (static_cast<std::size_t>(w) * 3 + 3) & ~std::size_t(3);
    m_overlayDib.resize(stride * h);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* s3 = m_overlayRgb.data() + static_cast<std::size_t>(y) * w * 3;
        std::uint8_t* d = m_overlayDib.data() + stride * y;
        for (int x = 0; x < w; ++x, s3 += 3, d += 3) {
            d[0] = s3[2];
            d[1] = s3[1];
            d[2] = s3[0];
        }
    }
    BITMAPINFOHEADER header;
    header.biWidth = w;
    header.biHeight = -h;
    header.biBitCount = 24;
    dc.SetDIBitsToDevice(x0, y0, w, h, 0, 0, m_overlayDib.data(), header);
}

// The view's drawing area shrunk by one pixel is outlined with the current pen (the outside of a
// path reaches the view's edges), with four arrows along its edges when asked.
void CCorvalaView::DrawBorderOutline(CDC& dc, int showArrows)
{
    CRect a = DrawingArea();
    a.DeflateRect(1, 1);
    dc.MoveTo(a.left, a.top);
    dc.LineTo(a.right, a.top);
    dc.LineTo(a.right, a.bottom);
    dc.LineTo(a.left, a.bottom);
    dc.LineTo(a.left, a.top);
    if (!showArrows)
        return;
    const int mx = (a.left + a.right) / 2, my = (a.top + a.bottom) / 2;
    DrawDirectionArrow(dc, a.left, a.top, a.right, a.top, mx, a.top, 1, kBorderArrowSize);
    DrawDirectionArrow(dc, a.left, a.bottom, a.right, a.bottom, mx, a.bottom, 0, kBorderArrowSize);
    DrawDirectionArrow(dc, a.left, a.top, a.left, a.bottom, a.left, my, 0, kBorderArrowSize);
    DrawDirectionArrow(dc, a.right, a.top, a.right, a.bottom, a.right, my, 1, kBorderArrowSize);
}

// The short notice stays for the following paints until its time is up; then it is emptied.
void CCorvalaView::DrawKeptNotice(CDC& dc, const CRect& rect)
{
    if (m_strShortNotice.empty())
        return;
    if (m_nNoticeExpired) {
        m_strShortNotice.clear();
        return;
    }
    const std::string kept = m_strShortNotice;
    DrawShortNotice(dc, rect);
    m_strShortNotice = kept;
}

void CCorvalaView::DrawSourceOverlays(CDC& dc)
{
    CSourceWorkspace* ws = Workspace();
    const CRect area = DrawingArea();
    const bool erase = m_nTool == EraseMask;
    const int level = erase ? 210 : 160;
    const int tinted = erase ? kBlue : kRed;

    // 1. The brush preview while a brush slider moves, in the middle of the view, for one paint.
    if (m_nBrushPreview) {
        const CPoint centre((area.left + area.right) / 2, (area.top + area.bottom) / 2);
        if (m_nTool == PushPull) {
            const int r = ToViewLength(m_pushPull.GetSize()) / 2;
            TintDisc(dc, centre, r, r, level, tinted, 1, 1);
        } else {
            TintDisc(dc, centre, ToViewLength(m_brushTip.GetSize()) / 2,
                     ToViewLength(m_brushTip.GetHardDiameter()) / 2, level, tinted, 0, 1);
        }
        m_nBrushPreview = 0;
    }

    const bool hovering = !m_bButtonHeld && m_nMouseInside && m_nHoverSelPoint < 0;
    // 2. The push/pull circle under the pointer.
    if (hovering && m_nTool == PushPull)
        TintDisc(dc, m_ptMouse, ToViewLength(m_pushPull.GetSize()) / 2, 0, 0, -1, 0, 0);

    // 3. The brush outline under the pointer; while interactive masking runs, only the guide colour.
    if (hovering && (m_nTool == PaintMask || erase || m_nTool == InteractiveAutoMask || m_nTool == HairBrush)) {
        const int r = ToViewLength(m_brushTip.GetSize()) / 2;
        const int hard = ToViewLength(m_brushTip.GetHardDiameter()) / 2;
        if (ws && ws->IsOverlayMode())
            TintDisc(dc, m_ptMouse, r, hard, level, ws->GetOverlayKind() == 0 ? kGreen : kBlue, 0, 0);
        else
            TintDisc(dc, m_ptMouse, r, hard, level, tinted, 0, 1);
    }

    // 4. The selection path.
    if (m_selection.HasPoints())
        DrawSelectionOverlay(dc);

    // 5. The colour tools' notice.
    if ((m_nTool == FromHue || m_nTool == MagicWand) && !HasActiveSelection())
        DrawKeptNotice(dc, GetClientRect());

    // 6. The two pins.
    if (m_nTool == TwoPointAutoMask)
        DrawPinsOverlay(dc);

    // 7. The drawing curve.
    if (IsCurveTool(m_nTool) || m_nTool == QuickAutoMask)
        DrawCurveOverlay(dc);
}

void CCorvalaView::DrawSelectionOverlay(CDC& dc)
{
    const CPoint o = ImageOrigin();
    const int saved = dc.SaveDC();
    if (m_nSelDisabled)
        dc.SelectPen(PS_DOT, 1, kSelectionDisabledPen);
    else if (m_nSelInverted && !m_nShowSelNormals)
        dc.SelectPen(PS_SOLID, 2, kSelectionInvertedPen);
    else
        dc.SelectPen(PS_SOLID, 2, kSelectionPen);
    dc.SelectHollowBrush();
    dc.SetBkMode(TRANSPARENT);
    if (m_nSelInverted && !m_nSelDisabled)
        DrawBorderOutline(dc, m_nShowSelNormals);
    m_selection.Draw(dc, o.x, o.y, m_dZoom, m_dZoom, 0, 0);
    dc.RestoreDC(saved);

    const bool showPoints = !m_bButtonHeld || m_nDragSelPoint >= 0 || IsCurveTool(m_nTool);
    if (!showPoints || m_nSelDisabled) {
        if (m_nNoticeExpired)
            m_strShortNotice.clear();
        return;
    }
    CRect box;
    m_selection.DrawPoints(dc, o.x, o.y, m_dZoom, m_nHoverSelPoint, box);
    const ArrowPlan plan =
        PlanArrows(box, m_dZoom, m_nSelInverted, m_selection.GetPointCount(), m_nShowSelNormals, 60);
    if (plan.show)
        m_selection.DrawDirectionArrows(dc, o.x, o.y, m_dZoom, 1, m_nSelInverted ? 0 : 1, plan.step, 0);
    DrawKeptNotice(dc, box);
}

void CCorvalaView::DrawPinsOverlay(CDC& dc)
{
    const CPoint o = ImageOrigin();
    const double z = m_dZoom;
    const int saved = dc.SaveDC();
    dc.SelectPen(PS_SOLID, 1, kPinPen);
    dc.SetTextColor(kWhite);
    dc.SetBkMode(TRANSPARENT);
    const CPoint g(Trunc(m_pins[0] * z + o.x), Trunc(m_pins[1] * z + o.y));
    const CPoint b(Trunc(m_pins[2] * z + o.x), Trunc(m_pins[3] * z + o.y));
    const int r40 = Trunc(z * 40), r80 = Trunc(z * 80), r30 = Trunc(z * 30), r20 = Trunc(z * 20);
    const unsigned format = DT_CENTER | DT_SINGLELINE | DT_NOPREFIX;
    if (m_pins[0] != 0 && m_pins[1] != 0) {
        dc.SelectSolidBrush(kGreenPin);
        dc.Ellipse(g.x - r30, g.y - r30, g.x + r30, g.y + r30);
        dc.SelectHollowBrush();
        dc.Ellipse(g.x - r80, g.y - r80, g.x + r80, g.y + r80);
        dc.DrawText("Background", CRect(g.x - 50, g.y + r80, g.x + 50, g.y + r80 + 20), format);
    }
    if (m_nPinState >= 1 && m_pins[2] != 0 && m_pins[3] != 0) {
        dc.SelectSolidBrush(kBluePin);
        dc.Ellipse(b.x - r20, b.y - r20, b.x + r20, b.y + r20);
        dc.SelectHollowBrush();
        dc.Ellipse(b.x - r40, b.y - r40, b.x + r40, b.y + r40);
        dc.MoveTo(g.x, g.y);
        dc.LineTo(b.x, b.y);
        dc.SelectSolidBrush(kWhite);
        dc.Ellipse(b.x - 3, b.y - 3, b.x + 3, b.y + 3);
        dc.Ellipse(g.x - 3, g.y - 3, g.x + 3, g.y + 3);
        dc.DrawText("Object", CRect(b.x - 50, b.y + r40, b.x + 50, b.y + r40 + 20), format);
    }
    dc.RestoreDC(saved);
}

void CCorvalaView::DrawCurveOverlay(CDC& dc)
{
    CSourceWorkspace* ws = Workspace();
    const int outside = ws ? ws->GetOutsideMode() : 0;
    const CPoint o = ImageOrigin();
    const double z = m_dZoom;
    int saved = dc.SaveDC();
    dc.SelectPen(PS_SOLID, 2, kCurvePen);
    dc.SetBkMode(TRANSPARENT);
    if (outside && m_curve.HasPoints() && m_nTool != QuickAutoMask) {
        dc.SelectHollowBrush();
        DrawBorderOutline(dc, m_nShowNormals);
    }
    m_curve.Draw(dc, o.x, o.y, z, z, 0, 0);
    if (m_nCurveDrag && m_curve.HasPoints()) {
        const CCurvePath::Point& last = m_curve.GetPoint(m_curve.GetPointCount() - 1);
        dc.MoveTo(Trunc(last.x * z + o.x), Trunc(last.y * z + o.y));
        dc.LineTo(m_ptRubberEnd.x, m_ptRubberEnd.y);
    }
    if (m_nTool == QuickAutoMask && m_bButtonHeld && m_curve.GetPointCount() >= 3) {
        int cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
        m_curve.GetRectCorners(cx0, cy0, cx1, cy1);
        const int X1 = Trunc(std::min(cx0, cx1) * z + o.x), Y1 = Trunc(std::min(cy0, cy1) * z + o.y);
        const int X2 = Trunc(std::max(cx0, cx1) * z + o.x), Y2 = Trunc(std::max(cy0, cy1) * z + o.y);
        const int dx = X2 - X1, dy = Y2 - Y1;
        dc.SelectHollowBrush();
        dc.SelectPen(PS_SOLID, 3, kQuickMaskPen);
        dc.Ellipse(X1 + (dx - 1) / 2 - dx / 4, Y1 + (dy - 1) / 2 - dy / 4, X1 + (dx - 1) / 2 + dx / 4,
                   Y1 + (dy - 1) / 2 + dy / 4);
    }
    dc.RestoreDC(saved);

    if (m_nTool != FreehandCurve || m_curve.closed) {
        CRect box;
        m_curve.DrawPoints(dc, o.x, o.y, z, m_curve.closed ? m_nHoverCurvePoint : -1, box);
        const ArrowPlan plan = PlanArrows(box, z, outside, m_curve.GetPointCount(), m_nShowNormals, 50);
        if (plan.show)
            m_curve.DrawDirectionArrows(dc, o.x, o.y, z, 0, outside ? 0 : 1, plan.step,
                                        m_nTool == FreehandCurve ? 1 : 0);
        if (!HasActiveSelection())
            DrawKeptNotice(dc, box);
    }

    int fx = 0, fy = 0;
    if (!m_curve.closed && m_curve.GetFirstPointScreen(fx, fy, o.x, o.y, z)) {
        saved = dc.SaveDC();
        dc.SetBkMode(TRANSPARENT);
        dc.SelectPen(PS_DOT, 1, kMarkerCross);
        dc.MoveTo(fx - 40, fy);
        dc.LineTo(fx + 40, fy);
        dc.MoveTo(fx, fy - 40);
        dc.LineTo(fx, fy + 40);
        dc.SelectPen(PS_SOLID, 1, kMarkerCircle);
        dc.SelectSolidBrush(kWhite);
        const int r = m_nNearFirst ? 5 : 4;
        dc.Ellipse(fx - r, fy - r, fx + r, fy + r);
        dc.RestoreDC(saved);
    }
}
