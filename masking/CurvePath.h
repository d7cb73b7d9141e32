#pragma once

#include "platform/base/Rect.h"

#include <cstdint>
#include <vector>

class CDC;

// The editable outline behind the curve tools. Points are source-image pixel coordinates (x to
// the right, y down from the top row). A closed path ends with a copy of its first point.
// The path draws itself, answers hit tests, and rasterises its closed outline into a mask
// (alpha bytes of a 32-bit image or an 8-bit plane), feathered and combined by one of four modes.
class CCurvePath {
public:
    struct Point {
        double x;
        double y;
        bool operator==(const Point&) const = default;
    };

    double curvature = 1.0; // -1 (roundest) .. 1 (straight chords)
    int closed = 0;

    virtual ~CCurvePath() = default;

    void AddPoint(double x, double y);
    int RemoveLastPoint();
    void RemoveAll();
    int Close();
    int GetPointCount() const { return static_cast<int>(m_points.size()); }
    int HasPoints() const { return m_points.empty() ? 0 : 1; }
    const Point& GetPoint(int i) const { return m_points[static_cast<std::size_t>(i)]; }
    void CopyFrom(const CCurvePath& other);
    void MovePoint(int i, int x, int y);
    void SetRectangleTo(double x, double y);
    void GetRectCorners(int& x0, int& y0, int& x1, int& y1) const;
    void RemoveNearPoints(double d);
    int IsNearFirstPoint(int x, int y, double zoom) const;
    int HitTestPoint(int x, int y, double zoom) const;
    int GetFirstPointScreen(int& x, int& y, int offsetX, int offsetY, double zoom) const;
    int IsClockwise() const;

    void Draw(CDC& dc, int offsetX, int offsetY, double scaleX, double scaleY, int drawPoints, int straight) const;
    void DrawPoints(CDC& dc, int offsetX, int offsetY, double zoom, int highlighted, CRect& extent) const;
    void DrawDirectionArrows(CDC& dc, int offsetX, int offsetY, double zoom, int colourFlag, int sideFlag,
                             int arrowLength, int everyOther) const;

    void FillIntoAlpha(std::uint8_t* pixels, int width, int height, double sigma, int subtract, int outside,
                       int straight) const;
    void FillIntoGray(std::uint8_t* pixels, int width, int height, double sigma, int subtract, int outside,
                      int straight) const;

    // The outline as the drawing traces it, in integer window positions: each figure starts with a
    // move. Used for drawing and for rasterising.
    struct Figure {
        std::vector<CPoint> vertices;
    };
    std::vector<Figure> TraceOutline(int offsetX, int offsetY, double scaleX, double scaleY, int straight) const;

private:
    // The points that are markers and hit targets: all but a closed path's closing copy (so a
    // closed path of one point has none).
    int MarkerCount() const { return GetPointCount() - (closed && !m_points.empty() ? 1 : 0); }
    // Hit radius in image pixels: 8 window pixels at the zoom, at least 3.
    static int HitRadius(double zoom);
    // The filled outline as coverage 0 or 255, top row first, feathered when sigma > 0.
    std::vector<std::uint8_t> Rasterise(int width, int height, double sigma, int straight) const;
    template <int Stride, int Offset>
    void Combine(std::uint8_t* pixels, int width, int height, double sigma, int subtract, int outside,
                 int straight) const;

    std::vector<Point> m_points;
};
