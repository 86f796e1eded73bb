#pragma once

// One sub-path of a vector shape: a command list over a point list, with the
// fill and stroke it is drawn with, a closed flag and a winding-rule tag.

#include <cstdint>
#include <vector>

#include "foundation/Rectangle.h"
#include "foundation/Vector2.h"
#include "render/shapes/FillStyle.h"
#include "render/shapes/StrokeStyle.h"

namespace zavra::render {

// Command codes stored in a sub-path; each consumes a fixed number of points.
enum class PathCommand : int32_t {
    MoveTo = 1,  // start of a figure
    LineTo = 2,  // end point
    QuadTo = 3,  // control, end
    CubicTo = 4, // control 1, control 2, end
    // Centre; (sweep angle in radians, 0); end point (the start rotated about
    // the centre by the sweep).
    ArcTo = 5,
};

// Points consumed by a command code; 0 for codes outside 1..5.
uint32_t PointsForCommand(int32_t code);

// Winding rules of the sub-path tag; any other tag fills by even-odd.
enum SubPathWinding : int32_t {
    kWindingEvenOdd = 0,
    kWindingNonZero = 1,
    kWindingPositive = 2,
    kWindingNegative = 3,
};

class SubPath {
public:
    bool closed = false;
    int32_t subPathTag = kWindingEvenOdd;
    FillStyle fill{Color(0.0f, 0.0f, 0.0f, 1.0f)};
    StrokeStyle stroke{Color(1.0f, 0.0f, 0.0f, 0.0f), -1.0};
    // Never empty; starts with MoveTo.
    std::vector<int32_t> commands{int32_t(PathCommand::MoveTo)};
    // Exactly the points the commands consume.
    std::vector<Vector2<double>> points{Vector2<double>(0.0, 0.0)};
    uint32_t commandCursor = 0;
    uint32_t pointCursor = 0;

    void AddCommand(int32_t code) { commands.push_back(code); }
    void AddPoint(const Vector2<double>& p) { points.push_back(p); }

    // Only its initial MoveTo.
    bool IsEmpty() const { return commands.size() == 1 && commands[0] == int32_t(PathCommand::MoveTo); }

    // Iteration: the caller counts commands (commands.size()); no end marker.
    void RewindCommands()
    {
        commandCursor = 0;
        pointCursor = 0;
    }
    int32_t NextCommand(uint32_t& pointCount, const Vector2<double>*& firstPoint);

    // Bounds of the geometry (curves and arcs exactly, strokes not included).
    Rectangle GetBounds() const;

    // x' = a·x + b·y + e, y' = c·x + d·y + f; arc angles stay, a positive
    // stroke width scales, a gradient fill follows the geometry.
    void Transform(double a, double b, double c, double d, double e, double f);

    // True when the command codes are known, start with MoveTo and consume
    // exactly the point list. Every list read from outside is checked with it.
    static bool IsConsistent(const std::vector<int32_t>& commands, const std::vector<Vector2<double>>& points);
};

} // namespace zavra::render
