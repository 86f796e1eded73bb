#pragma once
// Keeps one tessellation call bounded in time, whatever the shape. GLU's
// sweep keeps its active edges in a list searched linearly, so its time grows
// with the number of edge pairs whose x ranges overlap (a 16,000-point star
// with alternating radii: 37 million pairs, more than a second per pass;
// a 70,000-gon: 150,000 pairs, fast), and every place where two edges cross
// costs it about as much as 500 such pairs (a random 450-point polygon has
// 24,000 crossings and takes GLU about a second on a busy machine; a
// 1,000-point one 120,000 crossings and ten times as long). Before a set of
// polylines goes to GLU that work is estimated, counting only up to the
// budget. The estimate costs little beside GLU's own pass: pairs are counted
// from sorted x ranges without visiting them, crossings found through a grid.
//
// A closed shape past the budget is redrawn with less detail: the region its
// winding rule fills is cut by evenly spaced horizontal lines, and the spans
// it fills on consecutive lines are joined into trapezoids, so the outlines
// keep the region's area (it is sampled, not thinned: dropping points of a
// star polygon fills another star) while crossing nowhere. The lines are
// made fewer until the outlines fit the budget and kMostPoints. Open
// polylines keep every other point until they fit; so does the outline a
// closed shape past the budget is stroked along (the bands' outlines would
// draw seams across its fill).
//
// Called by the tessellator on whichever thread tessellates. An object keeps
// its arrays from one estimate to the next; one thread uses it at a time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "render/shapes/GluTessellator.h"
#include "render/shapes/PathFlattener.h"

namespace zavra::render {

using Polylines = std::vector<std::unique_ptr<Polyline>>;

class TessellationBudget {
public:
    // About a second of GLU on this machine's kind with nothing else running
    // (three on a machine loaded with other builds), beyond which a shape
    // is too costly to draw at full detail.
    static constexpr uint64_t kMaxWork = 24'000'000;
    static constexpr uint64_t kCrossingWork = 500;
    // The most points a closed shape is redrawn with. GLU's time on the
    // resampled outlines grows faster than the estimate says (each outline's
    // start is looked up along the sweep line, which crosses every line's
    // spans): at 16,384 points it stays within a few tenths of a second, at
    // 100,000 it took tens.
    static constexpr size_t kMostPoints = 16384;

    // Overlapping edge pairs plus kCrossingWork per crossing of the
    // polylines' edges (each polyline closed when `closed`), counted until
    // the sum exceeds `limit`.
    uint64_t EstimateWork(const Polylines& lines, bool closed, uint64_t limit);
    static size_t CountPoints(const Polylines& lines);

    // Null when the polylines fit the budget; else copies with less detail
    // that do: for closed polylines, outlines that `rule` fills where it
    // filled the originals, sampled on fewer lines; open polylines thinned,
    // each keeping its last point.
    std::unique_ptr<Polylines> Fit(const Polylines& lines, bool closed, TessWinding rule = TessWinding::NonZero);

    // Copies of polylines past the budget with every other point, each open
    // one keeping its last point, thinned again until they fit or lose no
    // more points: the same outlines, closed or open, with less detail.
    std::unique_ptr<Polylines> Thin(const Polylines& lines, bool closed);

    // The region `rule` fills inside the closed polylines, sampled on `rows`
    // horizontal lines across their height: trapezoids between the spans of
    // consecutive lines, joined while each span meets one span on the next
    // line, each outline ending half a line beyond its last span (less a
    // sliver, so that outlines meeting there share no edge). Spans less than
    // a line's height apart become one span as long as they are together,
    // about their centre of mass. The area is a line's height times the
    // spans' lengths; the outlines never cross or overlap, and `rule` fills
    // them all.
    std::unique_ptr<Polylines> Resample(const Polylines& lines, TessWinding rule, int rows);

    // Frees the arrays a very large shape has grown.
    void Trim();

private:
    struct Edge {
        double ax, ay, bx, by;
    };
    bool FitsBudget(const Polylines& lines, bool closed);
    void CollectEdges(const Polylines& lines, bool closed);
    uint64_t CountOverlappingPairs();
    uint64_t CountCrossings(uint64_t limit, uint64_t enough);

    std::vector<Edge> edges_;
    // Sort keys of the edges' x ranges (see OrderKey), and the sort's scratch.
    std::vector<uint64_t> starts_, ends_, sortSpare_;
    std::vector<uint32_t> digitCounts_;
    std::vector<uint32_t> cellStarts_, cellEdges_, visitCells_, visitEnds_;
    std::vector<Edge> cellEdgeCopies_;
    // Resampling: where edges cross the lines (line, x, winding change), and
    // the spans of the last two lines with the outline each one extends.
    struct Crossing {
        uint32_t row;
        int32_t delta;
        double x;
    };
    struct Span {
        double left, right;
        int32_t outline;
    };
    std::vector<Crossing> crossings_;
    std::vector<uint32_t> rowStarts_;
    std::vector<Span> spans_, previousSpans_;
};

}  // namespace zavra::render
