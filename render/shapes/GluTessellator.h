#pragma once

// One GLU polygon tessellator: boundary contours of a region under a winding
// rule, and triangulations of contours. Vertex records handed to GLU map
// back to indices in our own arrays; vertices GLU creates at intersections
// live in the pass (the first few) and then in blocks from the given allocator.

#include <cstdint>
#include <vector>

struct GLUtesselator;

namespace zavra::render {

// Windings are counted with counter-clockwise contours (positive area with x
// to the right and y up) as +1, whatever the shape's dominant direction.
enum class TessWinding { Odd, NonZero, Positive, Negative, AbsGeqTwo };

class GluTessellator {
public:
    using AllocateFn = void* (*)(void* userData, uint32_t size);
    using ReleaseFn = void (*)(void* userData, void* block);

    struct Contour {
        const double* xy = nullptr; // count (x, y) pairs
        int32_t count = 0;
    };

    GluTessellator(AllocateFn allocate, ReleaseFn release, void* userData);
    ~GluTessellator();
    GluTessellator(const GluTessellator&) = delete;
    GluTessellator& operator=(const GluTessellator&) = delete;

    // False when GLU could not create its tessellator.
    bool IsValid() const { return tess != nullptr; }

    // The boundary of the region the rule fills, as non-overlapping contours
    // wound +1 inside: vertices as (x, y) pairs, contours as (first, count).
    bool BoundaryContours(const std::vector<Contour>& contours, TessWinding rule, std::vector<double>& vertices,
                          std::vector<int32_t>& elements);
    // Triangles of the region the rule fills; vertices are those used, in
    // order of first use.
    bool Triangles(const std::vector<Contour>& contours, TessWinding rule, std::vector<double>& vertices,
                   std::vector<int32_t>& indices);

    // State shared with GLU's callbacks during one pass.
    struct Pass;
    struct PassVertexRecord {
        double coords[3];
        int32_t outIndex; // -1 until emitted
    };
    // What the GLU object was last set to; -1 before it is set.
    struct PassSettings {
        int32_t rule = -1;
        int32_t boundary = -1;
    };

private:
    bool Run(Pass& pass, const std::vector<Contour>& contours, TessWinding rule);

    GLUtesselator* tess = nullptr;
    PassSettings settings;
    // The vertex records of the current pass; GLU points into them until the
    // polygon ends. Kept between passes so that their memory is reused.
    std::vector<PassVertexRecord> records;
    AllocateFn allocate;
    ReleaseFn release;
    void* userData;
};

} // namespace zavra::render
