#pragma once
// Keeps one tessellation call bounded in time, whatever the shape. GLU's
// sweep keeps its active edges in a list searched linearly, so its time grows
// with the number of edge pairs whose x ranges overlap (a 16,000-point star
// with alternating radii: 37 million pairs, more than a second per pass;
// a 70,000-gon: 150,000 pairs, fast), and every place where two edges cross
// costs it about as much as 500 such pairs (a scribble of 1,000 random points
// has 230,000 crossings: three seconds). Before a set of polylines goes to
// GLU that work is estimated, counting only up to the budget, and while it
// exceeds kMaxWork every other point is dropped.
//
// Called by the tessellator on whichever thread tessellates; no state.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "render/shapes/PathFlattener.h"

namespace zavra::render {

using Polylines = std::vector<std::unique_ptr<Polyline>>;

class TessellationBudget {
public:
    // About a quarter of a second of GLU on this machine's kind.
    static constexpr uint64_t kMaxWork = 8'000'000;
    static constexpr uint64_t kCrossingWork = 500;

    // Overlapping edge pairs plus kCrossingWork per crossing of the
    // polylines' edges (each polyline closed when `closed`), counted until
    // the sum exceeds `limit`.
    static uint64_t EstimateWork(const Polylines& lines, bool closed, uint64_t limit);
    static size_t CountPoints(const Polylines& lines);

    // Null when the polylines fit the budget; else thinned copies that do (an
    // open polyline keeps its last point).
    static std::unique_ptr<Polylines> Fit(const Polylines& lines, bool closed);
};

}  // namespace zavra::render
