/*
 * Checks how a quad tree turns a rectangle into a node number: its corners become cells of the
 * deepest level, clamped to the grid, and the deepest level at which both corners share a cell
 * decides the node. Nodes are numbered level by level from the root, which is 0, and row by row
 * inside a level. Random rectangles are compared with an independent oracle, while tables of fixed
 * cases cover borders, non-finite values and arguments out of range. Each test builds its own
 * trees, so the order of the tests does not matter.
 */
#include "foundation/QuadTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace zavra {
namespace quad_tree_test {

TEST(QuadTreeTest, LevelTables)
{
    struct Case {
        int levels;
        int side;
        // Indexed by a level counted from 1, so entry 0 holds -1. Level n starts after all nodes
        // above it, at (4^(n-1) - 1) / 3: level 4 starts at 1 + 4 + 16 = 21.
        std::vector<int> levelStart;
        int nodes;
    };
    const Case cases[] = {
        {1, 1, {-1, 0}, 1},
        {5, 16, {-1, 0, 1, 5, 21, 85}, 341},
        {6, 32, {-1, 0, 1, 5, 21, 85, 341}, 1365},
        {7, 64, {-1, 0, 1, 5, 21, 85, 341, 1365}, 5461},
    };
    for (const Case& c : cases) {
        const QuadTree q(Rectangle(0, 0, 100, 100), c.levels);
        EXPECT_EQ(q.side, c.side);
        EXPECT_EQ(q.levelStart, c.levelStart);
        EXPECT_EQ(q.GetNodeCount(), c.nodes);
    }
}

TEST(QuadTreeTest, ScalesTruncateTheBounds)
{
    // The size loses its fraction before the division: 1000.9 counts as 1000 and 64.7 as 64. The
    // offset is the origin negated.
    const QuadTree q(Rectangle(-10, 5, 1000.9, 64.7), 7);
    EXPECT_EQ(q.scaleX, 64.0 / 1000);
    EXPECT_EQ(q.scaleY, 64.0 / 64);
    EXPECT_EQ(q.offset, Vector2<double>(10, -5));
}

// Brute-force oracle: walk down from the root while both corners stay in the
// same child, then number the node row by row within its level.
int OracleNode(int levels, int cx0, int cy0, int cx1, int cy1)
{
    int level = 1;
    int start = 0;
    // Cells must lie in 0 to 2^(levels-1) - 1, as OracleCell ensures; the first step then compares
    // 0 with 0, so the root accepts every pair.
    for (int i = 1; i <= levels; ++i) {
        const int shift = levels - i;
        if ((cx0 >> shift) != (cx1 >> shift) || (cy0 >> shift) != (cy1 >> shift))
            break;
        level = i;
    }
    // Adds up the sizes of the levels above, 1 + 4 = 5 for level 3.
    for (int i = 1; i < level; ++i)
        start += 1 << (2 * (i - 1));
    const int shift = levels - level;
    return start + (cy0 >> shift) * (1 << (level - 1)) + (cx0 >> shift);
}

// Rounds down where the tree truncates toward zero. The two differ only for negative values, which
// the clamp brings to cell 0 either way.
int OracleCell(double coord, double lo, double extent, int side)
{
    const double c = std::floor((coord - lo) * side / extent);
    return c < 0 ? 0 : (c >= side ? side - 1 : static_cast<int>(c));
}

TEST(QuadTreeTest, NodeIndexMatchesBruteForce)
{
    const Rectangle bounds(-500, -300, 1024, 640);
    std::mt19937 rng(1);
    // Positions reach past the bounds, which span -500 to 524 and -300 to 340, so clamping is
    // exercised on all four sides.
    std::uniform_real_distribution<double> x(-700, 700), y(-500, 500), w(0, 400);
    for (int levels : {5, 7}) {
        const QuadTree q(bounds, levels);
        for (int n = 0; n < 5000; ++n) {
            // Every fourth rectangle is less than 4 units wide, against deepest cells 16 or 64
            // units wide, so that deep levels are reached more often.
            const Rectangle r(x(rng), y(rng), w(rng) * (n % 4 == 0 ? 0.01 : 1), w(rng));
            const int cx0 = OracleCell(r.x, bounds.x, 1024, q.side);
            const int cy0 = OracleCell(r.y, bounds.y, 640, q.side);
            const int cx1 = OracleCell(r.x + r.width, bounds.x, 1024, q.side);
            const int cy1 = OracleCell(r.y + r.height, bounds.y, 640, q.side);
            ASSERT_EQ(q.GetNodeIndex(r), OracleNode(levels, cx0, cy0, cx1, cy1)) << n;
        }
    }
}

TEST(QuadTreeTest, Placement)
{
    const QuadTree q(Rectangle(0, 0, 640, 640), 7); // cells of 10 units
    struct Case {
        const char* name;
        Rectangle r;
        int level;
        int node;
    };
    // The first case covers only column 1 and row 2, so its node is 1365 + 2 * 64 + 1 = 1494. The
    // quadrant spans cells 33 to 63: halved five times both ends give 1, halved four times they
    // give 2 and 3, so it stops at level 2.
    const Case cases[] = {
        {"inside one deepest cell", Rectangle(11, 21, 5, 5), 7, 1365 + 1 + 2 * 64},
        {"straddles the vertical centre line", Rectangle(315, 10, 10, 1), 1, 0},
        {"whole tree", Rectangle(0, 0, 640, 640), 1, 0},
        {"one quadrant", Rectangle(330, 330, 300, 300), 2, 1 + 3},
        {"outside left clamps to border", Rectangle(-100, 5, 50, 1), 7, 1365},
        {"outside right clamps to border", Rectangle(1000, 5, 50, 1), 7, 1365 + 63},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QuadTree::CellRange cr = q.GetCellRange(c.r);
        EXPECT_EQ(q.GetLevel(cr.x0, cr.y0, cr.x1, cr.y1), c.level);
        EXPECT_EQ(q.GetNodeIndex(c.r), c.node);
    }
    // The near corner lies at -1.5 cells, which truncates to -1, and the far one at 68.5, past
    // cell 63, so all four flags are set.
    const QuadTree::CellRange out = q.GetCellRange(Rectangle(-15, -15, 700, 700));
    EXPECT_TRUE(out.left && out.top && out.right && out.bottom);
    // Truncation is toward zero: half a cell before the bounds is still cell 0.
    const QuadTree::CellRange near = q.GetCellRange(Rectangle(-5, -5, 10, 10));
    EXPECT_FALSE(near.left || near.top);
    const QuadTree::CellRange in = q.GetCellRange(Rectangle(5, 5, 600, 600));
    EXPECT_FALSE(in.left || in.top || in.right || in.bottom);
}

// Non-finite and huge input must land in a defined cell (no float-to-int
// conversion outside the 32-bit range): products too large or infinite lie
// past the last cell, NaN and hugely negative ones before the first, so a
// cell never decreases as its coordinate grows.
TEST(QuadTreeTest, NonFiniteInputLandsInDefinedCells)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr int kFirst = 1365;           // deepest level, cell (0, 0)
    constexpr int kRowEnd = kFirst + 63;   // deepest level, cell (63, 0)
    constexpr int kLast = kFirst + 4095;   // deepest level, cell (63, 63)
    struct Case {
        const char* name;
        Rectangle bounds;
        Rectangle r;
        int node;
        bool left;
        bool right;
    };
    // A tree of width 0 has an infinite scale: coordinate 5 then gives infinity and the last cell,
    // but 0 gives 0 times infinity, a NaN, and the first. A width of 0.5 truncates to 0 and acts
    // alike.
    const Case cases[] = {
        {"nan position", Rectangle(0, 0, 640, 640), Rectangle(nan, nan, 1, 1), kFirst, true, false},
        {"infinite position", Rectangle(0, 0, 640, 640), Rectangle(inf, 5, 1, 1), kRowEnd, false, true},
        {"huge position", Rectangle(0, 0, 640, 640), Rectangle(1e300, 5, 1, 1), kRowEnd, false, true},
        {"negative huge position", Rectangle(0, 0, 640, 640), Rectangle(-1e300, 5, 1, 1), kFirst, true, false},
        {"huge width spans the row", Rectangle(0, 0, 640, 640), Rectangle(5, 5, 1e300, 1), 0 /* the root */, false, true},
        {"empty tree bounds", Rectangle(0, 0, 0, 0), Rectangle(5, 5, 10, 10), kLast, false, true},
        {"empty tree, origin", Rectangle(0, 0, 0, 0), Rectangle(0, 0, 0, 0), kFirst, true, false},
        {"tree narrower than one unit", Rectangle(0, 0, 0.5, 0.9), Rectangle(0.1, 0.1, 0.1, 0.1), kLast, false, true},
        {"nan tree bounds", Rectangle(nan, nan, nan, nan), Rectangle(1, 1, 1, 1), kFirst, true, false},
        {"huge tree bounds", Rectangle(0, 0, 1e20, 1e20), Rectangle(1, 1, 1, 1), kLast, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QuadTree q(c.bounds, 7);
        const QuadTree::CellRange cr = q.GetCellRange(c.r);
        EXPECT_EQ(cr.left, c.left);
        EXPECT_EQ(cr.right, c.right);
        EXPECT_LE(cr.x0, cr.x1);
        EXPECT_LE(cr.y0, cr.y1);
        for (int v : {cr.x0, cr.y0, cr.x1, cr.y1}) {
            EXPECT_GE(v, 0);
            EXPECT_LT(v, q.side);
        }
        EXPECT_EQ(q.GetNodeIndex(c.r), c.node);
    }
}

TEST(QuadTreeTest, OutOfRangeArgumentsAreClamped)
{
    const QuadTree small(Rectangle(0, 0, 10, 10), 0);
    EXPECT_EQ(small.levels, 1);
    EXPECT_EQ(small.GetNodeCount(), 1);
    const QuadTree big(Rectangle(0, 0, 10, 10), 99);
    EXPECT_EQ(big.levels, QuadTree::kMaxLevels);
    const QuadTree q(Rectangle(0, 0, 640, 640), 7);
    // Level 0 is raised to 1, where the only cell is (0, 0). In the next call level 9 drops to 7,
    // column 500 to 63 and row -3 to 0.
    EXPECT_EQ(q.GetNodeIndex(0, 5, 5), 0);
    EXPECT_EQ(q.GetNodeIndex(9, 500, -3), 1365 + 63);
}

}  // namespace quad_tree_test
} // namespace zavra
