/*
 * Accumulates rotations in a 4 × 4 matrix and projects points through it with a perspective
 * divide. Each SetRotation multiplies onto the current matrix, so turns add up until Reset
 * restores the identity. ProjectPoint only reads the matrix.
 */
#include "imaging/Transform3D.h"

#include <algorithm>
#include <cmath>
#include <cstring>

void MultiplyMatrix4(float out[16], const float b[16], const float a[16])
{
    // The products gather in a local array, so out may be the same matrix as a or b.
    float r[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            long double sum = 0.0L;
            for (int k = 0; k < 4; ++k)
                sum += static_cast<long double>(a[4 * i + k]) * b[4 * k + j];
            r[4 * i + j] = static_cast<float>(sum);
        }
    CopyMatrix4(out, r);
}

void CopyMatrix4(float dst[16], const float src[16]) { std::memmove(dst, src, 16 * sizeof(float)); }

namespace {

void Identity4(float m[16])
{
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

} // namespace

CTransform3D::CTransform3D() { Reset(); }

void CTransform3D::Reset()
{
    Identity4(m_matrix);
    for (auto& w : m_work)
        CopyMatrix4(w, m_matrix);
}

void CTransform3D::SetRotation(float angleX, float angleY, float angleZ)
{
    const float sa = static_cast<float>(sinl(angleX)), ca = static_cast<float>(cosl(angleX));
    const float sb = static_cast<float>(sinl(angleY)), cb = static_cast<float>(cosl(angleY));
    const float sc = static_cast<float>(sinl(angleZ)), cc = static_cast<float>(cosl(angleZ));
    float* rx = m_work[0];
    float* ry = m_work[1];
    float* rz = m_work[2];
    Identity4(rx);
    rx[5] = ca;
    rx[6] = sa;
    rx[9] = -sa;
    rx[10] = ca;
    Identity4(ry);
    ry[0] = cb;
    ry[2] = -sb;
    ry[8] = sb;
    ry[10] = cb;
    Identity4(rz);
    rz[0] = cc;
    rz[1] = sc;
    rz[4] = -sc;
    rz[5] = cc;
    float* t1 = m_work[3];
    float* t2 = m_work[4];
    // The right-hand factor is passed before the left one, so this computes M × Rx; each later
    // call takes the previous product as its left factor.
    MultiplyMatrix4(t1, rx, m_matrix);
    MultiplyMatrix4(t2, ry, t1);
    MultiplyMatrix4(m_matrix, rz, t2);
}

CPoint CTransform3D::ProjectPoint(int x, int y, int z, int centreX, int centreY, int focal) const
{
    const double dx = static_cast<double>(x) - centreX;
    const double dy = static_cast<double>(y) - centreY;
    const double dz = z;
    const float* m = m_matrix;
    const double xr = dx * m[0] + dy * m[4] + dz * m[8] + m[12];
    const double yr = dx * m[1] + dy * m[5] + dz * m[9] + m[13];
    const double zr = dx * m[2] + dy * m[6] + dz * m[10] + m[14];
    // focal + z' <= 0 has no finite projection: such a point is treated as one unit in front of
    // the eye, and the results are kept within the int range.
    double denom = focal + zr;
    // Written as a negated test so that NaN also ends up as 1.
    if (!(denom >= 1.0))
        denom = 1.0;
    // With focal 1000 and zr 1000, r is 0.5, so an xr of 80 about centre 100 lands at 140.
    const double r = focal / denom;
    constexpr double kLimit = 1073741824.0; // 2^30
    // Converting NaN or an out-of-range double to int is undefined, hence the zero and the clamp.
    // Offsets lose their fraction here before scaling, and the final coordinates lose theirs
    // again.
    auto limit = [&](double v) { return std::isnan(v) ? 0.0 : std::clamp(std::trunc(v), -kLimit, kLimit); };
    const double sx = r * limit(xr) + centreX;
    const double sy = r * limit(yr) + centreY;
    auto toInt = [&](double v) { return static_cast<int>(limit(v)); };
    return CPoint(toInt(sx), toInt(sy));
}
