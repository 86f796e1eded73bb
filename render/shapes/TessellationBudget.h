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
// budget, and while it exceeds kMaxWork every other point is dropped. The
// estimate costs little beside GLU's own pass: pairs are counted from sorted
// x ranges without visiting them, crossings found through a grid.
//
// Called by the tessellator on whichever thread tessellates. An object keeps
// its arrays from one estimate to the next; one thread uses it at a time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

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

    // Overlapping edge pairs plus kCrossingWork per crossing of the
    // polylines' edges (each polyline closed when `closed`), counted until
    // the sum exceeds `limit`.
    uint64_t EstimateWork(const Polylines& lines, bool closed, uint64_t limit);
    static size_t CountPoints(const Polylines& lines);

    // Null when the polylines fit the budget; else thinned copies that do (an
    // open polyline keeps its last point).
    std::unique_ptr<Polylines> Fit(const Polylines& lines, bool closed);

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
};

}  // namespace zavra::render
