/*
 * Keeps a rectangle at any angle as four corners and derives from them two scaled edge axes, their
 * offsets and an upright bounding box. The constructors that take a rectangle fill the corners and
 * finish with Update; code that moves a corner must call it again before testing. Containment and
 * overlap both project points on the axes and compare them with a range one unit long.
 */
#include "foundation/OrientedRectangle.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zavra {

OrientedRectangle::OrientedRectangle()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    axes[0] = axes[1] = {nan, nan};
    origins[0] = origins[1] = nan;
}

OrientedRectangle::OrientedRectangle(const Rectangle& rect, double angle)
{
    const Vector2<double> m(rect.x + rect.width / 2, rect.y + rect.height / 2);
    // Half extents along the turned x and y directions: a 4 by 2 rectangle at angle 0 gives (2, 0)
    // and (0, 1).
    const Vector2<double> u = Vector2<double>(std::cos(angle), std::sin(angle)) * (rect.width / 2);
    const Vector2<double> v = Vector2<double>(-std::sin(angle), std::cos(angle)) * (rect.height / 2);
    corners[0] = m + u + v;
    corners[1] = m + u - v;
    corners[2] = m - u - v;
    corners[3] = m - u + v;
    Update();
}

OrientedRectangle::OrientedRectangle(const Rectangle& rect, const Transform2D& transform)
{
    Vector2<double> c[4];
    rect.GetCorners(c);
    transform.ApplyToPoints(4, c, corners);
    Update();
}

void OrientedRectangle::Update()
{
    const Vector2<double> e0 = corners[1] - corners[0];
    const Vector2<double> e1 = corners[3] - corners[0];
    axes[0] = e0 / e0.LengthSquared();
    axes[1] = e1 / e1.LengthSquared();
    origins[0] = axes[0].Dot(corners[0]);
    origins[1] = axes[1].Dot(corners[0]);
    // Starts as a single point, so that growing it over the other corners leaves no negative size.
    bounds = Rectangle(corners[0], 0.0, 0.0);
    for (int i = 1; i < 4; ++i)
        bounds.ExpandToInclude(corners[i]);
}

void OrientedRectangle::GetCorners(Vector2<double> out[4]) const
{
    std::copy(corners, corners + 4, out);
}

bool OrientedRectangle::ContainsPoint(const Vector2<double>& p) const
{
    for (int i = 0; i < 2; ++i) {
        const double d = axes[i].Dot(p);
        if (d > origins[i] + 1 || origins[i] > d)
            return false;
    }
    return true;
}

bool OrientedRectangle::ContainsAll(const OrientedRectangle& other) const
{
    // The shape is convex, so four corners inside mean that everything between them is inside.
    return std::all_of(other.corners, other.corners + 4,
                       [this](const Vector2<double>& c) { return ContainsPoint(c); });
}

bool OrientedRectangle::OverlapsOnOwnAxes(const OrientedRectangle& other) const
{
    for (int i = 0; i < 2; ++i) {
        double lo = std::numeric_limits<double>::max();
        double hi = std::numeric_limits<double>::lowest();
        for (const Vector2<double>& c : other.corners) {
            const double d = axes[i].Dot(c);
            lo = std::min(lo, d);
            hi = std::max(hi, d);
        }
        // The comparisons are strict, so rectangles that merely touch count as overlapping.
        if (lo > origins[i] + 1 || origins[i] > hi)
            return false;
    }
    return true;
}

bool OrientedRectangle::Intersects(const OrientedRectangle& other) const
{
    // A gap may show on the axes of just one of the two rectangles, so both sides have to agree.
    return OverlapsOnOwnAxes(other) && other.OverlapsOnOwnAxes(*this);
}

} // namespace zavra
