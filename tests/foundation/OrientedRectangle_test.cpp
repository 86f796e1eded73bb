/*
 * Checks OrientedRectangle against hand-worked corners and against slower geometry written here
 * for comparison. InConvex and QuadsOverlap decide containment and overlap from the corners alone,
 * using the sign of Cross, while the class also keeps axes and origins, so the two can disagree
 * when either is wrong. Random shapes drive both comparisons, and fixed examples cover closed
 * borders, far-apart shapes and a separation that one rectangle's axes cannot see.
 */
#include "foundation/OrientedRectangle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace zavra {
namespace oriented_rectangle_test {

using V = Vector2<double>;

// Positive when p lies to the left of the direction from a to b, with y pointing up, and zero on
// the line. For a (0,0), b (1,0) and p (0,1) it gives 1.
double Cross(const V& a, const V& b, const V& p)
{
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

// Oracle: a point is in a convex quadrilateral when it lies on the same side
// of all four edges; `margin` reports how close it came to an edge.
bool InConvex(const V c[4], const V& p, double& margin)
{
    bool pos = false, neg = false;
    // Starts far above any real distance, so the first edge replaces it.
    margin = 1e300;
    for (int i = 0; i < 4; ++i) {
        const V& a = c[i];
        const V& b = c[(i + 1) % 4];
        const V e = b - a;
        // Dividing by the edge length turns the cross product into a signed distance from the
        // edge's line, which makes margin comparable between large and small rectangles.
        const double d = Cross(a, b, p) / std::sqrt(e.LengthSquared());
        margin = std::min(margin, std::fabs(d));
        pos |= d > 0;
        neg |= d < 0;
    }
    // Only mixed signs mean outside, so the corners may run either way round and a point on an
    // edge counts as inside. In a square from (0,0) to (2,2), the point (1,1) has the same sign at
    // all four edges, while (3,1) has opposite signs at the left and right ones.
    return !(pos && neg);
}

bool SegmentsCross(const V& a, const V& b, const V& c, const V& d)
{
    const double d1 = Cross(c, d, a), d2 = Cross(c, d, b), d3 = Cross(a, b, c), d4 = Cross(a, b, d);
    // Each segment must have its ends on different sides of the other's line. Testing just one of
    // them would accept segments that miss each other.
    return ((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0));
}

// Oracle for overlap of two convex quadrilaterals: an edge crossing, or a
// corner of one inside the other.
bool QuadsOverlap(const V a[4], const V b[4])
{
    double m;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (SegmentsCross(a[i], a[(i + 1) % 4], b[j], b[(j + 1) % 4]))
                return true;
    // Without an edge crossing, the quadrilaterals are either apart or one holds the other whole,
    // so a single corner of each is enough to test.
    return InConvex(a, b[0], m) || InConvex(b, a[0], m);
}

TEST(OrientedRectangleTest, CornersOfUnrotatedRectangle)
{
    // The rectangle is given as x, y, width and height, so it reaches 1 + 4 = 5 and 2 + 3 = 5. The
    // corners run from (max, max) through (max, min) and (min, min) to (min, max), and the axis
    // checks below rely on that order.
    const OrientedRectangle o(Rectangle(1, 2, 4, 3), 0.0);
    EXPECT_EQ(o.corners[0], V(5, 5));
    EXPECT_EQ(o.corners[1], V(5, 2));
    EXPECT_EQ(o.corners[2], V(1, 2));
    EXPECT_EQ(o.corners[3], V(1, 5));
    EXPECT_EQ(o.bounds, Rectangle(1, 2, 4, 3));
    // The axes give the fraction along each edge.
    EXPECT_DOUBLE_EQ(o.axes[0].Dot(o.corners[1]) - o.origins[0], 1.0);
    EXPECT_DOUBLE_EQ(o.axes[1].Dot(o.corners[3]) - o.origins[1], 1.0);

    const OrientedRectangle d;
    EXPECT_TRUE(std::isnan(d.axes[0].x));
    EXPECT_TRUE(std::isnan(d.origins[1]));
    EXPECT_EQ(d.bounds, Rectangle());
}

TEST(OrientedRectangleTest, ContainsPointOnClosedUnrotatedRectangle)
{
    const OrientedRectangle o(Rectangle(0, 0, 4, 2), 0.0);
    struct Case {
        V p;
        bool inside;
    };
    // Points on the border are inside, with no tolerance beyond it: even 1e-9 past the left edge
    // is refused.
    const Case cases[] = {
        {{0, 0}, true}, {{4, 2}, true}, {{4, 0}, true}, {{2, 1}, true}, {{0, 2}, true},
        {{-1e-9, 1}, false}, {{4.000001, 1}, false}, {{2, -0.001}, false}, {{2, 2.001}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(o.ContainsPoint(c.p), c.inside) << c.p.x << "," << c.p.y;

    EXPECT_TRUE(o.ContainsAll(OrientedRectangle(Rectangle(1, 0.5, 2, 1), 0.0)));
    EXPECT_TRUE(o.ContainsAll(o));
    // The inner rectangle ends at 1 + 3.0001 = 4.0001, just past the outer edge at 4.
    EXPECT_FALSE(o.ContainsAll(OrientedRectangle(Rectangle(1, 0.5, 3.0001, 1), 0.0)));
}

TEST(OrientedRectangleTest, ContainsPointMatchesConvexOracle)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> pos(-10, 10), size(0.5, 8), angle(-4, 4);
    int checked = 0;
    for (int n = 0; n < 200; ++n) {
        const OrientedRectangle o(Rectangle(pos(rng), pos(rng), size(rng), size(rng)), angle(rng));
        for (int k = 0; k < 50; ++k) {
            const V p(pos(rng), pos(rng));
            double margin;
            const bool inside = InConvex(o.corners, p, margin);
            // This close to an edge line, rounding may decide the sign differently in the two
            // calculations, so the point is not compared.
            if (margin < 1e-7)
                continue;
            ASSERT_EQ(o.ContainsPoint(p), inside);
            ++checked;
        }
    }
    // Of the 200 × 50 = 10,000 points nearly all must be compared, so that the margin rule cannot
    // quietly empty the test.
    EXPECT_GT(checked, 9000);
}

TEST(OrientedRectangleTest, IntersectsMatchesPolygonOracle)
{
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> pos(-10, 10), size(0.5, 8), angle(-4, 4), scale(0.3, 3);
    int overlaps = 0, apart = 0;
    for (int n = 0; n < 3000; ++n) {
        const OrientedRectangle a(Rectangle(pos(rng), pos(rng), size(rng), size(rng)), angle(rng));
        const OrientedRectangle b(Rectangle(pos(rng), pos(rng), size(rng), size(rng)),
                                  Transform2D(pos(rng) * 0.2, pos(rng) * 0.2, scale(rng), angle(rng)));
        const bool expected = QuadsOverlap(a.corners, b.corners);
        ASSERT_EQ(a.Intersects(b), expected) << n;
        // The answer must not depend on which rectangle is asked.
        ASSERT_EQ(b.Intersects(a), expected) << n;
        // Overlapping shapes cannot be separated on any axis, so the partial test must agree. The
        // reverse does not hold, which is why nothing is asked of it when they are apart.
        if (expected) {
            EXPECT_TRUE(a.OverlapsOnOwnAxes(b));
        }
        (expected ? overlaps : apart)++;
    }
    // Both outcomes have to occur often, or one of the two answers would go nearly untested.
    EXPECT_GT(overlaps, 300);
    EXPECT_GT(apart, 300);
}

TEST(OrientedRectangleTest, ApartWhereEveryProjectionIsNegative)
{
    // b lies entirely on the negative side of a's first axis.
    const OrientedRectangle a(Rectangle(10, 10, 2, 2), 0.0);
    const OrientedRectangle b(Rectangle(-20, -20, 3, 3), std::numbers::pi / 4);
    EXPECT_FALSE(a.Intersects(b));
    EXPECT_FALSE(b.Intersects(a));
}

TEST(OrientedRectangleTest, OwnAxesAloneCanMissASeparation)
{
    // A diamond beside the corner of a square: the square's axes see overlap,
    // only the diamond's axes separate them.
    const OrientedRectangle square(Rectangle(0, 0, 2, 2), 0.0);
    const double h = 1.0 / std::sqrt(2.0);
    // The diamond is centred at (2.6, 2.6) and reaches 1 along x and y, so it starts at 1.6 and
    // overlaps the square's range up to 2 on both axes. The corner (2, 2) is 0.6 + 0.6 = 1.2 from
    // the centre in summed x and y distance, more than 1, so the shapes do not touch.
    const OrientedRectangle diamond(Rectangle(2.6 - h, 2.6 - h, 2 * h, 2 * h), std::numbers::pi / 4);
    EXPECT_TRUE(square.OverlapsOnOwnAxes(diamond));
    EXPECT_FALSE(square.Intersects(diamond));
}

}  // namespace oriented_rectangle_test
} // namespace zavra
