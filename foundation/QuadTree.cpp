#include "foundation/QuadTree.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace zavra {

namespace {

// Truncation toward zero without undefined behaviour: a value that is not
// finite or does not fit 32 bits yields `fallback`.
long long TruncToInt32(double v, long long fallback)
{
    if (!std::isfinite(v))
        return fallback;
    const double t = std::trunc(v);
    if (t < static_cast<double>(INT32_MIN) || t > static_cast<double>(INT32_MAX))
        return fallback;
    return static_cast<long long>(t);
}

// A size narrower than one unit (or not usable at all) gives an infinite
// scale: every product then falls outside the 32-bit range and lands in one
// of the two outer cells (past the last for positive coordinates, the first
// otherwise), as for a tree built over an empty scene.
double CellScale(int side, double size)
{
    const long long units = TruncToInt32(size, 0);
    if (units == 0)
        return std::numeric_limits<double>::infinity();
    return side / static_cast<double>(units);
}

} // namespace

QuadTree::QuadTree(const Rectangle& bounds_, int levels_)
    : bounds(bounds_), levels(std::clamp(levels_, 1, kMaxLevels))
{
    side = 1 << (levels - 1);
    scaleX = CellScale(side, bounds.width);
    scaleY = CellScale(side, bounds.height);
    offset = {-bounds.x, -bounds.y};
    levelStart.assign(levels + 1, -1);
    int above = 0;
    for (int i = 1; i <= levels; ++i) {
        levelStart[i] = above;
        above = above * 4 + 1;
    }
}

int QuadTree::GetNodeCount() const
{
    return levelStart[levels] * 4 + 1;
}

// Saturated before any conversion: a product past the last cell (however
// far, infinite included) lands past it, so a cell never decreases as the
// coordinate grows and a huge rectangle never spans its cells backwards; a
// NaN product counts as lying before the first cell.
long long QuadTree::RawCell(double coordinate, double off, double scale)
{
    const double product = (coordinate + off) * scale;
    if (product >= static_cast<double>(INT32_MAX))
        return INT32_MAX;
    return TruncToInt32(product, -1);
}

int QuadTree::Clamp(long long raw) const
{
    if (raw < 0)
        return 0;
    if (raw >= side)
        return side - 1;
    return static_cast<int>(raw);
}

QuadTree::CellRange QuadTree::GetCellRange(const Rectangle& r) const
{
    const long long rx0 = RawCell(r.x, offset.x, scaleX);
    const long long ry0 = RawCell(r.y, offset.y, scaleY);
    const long long rx1 = RawCell(r.x + r.width, offset.x, scaleX);
    const long long ry1 = RawCell(r.y + r.height, offset.y, scaleY);
    CellRange c;
    c.x0 = Clamp(rx0);
    c.y0 = Clamp(ry0);
    c.x1 = Clamp(rx1);
    c.y1 = Clamp(ry1);
    c.left = rx0 < 0;
    c.top = ry0 < 0;
    c.right = rx1 >= side;
    c.bottom = ry1 >= side;
    return c;
}

int QuadTree::GetLevel(int cx0, int cy0, int cx1, int cy1) const
{
    int level = levels;
    unsigned dx = static_cast<unsigned>(cx0 ^ cx1);
    unsigned dy = static_cast<unsigned>(cy0 ^ cy1);
    while ((dx | dy) != 0 && level > 1) {
        dx >>= 1;
        dy >>= 1;
        --level;
    }
    return level;
}

int QuadTree::GetNodeIndex(int level, int cx, int cy) const
{
    level = std::clamp(level, 1, levels);
    cx = Clamp(cx);
    cy = Clamp(cy);
    const int shift = levels - level;
    return levelStart[level] + (cx >> shift) + ((cy >> shift) << (level - 1));
}

int QuadTree::GetNodeIndex(const Rectangle& r) const
{
    const CellRange c = GetCellRange(r);
    return GetNodeIndex(GetLevel(c.x0, c.y0, c.x1, c.y1), c.x0, c.y0);
}

} // namespace zavra
