/*
 * Computes canvas rectangles from boxes and transforms, grows them to cover points, and lists
 * their corners.
 */
#include "foundation/Rectangle.h"

#include "foundation/Transform2D.h"

#include <cmath>

namespace zavra {

Rectangle::Rectangle(const BoundingBox<float>& box)
    : x(box.min.x), y(box.min.y), width(box.max.x - box.min.x), height(box.max.y - box.min.y)
{
}

Rectangle::Rectangle(const Transform2D& transform, double w, double h)
{
    // Most transforms turn nothing: cos 0 and sin 0 are 1 and 0 exactly.
    const bool turned = transform.angle != 0.0;
    // Absolute values keep the extents positive in every quadrant: a 4 by 2 box turned a quarter
    // becomes about 2 by 4.
    const double c = turned ? std::fabs(std::cos(transform.angle)) : 1.0;
    const double s = turned ? std::fabs(std::sin(transform.angle)) : 0.0;
    width = transform.scale * (c * w + s * h);
    height = transform.scale * (s * w + c * h);
    x = transform.x - width / 2;
    y = transform.y - height / 2;
}

void Rectangle::ExpandToInclude(const Vector2<double>& p)
{
    // Moving the minimum must leave the far edge in place: x 2 and width 3 with a point at 0
    // become x 0 and width 5.
    if (x > p.x) {
        width += x - p.x;
        x = p.x;
    }
    if (p.x > x + width)
        width = p.x - x;
    if (y > p.y) {
        height += y - p.y;
        y = p.y;
    }
    if (p.y > y + height)
        height = p.y - y;
}

void Rectangle::ExpandToInclude(const Rectangle& rect)
{
    ExpandToInclude(Vector2<double>(rect.x, rect.y));
    ExpandToInclude(Vector2<double>(rect.x + rect.width, rect.y + rect.height));
}

void Rectangle::GetCorners(Vector2<double> out[4]) const
{
    // Goes around the outline, so entries 1 and 3 are the neighbours of 0, as
    // OrientedRectangle::Update requires.
    out[0] = {x, y};
    out[1] = {x + width, y};
    out[2] = {x + width, y + height};
    out[3] = {x, y + height};
}

} // namespace zavra
