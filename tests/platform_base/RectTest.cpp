/*
 * Checks rectangle arithmetic with exclusive right and bottom edges, and the byte order of packed
 * colours.
 */
#include "platform/base/ColorRef.h"
#include "platform/base/Rect.h"

#include <gtest/gtest.h>

TEST(Rect, EdgesAreExclusiveAndSetOperationsNormaliseEmptyResults)
{
    CRect r(10, 20, 30, 50);
    EXPECT_EQ(r.Width(), 20);
    EXPECT_EQ(r.Height(), 30);
    EXPECT_TRUE(r.PtInRect({10, 20}));
    EXPECT_FALSE(r.PtInRect({30, 20}));
    EXPECT_FALSE(r.PtInRect({10, 50}));

    CRect i;
    EXPECT_TRUE(i.IntersectRect(r, CRect(25, 0, 100, 25)));
    EXPECT_EQ(i, CRect(25, 20, 30, 25));
    // The two only share the edge x = 30, which belongs to the second, so the result is reset to
    // null.
    EXPECT_FALSE(i.IntersectRect(r, CRect(30, 20, 40, 50)));
    EXPECT_TRUE(i.IsRectNull());

    CRect u;
    // An empty operand is ignored; plain minima would have pulled the corner to (0, 0), as the 1
    // by 1 rectangle below does.
    u.UnionRect(r, CRect());
    EXPECT_EQ(u, r);
    u.UnionRect(r, CRect(0, 0, 1, 1));
    EXPECT_EQ(u, CRect(0, 0, 30, 50));

    CRect n(5, 5, 1, 2);
    n.NormalizeRect();
    EXPECT_EQ(n, CRect(1, 2, 5, 5));
}

TEST(ColorRef, RedIsTheLowByte)
{
    constexpr COLORREF c = RGB(0x12, 0x34, 0x56);
    static_assert(c == 0x563412);
    EXPECT_EQ(GetRValue(c), 0x12);
    EXPECT_EQ(GetGValue(c), 0x34);
    EXPECT_EQ(GetBValue(c), 0x56);
}
