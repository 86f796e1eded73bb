#include "render/shapes/GluTessellator.h"

#include <GL/glu.h>

#include <cstring>
#include <type_traits>
#include <utility>

namespace zavra::render {

namespace {

using PassVertex = GluTessellator::PassVertexRecord;
static_assert(std::is_same_v<GLdouble, double>);

// Vertices GLU creates where edges cross: the first few in the pass itself,
// then in blocks of this many from the allocator. Most shapes make a few such
// vertices or none, so most passes take no block (nor a list of blocks).
constexpr uint32_t kCombineBlockVertices = 256;
constexpr uint32_t kInlineCombineVertices = 16;

GLenum GluRule(TessWinding rule)
{
    switch (rule) {
    case TessWinding::NonZero:
        return GLU_TESS_WINDING_NONZERO;
    case TessWinding::Positive:
        return GLU_TESS_WINDING_POSITIVE;
    case TessWinding::Negative:
        return GLU_TESS_WINDING_NEGATIVE;
    case TessWinding::AbsGeqTwo:
        return GLU_TESS_WINDING_ABS_GEQ_TWO;
    case TessWinding::Odd:
        break;
    }
    return GLU_TESS_WINDING_ODD;
}

// A finished tessellator's GLU object and vertex records wait here for the
// next one on the same thread: a shape of a few points would otherwise pay
// more for making and freeing them than for its triangles. Moved out while in
// use, so a tessellator made inside another's callback simply makes its own.
struct Spare {
    GLUtesselator* tess = nullptr;
    GluTessellator::PassSettings settings;
    std::vector<GluTessellator::PassVertexRecord> records;
    ~Spare()
    {
        if (tess)
            gluDeleteTess(tess);
    }
};
thread_local Spare spare;
// Records beyond this (2 MB) are freed rather than kept for the next shape.
constexpr size_t kSpareRecords = 65536;

} // namespace

struct GluTessellator::Pass {
    GluTessellator* owner = nullptr;
    bool boundary = false;
    bool failed = false;
    std::vector<void*> combineBlocks; // from the allocator, after the inline ones
    PassVertex* combineBlock = nullptr; // the block being filled
    uint32_t combineUsed = 0;
    uint32_t combineBlockSize = 0; // vertices in the current block
    PassVertex inlineCombine[kInlineCombineVertices];
    std::vector<double>* vertices = nullptr;
    std::vector<int32_t>* elements = nullptr;
    int32_t contourFirst = 0;

    ~Pass()
    {
        for (void* block : combineBlocks)
            owner->release(owner->userData, block);
    }

    PassVertex* NewCombineVertex()
    {
        if (!combineBlock) {
            combineBlock = inlineCombine;
            combineBlockSize = kInlineCombineVertices;
        } else if (combineUsed == combineBlockSize) {
            void* block = owner->allocate(owner->userData, uint32_t(kCombineBlockVertices * sizeof(PassVertex)));
            if (!block)
                return nullptr;
            combineBlocks.push_back(block);
            combineBlock = static_cast<PassVertex*>(block);
            combineUsed = 0;
            combineBlockSize = kCombineBlockVertices;
        }
        return combineBlock + combineUsed++;
    }

    void Emit(PassVertex* v)
    {
        if (boundary || v->outIndex < 0) {
            v->outIndex = int32_t(vertices->size() / 2);
            vertices->push_back(v->coords[0]);
            vertices->push_back(v->coords[1]);
        }
        if (!boundary)
            elements->push_back(v->outIndex);
    }

    static void GLAPIENTRY OnBegin(GLenum, void* data)
    {
        Pass* pass = static_cast<Pass*>(data);
        pass->contourFirst = int32_t(pass->vertices->size() / 2);
    }
    static void GLAPIENTRY OnVertex(void* vertex, void* data)
    {
        static_cast<Pass*>(data)->Emit(static_cast<PassVertex*>(vertex));
    }
    static void GLAPIENTRY OnEnd(void* data)
    {
        Pass* pass = static_cast<Pass*>(data);
        if (pass->boundary) {
            const int32_t count = int32_t(pass->vertices->size() / 2) - pass->contourFirst;
            pass->elements->push_back(pass->contourFirst);
            pass->elements->push_back(count);
        }
    }
    // Registering it makes GLU emit plain triangles (no fans or strips).
    static void GLAPIENTRY OnEdgeFlag(GLboolean, void*) {}
    static void GLAPIENTRY OnCombine(GLdouble coords[3], void*[4], GLfloat[4], void** out, void* data)
    {
        Pass* pass = static_cast<Pass*>(data);
        PassVertex* v = pass->NewCombineVertex();
        if (!v) {
            pass->failed = true;
            *out = nullptr;
            return;
        }
        v->coords[0] = coords[0];
        v->coords[1] = coords[1];
        v->coords[2] = 0.0;
        v->outIndex = -1;
        *out = v;
    }
    static void GLAPIENTRY OnError(GLenum, void* data) { static_cast<Pass*>(data)->failed = true; }
};

GluTessellator::GluTessellator(AllocateFn allocate_, ReleaseFn release_, void* userData_)
    : allocate(allocate_), release(release_), userData(userData_)
{
    records = std::move(spare.records);
    tess = std::exchange(spare.tess, nullptr);
    if (tess) {
        settings = spare.settings;
        return; // set up as below by the tessellator that left it
    }
    tess = gluNewTess();
    if (!tess)
        return;
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(&Pass::OnBegin));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(&Pass::OnVertex));
    gluTessCallback(tess, GLU_TESS_END_DATA, reinterpret_cast<_GLUfuncptr>(&Pass::OnEnd));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(&Pass::OnCombine));
    gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<_GLUfuncptr>(&Pass::OnError));
    // A fixed normal: otherwise GLU turns the shape so that its area is
    // positive, and the positive and negative rules would depend on the
    // shape's dominant direction.
    gluTessNormal(tess, 0.0, 0.0, 1.0);
}

GluTessellator::~GluTessellator()
{
    if (tess && !spare.tess) {
        spare.tess = tess;
        spare.settings = settings;
        if (records.capacity() <= kSpareRecords)
            spare.records = std::move(records);
    } else if (tess) {
        gluDeleteTess(tess);
    }
}

bool GluTessellator::Run(Pass& pass, const std::vector<Contour>& contours, TessWinding rule)
{
    if (!tess)
        return false;
    // Set only when they change: most shapes ask for what the last one did.
    const PassSettings wanted{int32_t(rule), pass.boundary ? 1 : 0};
    if (wanted.rule != settings.rule)
        gluTessProperty(tess, GLU_TESS_WINDING_RULE, GluRule(rule));
    if (wanted.boundary != settings.boundary) {
        gluTessProperty(tess, GLU_TESS_BOUNDARY_ONLY, pass.boundary ? GL_TRUE : GL_FALSE);
        gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA,
                        pass.boundary ? nullptr : reinterpret_cast<_GLUfuncptr>(&Pass::OnEdgeFlag));
    }
    settings = wanted;
    size_t total = 0;
    for (const Contour& c : contours)
        total += size_t(c.count > 0 ? c.count : 0);
    // GLU keeps pointers to the records until the polygon ends: no reallocation.
    records.resize(total);
    gluTessBeginPolygon(tess, &pass);
    size_t next = 0;
    for (const Contour& c : contours) {
        if (c.count <= 0)
            continue;
        gluTessBeginContour(tess);
        for (int32_t k = 0; k < c.count; ++k) {
            PassVertex& v = records[next++];
            v.coords[0] = c.xy[2 * k];
            v.coords[1] = c.xy[2 * k + 1];
            v.coords[2] = 0.0;
            v.outIndex = -1;
            gluTessVertex(tess, v.coords, &v);
        }
        gluTessEndContour(tess);
    }
    gluTessEndPolygon(tess);
    if (pass.failed) {
        // GLU's state after an error is not to be trusted: start afresh.
        gluDeleteTess(tess);
        tess = nullptr;
        settings = {};
        return false;
    }
    return true;
}

bool GluTessellator::BoundaryContours(const std::vector<Contour>& contours, TessWinding rule,
                                      std::vector<double>& vertices, std::vector<int32_t>& elements)
{
    vertices.clear();
    elements.clear();
    Pass pass;
    pass.owner = this;
    pass.boundary = true;
    pass.vertices = &vertices;
    pass.elements = &elements;
    if (!Run(pass, contours, rule)) {
        vertices.clear();
        elements.clear();
        return false;
    }
    return true;
}

bool GluTessellator::Triangles(const std::vector<Contour>& contours, TessWinding rule, std::vector<double>& vertices,
                               std::vector<int32_t>& indices)
{
    vertices.clear();
    indices.clear();
    Pass pass;
    pass.owner = this;
    pass.vertices = &vertices;
    pass.elements = &indices;
    // Enough for the usual case (no new vertices; a triangle per point).
    size_t points = 0;
    for (const Contour& c : contours)
        points += size_t(c.count > 0 ? c.count : 0);
    vertices.reserve(2 * points);
    indices.reserve(3 * points);
    if (!Run(pass, contours, rule) || indices.size() % 3 != 0) {
        vertices.clear();
        indices.clear();
        return false;
    }
    return true;
}

} // namespace zavra::render
