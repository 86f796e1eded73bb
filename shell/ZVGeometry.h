#pragma once
// Points, sizes and rectangles of the shell's views, in points. Which way y
// grows is the user's business: the views' own geometry has its origin at
// the bottom left (y up), the window's pointer positions at the top left.

#include <algorithm>

namespace zavra::shell {

struct ZVPoint {
    double x = 0.0;
    double y = 0.0;
    bool operator==(const ZVPoint&) const = default;
};

struct ZVSize {
    double width = 0.0;
    double height = 0.0;
    bool operator==(const ZVSize&) const = default;
};

struct ZVRect {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;

    bool operator==(const ZVRect&) const = default;
    bool IsEmpty() const { return width <= 0.0 || height <= 0.0; }
    // Half-open: the left and bottom edges belong to the rectangle, the
    // right and top ones do not.
    bool Contains(ZVPoint p) const { return !IsEmpty() && p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
    // The overlap; a zero rectangle when there is none.
    ZVRect Intersect(const ZVRect& other) const {
        const double left = std::max(x, other.x);
        const double bottom = std::max(y, other.y);
        const double right = std::min(x + width, other.x + other.width);
        const double top = std::min(y + height, other.y + other.height);
        if (right <= left || top <= bottom) return ZVRect{};
        return ZVRect{left, bottom, right - left, top - bottom};
    }
};

}  // namespace zavra::shell
