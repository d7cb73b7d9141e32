/*
 * Checks CTransform3D with points whose projected places can be worked out by hand. A case table
 * gives each row a fresh transform, because SetRotation adds to the turn the matrix already holds.
 * The second test pins that adding up, the order in which the three axes are applied, and Reset,
 * which returns the transform to the identity.
 */
#include "imaging/Transform3D.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Transform3D, ProjectsRotatedPoints)
{
    const float half = static_cast<float>(M_PI / 2);
    struct Case {
        const char* name;
        float ax, ay, az;
        int x, y, z, cx, cy, focal;
        CPoint expected;
    };
    // At depth z a point is scaled by focal / (focal + z): 100 at z 1000 gives 100 x 1000 / 2000 =
    // 50. At the eye plane and behind it the expected values are those of a divisor of 1, so 5
    // becomes 5000.
    const Case cases[] = {
        {"identity keeps plane points", 0, 0, 0, 37, -12, 0, 5, 9, 1000, {37, -12}},
        {"identity, short focal", 0, 0, 0, 400, 300, 0, 100, 50, 7, {400, 300}},
        {"quarter turn about z", 0, 0, half, 10, 0, 0, 0, 0, 1000, {0, 10}},
        {"quarter turn about y", 0, half, 0, 100, 0, 0, 0, 0, 1000, {0, 0}},
        {"perspective shrinks far points", 0, 0, 0, 100, 50, 1000, 0, 0, 1000, {50, 25}},
        {"at the eye plane", 0, 0, 0, 5, 7, -1000, 0, 0, 1000, {5000, 7000}},
        {"behind the eye", 0, 0, 0, 5, 7, -5000, 0, 0, 1000, {5000, 7000}},
        {"far behind, results kept in range", 0, 0, 0, 2000000000, -3, -5000, 0, 0, 1000, {1073741824, -3000}},
    };
    for (const Case& c : cases) {
        CTransform3D t;
        t.SetRotation(c.ax, c.ay, c.az);
        EXPECT_EQ(t.ProjectPoint(c.x, c.y, c.z, c.cx, c.cy, c.focal), c.expected) << c.name;
    }
}

TEST(Transform3D, RotationsAccumulate)
{
    CTransform3D twice, once;
    twice.SetRotation(0.3f, 0, 0);
    twice.SetRotation(0.5f, 0, 0);
    once.SetRotation(0.8f, 0, 0);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(twice.GetMatrix()[i], once.GetMatrix()[i], 1e-6f) << i;

    // X first, then Y, then Z: turning (0, 100, 0) a quarter about X lifts it onto the z axis,
    // where the following quarter turn about Z no longer moves it.
    const float half = static_cast<float>(M_PI / 2);
    CTransform3D t;
    t.SetRotation(half, 0, half);
    const CPoint p = t.ProjectPoint(0, 100, 0, 0, 0, 1000);
    EXPECT_EQ(p, CPoint(0, 0));
    t.Reset();
    EXPECT_EQ(t.ProjectPoint(0, 100, 0, 0, 0, 1000), CPoint(0, 100));
}
