/*
 * Checks the rectangle's constructors, its growth to take in points and other rectangles, the
 * order of its corners and its equality. Bounds built from a transform are compared with corners
 * mapped one by one through that transform, so the two computations check each other. Elsewhere
 * the expected values are written out and compared exactly, which works because the inputs are
 * small numbers that binary floating point holds without rounding.
 */
#include "foundation/Rectangle.h"
#include "foundation/Transform2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace zavra {
namespace rectangle_test {

TEST(RectangleTest, Construction)
{
    EXPECT_EQ(Rectangle(), Rectangle(0, 0, 0, 0));
    EXPECT_EQ(Rectangle(Vector2<double>(1, 2), 3, 4), Rectangle(1, 2, 3, 4));
    // A box stores two opposite corners, so the size is their difference: 3 - (-1.5) = 4.5 and 2.5
    // - 2 = 0.5.
    const BoundingBox<float> box({-1.5f, 2.0f}, {3.0f, 2.5f});
    EXPECT_EQ(Rectangle(box), Rectangle(-1.5, 2.0, 4.5, 0.5));
    // Nothing normalises a negative size.
    const Rectangle neg(0, 0, -2, -3);
    EXPECT_EQ(neg.width, -2);
    EXPECT_EQ(neg.height, -3);
}

// The bounds of a rotated, scaled box against the corners of the box mapped
// by the transform itself.
TEST(RectangleTest, FromTransformBoundsTheRotatedBox)
{
    struct Case {
        Transform2D t;
        double w, h;
    };
    const double pi = std::numbers::pi;
    // The angle -2.5 has a negative sine and a negative cosine, so extents computed without
    // absolute values would fail there.
    const Case cases[] = {
        {Transform2D(10, 20, 2, 0), 4, 6},
        {Transform2D(10, 20, 2, pi / 2), 4, 6},
        {Transform2D(-3, 1, 0.5, pi / 6), 8, 2},
        {Transform2D(0, 0, 1, -2.5), 3, 7},
    };
    for (const Case& c : cases) {
        const Rectangle r(c.t, c.w, c.h);
        // The box is centred on the transform's origin, hence the half sizes on both sides.
        Vector2<double> corners[4] = {{-c.w / 2, -c.h / 2}, {c.w / 2, -c.h / 2}, {c.w / 2, c.h / 2}, {-c.w / 2, c.h / 2}};
        double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
        for (const auto& p : corners) {
            const Vector2<double> q = c.t.Apply(p);
            minX = std::min(minX, q.x);
            minY = std::min(minY, q.y);
            maxX = std::max(maxX, q.x);
            maxY = std::max(maxY, q.y);
        }
        EXPECT_NEAR(r.x, minX, 1e-9);
        EXPECT_NEAR(r.y, minY, 1e-9);
        EXPECT_NEAR(r.width, maxX - minX, 1e-9);
        EXPECT_NEAR(r.height, maxY - minY, 1e-9);
    }
    // Without rotation nothing is rounded, so the comparison can be exact: 4 by 6 doubles to 8 by
    // 12 around (10, 20), which starts at (6, 14).
    EXPECT_EQ(Rectangle(Transform2D(10, 20, 2, 0), 4, 6), Rectangle(6, 14, 8, 12));
}

TEST(RectangleTest, ExpandToInclude)
{
    struct Case {
        const char* name;
        Rectangle start;
        Vector2<double> p;
        Rectangle expected;
    };
    // A default rectangle counts as the point (0, 0), not as empty, so the origin stays inside the
    // result. In "left and below" x spans 0 to 3 and y spans 1 to 5, giving size 3 by 4.
    const Case cases[] = {
        {"default grows from origin", Rectangle(), {3, 4}, Rectangle(0, 0, 3, 4)},
        {"default grows to negative", Rectangle(), {-3, -4}, Rectangle(-3, -4, 3, 4)},
        {"inside unchanged", Rectangle(0, 0, 5, 5), {2, 2}, Rectangle(0, 0, 5, 5)},
        {"left and below", Rectangle(1, 1, 2, 2), {0, 5}, Rectangle(0, 1, 3, 4)},
        {"right and above", Rectangle(1, 1, 2, 2), {6, -1}, Rectangle(1, -1, 5, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rectangle r = c.start;
        r.ExpandToInclude(c.p);
        EXPECT_EQ(r, c.expected);
    }
    Rectangle r;
    r.ExpandToInclude(Rectangle(5, 6, 1, 1));
    EXPECT_EQ(r, Rectangle(0, 0, 6, 7));

    Vector2<double> corners[4];
    Rectangle(1, 2, 3, 4).GetCorners(corners);
    // The corners run around the outline, from the origin along the width first.
    EXPECT_EQ(corners[0], Vector2<double>(1, 2));
    EXPECT_EQ(corners[1], Vector2<double>(4, 2));
    EXPECT_EQ(corners[2], Vector2<double>(4, 6));
    EXPECT_EQ(corners[3], Vector2<double>(1, 6));
}

TEST(RectangleTest, EqualityIsExact)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // One step of the last binary digit is enough to differ; there is no tolerance. A NaN makes a
    // rectangle unequal even to its own copy, while 0.0 and -0.0 compare equal.
    EXPECT_NE(Rectangle(0, 0, 1, 1), Rectangle(0, 0, 1, std::nextafter(1.0, 2.0)));
    EXPECT_NE(Rectangle(nan, 0, 1, 1), Rectangle(nan, 0, 1, 1));
    EXPECT_EQ(Rectangle(0.0, 0, 1, 1), Rectangle(-0.0, 0, 1, 1));
}

}  // namespace rectangle_test
} // namespace zavra
