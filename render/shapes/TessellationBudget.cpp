#include "render/shapes/TessellationBudget.h"

#include <algorithm>

namespace zavra::render {
namespace {

struct Edge {
    Vector2<double> a, b;
    double minX, maxX, minY, maxY;
};

std::vector<Edge> EdgesOf(const Polylines& lines, bool closed)
{
    std::vector<Edge> edges;
    for (const auto& line : lines) {
        const size_t n = line->size();
        const size_t count = closed && n > 2 ? n : (n > 0 ? n - 1 : 0);
        for (size_t i = 0; i < count; ++i) {
            const Vector2<double>& a = (*line)[i];
            const Vector2<double>& b = (*line)[(i + 1) % n];
            edges.push_back({a, b, std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y)});
        }
    }
    return edges;
}

double Side(const Vector2<double>& a, const Vector2<double>& b, const Vector2<double>& p)
{
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

// Strictly crossing, so neighbouring edges that share an end do not count.
bool Cross(const Edge& e, const Edge& f)
{
    const double d1 = Side(e.a, e.b, f.a), d2 = Side(e.a, e.b, f.b);
    const double d3 = Side(f.a, f.b, e.a), d4 = Side(f.a, f.b, e.b);
    return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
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

}  // namespace

size_t TessellationBudget::CountPoints(const Polylines& lines)
{
    size_t points = 0;
    for (const auto& line : lines)
        points += line->size();
    return points;
}

uint64_t TessellationBudget::EstimateWork(const Polylines& lines, bool closed, uint64_t limit)
{
    // A sweep over x, as GLU's: each edge meets the edges whose x range it
    // overlaps.
    std::vector<Edge> edges = EdgesOf(lines, closed);
    std::sort(edges.begin(), edges.end(), [](const Edge& e, const Edge& f) { return e.minX < f.minX; });
    uint64_t work = 0;
    for (size_t i = 0; i < edges.size(); ++i) {
        for (size_t j = i + 1; j < edges.size() && edges[j].minX <= edges[i].maxX; ++j) {
            ++work;
            if (edges[j].maxY >= edges[i].minY && edges[j].minY <= edges[i].maxY && Cross(edges[i], edges[j]))
                work += kCrossingWork;
            if (work > limit)
                return work;
        }
    }
    return work;
}

namespace {

size_t CountEdges(const Polylines& lines, bool closed)
{
    size_t edges = 0;
    for (const auto& line : lines) {
        const size_t n = line->size();
        edges += closed && n > 2 ? n : (n > 0 ? n - 1 : 0);
    }
    return edges;
}

bool FitsBudget(const Polylines& lines, bool closed)
{
    // Few edges fit whatever they do: even if every pair overlapped and
    // crossed, the work would stay within the budget. Most shapes end here,
    // without the estimate's sort.
    const uint64_t edges = CountEdges(lines, closed);
    if (edges < (uint64_t{1} << 20) && edges * (edges - (edges > 0 ? 1 : 0)) / 2 * (1 + TessellationBudget::kCrossingWork) <=
        TessellationBudget::kMaxWork)
        return true;
    return TessellationBudget::EstimateWork(lines, closed, TessellationBudget::kMaxWork) <=
           TessellationBudget::kMaxWork;
}

}  // namespace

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

}  // namespace zavra::render
