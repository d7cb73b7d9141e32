/*
 * Pairs a width with a height; sums and differences work per component, unclamped, so a difference
 * can be negative.
 */
#pragma once

// An extent in integer units.
class CSize {
public:
    int cx = 0;
    int cy = 0;

    constexpr CSize() = default;
    constexpr CSize(int w, int h) : cx(w), cy(h) {}

    constexpr bool operator==(const CSize&) const = default;
    constexpr CSize operator+(const CSize& o) const { return {cx + o.cx, cy + o.cy}; }
    constexpr CSize operator-(const CSize& o) const { return {cx - o.cx, cy - o.cy}; }
};
