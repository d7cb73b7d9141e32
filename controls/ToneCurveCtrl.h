#pragma once

#include "platform/base/ColorRef.h"
#include "platform/base/Point.h"
#include "platform/qt/Wnd.h"

#include <cstdint>
#include <vector>

class CDC;

// A curve editor for a 256-entry transfer table: control points on a field, a cardinal spline
// through them fills the table, and the field shows the curve as a filled area over a
// checkerboard, optionally with a histogram and an overlay picture. Dragging a point posts
// WM_HSCROLL code 5 (when notify-while-dragging is on) and code 8 at the end.
class CToneCurveCtrl : public CWnd {
    Q_OBJECT
public:
    explicit CToneCurveCtrl(QWidget* parent = nullptr);

    struct CurvePoint {
        double x;
        double y;
    };

    BOOL m_notifyWhileDragging = TRUE;
    double m_tension = 0.0;          // 0 gives a Catmull-Rom spline
    BOOL m_locked = FALSE;           // no editing and no curve layers
    COLORREF m_curveColor = 0xE99856;
    BOOL m_shadeBelow = FALSE;
    BOOL m_shadeAbove = FALSE;
    BOOL m_showHistogram = FALSE;
    BOOL m_midLine = FALSE;          // fill between the curve and the middle row
    BOOL m_overlayWeighting = FALSE; // the overlay shows through by the curve's value
    int m_layerOpacity = 128;
    BOOL m_editing = TRUE;           // when FALSE the field is drawn desaturated

    // Appends a point (the caller sorts), sorts by x, rebuilds the table, renders the field.
    void AddPoint(double x, double y);
    void SortPoints();
    void RebuildCurve();
    void RenderField();
    // The first point within the hit tolerance of pixel column x, or -1.
    int HitTest(int x) const;
    // The table value under pixel column x (kept inside the field).
    int ValueAt(int x) const;

    void SetPoints(const std::vector<CurvePoint>& points);
    const std::vector<CurvePoint>& Points() const { return m_points; }
    const std::uint8_t* Table() const { return m_table; }
    void SetHistogram(const std::uint8_t values[256]);
    // A picture of the field's size (bottom-up, 4 bytes per pixel), not owned; null for none.
    void SetOverlay(const std::uint32_t* pixels) { m_overlay = pixels; }
    int SelectedPoint() const { return m_selected; }
    bool IsDragging() const { return m_dragging; }
    // The rendered field, bottom-up rows of blue, green, red, 0.
    const std::vector<std::uint32_t>& Field() const { return m_field; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::vector<std::uint32_t> m_field;
    int m_width = 0, m_height = 0;
    std::vector<CurvePoint> m_points;
    std::uint8_t m_table[256] = {};
    std::uint8_t m_histogram[256] = {};
    const std::uint32_t* m_overlay = nullptr;
    int m_lastIndex = 0;
    bool m_dragging = false;
    CPoint m_mouse = CPoint(-1, -1);
    int m_selected = -1;

    bool CanEdit() const { return m_editing && !m_locked; }
    void TableLine(int x, int y);
    int Column(int tablePosition) const;
    void DrawMarks(CDC& dc);
};
