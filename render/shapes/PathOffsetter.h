#pragma once

// Stroke outlines: flattened geometry offset by half the stroke width with
// Clipper's polygon offsetter, on 64-bit integer coordinates.

#include <cstdint>
#include <memory>
#include <vector>

#include "render/shapes/PathFlattener.h"

namespace zavra::render {

class StrokeStyle;

// Boundary contours of a filled region: a vertex array of (x, y) pairs and,
// per contour, its first vertex and vertex count.
struct ContourSet {
    const double* vertices = nullptr;
    const int32_t* elements = nullptr; // contourCount pairs (first, count)
    int32_t contourCount = 0;
};

class PathOffsetter {
public:
    using Outlines = std::vector<std::unique_ptr<Polyline>>;

    // The integer scale is min(100, max(10, 10·approximationScale)).
    explicit PathOffsetter(double approximationScale);

    double Scale() const { return scale; }

    // Outline polygons of a stroke along open polylines (a closed line where a
    // polyline's integer end points meet). Empty for a negative width.
    const Outlines& StrokePolylines(const Outlines& polylines, const StrokeStyle& stroke);
    // Outline polygons of a stroke along closed contours; at width 0 a copy of
    // the contours (drawn as hairlines).
    const Outlines& StrokeContours(const ContourSet& contours, const StrokeStyle& stroke);

    const Outlines& GetOutlines() const { return outlines; }

private:
    void Offset(std::vector<std::vector<std::pair<int64_t, int64_t>>>& paths, const StrokeStyle& stroke);
    bool ToInteger(double x, double y, std::pair<int64_t, int64_t>& out) const;

    double scale;
    Outlines outlines;
};

} // namespace zavra::render
