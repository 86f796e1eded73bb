#pragma once

// Turns a Shape2D into sets of triangles and line segments at an
// approximation scale, each set with the fill it is drawn with.
//
// Per sub-path, in order: at most one triangle set for the fill, then one
// triangle set for the stroke outline or one line set per hairline.

#include <cstdint>
#include <memory>
#include <optional>

#include "render/shapes/FillStyle.h"
#include "render/shapes/GluTessellator.h"
#include "render/shapes/PathFlattener.h"
#include "render/shapes/TessellationBudget.h"

namespace zavra::render {

class Shape2D;
class SubPath;
class StrokeStyle;

// One set, valid only during the callback.
struct TessellatorPolygons {
    enum Primitive : int32_t { kLines = 3, kTriangles = 4 };

    const double* vertices = nullptr; // vertexCount (x, y) pairs
    const int32_t* indices = nullptr;
    int32_t vertexCount = 0;
    int32_t elementCount = 0;
    int32_t indexCount = 0; // 3 or 2 per element
    int32_t primitive = kTriangles;
    FillStyle fill;
};

class Tessellator {
public:
    class Callback {
    public:
        virtual ~Callback() = default;
        virtual void OnPolygons(const TessellatorPolygons& polygons) = 0;
    };

    using AllocateFn = GluTessellator::AllocateFn;
    using ReleaseFn = GluTessellator::ReleaseFn;

    // The allocator serves the vertices created where edges cross, beyond
    // the first few of each pass.
    Tessellator(Callback* callback, AllocateFn allocate, ReleaseFn release, void* userData);
    ~Tessellator();

    // False only for a null shape or when no tessellator could be created;
    // true even when nothing was produced. Every GLU call is kept within
    // TessellationBudget: a shape too complex for it loses detail at this
    // scale, and one WARN line says so.
    bool Tessellate(const Shape2D* shape, double approximationScale);

    // Thick strokes are flattened finer: 1 + 2·width / max(width, height)
    // of the sub-path's bounds, within [1, 10]; 1 for widths up to 1.
    static double StrokeScaleFactor(const SubPath& subPath);

    // malloc and free, for callers without an allocator of their own.
    static void* SystemAllocate(void* userData, uint32_t size);
    static void SystemRelease(void* userData, void* block);

private:
    struct Contours;
    void TessellateClosed(const SubPath& subPath, double scale);
    void TessellateOpen(const SubPath& subPath, double scale);
    void FillContours(const Contours& contours, const FillStyle& fill);
    // Strokes the boundary contours of a filled region.
    void StrokeBoundary(const Contours& contours, const StrokeStyle& stroke, double scale);
    // Strokes a closed sub-path whose polylines are past the budget along
    // its own outline with less detail.
    void StrokeReduced(const Polylines& lines, TessWinding rule, const StrokeStyle& stroke, double scale);
    // Triangulates the region the rule fills and sends it as one set.
    void FillRegion(const std::vector<GluTessellator::Contour>& input, TessWinding rule, const FillStyle& fill);
    void FillOutline(const std::vector<std::unique_ptr<Polyline>>& outline, const StrokeStyle& stroke);
    void EmitLines(const std::vector<std::unique_ptr<Polyline>>& lines, bool closed, const FillStyle& fill);
    void EmitTriangles(const std::vector<double>& vertices, const std::vector<int32_t>& indices,
                       const FillStyle& fill);
    // The polylines, or copies with less detail that `rule` fills alike
    // (kept in `thinned`) when they would exceed the budget of one GLU call;
    // the points are counted for the log.
    const Polylines& WithinBudget(const Polylines& lines, bool closed, TessWinding rule,
                                  std::unique_ptr<Polylines>& thinned);
    GluTessellator* Tess();
    // Drops a tessellator that failed; the next use creates a new one.
    void CheckTess();

    // Held in place: a shape of a few points would otherwise pay a heap
    // block for it (its GLU object is reused from thread to shape anyway).
    std::optional<GluTessellator> tess;
    // Output arrays of the last triangulation, the contour list and the set
    // handed to the callback (its fill assigned into, so the stops' block is
    // reused), kept from set to set and from shape to shape: borrowed from
    // the thread while this tessellator lives. One made inside another's
    // callback gets its own.
    struct Scratch;
    static Scratch& ThreadScratch();
    Scratch* scratch = nullptr;
    std::unique_ptr<Scratch> ownScratch;
    Callback* callback;
    AllocateFn allocate;
    ReleaseFn release;
    void* userData;
    // Points of the polylines thinned during one Tessellate, before and after.
    size_t pointsBefore = 0;
    size_t pointsAfter = 0;
};

} // namespace zavra::render
