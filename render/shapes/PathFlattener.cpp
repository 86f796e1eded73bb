/*
 * Flattens one sub-path into polylines in a single walk over its commands, with a running index
 * into the shared point list and the pen position carried from command to command. Curves are
 * subdivided into the reusable quad and cubic objects and then copied to the last polyline, while
 * lines and arcs are written to it directly. A move closes the last polyline where the sub-path is
 * closed and starts another. When the walk ends, polylines of nine points or more are thinned by a
 * radial pass and then by Douglas-Peucker.
 */
#include "render/shapes/PathFlattener.h"

#include <algorithm>
#include <cmath>

#include "render/shapes/SubPath.h"

namespace zavra::render {

namespace {

// Levels 0 to 32 are worked on; a deeper call returns without adding a point, which ends the
// recursion for curves that do not get flat.
constexpr int kRecursionLimit = 32;
// Compared with a cross product (distance from the chord times chord length), not with a distance.
constexpr double kCollinearityEpsilon = 1e-30;
// In radians: a full circle gets at most 314 segments (6.283 / 0.02), however large its radius.
constexpr double kMinArcStep = 0.02;
// Beyond one million segments an arc only repeats itself; the cap keeps a
// huge sweep from exhausting memory.
constexpr double kMaxArcSegments = 1 << 20;
// Shorter polylines are left exactly as they were generated.
constexpr size_t kSimplifyMinPoints = 9;

Vector2<double> Mid(const Vector2<double>& a, const Vector2<double>& b)
{
    return Vector2<double>((a.x + b.x) * 0.5, (a.y + b.y) * 0.5);
}

double DistanceSquared(const Vector2<double>& a, const Vector2<double>& b) { return (a - b).LengthSquared(); }

// Squared distance from p to the segment a-b (clamped projection).
double SegmentDistanceSquared(const Vector2<double>& p, const Vector2<double>& a, const Vector2<double>& b)
{
    const Vector2<double> ab = b - a;
    const double len2 = ab.LengthSquared();
    // The ends of a closed polyline coincide, so its first range comes here; without this test the
    // projection would divide by zero.
    if (len2 == 0.0)
        return DistanceSquared(p, a);
    double t = (p - a).Dot(ab) / len2;
    // Past either end the nearest point of the segment is that end, not a point on the extended
    // line.
    t = std::clamp(t, 0.0, 1.0);
    return DistanceSquared(p, a + ab * t);
}

// Iterative, with its own stack of ranges: a long polyline must not be able
// to exhaust the thread's stack. Marks are a set, so the visiting order does
// not change the result.
void MarkDouglasPeucker(const Polyline& pts, std::vector<char>& keep, size_t first, size_t last,
                        double toleranceSquared)
{
    std::vector<std::pair<size_t, size_t>> ranges{{first, last}};
    while (!ranges.empty()) {
        auto [lo, hi] = ranges.back();
        ranges.pop_back();
        // Neighbours have no point between them to judge.
        if (lo + 1 >= hi)
            continue;
        // Below any squared distance, so the first inner point is taken even when it lies on the
        // segment.
        double best = -1.0;
        size_t bestIndex = lo + 1;
        for (size_t i = lo + 1; i < hi; ++i) {
            const double d = SegmentDistanceSquared(pts[i], pts[lo], pts[hi]);
            if (d > best) {
                best = d;
                bestIndex = i;
            }
        }
        // A point exactly at the tolerance is dropped, along with all others of its range.
        if (!(best > toleranceSquared))
            continue;
        keep[bestIndex] = 1;
        // Both parts share the kept point and are shorter than the range they came from, so the
        // loop ends.
        ranges.emplace_back(lo, bestIndex);
        ranges.emplace_back(bestIndex, hi);
    }
}

} // namespace

void CurvePoints::Begin(const Vector2<double>& start)
{
    points.clear();
    // Half an output unit in path units, then squared to spare square roots later: scale 2 gives
    // 0.25, stored as 0.0625.
    distanceToleranceSquared = 0.5 / approximationScale;
    distanceToleranceSquared *= distanceToleranceSquared;
    points.push_back(start);
}

void CurvePoints::End(const Vector2<double>& end)
{
    points.push_back(end);
    cursor = 0;
}

uint32_t CurvePoints::NextPoint(double& x, double& y)
{
    if (cursor >= points.size())
        return 0;
    x = points[cursor].x;
    y = points[cursor].y;
    ++cursor;
    return 1;
}

void QuadCurve::Init(const Vector2<double>& start, const Vector2<double>& control, const Vector2<double>& end)
{
    Begin(start);
    // Adds inner points only and reads the tolerance set by Begin, so it has to run between Begin
    // and End.
    Subdivide(start, control, end, 0);
    End(end);
}

void QuadCurve::Subdivide(const Vector2<double>& p1, const Vector2<double>& p2, const Vector2<double>& p3,
                          int level)
{
    if (level > kRecursionLimit)
        return;
    const Vector2<double> p12 = Mid(p1, p2);
    const Vector2<double> p23 = Mid(p2, p3);
    const Vector2<double> p123 = Mid(p12, p23);
    const double dx = p3.x - p1.x;
    const double dy = p3.y - p1.y;
    // Control point's distance from the chord times the chord's length. Comparing squares below
    // avoids both the root and the division. For (0,0), (5,0.4), (10,0) at scale 1, d is 4 and 16
    // <= 0.25 * 100, so the single point (5,0.2) is added.
    const double d = std::fabs((p2.x - p3.x) * dy - (p2.y - p3.y) * dx);
    if (d > kCollinearityEpsilon) {
        if (d * d <= distanceToleranceSquared * (dx * dx + dy * dy)) {
            points.push_back(p123);
            return;
        }
    } else {
        // All three points lie on one line, where the cross product says nothing about how far the
        // curve runs past its ends.
        const double k = dx * dx + dy * dy;
        double e;
        // Start and end coincide, so there is no chord to project on; the control point's distance
        // from them decides.
        if (k == 0.0) {
            e = DistanceSquared(p2, p1);
        } else {
            const double t = ((p2.x - p1.x) * dx + (p2.y - p1.y) * dy) / k;
            if (t > 0.0 && t < 1.0)
                return; // the curve is its chord
            // The control point lies beyond one end and the curve overshoots there; the error is
            // measured from that nearer end.
            e = t <= 0.0 ? DistanceSquared(p2, p1) : DistanceSquared(p2, p3);
        }
        if (e < distanceToleranceSquared) {
            points.push_back(p2);
            return;
        }
    }
    // First half before second: points are appended as they are found, and this order keeps them
    // running from start to end.
    Subdivide(p1, p12, p123, level + 1);
    Subdivide(p123, p23, p3, level + 1);
}

void CubicCurve::Init(const Vector2<double>& start, const Vector2<double>& control1,
                      const Vector2<double>& control2, const Vector2<double>& end)
{
    Begin(start);
    Subdivide(start, control1, control2, end, 0);
    End(end);
}

void CubicCurve::Subdivide(const Vector2<double>& p1, const Vector2<double>& p2, const Vector2<double>& p3,
                           const Vector2<double>& p4, int level)
{
    if (level > kRecursionLimit)
        return;
    const Vector2<double> p12 = Mid(p1, p2);
    const Vector2<double> p23 = Mid(p2, p3);
    const Vector2<double> p34 = Mid(p3, p4);
    const Vector2<double> p123 = Mid(p12, p23);
    const Vector2<double> p234 = Mid(p23, p34);
    const Vector2<double> p1234 = Mid(p123, p234);
    const double dx = p4.x - p1.x;
    const double dy = p4.y - p1.y;
    const double k = dx * dx + dy * dy;
    // Distances of the two control points from the chord, each times the chord's length, as for
    // the quadratic.
    const double d2 = std::fabs((p2.x - p4.x) * dy - (p2.y - p4.y) * dx);
    const double d3 = std::fabs((p3.x - p4.x) * dy - (p3.y - p4.y) * dx);
    const bool big2 = d2 > kCollinearityEpsilon;
    const bool big3 = d3 > kCollinearityEpsilon;
    if (big2 || big3) {
        // Both distances are added, which is stricter than taking the larger. With a chord from
        // (0,0) to (10,0) and both controls 0.3 above it, d is 6 and 36 > 25 splits the curve; at
        // 0.2, 16 <= 25 accepts it.
        const double d = big2 && big3 ? d2 + d3 : (big3 ? d3 : d2);
        if (d * d <= distanceToleranceSquared * k) {
            // The point added is the middle of the two control points, not the curve's own
            // midpoint p1234.
            points.push_back(p23);
            return;
        }
    } else {
        double e2, e3;
        if (k == 0.0) {
            e2 = DistanceSquared(p2, p1);
            e3 = DistanceSquared(p3, p4);
        } else {
            const double t2 = ((p2.x - p1.x) * dx + (p2.y - p1.y) * dy) / k;
            const double t3 = ((p3.x - p1.x) * dx + (p3.y - p1.y) * dy) / k;
            // Both controls project inside the chord, so the chord alone stands for this piece and
            // no point is added.
            if (t2 > 0.0 && t2 < 1.0 && t3 > 0.0 && t3 < 1.0)
                return;
            // Distance to the nearest point of the chord, with t clamped to its ends.
            auto distance = [&](const Vector2<double>& p, double t) {
                if (t <= 0.0)
                    return DistanceSquared(p, p1);
                if (t >= 1.0)
                    return DistanceSquared(p, p4);
                return DistanceSquared(p, p1 + Vector2<double>(dx, dy) * t);
            };
            e2 = distance(p2, t2);
            e3 = distance(p3, t3);
        }
        // The control point farther from the chord decides, and is itself the point added once it
        // is within tolerance.
        if (e2 > e3) {
            if (e2 < distanceToleranceSquared) {
                points.push_back(p2);
                return;
            }
        } else if (e3 < distanceToleranceSquared) {
            points.push_back(p3);
            return;
        }
    }
    Subdivide(p1, p12, p123, p1234, level + 1);
    Subdivide(p1234, p234, p34, p4, level + 1);
}

void PathFlattener::StartPolyline()
{
    // An empty last polyline is reused. Flatten starts one before the walk, and a leading move
    // would otherwise leave it behind empty.
    if (!polylines.empty() && polylines.back()->empty())
        return;
    polylines.push_back(std::make_unique<Polyline>());
}

void PathFlattener::ClosePolyline()
{
    Polyline& line = *polylines.back();
    // Exact comparison: a figure that already returned to its start gets no second copy of that
    // point.
    if (line.size() >= 2 && subPath.closed && line.front() != line.back())
        line.push_back(line.front());
}

template <typename Curve>
void PathFlattener::AddCurve(Curve& curve)
{
    Polyline& line = *polylines.back();
    // Reading begins at the curve's own start point, so a curve that follows a line repeats the
    // joint.
    curve.Rewind();
    double x, y;
    while (curve.NextPoint(x, y))
        line.emplace_back(x, y);
}

void PathFlattener::AddArc(const Vector2<double>& s, const Vector2<double>& c, double a,
                           const Vector2<double>& e, double scale)
{
    Vector2<double> v = s - c;
    // Signed arc length; zero for a zero radius or sweep, and then nothing is added.
    const double length = std::sqrt(v.LengthSquared()) * a;
    if (length == 0.0)
        return;
    // One segment per output unit of arc length, but no angular step below kMinArcStep. A quarter
    // turn at scale 1 gets 15 segments for radius 10 (length 15.7), and 78 for radius 100, where
    // the angle limits it (1.571 / 0.02) rather than the length of 157.
    const double n = std::min({std::fabs(length) * scale, std::fabs(a) / kMinArcStep, kMaxArcSegments});
    const uint32_t segments = n < 1.0 ? 1 : uint32_t(n);
    // Keeps the sign of the sweep, so a negative one steps the other way round.
    const double step = a / segments;
    const double cs = std::cos(step), sn = std::sin(step);
    Polyline& line = *polylines.back();
    line.push_back(s);
    for (uint32_t i = 1; i < segments; ++i) {
        // Turns the previous radius vector by one step, which needs no sine or cosine per point.
        // Rounding builds up along the arc, so the last point is the given end, not a computed
        // one.
        v = Vector2<double>(v.x * cs - v.y * sn, v.x * sn + v.y * cs);
        line.push_back(c + v);
    }
    line.push_back(e);
}

uint32_t PathFlattener::Flatten(double scale)
{
    if (subPath.IsEmpty())
        return 0;
    polylines.clear();
    StartPolyline();
    Vector2<double> current(0.0, 0.0);
    size_t index = 0;
    const std::vector<Vector2<double>>& pts = subPath.points;
    for (int32_t code : subPath.commands) {
        // Operands of this command; the index moves on before the switch, so each case sees its
        // own points from p[0].
        const Vector2<double>* p = pts.data() + index;
        index += PointsForCommand(code);
        switch (PathCommand(code)) {
        case PathCommand::MoveTo:
            // Has to come before StartPolyline, because it works on the last polyline.
            ClosePolyline();
            StartPolyline();
            // The point is not added yet: the next drawing command supplies it, so a move with
            // nothing after it leaves its polyline empty.
            current = p[0];
            break;
        case PathCommand::LineTo:
            // First line after a move: the pen position has not been written yet.
            if (polylines.back()->empty())
                polylines.back()->push_back(current);
            polylines.back()->push_back(p[0]);
            current = p[0];
            break;
        case PathCommand::QuadTo:
            // Before Init, which derives the tolerance from the scale.
            quad.SetApproximationScale(scale);
            quad.Init(current, p[0], p[1]);
            AddCurve(quad);
            current = p[1];
            break;
        case PathCommand::CubicTo:
            cubic.SetApproximationScale(scale);
            cubic.Init(current, p[0], p[1], p[2]);
            AddCurve(cubic);
            current = p[2];
            break;
        case PathCommand::ArcTo:
            // The second point of an arc is not a position: its x holds the sweep in radians.
            AddArc(current, p[0], p[1].x, p[2], scale);
            current = p[2];
            break;
        }
    }
    // No move follows the last figure to close it.
    ClosePolyline();
    for (std::unique_ptr<Polyline>& line : polylines) {
        if (line->size() >= kSimplifyMinPoints) {
            auto simplified = std::make_unique<Polyline>();
            // One output unit, twice the tolerance used for subdividing curves.
            SimplifyPolyline(*line, 1.0 / scale, *simplified);
            line = std::move(simplified);
        }
    }
    // Only the last polyline can be empty, since StartPolyline adds none after an empty one.
    if (polylines.back()->empty())
        polylines.pop_back();
    return uint32_t(polylines.size());
}

uint32_t SimplifyPolyline(const Polyline& input, double tolerance, Polyline& output)
{
    if (input.empty())
        return 0;
    const double toleranceSquared = tolerance * tolerance;
    Polyline kept;
    kept.reserve(input.size());
    kept.push_back(input.front());
    bool lastKept = input.size() == 1;
    for (size_t i = 1; i < input.size(); ++i) {
        // Measured from the last kept point, not the previous input point, so many tiny steps in
        // one direction still add up to a kept point.
        lastKept = DistanceSquared(input[i], kept.back()) >= toleranceSquared;
        if (lastKept)
            kept.push_back(input[i]);
    }
    // The end point stays even when close to its predecessor; a closed polyline would open without
    // it.
    if (!lastKept)
        kept.push_back(input.back());

    std::vector<char> keep(kept.size(), 0);
    // Both ends are marked here because the marking pass judges inner points only.
    keep.front() = 1;
    keep.back() = 1;
    MarkDouglasPeucker(kept, keep, 0, kept.size() - 1, toleranceSquared);
    uint32_t appended = 0;
    for (size_t i = 0; i < kept.size(); ++i) {
        if (keep[i]) {
            output.push_back(kept[i]);
            ++appended;
        }
    }
    return appended;
}

} // namespace zavra::render
