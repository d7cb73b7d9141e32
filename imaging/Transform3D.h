#pragma once

#include "platform/base/Point.h"

// out = a × b for 4 × 4 float matrices (row-major); sums in extended precision, stored as floats.
void MultiplyMatrix4(float out[16], const float b[16], const float a[16]);
void CopyMatrix4(float dst[16], const float src[16]);

// Turns an object's plane in 3D for the rotate tool and projects points of it to the screen with
// a simple perspective. Points are row vectors multiplied on the left (p' = p × M), so a rotation
// added by SetRotation turns a point about X first, then Y, then Z.
class CTransform3D {
public:
    CTransform3D();
    virtual ~CTransform3D() = default;

    void Reset();
    // M becomes M × Rx(angleX) × Ry(angleY) × Rz(angleZ) (radians).
    void SetRotation(float angleX, float angleY, float angleZ);
    // The screen position of (x, y, z) turned about (centreX, centreY, 0) and seen from `focal`
    // in front of the plane. A point at or behind the eye is projected as if one unit in front.
    CPoint ProjectPoint(int x, int y, int z, int centreX, int centreY, int focal) const;

    const float* GetMatrix() const { return m_matrix; }

private:
    float m_matrix[16];
    float m_work[5][16]; // the X, Y and Z rotations of the last SetRotation, then scratch
};
