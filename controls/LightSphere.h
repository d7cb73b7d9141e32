#pragma once

#include "platform/base/ColorRef.h"
#include "platform/base/Point.h"
#include "platform/base/Rect.h"
#include "platform/qt/Wnd.h"

#include <cstdint>
#include <functional>
#include <vector>

// A light-direction picker: a shaded square (or, in sphere mode, a sphere on a checkerboard) lit
// from the light position, with a crosshair and a handle at that position. Dragging moves the
// light within its ranges and posts WM_HSCROLL code 5 on every move and 8 at the release.
class CLightSphere : public CWnd {
    Q_OBJECT
public:
    explicit CLightSphere(QWidget* parent = nullptr);

    BOOL m_sphereMode = FALSE;
    BOOL m_imageShown = TRUE;
    BOOL m_crosshairShown = TRUE;
    COLORREF m_lightColor = 0xFFFFFF;
    COLORREF m_specularColor = 0xFFFFFF;
    COLORREF m_baseColor = 0x303030;
    int m_xMin = 0, m_xMax = 100;
    int m_yMin = 0, m_yMax = 100;
    int m_lightX = 50, m_lightY = 50;
    double m_lightXExact = 50, m_lightYExact = 50;
    double m_diffuse = 0.6;
    double m_specular = 0.4;
    // Gives the light colour for a light position, when set.
    std::function<COLORREF(int, int)> m_colorCallback;

    // Optional base colours at points of a 0..255 square, blended by distance.
    void SetColorPoints(const std::vector<COLORREF>& colours, const std::vector<int>& xs, const std::vector<int>& ys);
    // The base colour at (x, y) of the 0..255 square, from the colour points.
    COLORREF BlendPointColours(int x, int y, COLORREF base) const;
    // The shade of a surface normal under the current light (fractions from the light position).
    COLORREF Shade(double nx, double ny, double nz, COLORREF base) const;
    // The light position as fractions of its ranges (0.5 for a range without extent).
    double FractionX() const;
    double FractionY() const;
    void Render();
    const CRect& InnerRect() const { return m_inner; }
    int ImageWidth() const { return m_imageWidth; }
    int ImageHeight() const { return m_imageHeight; }
    // The rendered picture: bottom-up rows, 4 bytes per pixel (blue, green, red, 0).
    const std::vector<std::uint32_t>& Image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_dragging = false;
    CPoint m_last;
    BOOL m_enabled = TRUE;
    CRect m_inner;
    std::vector<COLORREF> m_pointColours;
    std::vector<int> m_pointX, m_pointY;
    std::vector<std::uint32_t> m_image;
    int m_imageWidth = 0, m_imageHeight = 0;
    std::vector<std::uint8_t> m_grid; // width x height x 3 base colours from the points
    int m_gridWidth = 0, m_gridHeight = 0;

    void RebuildGrid();
};
