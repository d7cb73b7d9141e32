/*
 * Works out where an object's frame lies in the view and draws it, either as a rectangle turned in
 * 3D with its axes or as a perspective quad with a grid of thirds. DrawRotate3D goes on using the
 * transform that ProjectRotate3D filled, so the axes turn with the outline. Both drawing methods
 * put the device context back as they found it and return the corners in outline order.
 */
#include "docview/tools/FramePainter.h"

#include "composition/CompObject.h"
#include "imaging/Transform3D.h"
#include "platform/base/DC.h"

#include <utility>

std::array<CPoint, 4> CFramePainter::ProjectRotate3D(const CCompObject& object, const CRect& r, CTransform3D& t)
{
    // The transform belongs to the caller, so it is reset first. Rotations about different axes do
    // not commute: keep the order Z, Y, X.
    t.Reset();
    t.SetRotation(0.0f, 0.0f, static_cast<float>(object.m_dRot3DZ));
    t.SetRotation(0.0f, static_cast<float>(object.m_dRot3DY), 0.0f);
    t.SetRotation(static_cast<float>(object.m_dRot3DX), 0.0f, 0.0f);
    // Corners are projected relative to the rectangle's centre, so the object turns about its
    // middle. A rectangle from 100 to 301 gives w2 = 100 and cx = 200.
    const int w2 = (r.right - r.left) / 2, h2 = (r.bottom - r.top) / 2;
    const int cx = r.left + w2, cy = r.top + h2;
    auto project = [&](int x, int y) {
        const CPoint p = t.ProjectPoint(x, y, 0, 0, 0, 1000);
        return CPoint(p.x + cx, p.y + cy);
    };
    return {project(-w2, -h2), project(w2, -h2), project(w2, h2), project(-w2, h2)};
}

std::array<CPoint, 4> CFramePainter::DrawRotate3D(CDC& dc, const CCompObject& object, const CRect& r, int active)
{
    const int saved = dc.SaveDC();
    CTransform3D t;
    const std::array<CPoint, 4> q = ProjectRotate3D(object, r, t);
    dc.SelectHollowBrush();
    dc.SetBkMode(TRANSPARENT);
    dc.SelectPen(active ? PS_SOLID : PS_DOT, 1, active ? RGB(255, 175, 0) : RGB(128, 175, 0));
    dc.MoveTo(q[0].x, q[0].y);
    // i % 4 leads the fourth line back to q[0] and closes the outline.
    for (int i = 1; i <= 4; ++i)
        dc.LineTo(q[i % 4].x, q[i % 4].y);
    const int w2 = (r.right - r.left) / 2, h2 = (r.bottom - r.top) / 2;
    const int cx = r.left + w2, cy = r.top + h2;
    struct Axis {
        int x0, y0, z0, x1, y1, z1;
        COLORREF on, off;
    };
    // The axes reach 30 units past the outline's half size; the depth axis has no extent of its
    // own and takes the half height.
    const Axis axes[3] = {{0, -h2 - 30, 0, 0, h2 + 30, 0, RGB(0, 255, 0), RGB(0, 128, 0)},
                          {-w2 - 30, 0, 0, w2 + 30, 0, 0, RGB(255, 0, 0), RGB(128, 0, 0)},
                          {0, 0, -h2 - 30, 0, 0, h2 + 30, RGB(0, 0, 255), RGB(0, 0, 128)}};
    for (const Axis& a : axes) {
        dc.SelectPen(active ? PS_SOLID : PS_DOT, 1, active ? a.on : a.off);
        const CPoint p0 = t.ProjectPoint(a.x0, a.y0, a.z0, 0, 0, 1000);
        const CPoint p1 = t.ProjectPoint(a.x1, a.y1, a.z1, 0, 0, 1000);
        dc.MoveTo(p0.x + cx, p0.y + cy);
        dc.LineTo(p1.x + cx, p1.y + cy);
    }
    dc.RestoreDC(saved);
    return q;
}

std::array<CPoint, 4> CFramePainter::DrawPerspective(CDC& dc, const CCompObject& object, const CRect& r, int active,
                                                     bool reblending, bool perspectiveTool, int draggedCorner,
                                                     const CRect& client)
{
    // Drops the guides and handles while reblending; the outline keeps the active colour, and a
    // solid line if the perspective tool is on.
    if (reblending)
        active = 0;
    const int saved = dc.SaveDC();
    const int w = r.Width(), h = r.Height();
    // Corners are stored as fractions of the rectangle: with r.left 100 and w 200, an x of 0.25
    // gives 150.
    auto corner = [&](int k) {
        return CPoint(static_cast<int>(r.left + w * object.m_corners[k].x),
                      static_cast<int>(r.top + h * object.m_corners[k].y));
    };
    // The object numbers bottom-left 2 and bottom-right 3, unlike the returned quad.
    const CPoint tl = corner(0), tr = corner(1), bl = corner(2), br = corner(3);
    // Multiplies before dividing, or n / 3 would be 0 in integers: from 0 to 100 the points are 33
    // and 66.
    auto third = [](CPoint a, CPoint b, int n) { return CPoint(a.x + (b.x - a.x) * n / 3, a.y + (b.y - a.y) * n / 3); };
    dc.SelectHollowBrush();
    dc.SetBkMode(TRANSPARENT);
    if (active) {
        dc.SelectPen(PS_DOT, 1, RGB(128, 175, 0));
        for (const auto& [a, b] : {std::pair{tl, tr}, std::pair{bl, br}, std::pair{tl, bl}, std::pair{tr, br}}) {
            // A vertical edge would divide by zero in the slope, so it gets no guide.
            if (a.x == b.x)
                continue;
            const double s = static_cast<double>(b.y - a.y) / (b.x - a.x);
            dc.MoveTo(client.left, static_cast<int>(a.y + (client.left - a.x) * s));
            dc.LineTo(client.right, static_cast<int>(a.y + (client.right - a.x) * s));
        }
    }
    const bool solid = active || (reblending && perspectiveTool);
    dc.SelectPen(solid ? PS_SOLID : PS_DOT, 1, active || reblending ? RGB(255, 175, 0) : RGB(200, 20, 0));
    dc.MoveTo(tl.x, tl.y);
    dc.LineTo(tr.x, tr.y);
    dc.LineTo(br.x, br.y);
    dc.LineTo(bl.x, bl.y);
    dc.LineTo(tl.x, tl.y);
    for (int n = 1; n <= 2; ++n) {
        CPoint a = third(tl, tr, n), b = third(bl, br, n);
        dc.MoveTo(a.x, a.y);
        dc.LineTo(b.x, b.y);
        a = third(tl, bl, n);
        b = third(tr, br, n);
        dc.MoveTo(a.x, a.y);
        dc.LineTo(b.x, b.y);
    }
    dc.SelectPen(PS_DOT, 1, RGB(128, 128, 128));
    dc.MoveTo(r.left, r.top);
    dc.LineTo(r.right, r.top);
    dc.LineTo(r.right, r.bottom);
    dc.LineTo(r.left, r.bottom);
    dc.LineTo(r.left, r.top);
    const std::array<CPoint, 4> quad = {tl, tr, br, bl};
    if (active) {
        const int numbers[4] = {0, 1, 3, 2}; // TL, TR, BR, BL as the object's corner numbers
        for (int i = 0; i < 4; ++i) {
            CRect handle(quad[i].x - 4, quad[i].y - 4, quad[i].x + 4, quad[i].y + 4);
            dc.FillSolidRect(handle, RGB(255, 0, 0));
            handle.DeflateRect(1, 1);
            dc.FillSolidRect(handle, draggedCorner == numbers[i] ? RGB(54, 64, 8) : RGB(255, 224, 224));
        }
    }
    dc.RestoreDC(saved);
    return quad;
}
