/*
 * Holds an x, y pair with arithmetic done separately on each axis. Named setters and compound
 * operators change the point in place, while the plain operators return a new one.
 */
#pragma once

// A position in integer device or image coordinates.
class CSize;

class CPoint {
public:
    int x = 0;
    int y = 0;

    constexpr CPoint() = default;
    constexpr CPoint(int px, int py) : x(px), y(py) {}

    constexpr void Offset(int dx, int dy) { x += dx; y += dy; }
    constexpr void SetPoint(int px, int py) { x = px; y = py; }

    // Equal only when both coordinates match; != follows from this.
    constexpr bool operator==(const CPoint&) const = default;
    constexpr CPoint operator+(const CPoint& o) const { return {x + o.x, y + o.y}; }
    constexpr CPoint operator-(const CPoint& o) const { return {x - o.x, y - o.y}; }
    constexpr CPoint operator-() const { return {-x, -y}; }
    constexpr CPoint& operator+=(const CPoint& o) { x += o.x; y += o.y; return *this; }
    constexpr CPoint& operator-=(const CPoint& o) { x -= o.x; y -= o.y; return *this; }
};
