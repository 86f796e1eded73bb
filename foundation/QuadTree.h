#pragma once

// Addressing of a linear quadtree over a canvas rectangle: level 1 is the
// root, level i has 2^(i-1) cells per axis stored row by row, and the levels
// follow each other in one node array. Node storage belongs to the users.

#include "foundation/Rectangle.h"
#include "foundation/Vector2.h"

#include <vector>

namespace zavra {

class QuadTree {
public:
    // Cells of a rectangle's two corners at the deepest level, clamped into
    // the grid, and whether each corner lay outside the bounds (a product
    // too large for 32 bits, or infinite, lies past the last cell; a NaN one
    // or one too small for 32 bits before the first).
    struct CellRange {
        int x0 = 0;
        int y0 = 0;
        int x1 = 0;
        int y1 = 0;
        bool left = false;
        bool top = false;
        bool right = false;
        bool bottom = false;
    };

    // Deepest supported level count: node indices stay within an int.
    static constexpr int kMaxLevels = 15;

    Rectangle bounds;
    int levels = 1;
    int side = 1;
    double scaleX = 0.0;
    double scaleY = 0.0;
    Vector2<double> offset;
    // levels + 1 entries: -1, then the number of nodes above each level.
    std::vector<int> levelStart;

    // levels is clamped to 1..kMaxLevels.
    QuadTree(const Rectangle& bounds, int levels);

    int GetNodeCount() const;
    CellRange GetCellRange(const Rectangle& r) const;
    // The deepest level whose single cell holds both deepest-level cells.
    int GetLevel(int cx0, int cy0, int cx1, int cy1) const;
    // Index of the level's node that holds the deepest-level cell (cx, cy);
    // the level and the cells are clamped into the tree.
    int GetNodeIndex(int level, int cx, int cy) const;
    int GetNodeIndex(const Rectangle& r) const;

private:
    // The unclamped cell: INT32_MAX past the 32-bit range upwards (infinity
    // included), -1 below it or when the product is NaN.
    static long long RawCell(double coordinate, double offset, double scale);
    int Clamp(long long raw) const;
};

} // namespace zavra
