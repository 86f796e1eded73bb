#pragma once

// Turns a sub-path into polylines: Bezier curves are subdivided recursively
// to within half an output unit, arcs are stepped by angle, and long
// polylines are simplified.

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/Vector2.h"

namespace zavra::render {

class SubPath;

using Polyline = std::vector<Vector2<double>>;

// The points of one subdivided curve, read back one by one. The list is
// cleared, not freed, between curves.
class CurvePoints {
public:
    void SetApproximationScale(double scale) { approximationScale = scale; }
    void Rewind() { cursor = 0; }
    // 1 and the next point, or 0 after the last one.
    uint32_t NextPoint(double& x, double& y);
    const Polyline& Points() const { return points; }

protected:
    // Clears the points, sets the tolerance (half an output unit) and adds
    // the start point.
    void Begin(const Vector2<double>& start);
    // Adds the end point and rewinds.
    void End(const Vector2<double>& end);

    double approximationScale = 1.0;
    double distanceToleranceSquared = 0.25;
    uint32_t cursor = 0;
    Polyline points;
};

class QuadCurve : public CurvePoints {
public:
    // Generates the start point, the subdivision points and the end point.
    void Init(const Vector2<double>& start, const Vector2<double>& control, const Vector2<double>& end);

private:
    void Subdivide(const Vector2<double>& p1, const Vector2<double>& p2, const Vector2<double>& p3, int level);
};

class CubicCurve : public CurvePoints {
public:
    void Init(const Vector2<double>& start, const Vector2<double>& control1, const Vector2<double>& control2,
              const Vector2<double>& end);

private:
    void Subdivide(const Vector2<double>& p1, const Vector2<double>& p2, const Vector2<double>& p3,
                   const Vector2<double>& p4, int level);
};

class PathFlattener {
public:
    // The sub-path must outlive the flattener.
    explicit PathFlattener(const SubPath& subPath) : subPath(subPath) {}

    // Replaces the polylines by the sub-path flattened at this approximation
    // scale and returns their number (0 at once for an empty sub-path).
    uint32_t Flatten(double scale);
    const std::vector<std::unique_ptr<Polyline>>& Polylines() const { return polylines; }

private:
    void StartPolyline();
    void ClosePolyline();
    void AddArc(const Vector2<double>& start, const Vector2<double>& centre, double sweep,
                const Vector2<double>& end, double scale);
    template <typename Curve>
    void AddCurve(Curve& curve);

    std::vector<std::unique_ptr<Polyline>> polylines;
    QuadCurve quad;
    CubicCurve cubic;
    const SubPath& subPath;
};

// Appends the kept points of `input` to `output` (a radial pass, then
// Douglas-Peucker) and returns how many it appended.
uint32_t SimplifyPolyline(const Polyline& input, double tolerance, Polyline& output);

} // namespace zavra::render
