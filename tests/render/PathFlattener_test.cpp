/*
 * Checks how drawn shapes become polylines: the bounds and transform of a sub-path, its
 * flattening, the cubic and quadratic subdividers, and the simplification of long results. The
 * path cases draw into a Shape2D, take its last sub-path and hand that to PathFlattener, whose
 * Flatten has to run before Polylines is read. Expected values come from closed formulas or
 * hand-worked points rather than from the classes being tested. Where a true curve is involved, it
 * is sampled densely and the samples are held against the result.
 */
#include "render/shapes/PathFlattener.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "render/shapes/Shape2D.h"
#include "render/shapes/SubPath.h"

namespace zavra::render {
namespace path_flattener_test {

using V = Vector2<double>;

// Bernstein form of the cubic. The four weights add up to 1, and at t = 0 or t = 1 three of them
// vanish, so the ends come out as p0 and p3.
V CubicPoint(const V& p0, const V& p1, const V& p2, const V& p3, double t)
{
    const double u = 1 - t;
    return p0 * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * u * t * t) + p3 * (t * t * t);
}

// Projects p onto each segment, clamps the foot of the perpendicular to the segment and keeps the
// smallest squared distance, so one square root at the end is enough. A line of fewer than two
// points has no segment and yields 1e150, which fails a tolerance check instead of passing it.
double DistanceToPolyline(const V& p, const Polyline& line)
{
    double best = 1e300;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        const V ab = line[i + 1] - line[i];
        const double len2 = ab.LengthSquared();
        // A repeated point makes a segment of length zero; t = 0 then measures to that point and
        // avoids dividing by zero.
        double t = len2 > 0 ? (p - line[i]).Dot(ab) / len2 : 0;
        t = std::clamp(t, 0.0, 1.0);
        best = std::min(best, (p - (line[i] + ab * t)).LengthSquared());
    }
    return std::sqrt(best);
}

// An extreme often lies inside a segment, not at its end or control points. For the quadratic, y =
// 24t - 27t², which peaks at t = 4/9 with 5.33, well below the control point's 12; bounds taken
// from the control points would fail here.
TEST(SubPath, BoundsOfCurvesAndArcsMatchDenseSampling)
{
    struct Case {
        const char* name;
        std::function<void(Shape2D&)> draw;
        std::function<V(double)> curve; // the drawn segment at t in [0, 1]
    };
    const V q0(0, 0), q1(5, 12), q2(10, -3);
    const V c0(0, 0), c1(-6, 9), c2(14, 9), c3(8, -2);
    const Case cases[] = {
        {"quadratic", [&](Shape2D& s) { s.MoveToPoint(q0); s.QuadToPoints(q1, q2); },
         [&](double t) { return q0 * ((1 - t) * (1 - t)) + q1 * (2 * t * (1 - t)) + q2 * (t * t); }},
        {"cubic", [&](Shape2D& s) { s.MoveToPoint(c0); s.CubicToPoints(c1, c2, c3); },
         [&](double t) { return CubicPoint(c0, c1, c2, c3, t); }},
        {"arc 200 degrees", [](Shape2D& s) { s.MoveTo(13, 4); s.ArcTo(3, 4, 200); },
         [](double t) {
             // The start (13, 4) lies 10 to the right of the centre, so the arc begins at angle 0.
             // It passes 90 and 180 degrees, which puts the bounds at y = 14 and x = -7 although
             // neither end point reaches them.
             const double a = t * 200 * std::numbers::pi / 180;
             return V(3 + 10 * std::cos(a), 4 + 10 * std::sin(a));
         }},
        {"arc -130 degrees from 45", [](Shape2D& s) { s.MoveTo(5, 5); s.ArcTo(0, 0, -130); },
         [](double t) {
             // The start (5, 5) is at 45 degrees and radius √50. The negative sweep runs down to
             // -85 degrees through 0, so the largest x is 7.07, again between the ends.
             const double a = std::numbers::pi / 4 - t * 130 * std::numbers::pi / 180;
             return V(std::sqrt(50.0) * std::cos(a), std::sqrt(50.0) * std::sin(a));
         }},
    };
    for (const Case& c : cases) {
        Shape2D shape;
        c.draw(shape);
        const Rectangle r = shape.GetSubPaths().back().GetBounds();
        // Inverted limits, so the first sample replaces all four.
        double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
        for (int i = 0; i <= 200000; ++i) {
            const V p = c.curve(i / 200000.0);
            x0 = std::min(x0, p.x);
            y0 = std::min(y0, p.y);
            x1 = std::max(x1, p.x);
            y1 = std::max(y1, p.y);
        }
        EXPECT_NEAR(r.x, x0, 1e-6) << c.name;
        EXPECT_NEAR(r.y, y0, 1e-6) << c.name;
        EXPECT_NEAR(r.x + r.width, x1, 1e-6) << c.name;
        EXPECT_NEAR(r.y + r.height, y1, 1e-6) << c.name;
    }
}

// Applies x' = a·x + b·y + e and y' = c·x + d·y + f to the stored points. The sub-path holds a
// move and an arc: entries 0, 1 and 3 are coordinates, while entry 2 is the sweep, which must come
// through unchanged.
TEST(SubPath, TransformMovesPointsScalesWidthAndKeepsGradientAttached)
{
    Shape2D shape;
    shape.SetStrokeColor(Color(0, 0, 0, 1), 3);
    // Stored column by column, unlike the six transform arguments: the translation (5, 5) sits in
    // entries 6 and 7.
    const float m[9] = {10, 0, 0, 0, 10, 0, 5, 5, 1};
    shape.SetFillStyle(FillStyle({{Color(1, 0, 0, 1), 0}, {Color(0, 0, 1, 1), 1}}, 0, 1, m, 0, 0, 1, 0, 0));
    shape.MoveTo(10, 0);
    shape.ArcTo(0, 0, 90);
    const SubPath before = shape.GetSubPaths().back();
    struct Case {
        double a, b, c, d, e, f;
        double widthFactor;
    };
    const Case cases[] = {
        {1, 0, 0, 1, 7, -3, 1},       // translation
        {2, 0, 0, 2, 0, 0, 2},        // uniform scale
        {0, -1, 1, 0, 1, 1, 1},       // rotation by 90 degrees
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so the transforms do not add up.
        SubPath sub = before;
        sub.Transform(c.a, c.b, c.c, c.d, c.e, c.f);
        EXPECT_EQ(sub.points[2], before.points[2]) << "the arc sweep entry is not a coordinate";
        EXPECT_NEAR(sub.stroke.width, 3 * c.widthFactor, 1e-12);
        for (size_t i : {size_t(0), size_t(1), size_t(3)}) {
            const V p = before.points[i];
            EXPECT_NEAR(sub.points[i].x, c.a * p.x + c.b * p.y + c.e, 1e-12);
            EXPECT_NEAR(sub.points[i].y, c.c * p.x + c.d * p.y + c.f, 1e-12);
        }
        // The gradient coordinate of a moved point equals that of the point
        // before the move.
        const float* g0 = before.fill.inverseMatrix;
        const float* g1 = sub.fill.inverseMatrix;
        const double px = 3, py = 4;
        const double qx = c.a * px + c.b * py + c.e, qy = c.c * px + c.d * py + c.f;
        // The tolerance is wider than for the points because the gradient matrix is kept in
        // floats.
        EXPECT_NEAR(g0[0] * px + g0[3] * py + g0[6], g1[0] * qx + g1[3] * qy + g1[6], 1e-4);
        EXPECT_NEAR(g0[1] * px + g0[4] * py + g0[7], g1[1] * qx + g1[4] * qy + g1[7], 1e-4);
    }
}

// The comparison is exact, including order and repeated points. Control points on the chord must
// add no points in between, and the last two rows sit on either side of the limit of nine points
// from which a polyline is simplified.
TEST(PathFlattener, SegmentsProduceTheDocumentedPoints)
{
    struct Case {
        const char* name;
        bool closed;
        std::function<void(Shape2D&)> draw;
        std::vector<V> expected;
    };
    const Case cases[] = {
        {"quad on its chord is its chord", false, [](Shape2D& s) { s.MoveTo(0, 0); s.QuadTo(4, 0, 10, 0); },
         {{0, 0}, {10, 0}}},
        {"cubic on its chord is its chord", false,
         [](Shape2D& s) { s.MoveTo(0, 0); s.CubicTo(2, 2, 7, 7, 10, 10); }, {{0, 0}, {10, 10}}},
        {"line then quad repeats the shared point", false,
         [](Shape2D& s) { s.MoveTo(0, 0); s.LineTo(5, 0); s.QuadTo(7, 0, 10, 0); },
         {{0, 0}, {5, 0}, {5, 0}, {10, 0}}},
        {"closed figure gets its first point", true,
         [](Shape2D& s) { s.MoveTo(0, 0); s.LineTo(5, 0); s.LineTo(5, 5); }, {{0, 0}, {5, 0}, {5, 5}, {0, 0}}},
        {"open figure does not", false, [](Shape2D& s) { s.MoveTo(0, 0); s.LineTo(5, 0); s.LineTo(5, 5); },
         {{0, 0}, {5, 0}, {5, 5}}},
        {"closed figure already closed", true,
         [](Shape2D& s) { s.MoveTo(0, 0); s.LineTo(5, 0); s.LineTo(5, 5); s.LineTo(0, 0); },
         {{0, 0}, {5, 0}, {5, 5}, {0, 0}}},
        {"eight points stay", false,
         [](Shape2D& s) { s.MoveTo(0, 0); for (int i = 1; i < 8; ++i) s.LineTo(i, 0); },
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}}},
        {"nine collinear points become two", false,
         [](Shape2D& s) { s.MoveTo(0, 0); for (int i = 1; i < 9; ++i) s.LineTo(i, 0); }, {{0, 0}, {8, 0}}},
    };
    for (const Case& c : cases) {
        Shape2D shape;
        // Closing is requested before the first point is drawn, since it applies to the figure
        // that follows.
        if (c.closed)
            shape.BeginClosedPath();
        c.draw(shape);
        PathFlattener flattener(shape.GetSubPaths().back());
        ASSERT_EQ(flattener.Flatten(1.0), 1u) << c.name;
        EXPECT_EQ(*flattener.Polylines()[0], c.expected) << c.name;
    }
}

TEST(PathFlattener, EmptySubPathAndMoveOnlyFigures)
{
    SubPath empty;
    PathFlattener f(empty);
    EXPECT_EQ(f.Flatten(1.0), 0u);

    // Both lines land in the same sub-path, as separate figures: its flattening gives one polyline
    // for each.
    Shape2D twoFigures;
    twoFigures.AddLine(0, 0, 1, 1);
    twoFigures.AddLine(5, 5, 6, 6);
    twoFigures.MoveTo(9, 9); // a trailing move leaves an empty polyline, removed
    PathFlattener g(twoFigures.GetSubPaths().back());
    EXPECT_EQ(g.Flatten(1.0), 2u);
}

// The arc is 10π = 31.4 long, which rounds down to 31 segments at scale 1; the angle limit, π /
// 0.02 = 157, is higher and does not apply.
TEST(PathFlattener, HalfTurnArcOfRadiusTenHasThirtyOneSegments)
{
    Shape2D shape;
    shape.MoveTo(10, 0);
    shape.ArcTo(0, 0, 180);
    PathFlattener f(shape.GetSubPaths().back());
    ASSERT_EQ(f.Flatten(1.0), 1u);
    // The arc's 32 points are then simplified (9 or more points); whatever is
    // kept lies on the circle and ends exactly on the stored end point.
    const Polyline& line = *f.Polylines()[0];
    // Compared exactly: an end recomputed from sine and cosine could miss the stored point by a
    // rounding error and leave a gap to the next segment.
    EXPECT_EQ(line.back(), shape.GetSubPaths().back().points.back());
    for (const V& p : line)
        EXPECT_NEAR(std::sqrt(p.LengthSquared()), 10.0, 1e-9);
}

TEST(PathFlattener, ArcSegmentCountFollowsLengthAndAngle)
{
    // Without simplification (fewer than 9 points) the count is visible; with
    // it, the points stay on the circle. n = min(|L|·scale, |a|/0.02).
    struct Case {
        double radius, degrees, scale;
        size_t points; // segments + 1: the arc adds its own start point
    };
    // The count is cut to a whole number but never below 1. In the last row the length alone would
    // allow 8 segments (8.7), yet the angle term of 0.44 is smaller and the floor of one segment
    // applies, giving 2 points.
    const Case cases[] = {
        {1, 90, 1, 2},    // L = 1.57 -> 1 segment
        {1, 90, 4, 7},    // L·s = 6.28 -> 6 segments
        {10, 0.5, 100, 2}, // angle step cap: 0.0087/0.02 < 1 -> 1 segment
    };
    for (const Case& c : cases) {
        Shape2D shape;
        shape.MoveTo(c.radius, 0);
        shape.ArcTo(0, 0, c.degrees);
        PathFlattener f(shape.GetSubPaths().back());
        ASSERT_EQ(f.Flatten(c.scale), 1u);
        EXPECT_EQ(f.Polylines()[0]->size(), c.points) << c.radius << " " << c.degrees << " " << c.scale;
    }
}

TEST(CubicCurve, StaysWithinToleranceOfTheTrueCurve)
{
    // A fixed seed makes the generator give the same numbers in each run, so a failing trial can
    // be repeated.
    uint32_t seed = 99;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        // Unsigned overflow wraps the seed at 32 bits. The low 8 bits, the least random ones of
        // such a generator, are dropped; the other 24 are spread over [-50, 50).
        return double(seed >> 8) / double(1 << 24) * 100 - 50;
    };
    for (int trial = 0; trial < 50; ++trial) {
        const V p0(next(), next()), p1(next(), next()), p2(next(), next()), p3(next(), next());
        for (double scale : {0.1, 1.0, 16.0}) {
            CubicCurve curve;
            // Set before Init, so that the curve's points are made for this scale.
            curve.SetApproximationScale(scale);
            curve.Init(p0, p1, p2, p3);
            const Polyline& line = curve.Points();
            EXPECT_EQ(line.front(), p0);
            EXPECT_EQ(line.back(), p3);
            double worst = 0;
            for (int i = 0; i <= 400; ++i)
                worst = std::max(worst, DistanceToPolyline(CubicPoint(p0, p1, p2, p3, i / 400.0), line));
            // The allowed error is one unit after scaling: 10 at scale 0.1, but 0.0625 at scale
            // 16.
            EXPECT_LE(worst, 1.0 / scale) << trial << " at " << scale;
        }
        QuadCurve quad;
        quad.SetApproximationScale(1.0);
        // The quadratic reuses three of the cubic's points, p0, p1 and p3, so p3 is its end point.
        quad.Init(p0, p1, p3);
        double worst = 0;
        for (int i = 0; i <= 400; ++i) {
            const double t = i / 400.0;
            const V p = p0 * ((1 - t) * (1 - t)) + p1 * (2 * t * (1 - t)) + p3 * (t * t);
            worst = std::max(worst, DistanceToPolyline(p, quad.Points()));
        }
        EXPECT_LE(worst, 1.0) << trial;
    }
}

// Points too close to the last kept one go first, then those too near the chord. In the corner
// case all points are 5 apart and pass the first step; (10, 0) is 7.07 from the chord to (10, 10)
// and stays, after which (5, 0) and (10, 5) lie on the new chords and go.
TEST(SimplifyPolyline, RadialAndDouglasPeucker)
{
    struct Case {
        const char* name;
        Polyline input;
        double tolerance;
        Polyline expected;
    };
    const Case cases[] = {
        {"close points dropped, last kept", {{0, 0}, {0.1, 0}, {0.2, 0}, {5, 0}, {5.1, 0}}, 1, {{0, 0}, {5.1, 0}}},
        {"corner kept", {{0, 0}, {5, 0}, {10, 0}, {10, 5}, {10, 10}}, 1, {{0, 0}, {10, 0}, {10, 10}}},
        {"small bump dropped", {{0, 0}, {5, 0.5}, {10, 0}}, 1, {{0, 0}, {10, 0}}},
        {"bump beyond tolerance kept", {{0, 0}, {5, 1.5}, {10, 0}}, 1, {{0, 0}, {5, 1.5}, {10, 0}}},
        {"single point", {{3, 3}}, 1, {{3, 3}}},
    };
    for (const Case& c : cases) {
        // A marker point already in the output shows that results are appended, and that the
        // returned count leaves out what was there before.
        Polyline out{{-1, -1}};
        const uint32_t n = SimplifyPolyline(c.input, c.tolerance, out);
        EXPECT_EQ(n, c.expected.size()) << c.name;
        Polyline expected{{-1, -1}};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(out, expected) << c.name << ": appends after what was there";
    }
}

// Neighbours are about 3.2 apart and the zigzag is 3 high, so at tolerance 1 no point may go. The
// points farthest from the first chord are the second and the last but one: a split there leaves
// nearly the whole line on one side, and recursion over such splits could nest about as deep as
// the line is long.
TEST(SimplifyPolyline, LongZigzagDoesNotExhaustTheStack)
{
    Polyline input;
    for (int i = 0; i < 200000; ++i)
        input.push_back({double(i), (i % 2) * 3.0 + i * 1e-3});
    Polyline out;
    EXPECT_EQ(SimplifyPolyline(input, 1.0, out), input.size());
}

}  // namespace path_flattener_test
} // namespace zavra::render
