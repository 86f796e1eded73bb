#include "render/shapes/Tessellator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/Log.h"
#include "render/shapes/PathOffsetter.h"
#include "render/shapes/Shape2D.h"
#include "render/shapes/TessellationBudget.h"

namespace zavra::render {

namespace {

constexpr double kDegenerateArea = 1e-30;
// Polylines are handed to GLU and to the callback as flat (x, y) arrays.
static_assert(sizeof(Vector2<double>) == 2 * sizeof(double));

TessWinding WindingForTag(int32_t tag)
{
    switch (tag) {
    case kWindingNonZero:
        return TessWinding::NonZero;
    case kWindingPositive:
        return TessWinding::Positive;
    case kWindingNegative:
        return TessWinding::Negative;
    default:
        return TessWinding::Odd;
    }
}

// A polyline of three or more points of which some consecutive triple is not
// collinear.
bool HasArea(const Polyline& line)
{
    if (line.size() < 3)
        return false;
    for (size_t i = 0; i + 2 < line.size(); ++i) {
        const Vector2<double>& p0 = line[i];
        const Vector2<double>& p1 = line[i + 1];
        const Vector2<double>& p2 = line[i + 2];
        const double cross = (p2.y - p0.y) * (p1.x - p0.x) - (p1.y - p0.y) * (p2.x - p0.x);
        if (std::fabs(cross) >= kDegenerateArea)
            return true;
    }
    return false;
}

// The stop list of a fill is first read when its triangles are handed over,
// after flattening and GLU; it is a heap block of its own, often not in the
// cache for a shape met once. Asking for it now hides that wait.
void PrefetchStops(const FillStyle& fill)
{
    if (!fill.stops.empty())
        __builtin_prefetch(fill.stops.data());
}

GluTessellator::Contour ContourOf(const Polyline& line)
{
    return GluTessellator::Contour{&line.data()->x, int32_t(line.size())};
}

// Arrays grown beyond this many elements (4 MB of doubles) by one large
// shape are freed rather than kept for the next.
constexpr size_t kKeptScratch = 1 << 19;

template <typename T>
void FreeIfLarge(std::vector<T>& list)
{
    if (list.capacity() > kKeptScratch)
        std::vector<T>().swap(list);
}

} // namespace

struct Tessellator::Scratch {
    std::vector<double> vertices;
    std::vector<int32_t> indices;
    std::vector<GluTessellator::Contour> contours;
    TessellatorPolygons emitted;
    TessellationBudget budget;
    bool lent = false;
};

Tessellator::Scratch& Tessellator::ThreadScratch()
{
    thread_local Scratch kept;
    return kept;
}

// Boundary contours of one closed sub-path, as the first pass returns them.
struct Tessellator::Contours {
    std::vector<double> vertices;
    std::vector<int32_t> elements; // (first, count) pairs
    int32_t Count() const { return int32_t(elements.size() / 2); }
};

void* Tessellator::SystemAllocate(void*, uint32_t size) { return std::malloc(size); }

void Tessellator::SystemRelease(void*, void* block) { std::free(block); }

Tessellator::Tessellator(Callback* callback_, AllocateFn allocate_, ReleaseFn release_, void* userData_)
    : callback(callback_), allocate(allocate_), release(release_), userData(userData_)
{
    Scratch& kept = ThreadScratch();
    if (!kept.lent) {
        kept.lent = true;
        scratch = &kept;
    } else {
        ownScratch = std::make_unique<Scratch>();
        scratch = ownScratch.get();
    }
}

Tessellator::~Tessellator()
{
    if (ownScratch)
        return;
    FreeIfLarge(scratch->vertices);
    FreeIfLarge(scratch->indices);
    FreeIfLarge(scratch->contours);
    scratch->budget.Trim();
    scratch->lent = false;
}

GluTessellator* Tessellator::Tess()
{
    if (!tess) {
        tess.emplace(allocate, release, userData);
        if (!tess->IsValid())
            tess.reset();
    }
    return tess ? &*tess : nullptr;
}

void Tessellator::CheckTess()
{
    if (tess && !tess->IsValid())
        tess.reset();
}

double Tessellator::StrokeScaleFactor(const SubPath& subPath)
{
    const double w = subPath.stroke.width;
    if (w <= 1.0)
        return 1.0;
    const Rectangle bounds = subPath.GetBounds();
    if (bounds.width * bounds.height == 0.0)
        return 1.0;
    return std::clamp(1.0 + 2.0 * w / std::max(bounds.width, bounds.height), 1.0, 10.0);
}

bool Tessellator::Tessellate(const Shape2D* shape, double approximationScale)
{
    if (!shape)
        return false;
    pointsBefore = pointsAfter = 0;
    for (const SubPath& sub : shape->GetSubPaths()) {
        if (!Tess())
            return false;
        if (sub.IsEmpty())
            continue;
        double s = approximationScale;
        if (sub.stroke.IsDrawn())
            s *= StrokeScaleFactor(sub);
        if (sub.closed)
            TessellateClosed(sub, s);
        else
            TessellateOpen(sub, s);
    }
    tess.reset();
    if (pointsBefore != 0)
        Log(kLogWarn, "zavra_log:render",
            StringFormat("Tessellator: detail reduced from %d points to outlines of %d at scale %g to bound the tessellation",
                         int64_t(pointsBefore), int64_t(pointsAfter), approximationScale));
    return true;
}

const Polylines& Tessellator::WithinBudget(const Polylines& lines, bool closed, TessWinding rule,
                                           std::unique_ptr<Polylines>& thinned)
{
    thinned = scratch->budget.Fit(lines, closed, rule);
    if (!thinned)
        return lines;
    const size_t before = TessellationBudget::CountPoints(lines);
    const size_t after = TessellationBudget::CountPoints(*thinned);
    // Open polylines that thinning could not shorten go as they are; closed
    // ones are always redrawn.
    if (!closed && after == before)
        return lines;
    pointsBefore += before;
    pointsAfter += after;
    return *thinned;
}

void Tessellator::TessellateClosed(const SubPath& subPath, double scale)
{
    const bool stroked = subPath.stroke.IsDrawn();
    if (!stroked && !subPath.fill.HasPaint())
        return;
    PrefetchStops(subPath.fill);
    PathFlattener flattener(subPath);
    flattener.Flatten(scale);
    const TessWinding rule = WindingForTag(subPath.subPathTag);
    std::unique_ptr<Polylines> thinned;
    std::vector<GluTessellator::Contour>& input = scratch->contours;
    input.clear();
    for (const auto& line : WithinBudget(flattener.Polylines(), true, rule, thinned))
        if (HasArea(*line))
            input.push_back(ContourOf(*line));
    if (!stroked || thinned) {
        // A fill alone needs no boundary: GLU triangulates the region the
        // sub-path's rule fills straight from its polylines, in one pass.
        if (subPath.fill.HasPaint())
            FillRegion(input, rule, subPath.fill);
        if (stroked)
            StrokeReduced(flattener.Polylines(), rule, subPath.stroke, scale);
        return;
    }

    // The stroke follows the boundary of the filled region, so it is made
    // first and the fill triangulates it.
    Contours contours;
    if (!input.empty() && Tess()) {
        Tess()->BoundaryContours(input, rule, contours.vertices, contours.elements);
        CheckTess();
    }
    if (subPath.fill.HasPaint())
        FillContours(contours, subPath.fill);
    StrokeBoundary(contours, subPath.stroke, scale);
}

void Tessellator::StrokeReduced(const Polylines& lines, TessWinding rule, const StrokeStyle& stroke, double scale)
{
    // Past the budget the fill is redrawn as bands; stroking their
    // outlines would draw a seam across the fill wherever two bands meet.
    // The stroke follows the boundary of the region the shape's own
    // outline fills instead, with fewer points.
    const std::unique_ptr<Polylines> outline = scratch->budget.Thin(lines, true);
    std::vector<GluTessellator::Contour> input;
    for (const auto& line : *outline)
        if (HasArea(*line))
            input.push_back(ContourOf(*line));
    Contours contours;
    if (!input.empty() && Tess()) {
        Tess()->BoundaryContours(input, rule, contours.vertices, contours.elements);
        CheckTess();
    }
    StrokeBoundary(contours, stroke, scale);
}

void Tessellator::StrokeBoundary(const Contours& contours, const StrokeStyle& stroke, double scale)
{
    PathOffsetter offsetter(scale);
    const ContourSet set{contours.vertices.data(), contours.elements.data(), contours.Count()};
    FillOutline(offsetter.StrokeContours(set, stroke), stroke);
}

void Tessellator::TessellateOpen(const SubPath& subPath, double scale)
{
    if (!subPath.stroke.IsDrawn())
        return; // open sub-paths are never filled
    PathFlattener flattener(subPath);
    if (flattener.Flatten(scale) == 0)
        return;
    if (subPath.stroke.width == 0.0) {
        EmitLines(flattener.Polylines(), false, subPath.stroke.fill);
        return;
    }
    PathOffsetter offsetter(scale);
    FillOutline(offsetter.StrokePolylines(flattener.Polylines(), subPath.stroke), subPath.stroke);
}

void Tessellator::FillContours(const Contours& contours, const FillStyle& fill)
{
    std::vector<GluTessellator::Contour> input;
    input.reserve(size_t(contours.Count()));
    for (int32_t c = 0; c < contours.Count(); ++c)
        input.push_back({contours.vertices.data() + 2 * contours.elements[2 * c], contours.elements[2 * c + 1]});
    // The boundary contours are wound +1 inside and never overlap, so the
    // region is exactly what non-zero fills. Refilling with the sub-path's own
    // rule would lose the negative rule's region entirely.
    FillRegion(input, TessWinding::NonZero, fill);
}

void Tessellator::FillRegion(const std::vector<GluTessellator::Contour>& input, TessWinding rule,
                             const FillStyle& fill)
{
    if (input.empty() || !Tess())
        return;
    const bool ok = Tess()->Triangles(input, rule, scratch->vertices, scratch->indices);
    CheckTess();
    if (ok)
        EmitTriangles(scratch->vertices, scratch->indices, fill);
}

void Tessellator::FillOutline(const std::vector<std::unique_ptr<Polyline>>& outline, const StrokeStyle& stroke)
{
    if (outline.empty())
        return;
    if (stroke.width == 0.0) {
        EmitLines(outline, true, stroke.fill);
        return;
    }
    std::unique_ptr<Polylines> thinned;
    std::vector<GluTessellator::Contour> input;
    for (const auto& polygon : WithinBudget(outline, true, TessWinding::Odd, thinned))
        if (!polygon->empty())
            input.push_back(ContourOf(*polygon));
    FillRegion(input, TessWinding::Odd, stroke.fill);
}

void Tessellator::EmitTriangles(const std::vector<double>& vertices, const std::vector<int32_t>& indices,
                                const FillStyle& fill)
{
    TessellatorPolygons& set = scratch->emitted;
    set.vertices = vertices.data();
    set.indices = indices.data();
    set.vertexCount = int32_t(vertices.size() / 2);
    set.elementCount = int32_t(indices.size() / 3);
    set.indexCount = int32_t(indices.size());
    set.primitive = TessellatorPolygons::kTriangles;
    set.fill = fill;
    callback->OnPolygons(set);
}

void Tessellator::EmitLines(const std::vector<std::unique_ptr<Polyline>>& lines, bool closed, const FillStyle& fill)
{
    for (const auto& line : lines) {
        const int32_t n = int32_t(line->size());
        if (n == 0)
            continue;
        std::vector<int32_t> indices;
        for (int32_t i = 0; i + 1 < n; ++i) {
            indices.push_back(i);
            indices.push_back(i + 1);
        }
        if (closed) {
            indices.push_back(n - 1);
            indices.push_back(0);
        }
        TessellatorPolygons& set = scratch->emitted;
        set.vertices = &line->data()->x;
        set.indices = indices.data();
        set.vertexCount = n;
        set.elementCount = int32_t(indices.size() / 2);
        set.indexCount = int32_t(indices.size());
        set.primitive = TessellatorPolygons::kLines;
        set.fill = fill;
        callback->OnPolygons(set);
    }
}

} // namespace zavra::render
