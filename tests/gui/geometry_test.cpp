/*
 * Checks that a rectangle holds its left and top edges but not its right and bottom ones, so
 * neighbours share no point.
 */
#include "gui/geometry.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(Geometry, NeighbouringRectanglesNeverBothHoldAPoint)
{
    const Rect left{10, 20, 30, 40};
    const Rect right{40, 20, 30, 40}; // shares the edge x = 40
    // x = 40 belongs to the right one, 39.5 to the left.
    for (const Point p : {Point{40, 30}, Point{39.5f, 30}, Point{10, 20}, Point{69.9f, 59.9f}})
        EXPECT_NE(left.contains(p), right.contains(p)) << p.x << ", " << p.y;
    EXPECT_FALSE(left.contains({25, 60})) << "the bottom edge lies outside";
    EXPECT_FALSE(left.contains({9.9f, 30}));
    EXPECT_EQ(right.right(), 70);
    EXPECT_EQ(right.bottom(), 60);
}

} // namespace
} // namespace quorvel
