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

GluTessellator::Contour ContourOf(const Polyline& line)
{
    return GluTessellator::Contour{&line.data()->x, int32_t(line.size())};
}

} // namespace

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
}

Tessellator::~Tessellator() = default;

GluTessellator* Tessellator::Tess()
{
    if (!tess) {
        tess = std::make_unique<GluTessellator>(allocate, release, userData);
        if (!tess->IsValid())
            tess.reset();
    }
    return tess.get();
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
            StringFormat("Tessellator: detail reduced from %d to %d points at scale %g to bound the tessellation",
                         int64_t(pointsBefore), int64_t(pointsAfter), approximationScale));
    return true;
}

const Polylines& Tessellator::WithinBudget(const Polylines& lines, bool closed, std::unique_ptr<Polylines>& thinned)
{
    thinned = TessellationBudget::Fit(lines, closed);
    const size_t before = TessellationBudget::CountPoints(lines);
    const size_t after = thinned ? TessellationBudget::CountPoints(*thinned) : before;
    if (after == before)
        return lines;
    pointsBefore += before;
    pointsAfter += after;
    return *thinned;
}

void Tessellator::TessellateClosed(const SubPath& subPath, double scale)
{
    PathFlattener flattener(subPath);
    flattener.Flatten(scale);
    std::unique_ptr<Polylines> thinned;
    std::vector<GluTessellator::Contour> input;
    for (const auto& line : WithinBudget(flattener.Polylines(), true, thinned))
        if (HasArea(*line))
            input.push_back(ContourOf(*line));

    Contours contours;
    if (!input.empty() && Tess()) {
        Tess()->BoundaryContours(input, WindingForTag(subPath.subPathTag), contours.vertices, contours.elements);
        CheckTess();
    }
    if (subPath.fill.HasPaint())
        FillContours(contours, subPath.fill);
    if (subPath.stroke.IsDrawn()) {
        PathOffsetter offsetter(scale);
        const ContourSet set{contours.vertices.data(), contours.elements.data(), contours.Count()};
        FillOutline(offsetter.StrokeContours(set, subPath.stroke), subPath.stroke);
    }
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
    if (contours.Count() == 0 || !Tess())
        return;
    std::vector<GluTessellator::Contour> input;
    input.reserve(size_t(contours.Count()));
    for (int32_t c = 0; c < contours.Count(); ++c)
        input.push_back({contours.vertices.data() + 2 * contours.elements[2 * c], contours.elements[2 * c + 1]});
    // The boundary contours are wound +1 inside and never overlap, so the
    // region is exactly what non-zero fills. Refilling with the sub-path's own
    // rule would lose the negative rule's region entirely.
    std::vector<double> vertices;
    std::vector<int32_t> indices;
    const bool ok = Tess()->Triangles(input, TessWinding::NonZero, vertices, indices);
    CheckTess();
    if (ok)
        EmitTriangles(vertices, indices, fill);
}

void Tessellator::FillOutline(const std::vector<std::unique_ptr<Polyline>>& outline, const StrokeStyle& stroke)
{
    if (outline.empty())
        return;
    if (stroke.width == 0.0) {
        EmitLines(outline, true, stroke.fill);
        return;
    }
    if (!Tess())
        return;
    std::unique_ptr<Polylines> thinned;
    std::vector<GluTessellator::Contour> input;
    for (const auto& polygon : WithinBudget(outline, true, thinned))
        if (!polygon->empty())
            input.push_back(ContourOf(*polygon));
    std::vector<double> vertices;
    std::vector<int32_t> indices;
    const bool ok = Tess()->Triangles(input, TessWinding::Odd, vertices, indices);
    CheckTess();
    if (ok)
        EmitTriangles(vertices, indices, stroke.fill);
}

void Tessellator::EmitTriangles(const std::vector<double>& vertices, const std::vector<int32_t>& indices,
                                const FillStyle& fill)
{
    TessellatorPolygons set;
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
        TessellatorPolygons set;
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
