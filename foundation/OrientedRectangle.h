#pragma once

// A rotated rectangle with point containment and separating-axis overlap
// tests. The axes are edge vectors divided by their squared length, so a dot
// product with a point gives the fraction along that edge.

#include "foundation/Rectangle.h"
#include "foundation/Transform2D.h"
#include "foundation/Vector2.h"

namespace zavra {

class OrientedRectangle {
public:
    Rectangle bounds;
    // c0..c3 around the rectangle; c1 and c3 are the neighbours of c0.
    Vector2<double> corners[4];
    Vector2<double> axes[2];
    double origins[2];

    // Corners at the origin, axes and origins quiet NaN: only a placeholder.
    OrientedRectangle();
    // rect rotated by angle (radians) about its centre.
    OrientedRectangle(const Rectangle& rect, double angle);
    // The corners of rect, in GetCorners order, mapped by transform.
    OrientedRectangle(const Rectangle& rect, const Transform2D& transform);

    // Recomputes axes, origins and bounds from the corners.
    void Update();
    void GetCorners(Vector2<double> out[4]) const;

    // Closed range [origin, origin + 1] along both edges.
    bool ContainsPoint(const Vector2<double>& p) const;
    bool ContainsAll(const OrientedRectangle& other) const;
    bool Intersects(const OrientedRectangle& other) const;
    // Only this rectangle's two axes are tested.
    bool OverlapsOnOwnAxes(const OrientedRectangle& other) const;
};

} // namespace zavra
