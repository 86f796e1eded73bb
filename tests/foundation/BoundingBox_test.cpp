/*
 * Checks an axis-aligned 2D box, in float and in double, from construction through overlap tests
 * to moving and scaling. Boxes are built from corners or by accumulating points, and a box is
 * empty when its minimum lies beyond its maximum. Operations that have both a copying and an
 * in-place form are run both ways and must agree. Intersection is also compared with a
 * point-by-point count on a small grid.
 */
#include "foundation/BoundingBox.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

namespace zavra {
namespace bounding_box_test {

template <typename T>
class BoundingBoxTest : public ::testing::Test {};
using BoxWidths = ::testing::Types<float, double>;
TYPED_TEST_SUITE(BoundingBoxTest, BoxWidths);

TYPED_TEST(BoundingBoxTest, ConstructionAndAccumulation)
{
    using T = TypeParam;
    using V = Vector2<T>;
    const T m = std::numeric_limits<T>::max();

    // A default box is the single point at the origin, which does not count as empty.
    const BoundingBox<T> zero;
    EXPECT_EQ(zero.min, V(0, 0));
    EXPECT_EQ(zero.max, V(0, 0));
    EXPECT_FALSE(zero.IsEmpty());

    // With no points the limits stay inverted, min at the largest value and max at its negative,
    // so the first point added to such limits would replace both.
    const BoundingBox<T> none(static_cast<const V*>(nullptr), 0);
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_EQ(none.min, V(m, m));
    EXPECT_EQ(none.max, V(-m, -m));

    const V one[] = {{3, -2}};
    const BoundingBox<T> single(one, 1);
    EXPECT_EQ(single.min, one[0]);
    EXPECT_EQ(single.max, one[0]);

    // Each axis is taken separately: min (-2, -1) gets its x from the second point and its y from
    // the third, so it need not be one of the inputs.
    const V pts[] = {{1, 5}, {-2, 3}, {4, -1}, {0, 0}};
    const BoundingBox<T> box(pts, 4);
    EXPECT_EQ(box.GetMin(), V(-2, -1));
    EXPECT_EQ(box.GetMax(), V(4, 5));
    EXPECT_EQ(box.GetCenter(), V(1, 2));
    EXPECT_EQ(box.GetSize(), V(6, 6));
    V c[4];
    box.GetCorners(c);
    // Corners start at min and run along the low-y side first, then round through max.
    EXPECT_EQ(c[0], V(-2, -1));
    EXPECT_EQ(c[1], V(4, -1));
    EXPECT_EQ(c[2], V(4, 5));
    EXPECT_EQ(c[3], V(-2, 5));
}

TYPED_TEST(BoundingBoxTest, ContainsIntersectsAndIntersection)
{
    using T = TypeParam;
    using B = BoundingBox<T>;
    struct Case {
        const char* name;
        B a, b;
        bool contains;    // a contains b
        bool intersects;
        bool intersectionEmpty;
    };
    // Touching boxes do not intersect, yet their intersection is not empty: the shared edge case
    // gives a box of zero width at x = 1. For disjoint x the result has min x 2 and max x 1, which
    // is empty. Contains does accept equal edges, as the self case shows.
    const Case cases[] = {
        {"self", B({0, 0}, {2, 2}), B({0, 0}, {2, 2}), true, true, false},
        {"inside", B({0, 0}, {4, 4}), B({1, 1}, {2, 2}), true, true, false},
        {"shared edge", B({0, 0}, {1, 1}), B({1, 0}, {2, 1}), false, false, false},
        {"shared corner", B({0, 0}, {1, 1}), B({1, 1}, {2, 2}), false, false, false},
        {"overlap", B({0, 0}, {2, 2}), B({1, 1}, {3, 3}), false, true, false},
        {"disjoint x", B({0, 0}, {1, 1}), B({2, 0}, {3, 1}), false, false, true},
        {"disjoint y", B({0, 0}, {1, 1}), B({0, 5}, {1, 6}), false, false, true},
        {"larger", B({1, 1}, {2, 2}), B({0, 0}, {3, 3}), false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a.Contains(c.b), c.contains);
        EXPECT_EQ(c.a.Intersects(c.b), c.intersects);
        EXPECT_EQ(c.b.Intersects(c.a), c.intersects);
        const B i = c.a.Intersection(c.b);
        EXPECT_EQ(i.IsEmpty(), c.intersectionEmpty);
        B j = c.a;
        j.Intersect(c.b);
        EXPECT_EQ(i, j);
    }
}

// Intersection against a brute-force oracle: a lattice point is in the
// intersection exactly when it is in both boxes.
TYPED_TEST(BoundingBoxTest, IntersectionMatchesLatticeOracle)
{
    using T = TypeParam;
    using V = Vector2<T>;
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> d(-6, 6);
    // Both ends are inclusive, so boxes that merely touch share lattice points, and an inverted
    // box contains none.
    const auto inside = [](const BoundingBox<T>& b, int x, int y) {
        return b.min.x <= x && x <= b.max.x && b.min.y <= y && y <= b.max.y;
    };
    for (int n = 0; n < 300; ++n) {
        const V p[] = {V(T(d(rng)), T(d(rng))), V(T(d(rng)), T(d(rng)))};
        const V q[] = {V(T(d(rng)), T(d(rng))), V(T(d(rng)), T(d(rng)))};
        // Accumulating the two points sorts them on each axis, so random corners in any order
        // still make a valid box.
        const BoundingBox<T> a(p, 2), b(q, 2);
        const BoundingBox<T> i = a.Intersection(b);
        // The grid goes one step past the range of the draws, so a result that is too large is
        // noticed as well.
        for (int x = -7; x <= 7; ++x)
            for (int y = -7; y <= 7; ++y)
                ASSERT_EQ(inside(i, x, y), inside(a, x, y) && inside(b, x, y));
    }
}

TYPED_TEST(BoundingBoxTest, TranslateAndScale)
{
    using T = TypeParam;
    using V = Vector2<T>;
    const BoundingBox<T> box(V(0, 0), V(4, 2));
    EXPECT_EQ(box.Translated(V(1, -1)), BoundingBox<T>(V(1, -1), V(5, 1)));
    BoundingBox<T> moved = box;
    moved.Translate(V(1, -1));
    EXPECT_EQ(moved, box.Translated(V(1, -1)));

    struct Case {
        T t;
        BoundingBox<T> expected;
    };
    // Scaling keeps the centre, here (2, 1), and multiplies the half size, also (2, 1). A factor
    // of 2 gives (2 - 4, 1 - 2) to (2 + 4, 1 + 2), and a factor of 0 collapses the box onto its
    // centre.
    const Case cases[] = {
        {1, box},
        {0, BoundingBox<T>(V(2, 1), V(2, 1))},
        {2, BoundingBox<T>(V(-2, -1), V(6, 3))},
        {T(0.5), BoundingBox<T>(V(1, T(0.5)), V(3, T(1.5)))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(box.Scaled(c.t), c.expected);
        BoundingBox<T> s = box;
        s.Scale(c.t);
        EXPECT_EQ(s, c.expected);
    }
}

}  // namespace bounding_box_test
} // namespace zavra
