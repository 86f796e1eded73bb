/*
 * Checks the outlines that PathOffsetter makes around open polylines and closed contours. Inputs
 * are small figures whose stroked area can be worked out by hand, so caps and joins are judged by
 * the area and number of the rings, not by their exact points. The remaining cases cover the
 * limits: the clamped integer scale, zero and negative widths, empty input, lines that meet
 * themselves and coordinates too large to convert.
 */
#include "render/shapes/PathOffsetter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "render/shapes/StrokeStyle.h"

namespace zavra::render {
namespace path_offsetter_test {

// Shoelace formula; the last point is joined back to the first, so the ring need not repeat it.
// The sign depends on the ring's direction, which is why callers take the absolute value.
double SignedArea(const Polyline& p)
{
    double a = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const auto& u = p[i];
        const auto& v = p[(i + 1) % p.size()];
        a += u.x * v.y - v.x * u.y;
    }
    return a / 2;
}

// Copies each line into its own allocation, because an initializer list cannot give up move-only
// pointers.
PathOffsetter::Outlines Lines(std::initializer_list<Polyline> lines)
{
    PathOffsetter::Outlines out;
    for (const Polyline& l : lines)
        out.push_back(std::make_unique<Polyline>(l));
    return out;
}

StrokeStyle Stroke(double width, int32_t cap, int32_t join)
{
    StrokeStyle s(Color(0, 0, 0, 1), width);
    s.cap = cap;
    s.join = join;
    return s;
}

TEST(PathOffsetter, IntegerScaleIsClamped)
{
    struct Case {
        double approximation, expected;
    };
    // The scale is ten times the approximation, held between 10 and 100: 0.5 gives 5 and is raised
    // to 10, 6.4 gives 64, and 25 gives 250 and is cut to 100.
    for (const Case& c : {Case{0.5, 10}, Case{3, 30}, Case{25, 100}, Case{0, 10}, Case{1, 10}, Case{6.4, 64}})
        EXPECT_DOUBLE_EQ(PathOffsetter(c.approximation).Scale(), c.expected) << c.approximation;
}

TEST(PathOffsetter, OpenLineEndsFollowTheCap)
{
    const double pi = std::numbers::pi;
    struct Case {
        const char* name;
        int32_t cap;
        double area;
    };
    // The bare stroke covers 10 × 2 = 20. Round caps add two half discs of radius 1, together π;
    // square caps add a 1 × 2 block at each end, 4 in all.
    const Case cases[] = {
        {"butt", 1, 20}, {"round", 0, 20 + pi}, {"square", 2, 24}, {"unknown cap is round", -3, 20 + pi},
    };
    for (const Case& c : cases) {
        PathOffsetter offsetter(10);
        const auto& out = offsetter.StrokePolylines(Lines({{{0, 0}, {10, 0}}}), Stroke(2, c.cap, 0));
        ASSERT_EQ(out.size(), 1u) << c.name;
        EXPECT_NEAR(std::fabs(SignedArea(*out[0])), c.area, 0.01) << c.name;
        // Butt ends stay within the segment's length.
        if (c.cap == 1) {
            for (const auto& p : *out[0])
                EXPECT_TRUE(p.x >= 0 && p.x <= 10 && std::fabs(p.y) <= 1.0) << p.x << "," << p.y;
        }
    }
}

TEST(PathOffsetter, JoinsOfAClosedSquare)
{
    const double pi = std::numbers::pi;
    struct Case {
        const char* name;
        int32_t join;
        double outerArea;
    };
    // A stroke of width 2 reaches 1 outwards, so mitred corners give 12 × 12 = 144. Round joins
    // turn the four unit corner squares into quarter discs: 144 - 4 + π. The inner ring is 8 × 8 =
    // 64 for each join.
    const Case cases[] = {
        {"miter", 1, 144}, {"round", 0, 140 + pi}, {"unknown join is round", 7, 140 + pi},
    };
    const double square[] = {0, 0, 10, 0, 10, 10, 0, 10};
    // A pair per contour: its first vertex and its number of vertices.
    const int32_t elements[] = {0, 4};
    for (const Case& c : cases) {
        PathOffsetter offsetter(10);
        const auto& out = offsetter.StrokeContours({square, elements, 1}, Stroke(2, 0, c.join));
        ASSERT_EQ(out.size(), 2u) << c.name << ": an outer and an inner ring";
        double a0 = std::fabs(SignedArea(*out[0])), a1 = std::fabs(SignedArea(*out[1]));
        // Nothing is assumed about which ring comes first, so the larger is taken as the outer
        // one.
        if (a0 < a1)
            std::swap(a0, a1);
        EXPECT_NEAR(a0, c.outerArea, 0.02) << c.name;
        EXPECT_NEAR(a1, 64, 0.02) << c.name;
    }
}

TEST(PathOffsetter, ZeroWidthContoursAreCopiedAndNegativeWidthsGiveNothing)
{
    const double square[] = {0, 0, 10, 0, 10, 10, 0, 10};
    const int32_t elements[] = {0, 4};
    PathOffsetter offsetter(1);
    const auto& copy = offsetter.StrokeContours({square, elements, 1}, Stroke(0, 0, 0));
    ASSERT_EQ(copy.size(), 1u);
    // The copy is read before the offsetter is called again, as a later call may replace the
    // result it refers to.
    EXPECT_EQ(*copy[0], (Polyline{{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
    EXPECT_TRUE(offsetter.StrokeContours({square, elements, 1}, Stroke(-1, 0, 0)).empty());
    EXPECT_TRUE(offsetter.StrokePolylines(Lines({{{0, 0}, {10, 0}}}), Stroke(-2, 0, 0)).empty());
    EXPECT_TRUE(offsetter.StrokePolylines(Lines({{{0, 0}, {10, 0}}}), Stroke(0, 0, 0)).empty())
        << "open paths give nothing at zero width";
    EXPECT_TRUE(offsetter.StrokePolylines({}, Stroke(2, 0, 0)).empty());
}

TEST(PathOffsetter, OpenPolylineThatMeetsItselfIsAClosedLine)
{
    // The end points differ by less than one integer unit (scale 10).
    PathOffsetter offsetter(1);
    const auto& out = offsetter.StrokePolylines(Lines({{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0.05, 0.01}}}),
                                                Stroke(2, 1, 1));
    ASSERT_EQ(out.size(), 2u) << "a ring on both sides, no caps";
}

TEST(PathOffsetter, CoordinatesBeyondTheIntegerRangeGiveNoOutline)
{
    // Approximation 10 means a scale of 100, so 1e17 becomes 1e19, above the 9.2e18 that a signed
    // 64-bit integer can hold.
    PathOffsetter offsetter(10);
    EXPECT_TRUE(offsetter.StrokePolylines(Lines({{{0, 0}, {1e17, 0}}}), Stroke(2, 0, 0)).empty());
    const double far[] = {0, 0, 1e18, 0, 1e18, 1e18};
    const int32_t elements[] = {0, 3};
    EXPECT_TRUE(offsetter.StrokeContours({far, elements, 1}, Stroke(2, 0, 0)).empty());
}

}  // namespace path_offsetter_test
} // namespace zavra::render
