#pragma once

// An axis-aligned min/max box. A box with min > max on either axis is empty;
// the invalidated box (min = +largest, max = -largest) is the neutral start
// for accumulating bounds, while a default box is a valid zero box.

#include "foundation/Vector2.h"

#include <algorithm>
#include <limits>

namespace zavra {

template <typename T>
struct BoundingBox {
    Vector2<T> min;
    Vector2<T> max;

    constexpr BoundingBox() = default;
    constexpr BoundingBox(const Vector2<T>& min_, const Vector2<T>& max_) : min(min_), max(max_) {}
    BoundingBox(const Vector2<T>* points, int count)
    {
        Invalidate();
        for (int i = 0; i < count; ++i)
            ExpandToInclude(points[i]);
    }

    void Invalidate()
    {
        const T m = std::numeric_limits<T>::max();
        min = {m, m};
        max = {-m, -m};
    }

    const Vector2<T>& GetMin() const { return min; }
    const Vector2<T>& GetMax() const { return max; }
    Vector2<T> GetCenter() const { return {(min.x + max.x) * T(0.5), (min.y + max.y) * T(0.5)}; }
    Vector2<T> GetSize() const { return {max.x - min.x, max.y - min.y}; }
    bool IsEmpty() const { return min.x > max.x || min.y > max.y; }

    void ExpandToInclude(const Vector2<T>& p)
    {
        min.x = std::min(min.x, p.x);
        min.y = std::min(min.y, p.y);
        max.x = std::max(max.x, p.x);
        max.y = std::max(max.y, p.y);
    }

    void GetCorners(Vector2<T> out[4]) const
    {
        out[0] = {min.x, min.y};
        out[1] = {max.x, min.y};
        out[2] = {max.x, max.y};
        out[3] = {min.x, max.y};
    }

    // Inclusive: every box contains itself.
    bool Contains(const BoundingBox& o) const
    {
        return o.min.x >= min.x && o.min.y >= min.y && max.x >= o.max.x && max.y >= o.max.y;
    }

    // Strict: boxes that only share an edge do not intersect.
    bool Intersects(const BoundingBox& o) const
    {
        return max.x > o.min.x && o.max.x > min.x && max.y > o.min.y && o.max.y > min.y;
    }

    BoundingBox Intersection(const BoundingBox& o) const
    {
        BoundingBox r = *this;
        r.Intersect(o);
        return r;
    }
    void Intersect(const BoundingBox& o)
    {
        min.x = std::max(min.x, o.min.x);
        min.y = std::max(min.y, o.min.y);
        max.x = std::min(max.x, o.max.x);
        max.y = std::min(max.y, o.max.y);
    }

    BoundingBox Translated(const Vector2<T>& v) const { return {min + v, max + v}; }
    void Translate(const Vector2<T>& v)
    {
        min += v;
        max += v;
    }

    // Scales about the centre: t = 1 keeps the box, t = 0 collapses it.
    BoundingBox Scaled(T t) const
    {
        BoundingBox r = *this;
        r.Scale(t);
        return r;
    }
    void Scale(T t)
    {
        const Vector2<T> c = GetCenter();
        const T k = T(1) - t;
        min = {min.x * t + c.x * k, min.y * t + c.y * k};
        max = {max.x * t + c.x * k, max.y * t + c.y * k};
    }

    bool operator==(const BoundingBox& o) const { return min == o.min && max == o.max; }
    bool operator!=(const BoundingBox& o) const { return !(*this == o); }
};

using BoundingBoxf = BoundingBox<float>;
using BoundingBoxd = BoundingBox<double>;

} // namespace zavra
