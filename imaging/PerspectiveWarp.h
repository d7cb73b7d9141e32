#pragma once

#include <cstdint>

// 3 × 3 matrices of doubles, stored by rows: m0 m1 m2 (x row), m3 m4 m5 (y row), m6 m7 m8 (w row).
void SetIdentityMatrix3(double m[9]);
double Determinant3(const double m[9]);

// Draws a four-byte-pixel image (blue, green, red, alpha) onto a quadrilateral of another one
// through a projective mapping. Every destination pixel of the quadrilateral's bounding box (grown
// by one pixel at the top and left) is mapped back into the source and sampled bilinearly: colour
// repeats the source edge, while alpha counts samples outside the source as transparent, so the
// quadrilateral's edges come out anti-aliased in alpha. Both blocks are packed and bottom-up;
// all geometry is in top-down picture coordinates. Used once per object on the caller's stack.
class CPerspectiveWarp {
public:
    struct Corner {
        double x = 0.0;
        double y = 0.0;
    };

    CPerspectiveWarp();
    virtual ~CPerspectiveWarp() = default;

    // Corners (xi, yi) are fractions of the source size divided by the scale (0 counts as 1),
    // placed at the offset: top-left, top-right, bottom-left, bottom-right of the source.
    void Warp(const std::uint8_t* srcPixels, int srcWidth, int srcHeight, int offsetX, int offsetY,
              std::uint8_t* dstPixels, int dstWidth, int dstHeight, float x0, float y0, float x1, float y1,
              float x2, float y2, float x3, float y3, double scaleX, double scaleY);

    void ComputeMapping();
    // The matrix taking (0, 0), (1, 0), (0, 1), (1, 1) to corners[0..3].
    static void SquareToQuad(const Corner corners[4], double matrix[9]);
    // Draws through the forward matrix (source picture to destination picture coordinates);
    // the drawn box is shifted by (offset − box start). A singular matrix draws nothing.
    void WarpPixels(const double matrix[9], int offsetX, int offsetY);

    static void CopyMatrix(double dst[9], const double src[9]);
    // b becomes a × b.
    static void MultiplyMatrix(const double a[9], double b[9]);
    // m becomes T(dx, dy) × m.
    static void Translate(double m[9], double dx, double dy);
    // m becomes S(sx, sy) × m.
    static void Scale(double m[9], double sx, double sy);
    // out = adjugate / determinant; false (out untouched) when the determinant is 0 or not finite.
    static bool Invert(const double m[9], double out[9]);
    // w = 0 counts as 1.
    static void MapPoint(const double m[9], double x, double y, double& outX, double& outY);

    const double* GetMapping() const { return m_mapping; }
    const Corner* GetCorners() const { return m_corners; }


private:
    // The mapped source rectangle's bounding box, each side truncated toward zero after
    // clamping to a safe range; false when a mapped corner is not a number.
    bool MappedBox(const double m[9], int& x0, int& y0, int& x1, int& y1) const;

    const std::uint8_t* m_srcPixels = nullptr;
    int m_srcWidth = 0;
    int m_srcHeight = 0;
    std::uint8_t* m_dstPixels = nullptr;
    int m_dstWidth = 0;
    int m_dstHeight = 0;
    int m_srcLeft = 0;
    int m_srcTop = 0;
    int m_srcRight = 0;
    int m_srcBottom = 0;
    double m_mapping[9];
    Corner m_corners[4];
};
