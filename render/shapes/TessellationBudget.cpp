#include "render/shapes/TessellationBudget.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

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

std::unique_ptr<Polylines> TessellationBudget::Fit(const Polylines& lines, bool closed)
{
    if (FitsBudget(lines, closed))
        return nullptr;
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
