#include "render/shapes/TessellationBudget.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>
#include <vector>

namespace zavra::render {
namespace {

// Arrays grown beyond this many elements by one large shape are freed rather
// than kept for the next.
constexpr size_t kKeptElements = size_t{1} << 18;

// Grid cells an estimate may fill, per edge and at least: past it the grid is
// made coarser (long thin edges across a fine grid would fill it quadratically).
constexpr uint64_t kCellsPerEdge = 16;
constexpr uint64_t kLeastCells = uint64_t{1} << 22;

// Range ends are sorted as keys: the bits of a finite double, turned so that
// unsigned order is the values' order. Adding +0 first makes -0 a +0, so
// equal values give equal keys and the sweep can compare keys alone.
constexpr uint64_t kSignBit = uint64_t{1} << 63;

uint64_t OrderKey(double value)
{
    const uint64_t bits = std::bit_cast<uint64_t>(value + 0.0);
    return (bits & kSignBit) ? ~bits : bits | kSignBit;
}

// Keys sorted eleven bits at a time from the lowest, each digit in one
// stable scatter; digits that every key shares are skipped (the sign and
// most of the exponent, for a shape's coordinates). Below this many keys a
// comparison sort is as quick.
constexpr int kDigitBits = 11;
constexpr int kDigits = (64 + kDigitBits - 1) / kDigitBits;
constexpr uint32_t kDigitValues = uint32_t{1} << kDigitBits;
constexpr size_t kRadixLeast = 1024;

void SortKeys(std::vector<uint64_t>& keys, std::vector<uint64_t>& spare, std::vector<uint32_t>& counts)
{
    const size_t n = keys.size();
    if (n < kRadixLeast) {
        std::sort(keys.begin(), keys.end());
        return;
    }
    counts.assign(size_t(kDigits) * kDigitValues, 0);
    for (const uint64_t key : keys)
        for (int d = 0; d < kDigits; ++d)
            ++counts[size_t(d) * kDigitValues + ((key >> (d * kDigitBits)) & (kDigitValues - 1))];
    spare.resize(n);
    uint64_t* from = keys.data();
    uint64_t* to = spare.data();
    for (int d = 0; d < kDigits; ++d) {
        uint32_t* count = counts.data() + size_t(d) * kDigitValues;
        const int shift = d * kDigitBits;
        if (count[(from[0] >> shift) & (kDigitValues - 1)] == n)
            continue;
        uint32_t sum = 0;
        for (uint32_t v = 0; v < kDigitValues; ++v)
            sum += std::exchange(count[v], sum);
        for (size_t i = 0; i < n; ++i)
            to[count[(from[i] >> shift) & (kDigitValues - 1)]++] = from[i];
        std::swap(from, to);
    }
    if (from != keys.data())
        keys.swap(spare);
}

double Side(double ax, double ay, double bx, double by, double px, double py)
{
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

size_t EdgeCount(const Polyline& line, bool closed)
{
    const size_t n = line.size();
    return closed && n > 2 ? n : (n > 0 ? n - 1 : 0);
}

Polyline Thinned(const Polyline& line, bool closed)
{
    Polyline kept;
    kept.reserve(line.size() / 2 + 1);
    for (size_t i = 0; i < line.size(); i += 2)
        kept.push_back(line[i]);
    if (!closed && line.size() % 2 == 0 && !line.empty())
        kept.push_back(line.back());
    return kept;
}

// Resampling: the most lines a shape is cut by, and the most places where
// its edges may cross them (each a few words of memory and a sort entry).
constexpr int kMostRows = 1024;
constexpr uint64_t kMostCrossings = uint64_t{1} << 20;

// The share of a line's height left between the ends of outlines that meet.
constexpr double kCapGap = 1.0 / 1024;

bool RuleFills(TessWinding rule, int32_t winding)
{
    switch (rule) {
    case TessWinding::Odd:
        return (winding & 1) != 0;
    case TessWinding::NonZero:
        return winding != 0;
    case TessWinding::Positive:
        return winding > 0;
    case TessWinding::Negative:
        return winding < 0;
    case TessWinding::AbsGeqTwo:
        return winding >= 2 || winding <= -2;
    }
    return false;
}

// Appends a point, dropping the one before when it lies on the vertical line
// between its neighbours.
void AddPoint(Polyline& line, double x, double y)
{
    const size_t n = line.size();
    if (n >= 2 && line[n - 1].x == x && line[n - 2].x == x) {
        line[n - 1].y = y;
        return;
    }
    if (n >= 1 && line[n - 1].x == x && line[n - 1].y == y)
        return;
    line.push_back({x, y});
}

template <typename T>
void FreeLargeArray(std::vector<T>& list)
{
    if (list.capacity() > kKeptElements)
        std::vector<T>().swap(list);
}

// A square grid over the edges' bounds; cells are numbered row by row.
struct Grid {
    double minX, minY, scaleX, scaleY;
    int side;

    int Column(double x) const { return std::clamp(int((x - minX) * scaleX), 0, side - 1); }
    int Row(double y) const { return std::clamp(int((y - minY) * scaleY), 0, side - 1); }
    uint32_t Cell(double x, double y) const { return uint32_t(Row(y)) * uint32_t(side) + uint32_t(Column(x)); }

    // Every cell the segment passes through, column by column, a little
    // generously so that a crossing on a cell's border finds both edges.
    template <typename Visit>
    void ForEachCell(double ax, double ay, double bx, double by, Visit&& visit) const
    {
        const double x0 = std::min(ax, bx), x1 = std::max(ax, bx);
        const double padX = 0.01 / scaleX, padY = 0.01 / scaleY;
        const int c0 = Column(x0 - padX), c1 = Column(x1 + padX);
        for (int c = c0; c <= c1; ++c) {
            double ylo = std::min(ay, by), yhi = std::max(ay, by);
            if (c0 != c1 && bx != ax) {
                const double xa = std::max(x0, minX + c / scaleX - padX);
                const double xb = std::min(x1, minX + (c + 1) / scaleX + padX);
                const double slope = (by - ay) / (bx - ax);
                const double ya = ay + (xa - ax) * slope, yb = ay + (xb - ax) * slope;
                ylo = std::min(ya, yb);
                yhi = std::max(ya, yb);
            }
            const int r0 = Row(ylo - padY), r1 = Row(yhi + padY);
            for (int r = r0; r <= r1; ++r)
                visit(uint32_t(r) * uint32_t(side) + uint32_t(c));
        }
    }
};

} // namespace

size_t TessellationBudget::CountPoints(const Polylines& lines)
{
    size_t points = 0;
    for (const auto& line : lines)
        points += line->size();
    return points;
}

void TessellationBudget::CollectEdges(const Polylines& lines, bool closed)
{
    edges_.clear();
    for (const auto& line : lines) {
        const size_t n = line->size(), count = EdgeCount(*line, closed);
        for (size_t i = 0; i < count; ++i) {
            const Vector2<double>& a = (*line)[i];
            const Vector2<double>& b = (*line)[(i + 1) % n];
            // GLU gets nothing sound from such an edge either; the sorts
            // below need an order.
            if (std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(b.x) && std::isfinite(b.y))
                edges_.push_back({a.x, a.y, b.x, b.y});
        }
    }
}

// Pairs of edges whose x ranges overlap (touching counts), as GLU's sweep
// meets them, counted without visiting them: sweeping the sorted range ends
// from left to right, an edge that starts overlaps every edge still open
// (ranges that touch count, so at equal x starts come before ends).
uint64_t TessellationBudget::CountOverlappingPairs()
{
    starts_.resize(edges_.size());
    ends_.resize(edges_.size());
    for (size_t i = 0; i < edges_.size(); ++i) {
        const Edge& e = edges_[i];
        starts_[i] = OrderKey(std::min(e.ax, e.bx));
        ends_[i] = OrderKey(std::max(e.ax, e.bx));
    }
    SortKeys(starts_, sortSpare_, digitCounts_);
    SortKeys(ends_, sortSpare_, digitCounts_);
    uint64_t pairs = 0, open = 0;
    size_t ended = 0;
    for (const uint64_t start : starts_) {
        while (ends_[ended] < start) {
            ++ended;
            --open;
        }
        pairs += open++;
    }
    return pairs;
}

// Crossings of the edges, counted until kCrossingWork times their number
// exceeds `limit`. Edges are put in the cells of a grid they pass through;
// two edges can cross only where they share a cell, and a crossing counts in
// the cell that holds it. No more crossings can be counted than there are
// pairs of edges in a cell: when those are at most `enough`, their number is
// returned instead, without testing them.
uint64_t TessellationBudget::CountCrossings(uint64_t limit, uint64_t enough)
{
    const size_t n = edges_.size();
    if (n < 2)
        return 0;
    double minX = edges_[0].ax, maxX = minX, minY = edges_[0].ay, maxY = minY;
    for (const Edge& e : edges_) {
        minX = std::min({minX, e.ax, e.bx});
        maxX = std::max({maxX, e.ax, e.bx});
        minY = std::min({minY, e.ay, e.by});
        maxY = std::max({maxY, e.ay, e.by});
    }
    const double width = std::max(maxX - minX, 1e-9), height = std::max(maxY - minY, 1e-9);
    int side = std::clamp(int(std::sqrt(double(n))), 1, 1024);
    const uint64_t mostCells = std::max(kLeastCells, kCellsPerEdge * n);
    Grid grid{};
    for (;;) {
        grid = Grid{minX, minY, side / width, side / height, side};
        cellStarts_.assign(size_t(side) * size_t(side) + 1, 0);
        // Every cell each edge passes through, in edge order, kept for the
        // second walk below (where each edge's cells end); a grid too fine
        // is known as soon as it overflows.
        visitCells_.clear();
        visitEnds_.resize(n);
        for (uint32_t i = 0; i < n; ++i) {
            const Edge& e = edges_[i];
            grid.ForEachCell(e.ax, e.ay, e.bx, e.by, [&](uint32_t cell) {
                ++cellStarts_[cell];
                visitCells_.push_back(cell);
            });
            visitEnds_[i] = uint32_t(visitCells_.size());
            if (visitCells_.size() > mostCells && side > 1)
                break;
        }
        if (visitCells_.size() <= mostCells || side == 1)
            break;
        side = std::max(1, side / 2);
    }
    uint64_t sharing = 0;
    for (size_t c = 0; c + 1 < cellStarts_.size() && sharing <= enough; ++c)
        sharing += uint64_t(cellStarts_[c]) * (cellStarts_[c] - (cellStarts_[c] > 0 ? 1 : 0)) / 2;
    if (sharing <= enough)
        return sharing;
    // Counts to the ends of the cells' runs, then filled backwards so that
    // each ends at its start.
    const size_t filled = visitCells_.size();
    for (size_t c = 1; c + 1 < cellStarts_.size(); ++c)
        cellStarts_[c] += cellStarts_[c - 1];
    cellStarts_.back() = uint32_t(filled);
    cellEdges_.resize(filled);
    for (uint32_t i = 0, v = 0; i < n; ++i)
        for (; v < visitEnds_[i]; ++v)
            cellEdges_[--cellStarts_[visitCells_[v]]] = i;
    uint64_t crossings = 0;
    const uint32_t cells = uint32_t(side) * uint32_t(side);
    for (uint32_t cell = 0; cell < cells; ++cell) {
        const uint32_t first = cellStarts_[cell], last = cellStarts_[cell + 1];
        if (last - first < 2)
            continue;
        // The cell's edges side by side, so that the pairs below read them
        // from one small block.
        cellEdgeCopies_.clear();
        for (uint32_t p = first; p < last; ++p)
            cellEdgeCopies_.push_back(edges_[cellEdges_[p]]);
        const Edge* local = cellEdgeCopies_.data();
        const uint32_t count = last - first;
        for (uint32_t p = 0; p < count; ++p) {
            const Edge& e = local[p];
            for (uint32_t q = p + 1; q < count; ++q) {
                const Edge& f = local[q];
                // Strictly crossing, so neighbouring edges that share an end
                // do not count. Whole tests rather than short-circuits: most
                // pairs fail the first, at random on either sign.
                const double d1 = Side(e.ax, e.ay, e.bx, e.by, f.ax, f.ay);
                const double d2 = Side(e.ax, e.ay, e.bx, e.by, f.bx, f.by);
                if (!(((d1 > 0) & (d2 < 0)) | ((d1 < 0) & (d2 > 0))))
                    continue;
                const double d3 = Side(f.ax, f.ay, f.bx, f.by, e.ax, e.ay);
                const double d4 = Side(f.ax, f.ay, f.bx, f.by, e.bx, e.by);
                if (!((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
                    continue;
                const double t = d3 / (d3 - d4);
                if (grid.Cell(e.ax + t * (e.bx - e.ax), e.ay + t * (e.by - e.ay)) != cell)
                    continue;
                if (++crossings * kCrossingWork > limit)
                    return crossings;
            }
        }
    }
    return crossings;
}

uint64_t TessellationBudget::EstimateWork(const Polylines& lines, bool closed, uint64_t limit)
{
    CollectEdges(lines, closed);
    const uint64_t pairs = CountOverlappingPairs();
    if (pairs > limit)
        return pairs;
    return pairs + kCrossingWork * CountCrossings(limit - pairs, 0);
}

bool TessellationBudget::FitsBudget(const Polylines& lines, bool closed)
{
    // Few edges fit whatever they do: even if every pair overlapped and
    // crossed, the work would stay within the budget. Small shapes end here,
    // without the estimate.
    uint64_t edges = 0;
    for (const auto& line : lines)
        edges += EdgeCount(*line, closed);
    if (edges < (uint64_t{1} << 20) && edges * (edges - (edges > 0 ? 1 : 0)) / 2 * (1 + kCrossingWork) <= kMaxWork)
        return true;
    // Nor can more pairs cross than overlap: most large outlines (text,
    // maps, drawings) end here, without looking for crossings.
    CollectEdges(lines, closed);
    const uint64_t pairs = CountOverlappingPairs();
    if (pairs > kMaxWork)
        return false;
    if (pairs * (1 + kCrossingWork) <= kMaxWork)
        return true;
    // Nor can more crossings be counted than there are pairs of edges in a
    // cell of the grid: text at the coarser levels ends there, without
    // testing the pairs.
    return pairs + kCrossingWork * CountCrossings(kMaxWork - pairs, (kMaxWork - pairs) / kCrossingWork) <= kMaxWork;
}

std::unique_ptr<Polylines> TessellationBudget::Resample(const Polylines& lines, TessWinding rule, int rows)
{
    auto out = std::make_unique<Polylines>();
    CollectEdges(lines, true);
    if (edges_.empty() || rows < 1)
        return out;
    double minY = edges_[0].ay, maxY = minY;
    for (const Edge& e : edges_) {
        minY = std::min({minY, e.ay, e.by});
        maxY = std::max({maxY, e.ay, e.by});
    }
    const double h = (maxY - minY) / rows;
    // Nothing to fill without a height, or with one past the doubles.
    if (!(h > 0) || !std::isfinite(h))
        return out;
    // Every use of a line's height goes through here, so that each edge
    // crossing it is decided alike: from its lower end up to, not including,
    // its upper end.
    auto lineY = [&](int r) { return minY + (r + 0.5) * h; };
    auto firstAtOrAbove = [&](double y) {
        int r = std::clamp(int(std::ceil((y - minY) / h - 0.5)), 0, rows);
        while (r > 0 && lineY(r - 1) >= y)
            --r;
        while (r < rows && lineY(r) < y)
            ++r;
        return r;
    };

    // The crossings, grouped by line: counted, then placed.
    rowStarts_.assign(size_t(rows) + 1, 0);
    crossings_.clear();
    for (const Edge& e : edges_) {
        if (e.ay == e.by)
            continue;
        const int r0 = firstAtOrAbove(std::min(e.ay, e.by)), r1 = firstAtOrAbove(std::max(e.ay, e.by));
        for (int r = r0; r < r1; ++r)
            ++rowStarts_[size_t(r) + 1];
    }
    for (size_t r = 1; r < rowStarts_.size(); ++r)
        rowStarts_[r] += rowStarts_[r - 1];
    crossings_.resize(rowStarts_.back());
    {
        std::vector<uint32_t>& next = cellStarts_;
        next.assign(rowStarts_.begin(), rowStarts_.end() - 1);
        for (const Edge& e : edges_) {
            if (e.ay == e.by)
                continue;
            // Going right across an edge that rises (y growing), the winding
            // number falls by one: a contour wound counter-clockwise (x to
            // y) has +1 inside, as GLU counts it.
            const int32_t delta = e.by > e.ay ? -1 : 1;
            const int r0 = firstAtOrAbove(std::min(e.ay, e.by)), r1 = firstAtOrAbove(std::max(e.ay, e.by));
            const double slope = (e.bx - e.ax) / (e.by - e.ay);
            const double lo = std::min(e.ax, e.bx), hi = std::max(e.ax, e.bx);
            for (int r = r0; r < r1; ++r)
                crossings_[next[size_t(r)]++] = {uint32_t(r), delta,
                                                 std::clamp(e.ax + (lineY(r) - e.ay) * slope, lo, hi)};
        }
    }

    // Outlines under construction: the left and right ends of their spans,
    // line by line from `first`.
    struct Building {
        int first = 0;
        std::vector<double> lefts, rights;
    };
    std::vector<Building> building;
    std::vector<int32_t> unused;
    const bool wound = rule != TessWinding::Negative;
    // Outlines that meet between two lines stay this far apart: GLU would
    // have to split and merge every edge they shared, at great cost.
    const double gap = h * kCapGap;
    auto finish = [&](int32_t id, int last) {
        Building& b = building[size_t(id)];
        auto line = std::make_unique<Polyline>();
        const double top = lineY(b.first) - h / 2 + gap, bottom = lineY(last) + h / 2 - gap;
        const size_t n = b.lefts.size();
        // Counter-clockwise (x to y): along the top, down the right ends,
        // back along the bottom, up the left ends.
        AddPoint(*line, b.lefts[0], top);
        AddPoint(*line, b.rights[0], top);
        for (size_t i = 0; i < n; ++i)
            AddPoint(*line, b.rights[i], lineY(b.first + int(i)));
        AddPoint(*line, b.rights[n - 1], bottom);
        AddPoint(*line, b.lefts[n - 1], bottom);
        for (size_t i = n; i-- > 0;)
            AddPoint(*line, b.lefts[i], lineY(b.first + int(i)));
        if (line->size() > 1 && line->back().x == line->front().x && line->back().y == line->front().y)
            line->pop_back();
        if (!wound)
            std::reverse(line->begin(), line->end());
        if (rule == TessWinding::AbsGeqTwo)
            out->push_back(std::make_unique<Polyline>(*line));
        out->push_back(std::move(line));
        b.lefts.clear();
        b.rights.clear();
        unused.push_back(id);
    };

    previousSpans_.clear();
    std::vector<uint32_t> previousMet, met;
    std::vector<int32_t> partner;
    std::vector<bool> goesOn;
    for (int r = 0; r < rows; ++r) {
        // The spans the rule fills along this line, from left to right.
        auto first = crossings_.begin() + rowStarts_[size_t(r)], last = crossings_.begin() + rowStarts_[size_t(r) + 1];
        std::sort(first, last, [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
        spans_.clear();
        int32_t winding = 0;
        double left = 0;
        for (auto c = first; c != last; ++c) {
            const bool before = RuleFills(rule, winding);
            winding += c->delta;
            const bool after = RuleFills(rule, winding);
            if (!before && after) {
                left = c->x;
            } else if (before && !after && c->x > left) {
                if (!spans_.empty() && spans_.back().right >= left)
                    spans_.back().right = c->x;
                else
                    spans_.push_back({left, c->x, -1});
            }
        }
        // Spans less than a line's height apart are detail finer than the
        // lines resolve: each such cluster becomes one span as long as the
        // spans together, about their centre of mass, which lies within the
        // cluster.
        size_t kept = 0;
        for (size_t i = 0; i < spans_.size();) {
            double right = spans_[i].right, length = 0, moment = 0;
            size_t j = i;
            for (; j < spans_.size() && (j == i || spans_[j].left - right < h); ++j) {
                const double width = spans_[j].right - spans_[j].left;
                right = spans_[j].right;
                length += width;
                moment += width * (spans_[j].left + spans_[j].right) / 2;
            }
            if (j - i == 1) {
                spans_[kept] = spans_[i];
            } else {
                const double centre = moment / length;
                spans_[kept] = {std::max(spans_[i].left, centre - length / 2), std::min(right, centre + length / 2), -1};
            }
            ++kept;
            i = j;
        }
        spans_.resize(kept);
        // A span goes on with the outline of the one span above it that it
        // overlaps, when that one overlaps no other span here. The spans of
        // both lines are ordered and apart, so the overlapping pairs are
        // found in one walk.
        previousMet.assign(previousSpans_.size(), 0);
        met.assign(spans_.size(), 0);
        partner.assign(spans_.size(), -1);
        for (size_t i = 0, j = 0; i < previousSpans_.size() && j < spans_.size();) {
            const Span& above = previousSpans_[i];
            const Span& here = spans_[j];
            if (above.left < here.right && here.left < above.right) {
                ++previousMet[i];
                ++met[j];
                partner[j] = int32_t(i);
            }
            if (above.right < here.right)
                ++i;
            else
                ++j;
        }
        goesOn.assign(previousSpans_.size(), false);
        for (size_t j = 0; j < spans_.size(); ++j) {
            Span& here = spans_[j];
            if (met[j] == 1 && previousMet[size_t(partner[j])] == 1) {
                here.outline = previousSpans_[size_t(partner[j])].outline;
                goesOn[size_t(partner[j])] = true;
            } else {
                if (unused.empty()) {
                    unused.push_back(int32_t(building.size()));
                    building.emplace_back();
                }
                here.outline = unused.back();
                unused.pop_back();
                building[size_t(here.outline)].first = r;
            }
        }
        for (size_t i = 0; i < previousSpans_.size(); ++i)
            if (!goesOn[i])
                finish(previousSpans_[i].outline, r - 1);
        for (const Span& here : spans_) {
            building[size_t(here.outline)].lefts.push_back(here.left);
            building[size_t(here.outline)].rights.push_back(here.right);
        }
        std::swap(previousSpans_, spans_);
    }
    for (const Span& above : previousSpans_)
        finish(above.outline, rows - 1);
    return out;
}

std::unique_ptr<Polylines> TessellationBudget::Fit(const Polylines& lines, bool closed, TessWinding rule)
{
    if (FitsBudget(lines, closed))
        return nullptr;
    if (closed) {
        // As many lines as the crossings allow, then fewer until the outlines
        // fit.
        CollectEdges(lines, true);
        double minY = 0, maxY = 0, rise = 0;
        if (!edges_.empty()) {
            minY = maxY = edges_[0].ay;
            for (const Edge& e : edges_) {
                minY = std::min({minY, e.ay, e.by});
                maxY = std::max({maxY, e.ay, e.by});
                rise += std::fabs(e.by - e.ay);
            }
        }
        const double perRow = maxY > minY ? rise / (maxY - minY) : 0.0;
        int rows = kMostRows;
        while (rows > 1 && double(edges_.size()) + perRow * rows > double(kMostCrossings))
            rows /= 2;
        // The points grow about as the lines while the spans stay apart, and
        // faster once they merge: from the first count, aim a little below
        // the limit, then halve the interval between the most lines found
        // to fit and the fewest found not to, until it is within an eighth
        // or the outlines have half the points allowed.
        std::unique_ptr<Polylines> best;
        int fitting = 0, tooMany = 0;
        for (;;) {
            std::unique_ptr<Polylines> sampled = Resample(lines, rule, rows);
            const size_t points = CountPoints(*sampled);
            if (rows == 1 || (points <= kMostPoints && FitsBudget(*sampled, true))) {
                best = std::move(sampled);
                fitting = rows;
                if (tooMany == 0 || points >= kMostPoints / 2)
                    return best;
            } else {
                tooMany = rows;
            }
            if (fitting > 0 && tooMany - fitting <= std::max(1, fitting / 8))
                return best;
            if (fitting > 0)
                rows = (fitting + tooMany) / 2;
            else if (points > kMostPoints)
                rows = std::clamp(int(rows * 0.9 * double(kMostPoints) / double(points)), 1, rows - 1);
            else
                rows /= 2;
        }
    }
    return Thin(lines, closed);
}

std::unique_ptr<Polylines> TessellationBudget::Thin(const Polylines& lines, bool closed)
{
    size_t points = CountPoints(lines);
    auto thinned = std::make_unique<Polylines>();
    for (const auto& line : lines)
        thinned->push_back(std::make_unique<Polyline>(Thinned(*line, closed)));
    for (;;) {
        const size_t left = CountPoints(*thinned);
        if (left == points || FitsBudget(*thinned, closed))
            return thinned;
        points = left;
        for (auto& line : *thinned)
            *line = Thinned(*line, closed);
    }
}

void TessellationBudget::Trim()
{
    FreeLargeArray(edges_);
    FreeLargeArray(starts_);
    FreeLargeArray(ends_);
    FreeLargeArray(sortSpare_);
    FreeLargeArray(cellStarts_);
    FreeLargeArray(cellEdges_);
    FreeLargeArray(visitCells_);
    FreeLargeArray(visitEnds_);
    FreeLargeArray(cellEdgeCopies_);
}

} // namespace zavra::render
