#pragma once

// Turns the record stream of a SWF shape or glyph into fillable outlines and
// line paths for an IShape visitor. Each edge of a shape carries the fill
// style on either side and a line style; the converter gathers each fill
// style's edges, all turned so that the style's area lies on the same side,
// chains them into contours and joins open contours into closed loops; line
// styles get chains of connected edges. A style-change record that clears
// all three styles starts a new group: every group is framed by BeginShape
// and EndShape.
//
// Called by the SWF loader inside its job, one conversion per call on the
// calling thread; nothing is kept between calls. Nothing is reported: style
// indexes past the style tables produce no calls, and data that ends early
// ends the records (a truncated shape never stalls the caller). The work is
// bounded by the number of edges: contours are found through hash tables and
// joined without recursion, and a style's first use in a group is told by
// its place in the style table, whatever the number of styles. Two limits keep crafted shapes from taking
// unbounded time or memory: at most kMaxShapeEdges edge records are read,
// and the joining of open contours stops after a work budget proportional
// to their number (contours sharing end points can otherwise be joined two
// per pass), leaving the rest unjoined. The conversions return false when a
// limit cut the shape short.

#include "swf/reader/FILLSTYLE.h"
#include "swf/reader/SHAPE.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace xvg {

class IShape;
class Stream;

namespace swf {
class DEFINESHAPE;
}

// One edge, as nine integers: kind (1 straight, 2 curved), line style, fill
// style, from, to and the control point (0, 0 for straight edges).
struct ShapeEdge {
    int32_t kind = 0;
    int32_t lineStyle = 0;
    int32_t fillStyle = 0;
    int32_t fromX = 0, fromY = 0;
    int32_t toX = 0, toY = 0;
    int32_t controlX = 0, controlY = 0;

    bool operator==(const ShapeEdge&) const = default;
};

// A contour: positions `first` to `last` (inclusive) of an edge list.
struct ContourRange {
    int32_t first = 0;
    int32_t last = 0;
};

// Edge records read per shape; later ones are dropped.
inline constexpr int64_t kMaxShapeEdges = 1 << 20;
// The joining may look at this many ranges per range, plus the base.
inline constexpr int64_t kJoinWorkPerRange = 16;
inline constexpr int64_t kJoinWorkBase = 1 << 24;

// Receives, after each group's EndShape, the styles the group used, each in
// the order of its first use.
using ShapeStylesCallback =
    std::function<void(const std::vector<const swf::FILLSTYLE*>& fills, const std::vector<const swf::LINESTYLE2*>& lines)>;

// A DefineShape whose body window stands at its first record.
bool ConvertShape(IShape& visitor, const swf::DEFINESHAPE& shape, Stream& stream, const ShapeStylesCallback& callback);

// One glyph's bytes: a shape of version 3 with one solid fill style of
// colour 0 and no line style.
bool ConvertGlyph(IShape& visitor, const std::vector<uint8_t>& glyph);

// The common body: records read from `stream` up to `shape.end`.
bool ConvertShapeRecords(IShape& visitor, swf::SHAPE shape, Stream& stream,
                         const std::vector<swf::FILLSTYLE>& fillStyles,
                         const std::vector<swf::LINESTYLE2>& lineStyles, const ShapeStylesCallback& callback);

// The steps, for tests: chains one style's edges into contours (fill
// styles' contours then joined), and joins the open contours of `edges`.
// `complete`, when given, is set to false when the joining's work budget
// left contours unjoined.
std::vector<ShapeEdge> ChainEdges(const std::vector<ShapeEdge>& edges, bool isFill, bool* complete = nullptr);
std::vector<ShapeEdge> JoinContours(const std::vector<ShapeEdge>& edges, const std::vector<ContourRange>& ranges,
                                    bool* complete = nullptr);

}  // namespace xvg
