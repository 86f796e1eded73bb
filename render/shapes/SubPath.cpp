/*
 * Walks a list of command codes in step with a flat point list to iterate an outline, measure it,
 * transform it and check it. PointsForCommand gives the stride that keeps the two lists aligned.
 * GetBounds and Transform step through the points with an index of their own, while NextCommand
 * advances cursors stored in the object. These walks don't test for the end of the points, so they
 * rely on the agreement between the lists that IsConsistent checks.
 */
#include "render/shapes/SubPath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zavra::render {

namespace {

// Indexed directly by command code, so the order must match PathCommand; slot 0 belongs to no
// command.
constexpr uint32_t kPointsPerCommand[6] = {0, 1, 1, 2, 3, 3};
constexpr double kRootEpsilon = 1e-12;

// Include only widens, so a range must start from a real coordinate, not from zero.
struct Range {
    double lo, hi;
    void Include(double v)
    {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
};

double CubicAt(double p0, double p1, double p2, double p3, double t)
{
    const double u = 1.0 - t;
    return u * u * u * p0 + 3.0 * u * u * t * p1 + 3.0 * u * t * t * p2 + t * t * t * p3;
}

// The range of one axis of a cubic: end points, plus the extrema when a
// control point sticks out of the end points' range.
Range CubicAxisRange(double p0, double p1, double p2, double p3)
{
    Range r{std::min(p0, p3), std::max(p0, p3)};
    // A Bézier curve stays within the span of its control values, so no extremum can lie outside
    // the end points here.
    if (p1 >= r.lo && p1 <= r.hi && p2 >= r.lo && p2 <= r.hi)
        return r;
    // Coefficients of the derivative At² + Bt + C, whose roots are the extrema. For values 0, 2,
    // 2, 0 they are 0, -12 and 6, so the linear case gives t = 0.5 and an extremum of 1.5.
    const double A = 3.0 * (p3 - 3.0 * p2 + 3.0 * p1 - p0);
    const double B = 6.0 * (p2 - 2.0 * p1 + p0);
    const double C = 3.0 * (p1 - p0);
    double roots[2];
    int n = 0;
    if (std::fabs(A) >= kRootEpsilon) {
        const double disc = B * B - 4.0 * A * C;
        if (disc >= 0.0) {
            const double s = std::sqrt(disc);
            roots[n++] = (-B - s) / (2.0 * A);
            roots[n++] = (-B + s) / (2.0 * A);
        }
    } else if (std::fabs(B) >= kRootEpsilon) {
        roots[n++] = -C / B;
    }
    for (int i = 0; i < n; ++i)
        if (roots[i] > 0.0 && roots[i] < 1.0)
            r.Include(CubicAt(p0, p1, p2, p3, roots[i]));
    return r;
}

void IncludeCubic(Range& rx, Range& ry, const Vector2<double>& p0, const Vector2<double>& p1,
                  const Vector2<double>& p2, const Vector2<double>& p3)
{
    const Range x = CubicAxisRange(p0.x, p1.x, p2.x, p3.x);
    const Range y = CubicAxisRange(p0.y, p1.y, p2.y, p3.y);
    rx.Include(x.lo);
    rx.Include(x.hi);
    ry.Include(y.lo);
    ry.Include(y.hi);
}

void IncludeArc(Range& rx, Range& ry, const Vector2<double>& p0, const Vector2<double>& centre, double sweep,
                const Vector2<double>& end)
{
    rx.Include(p0.x);
    ry.Include(p0.y);
    rx.Include(end.x);
    ry.Include(end.y);
    const Vector2<double> v = p0 - centre;
    const double theta0 = std::atan2(v.y, v.x);
    // A negative sweep runs clockwise in angle, so the ends are ordered before the search.
    const double lo = std::min(theta0, theta0 + sweep);
    const double hi = std::max(theta0, theta0 + sweep);
    constexpr double kQuarter = std::numbers::pi / 2.0;
    if (hi - lo >= 2.0 * std::numbers::pi) {
        // A full turn or more: the whole circle.
        const double r = std::sqrt(v.LengthSquared());
        rx.Include(centre.x - r);
        rx.Include(centre.x + r);
        ry.Include(centre.y - r);
        ry.Include(centre.y + r);
        return;
    }
    // A circle reaches its extremes at multiples of a quarter turn, so only those inside the sweep
    // count. From angle 0 with sweep π, k takes 0, 1 and 2.
    for (double k = std::ceil(lo / kQuarter); k * kQuarter <= hi; k += 1.0) {
        // Rotating the start vector by the difference reaches that angle without computing the
        // radius.
        const double angle = k * kQuarter - theta0;
        const double c = std::cos(angle), s = std::sin(angle);
        rx.Include(centre.x + v.x * c - v.y * s);
        ry.Include(centre.y + v.x * s + v.y * c);
    }
}

} // namespace

uint32_t PointsForCommand(int32_t code) { return code >= 0 && code <= 5 ? kPointsPerCommand[code] : 0; }

// Needs a command left to read. The pointer looks into the point list itself, so adding points may
// invalidate it.
int32_t SubPath::NextCommand(uint32_t& pointCount, const Vector2<double>*& firstPoint)
{
    const int32_t code = commands[commandCursor++];
    pointCount = PointsForCommand(code);
    firstPoint = points.data() + pointCursor;
    pointCursor += pointCount;
    return code;
}

Rectangle SubPath::GetBounds() const
{
    Range rx{points[0].x, points[0].x};
    Range ry{points[0].y, points[0].y};
    size_t index = 0; // first point of the current command
    for (size_t i = 0; i < commands.size(); ++i) {
        const int32_t code = commands[i];
        const Vector2<double>* p = points.data() + index;
        // Every command stores its end point last, so the point before this command's first is
        // where the pen stands.
        const Vector2<double> start = index > 0 ? points[index - 1] : points[0];
        switch (PathCommand(code)) {
        case PathCommand::LineTo:
            rx.Include(start.x);
            ry.Include(start.y);
            rx.Include(p[0].x);
            ry.Include(p[0].y);
            break;
        case PathCommand::QuadTo: {
            // Raises the quadratic to the identical cubic: control value 3 between ends at 0 gives
            // 2 and 2.
            const Vector2<double> c1 = start + (p[0] - start) * (2.0 / 3.0);
            const Vector2<double> c2 = p[1] + (p[0] - p[1]) * (2.0 / 3.0);
            IncludeCubic(rx, ry, start, c1, c2, p[1]);
            break;
        }
        case PathCommand::CubicTo:
            IncludeCubic(rx, ry, start, p[0], p[1], p[2]);
            break;
        case PathCommand::ArcTo:
            IncludeArc(rx, ry, start, p[0], p[1].x, p[2]);
            break;
        // A MoveTo adds nothing itself; its point counts once a segment starts there, except the
        // first, which seeds the ranges.
        default:
            break;
        }
        index += PointsForCommand(code);
    }
    return Rectangle(rx.lo, ry.lo, rx.hi - rx.lo, ry.hi - ry.lo);
}

void SubPath::Transform(double a, double b, double c, double d, double e, double f)
{
    size_t index = 0;
    for (int32_t code : commands) {
        const uint32_t n = PointsForCommand(code);
        for (uint32_t k = 0; k < n; ++k) {
            if (code == int32_t(PathCommand::ArcTo) && k == 1)
                continue; // the sweep angle is not a coordinate
            Vector2<double>& p = points[index + k];
            p = Vector2<double>(a * p.x + b * p.y + e, c * p.x + d * p.y + f);
        }
        index += n;
    }
    if (stroke.width > 0.0) {
        // Scales by how much the diagonal (1, 1) stretches: a = d = 2 doubles the width, and
        // translation has no effect.
        const double w = stroke.width / std::numbers::sqrt2;
        stroke.width = w * std::sqrt((a + b) * (a + b) + (c + d) * (c + d));
    }
    if (fill.HasPaint())
        fill.FollowTransform(a, b, c, d, e, f);
}

bool SubPath::IsConsistent(const std::vector<int32_t>& commands, const std::vector<Vector2<double>>& points)
{
    if (commands.empty() || commands[0] != int32_t(PathCommand::MoveTo))
        return false;
    size_t needed = 0;
    for (int32_t code : commands) {
        // Needed besides the sum, since an unknown code consumes no points and would leave the
        // total unchanged.
        if (code < 1 || code > 5)
            return false;
        needed += PointsForCommand(code);
    }
    return needed == points.size();
}

} // namespace zavra::render
