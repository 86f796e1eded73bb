#include "render/shapes/TessellationBudget.h"

#include "ShapeTestUtil.h"
#include "render/shapes/GluTessellator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

namespace zavra::render {
namespace tessellation_budget_test {

struct Segment {
    double ax, ay, bx, by;
};

std::vector<Segment> SegmentsOf(const Polylines& lines, bool closed)
{
    std::vector<Segment> out;
    for (const auto& line : lines) {
        const size_t n = line->size();
        const size_t count = closed && n > 2 ? n : (n > 0 ? n - 1 : 0);
        for (size_t i = 0; i < count; ++i)
            out.push_back({(*line)[i].x, (*line)[i].y, (*line)[(i + 1) % n].x, (*line)[(i + 1) % n].y});
    }
    return out;
}

// The brute-force count over every pair of edges: x ranges that overlap or
// touch, and proper crossings (both edges' ends strictly on either side of
// the other).
struct Count {
    uint64_t pairs = 0, crossings = 0;
    uint64_t Work() const { return pairs + TessellationBudget::kCrossingWork * crossings; }
};

Count BruteForce(const Polylines& lines, bool closed)
{
    const std::vector<Segment> s = SegmentsOf(lines, closed);
    auto side = [](double ax, double ay, double bx, double by, double px, double py) {
        return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
    };
    auto opposite = [](double u, double v) { return (u > 0 && v < 0) || (u < 0 && v > 0); };
    Count count;
    for (size_t i = 0; i < s.size(); ++i)
        for (size_t j = i + 1; j < s.size(); ++j) {
            const Segment& e = s[i];
            const Segment& f = s[j];
            if (std::max(e.ax, e.bx) >= std::min(f.ax, f.bx) && std::max(f.ax, f.bx) >= std::min(e.ax, e.bx))
                ++count.pairs;
            if (opposite(side(e.ax, e.ay, e.bx, e.by, f.ax, f.ay), side(e.ax, e.ay, e.bx, e.by, f.bx, f.by)) &&
                opposite(side(f.ax, f.ay, f.bx, f.by, e.ax, e.ay), side(f.ax, f.ay, f.bx, f.by, e.bx, e.by)))
                ++count.crossings;
        }
    return count;
}

Polylines Lines(std::vector<Polyline> lines)
{
    Polylines out;
    for (Polyline& line : lines)
        out.push_back(std::make_unique<Polyline>(std::move(line)));
    return out;
}

Polyline Random(int n, uint32_t seed, double size)
{
    Polyline line;
    for (int i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double x = double(seed >> 8) / double(1 << 24) * size;
        seed = seed * 1664525u + 1013904223u;
        line.push_back({x, double(seed >> 8) / double(1 << 24) * size});
    }
    return line;
}

Polyline Hypotrochoid(int n, int loops, double cx, double cy)
{
    Polyline line;
    for (int i = 0; i < n; ++i) {
        const double t = 2 * std::numbers::pi * i / n;
        line.push_back({cx + 100 * std::cos(t) + 30 * std::cos(loops * t), cy + 100 * std::sin(t) - 30 * std::sin(loops * t)});
    }
    return line;
}

// The estimate, counting to the end, equals the count over every pair: for
// random scribbles, curves that cross themselves in many places, shapes side
// by side, edges on the grid's lines (all points on a few integer columns and
// rows, so that crossings fall on cell borders), vertical and horizontal
// edges only, points repeated, x ranges that meet at -0 and +0, open
// polylines, and two points.
TEST(TessellationBudget, EstimateCountsWhatEveryPairCounts)
{
    std::vector<Polyline> grid;
    for (int i = 0; i < 60; ++i)
        grid.push_back({{double(i % 7), double(i % 5)}, {double((i * 3) % 7), double((i * 2 + 1) % 5)},
                        {double((i + 4) % 7), 0}});
    Polyline manhattan;
    for (int i = 0; i < 200; ++i)
        manhattan.push_back(i % 2 ? Vector2<double>{manhattan.back().x, double((i * 37) % 50)}
                                  : Vector2<double>{double((i * 53) % 50), i ? manhattan.back().y : 0.0});
    Polyline repeated = Random(50, 3, 10);
    for (int i = 0; i < 50; i += 5)
        repeated.insert(repeated.begin() + i, repeated[size_t(i)]);
    // Ranges that end at -0 and start at +0 touch; enough points that the
    // range ends are sorted by their bits rather than compared.
    Polyline signedZeros;
    for (int i = 0; i < 1500; ++i)
        signedZeros.push_back({i % 3 == 0 ? -0.0 : i % 3 == 1 ? 0.0 : double(i % 7) - 3, double(i % 11)});
    struct Case {
        const char* name;
        std::vector<Polyline> lines;
        bool closed;
    };
    const Case cases[] = {
        {"random scribble", {Random(300, 7, 100)}, true},
        {"open scribble", {Random(300, 8, 100)}, false},
        {"hypotrochoid", {Hypotrochoid(2000, 300, 0, 0)}, true},
        {"side by side", {Hypotrochoid(500, 40, 0, 0), Hypotrochoid(500, 41, 150, 20), Random(100, 9, 50)}, true},
        {"on the grid's lines", grid, true},
        {"manhattan", {manhattan}, true},
        {"repeated points", {repeated}, true},
        {"signed zeros", {signedZeros}, true},
        {"two points", {{{0, 0}, {1, 1}}}, true},
        {"nothing", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Polylines lines = Lines(c.lines);
        TessellationBudget budget;
        const uint64_t want = BruteForce(lines, c.closed).Work();
        EXPECT_EQ(budget.EstimateWork(lines, c.closed, UINT64_MAX), want);
        // A second estimate on the same object, its arrays reused.
        EXPECT_EQ(budget.EstimateWork(lines, c.closed, UINT64_MAX), want);
    }
}

// Counting stops soon after the limit: past it, but by less than one
// crossing unless the overlapping pairs alone (counted without visiting them)
// are past it.
TEST(TessellationBudget, EstimateStopsPastTheLimit)
{
    Polylines lines = Lines({Random(3000, 11, 200)});
    const Count whole = BruteForce(lines, true);
    TessellationBudget budget;
    for (const uint64_t limit : {uint64_t{1000}, whole.pairs + 1000, TessellationBudget::kMaxWork}) {
        ASSERT_LT(limit, whole.Work());
        const uint64_t got = budget.EstimateWork(lines, true, limit);
        EXPECT_GT(got, limit);
        EXPECT_LE(got, std::max(whole.pairs, limit + TessellationBudget::kCrossingWork)) << limit;
    }
}

Polyline Circle(int n, double cx, double cy, double r)
{
    Polyline line;
    for (int i = 0; i < n; ++i) {
        const double t = 2 * std::numbers::pi * i / n;
        line.push_back({cx + r * std::cos(t), cy + r * std::sin(t)});
    }
    return line;
}

// Fit leaves a shape alone exactly when the estimate, counted to the end, is
// within the budget, however it gets there: many small outlines side by side
// whose edges overlap in x far beyond the budget's share for crossings but
// meet in few cells, a curve that crosses itself 21,000 times yet fits,
// scribbles just past it and far past it, and a star with alternating radii.
TEST(TessellationBudget, FitThinsExactlyWhenTheEstimateExceedsIt)
{
    std::vector<Polyline> dots;
    for (int row = 0; row < 40; ++row)
        for (int column = 0; column < 40; ++column)
            dots.push_back(Circle(12, column * 10.0, row * 10.0, 3));
    Polyline star = Circle(16000, 0, 0, 100);
    for (size_t i = 1; i < star.size(); i += 2)
        star[i] = star[i] * 0.5;
    struct Case {
        const char* name;
        std::vector<Polyline> lines;
    };
    const Case cases[] = {
        {"dots", dots},
        {"hypotrochoid", {Hypotrochoid(2000, 300, 0, 0)}},
        {"scribble just past it", {Random(660, 5, 100)}},
        {"scribble far past it", {Random(1000, 5, 100)}},
        {"star whose x ranges alone are past it", {star}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Polylines lines = Lines(c.lines);
        TessellationBudget budget;
        const uint64_t work = budget.EstimateWork(lines, true, UINT64_MAX);
        const bool fits = work <= TessellationBudget::kMaxWork;
        EXPECT_EQ(budget.Fit(lines, true) == nullptr, fits);
    }
}

// The area GLU fills inside the polylines under the rule.
double GluArea(const Polylines& lines, TessWinding rule)
{
    GluTessellator glu(&Tessellator::SystemAllocate, &Tessellator::SystemRelease, nullptr);
    std::vector<GluTessellator::Contour> contours;
    for (const auto& line : lines)
        contours.push_back({&line->data()->x, int32_t(line->size())});
    testing::CollectedSet set;
    EXPECT_TRUE(glu.Triangles(contours, rule, set.vertices, set.indices));
    return testing::TriangleArea(set);
}

// The star polygon {n/k}: n points on a circle of radius 100, each joined to
// the k-th next.
Polyline StarPolygon(int n, int k)
{
    Polyline line;
    for (int i = 0; i < n; ++i) {
        const double t = 2 * std::numbers::pi * double((int64_t(i) * k) % n) / n;
        line.push_back({100 * std::cos(t), 100 * std::sin(t)});
    }
    return line;
}

// A shape past the budget is redrawn with the area its rule filled, within
// 5 %, where GLU's own pass over the whole shape is the measure (star
// polygons that cross themselves tens of thousands of times, random
// polygons under every rule), or the shoelace formula for a simple polygon
// too costly for GLU (a 70,000-point star with alternating radii). What it
// is redrawn with fits the budget, has at most kMostPoints points, and is
// outlines that neither cross nor overlap (nothing is wound twice, and the
// odd and non-zero areas agree), wound as the rule needs.
TEST(TessellationBudget, FitKeepsTheAreaTheRuleFills)
{
    Polyline spiky;
    for (int i = 0; i < 70000; ++i) {
        const double t = 2 * std::numbers::pi * i / 70000, r = i % 2 ? 50 : 100;
        spiky.push_back({r * std::cos(t), r * std::sin(t)});
    }
    double shoelace = 0;
    for (size_t i = 0; i < spiky.size(); ++i) {
        const auto& a = spiky[i];
        const auto& b = spiky[(i + 1) % spiky.size()];
        shoelace += a.x * b.y - b.x * a.y;
    }
    struct Case {
        const char* name;
        Polyline line;
        TessWinding rule;
        double area; // 0: GLU's area of the whole shape
    };
    const Case cases[] = {
        {"star {500/151}, even-odd", StarPolygon(500, 151), TessWinding::Odd, 0},
        {"star {500/151}, non-zero", StarPolygon(500, 151), TessWinding::NonZero, 0},
        {"star {501/250}, even-odd", StarPolygon(501, 250), TessWinding::Odd, 0},
        {"star {501/250}, non-zero", StarPolygon(501, 250), TessWinding::NonZero, 0},
        {"random 700 points, even-odd", Random(700, 5, 200), TessWinding::Odd, 0},
        {"random 700 points, non-zero", Random(700, 6, 200), TessWinding::NonZero, 0},
        {"random 700 points, positive", Random(700, 7, 200), TessWinding::Positive, 0},
        {"random 700 points, negative", Random(700, 8, 200), TessWinding::Negative, 0},
        {"70,000-point star", spiky, TessWinding::NonZero, std::fabs(shoelace) / 2},
    };
    std::printf("%-30s %12s %12s %8s %8s\n", "shape", "reference", "budget", "ratio", "points");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Polylines lines = Lines({c.line});
        TessellationBudget budget;
        const std::unique_ptr<Polylines> fitted = budget.Fit(lines, true, c.rule);
        ASSERT_NE(fitted, nullptr);
        const double reference = c.area > 0 ? c.area : GluArea(lines, c.rule);
        const double area = GluArea(*fitted, c.rule);
        const size_t points = TessellationBudget::CountPoints(*fitted);
        std::printf("%-30s %12.1f %12.1f %8.4f %8zu\n", c.name, reference, area, area / reference, points);
        EXPECT_GT(reference, 1000.0);
        EXPECT_NEAR(area, reference, 0.05 * reference);
        EXPECT_LE(points, TessellationBudget::kMostPoints);
        EXPECT_LE(budget.EstimateWork(*fitted, true, UINT64_MAX), TessellationBudget::kMaxWork);
        EXPECT_NEAR(GluArea(*fitted, TessWinding::Odd), GluArea(*fitted, TessWinding::NonZero), 1e-9 * area);
        EXPECT_NEAR(GluArea(*fitted, TessWinding::AbsGeqTwo), 0.0, 1e-9 * area);
    }
}

} // namespace tessellation_budget_test
} // namespace zavra::render
