/*
 * Turns polylines or closed contours into stroke outlines by scaling their coordinates to
 * integers, offsetting them by half the stroke width with Clipper, and scaling the result back.
 * Both public methods clear the shared outline list, convert all their points first, and leave the
 * list empty if one is out of range; Offset then fills it. They return a reference to that list,
 * so the next stroke call replaces what an earlier one returned. Contours at width 0 skip the
 * integer step and are copied unchanged.
 */
#include "render/shapes/PathOffsetter.h"

#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <cmath>
#include <exception>

#include "foundation/Log.h"
#include "render/shapes/StrokeStyle.h"

namespace zavra::render {

namespace {

constexpr const char* kLogTag = "zavra_log:render";
// In Clipper's integer units, since the paths are scaled before they reach it: at scale 10 it is
// 0.025 path units.
constexpr double kArcTolerance = 0.25;
// Clipper refuses coordinates at or beyond this (its full 62-bit range).
constexpr double kClipperRange = 4.6e18;

// Values other than 1 and 2, zero included, give round joins.
ClipperLib::JoinType JoinFor(int32_t join)
{
    switch (join) {
    case 1:
        return ClipperLib::jtMiter;
    case 2:
        return ClipperLib::jtSquare;
    default:
        return ClipperLib::jtRound;
    }
}

// Used for paths whose ends do not meet; values other than 1 and 2 give round caps.
ClipperLib::EndType OpenEndFor(int32_t cap)
{
    switch (cap) {
    case 1:
        return ClipperLib::etOpenButt;
    case 2:
        return ClipperLib::etOpenSquare;
    default:
        return ClipperLib::etOpenRound;
    }
}

} // namespace

// An approximation scale of 0.5 gives 10, 3 gives 30 and 20 gives 100, so the integer grid is
// between 0.1 and 0.01 path units wide.
PathOffsetter::PathOffsetter(double approximationScale)
    : scale(std::min(100.0, std::max(10.0, 10.0 * approximationScale)))
{
}

bool PathOffsetter::ToInteger(double x, double y, std::pair<int64_t, int64_t>& out) const
{
    const double X = x * scale, Y = y * scale;
    // Written as a negated "less than" so that NaN is refused too; converting it, or a value too
    // large, to an integer would be undefined.
    if (!(std::fabs(X) < kClipperRange) || !(std::fabs(Y) < kClipperRange))
        return false;
    out = {int64_t(X), int64_t(Y)}; // truncation toward zero
    return true;
}

const PathOffsetter::Outlines& PathOffsetter::StrokePolylines(const Outlines& polylines, const StrokeStyle& stroke)
{
    outlines.clear();
    if (polylines.empty() || stroke.width < 0.0)
        return outlines;
    // Every point is converted before any offsetting, so a bad coordinate yields no outline rather
    // than a partial one.
    std::vector<std::vector<std::pair<int64_t, int64_t>>> paths(polylines.size());
    for (size_t i = 0; i < polylines.size(); ++i) {
        paths[i].resize(polylines[i]->size());
        for (size_t k = 0; k < polylines[i]->size(); ++k) {
            const Vector2<double>& p = (*polylines[i])[k];
            if (!ToInteger(p.x, p.y, paths[i][k])) {
                Log(kLogError, kLogTag, "PathOffsetter::StrokePolylines: coordinates out of range; no outline");
                return outlines;
            }
        }
    }
    Offset(paths, stroke);
    return outlines;
}

const PathOffsetter::Outlines& PathOffsetter::StrokeContours(const ContourSet& contours, const StrokeStyle& stroke)
{
    outlines.clear();
    if (contours.contourCount <= 0 || stroke.width < 0.0)
        return outlines;
    // Copied as doubles, without rounding to the integer grid; the rings are not closed by a
    // repeated point here.
    if (stroke.width == 0.0) {
        for (int32_t c = 0; c < contours.contourCount; ++c) {
            const int32_t first = contours.elements[2 * c], count = contours.elements[2 * c + 1];
            auto line = std::make_unique<Polyline>();
            for (int32_t k = 0; k < count; ++k)
                line->emplace_back(contours.vertices[2 * (first + k)], contours.vertices[2 * (first + k) + 1]);
            outlines.push_back(std::move(line));
        }
        return outlines;
    }
    std::vector<std::vector<std::pair<int64_t, int64_t>>> paths(size_t(contours.contourCount));
    for (int32_t c = 0; c < contours.contourCount; ++c) {
        const int32_t first = contours.elements[2 * c], count = contours.elements[2 * c + 1];
        auto& path = paths[size_t(c)];
        path.resize(size_t(std::max(count, 0)));
        for (int32_t k = 0; k < count; ++k) {
            const double* v = contours.vertices + 2 * (first + k);
            if (!ToInteger(v[0], v[1], path[size_t(k)])) {
                Log(kLogError, kLogTag, "PathOffsetter::StrokeContours: coordinates out of range; no outline");
                return outlines;
            }
        }
        // Offset recognises a ring by equal end points; without the repeated point the contour
        // would get caps and a gap.
        if (!path.empty() && path.back() != path.front())
            path.push_back(path.front()); // every contour a closed ring
    }
    Offset(paths, stroke);
    return outlines;
}

void PathOffsetter::Offset(std::vector<std::vector<std::pair<int64_t, int64_t>>>& paths, const StrokeStyle& stroke)
{
    // Half the width in integer units: width 3 at scale 10 gives 15.
    const double delta = stroke.width * 0.5 * scale;
    ClipperLib::ClipperOffset offsetter(stroke.miterLimit, kArcTolerance);
    const ClipperLib::JoinType join = JoinFor(stroke.join);
    const ClipperLib::EndType openEnd = OpenEndFor(stroke.cap);
    ClipperLib::Paths result;
    try {
        for (const auto& points : paths) {
            ClipperLib::Path path;
            path.reserve(points.size());
            for (const auto& [x, y] : points)
                path.emplace_back(x, y);
            // Decided on integers, so ends that fall on the same grid point count as joined: at
            // scale 10, 0.01 and 0.05 both become 0. A single point counts as a ring too.
            const bool ring = !path.empty() && path.front() == path.back();
            offsetter.AddPath(path, join, ring ? ClipperLib::etClosedLine : openEnd);
        }
        offsetter.Execute(result, delta);
    } catch (const std::exception& e) {
        // Clipper's range exception, or running out of memory on a huge stroke.
        Log(kLogError, kLogTag, StringFormat("PathOffsetter: stroke outline failed: %s", e.what()));
        outlines.clear();
        return;
    }
    for (const ClipperLib::Path& polygon : result) {
        auto line = std::make_unique<Polyline>();
        line->reserve(polygon.size());
        // Back to path units by the same scale that ToInteger applied.
        for (const ClipperLib::IntPoint& p : polygon)
            line->emplace_back(double(p.X) / scale, double(p.Y) / scale);
        outlines.push_back(std::move(line));
    }
}

} // namespace zavra::render
