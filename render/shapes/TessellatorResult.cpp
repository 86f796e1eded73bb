/*
 * Gathers triangle and line sets into one mesh of float32 vertices and 16-bit indices, divided
 * into batches of one fill and primitive. OnPolygons drops malformed sets; then Append adds the
 * set, joining the last batch where it can, or Split deals it into new batches and hands elements
 * that fit none back to OnPolygons. Indices count from their batch's firstVertex, which keeps them
 * small however far the mesh grows. Serialize builds its stream once and keeps it, so sets must
 * come first; Read takes the same fields in the same order.
 */
#include "render/shapes/TessellatorResult.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/Log.h"
#include "foundation/MemoryStream.h"
#include "render/shapes/CheckedReads.h"

namespace zavra::render {

namespace {

constexpr const char* kLogTag = "zavra_log:render";
constexpr int32_t kStreamCapacity = 1024;
constexpr int32_t kStreamGrowth = 16384;
// fill (52 + stops) + primitive 1 + bounds 32 + three uint32 12.
constexpr uint32_t kBatchFixedBytes = 52 + 1 + 32 + 12;

#if defined(__SSE2__)
// a where the mask is set, b elsewhere.
__m128d Select(__m128d mask, __m128d a, __m128d b) { return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b)); }
#endif

// Trusts the set's own counts when they divide evenly (12 indices for 4 elements give 3) and falls
// back on the primitive otherwise, which also avoids dividing by a zero elementCount.
int32_t IndicesPerElement(const TessellatorPolygons& set)
{
    if (set.elementCount > 0 && set.indexCount % set.elementCount == 0)
        return set.indexCount / set.elementCount;
    return set.primitive == TessellatorPolygons::kLines ? 2 : 3;
}

} // namespace

TessellatorResult::TessellatorResult(int32_t maxVertices_) : maxVertices(maxVertices_) {}

TessellatorResult::TessellatorResult(const void* data, uint32_t size)
{
    if (!Read(data, size)) {
        Log(kLogError, kLogTag, "TessellatorResult: the byte form is truncated or inconsistent; result left empty");
        // Read fills the mesh and batches as it goes, so a failure halfway leaves parts behind
        // that have to be dropped here.
        mesh = MeshData(8, 0, 0);
        batches.clear();
    }
}

TessellatorResult::~TessellatorResult() = default;
TessellatorResult::TessellatorResult(TessellatorResult&&) noexcept = default;
TessellatorResult& TessellatorResult::operator=(TessellatorResult&&) noexcept = default;

void TessellatorResult::OnPolygons(const TessellatorPolygons& set)
{
    const int32_t n = set.vertexCount, m = set.indexCount;
    if (n <= 0 || m <= 0 || !set.vertices || !set.indices)
        return;
    // A malformed set would index outside its own vertices. Checked whole,
    // without a branch per index, so that the check runs several at a time.
    bool outside = false;
    // The cast turns a negative index into a huge one, so a single comparison catches both ends of
    // the range.
    for (int32_t k = 0; k < m; ++k)
        outside |= uint32_t(set.indices[k]) >= uint32_t(n);
    if (outside)
        return;
    const int32_t primitive =
        set.primitive == TessellatorPolygons::kLines ? TessellatorBatch::kLines : TessellatorBatch::kTriangles;
    // Only the last batch is a candidate for joining, so batches stay in the order in which their
    // sets arrived.
    const bool sameKey = !batches.empty() && batches.back().primitive == primitive && batches.back().fill == set.fill;
    // Vertices the last batch already spans, which the new set's indices have to skip. With a
    // limit of 100, a batch starting at vertex 40 and 110 vertices in the mesh, this is 70: a set
    // of 29 still joins, one of 30 goes to Split.
    const int64_t already = sameKey ? int64_t(VertexCount()) - batches.back().firstVertex : 0;
    if (already + n < maxVertices)
        Append(set, primitive, sameKey);
    else
        Split(set, primitive);
}

// Appends vertices begin to end - 1 as float32 pairs and returns their bounds, computed from the
// doubles. The range must not be empty, because the bounds start from its first vertex; OnPolygons
// refuses empty sets and Split's chunks hold at least one vertex each.
Rectangle TessellatorResult::AppendVertices(const double* xy, int32_t begin, int32_t end)
{
    const size_t old = mesh.vertexBytes.size();
    mesh.vertexBytes.resize(old + size_t(end - begin) * 8);
    // Taken after the resize, which may move the buffer.
    float* out = reinterpret_cast<float*>(mesh.vertexBytes.data() + old);
    Rectangle bounds(xy[2 * begin], xy[2 * begin + 1], 0.0, 0.0);
#if defined(__SSE2__)
    // Rectangle::ExpandToInclude step for step, x and y side by side and with
    // selections instead of branches (a polygon's vertices turn the bounds'
    // branches into guesses): the same operations, so the same bits.
    __m128d corner = _mm_loadu_pd(&bounds.x);
    __m128d size = _mm_setzero_pd();
    for (int32_t i = begin; i < end; ++i) {
        const __m128d p = _mm_loadu_pd(xy + 2 * i);
        _mm_storel_pi(reinterpret_cast<__m64*>(out), _mm_cvtpd_ps(p));
        out += 2;
        const __m128d before = _mm_cmpgt_pd(corner, p);
        // Moving the corner down must leave the far edge in place, so the size grows by the
        // distance moved, using the corner before the next line changes it. Corner 2 and size 3
        // with a point at 1 become corner 1 and size 4, still ending at 5.
        size = Select(before, _mm_add_pd(size, _mm_sub_pd(corner, p)), size);
        corner = Select(before, p, corner);
        const __m128d beyond = _mm_cmpgt_pd(p, _mm_add_pd(corner, size));
        size = Select(beyond, _mm_sub_pd(p, corner), size);
    }
    double c[2], s[2];
    _mm_storeu_pd(c, corner);
    _mm_storeu_pd(s, size);
    bounds = Rectangle(c[0], c[1], s[0], s[1]);
#else
    for (int32_t i = begin; i < end; ++i) {
        *out++ = float(xy[2 * i]);
        *out++ = float(xy[2 * i + 1]);
        bounds.ExpandToInclude(Vector2<double>(xy[2 * i], xy[2 * i + 1]));
    }
#endif
    return bounds;
}

void TessellatorResult::AppendIndices(const std::vector<uint16_t>& indices)
{
    const size_t old = mesh.indexBytes.size();
    mesh.indexBytes.resize(old + indices.size() * 2);
    std::memcpy(mesh.indexBytes.data() + old, indices.data(), indices.size() * 2);
}

// Adds a whole set whose vertices fit one batch, either the last one (sameKey) or a new one.
void TessellatorResult::Append(const TessellatorPolygons& set, int32_t primitive, bool sameKey)
{
    // Both counts are read before anything is appended, since they are where this set's vertices
    // and indices begin.
    const uint32_t V = VertexCount();
    const uint32_t I = IndexCount();
    const Rectangle bounds = AppendVertices(set.vertices, 0, set.vertexCount);
    if (sameKey) {
        batches.back().bounds.ExpandToInclude(bounds);
    } else {
        // A batch of the same key already has this fill and primitive.
        batches.push_back(TessellatorBatch{set.fill, primitive, bounds, V, I, 0});
    }
    TessellatorBatch& last = batches.back();
    last.indexCount += uint32_t(set.indexCount);
    const size_t old = mesh.indexBytes.size();
    mesh.indexBytes.resize(old + size_t(set.indexCount) * 2);
    uint8_t* out = mesh.indexBytes.data() + old;
    for (int32_t k = 0; k < set.indexCount; ++k) {
        // Shifts the index from the set's numbering to the batch's. For a batch starting at vertex
        // 100 and a set appended at 160, index 5 is stored as 65.
        const uint16_t index = uint16_t(V + uint32_t(set.indices[k]) - last.firstVertex);
        std::memcpy(out + 2 * k, &index, 2);
    }
}

// Cuts the vertices into runs of maxVertices and gives each run that holds whole elements a batch
// of its own. A set smaller than the limit that merely overflows the last batch makes one run, so
// it moves whole into a new batch.
void TessellatorResult::Split(const TessellatorPolygons& set, int32_t primitive)
{
    const int32_t M = maxVertices;
    const int32_t n = set.vertexCount;
    // Rounded up: 250 vertices with a limit of 100 make runs starting at 0, 100 and 200, the last
    // one of 50.
    const int32_t chunkCount = (n + M - 1) / M;
    const int32_t e = IndicesPerElement(set);
    std::vector<std::vector<uint16_t>> chunks(static_cast<size_t>(chunkCount));
    std::vector<int32_t> leftover;
    // Indices at the end that do not make up a complete element are dropped.
    for (int32_t k = 0; k + e <= set.indexCount; k += e) {
        const int32_t c = set.indices[k] / M;
        bool oneChunk = true;
        for (int32_t j = 1; j < e; ++j)
            oneChunk = oneChunk && set.indices[k + j] / M == c;
        for (int32_t j = 0; j < e; ++j) {
            // With a limit of 100, the triangle 110, 120, 130 lies in chunk 1 and is stored as 10,
            // 20, 30; 98, 99, 100 touches chunks 0 and 1 and is left over with its original
            // indices.
            if (oneChunk)
                chunks[size_t(c)].push_back(uint16_t(set.indices[k + j] - c * M));
            else
                leftover.push_back(set.indices[k + j]);
        }
    }

    const uint32_t V = VertexCount();
    for (int32_t c = 0; c < chunkCount; ++c) {
        const uint32_t chunkFirst = VertexCount();
        // Appended even when no element lies wholly in the chunk: the leftover elements are looked
        // up below at V plus their original index, which needs every chunk in place and in order.
        const Rectangle bounds = AppendVertices(set.vertices, c * M, std::min(n, (c + 1) * M));
        const std::vector<uint16_t>& list = chunks[size_t(c)];
        if (list.empty())
            continue;
        TessellatorBatch batch;
        batch.firstVertex = chunkFirst;
        batch.firstIndex = IndexCount();
        batch.indexCount = uint32_t(list.size());
        batch.fill = set.fill;
        batch.primitive = primitive;
        batch.bounds = bounds;
        batches.push_back(batch);
        AppendIndices(list);
    }

    if (leftover.empty())
        return;
    // Renumber the straddling elements' vertices in order of first use, from
    // the float32 copies just appended.
    std::vector<int32_t> renumbered(static_cast<size_t>(n), -1);
    std::vector<double> vertices;
    std::vector<int32_t> indices;
    indices.reserve(leftover.size());
    // Valid only until the mesh grows again, which is why the vertices are copied out before the
    // set is handed on.
    const float* stored = reinterpret_cast<const float*>(mesh.vertexBytes.data());
    for (int32_t original : leftover) {
        int32_t& mapped = renumbered[size_t(original)];
        if (mapped < 0) {
            mapped = int32_t(vertices.size() / 2);
            vertices.push_back(double(stored[2 * (V + uint32_t(original))]));
            vertices.push_back(double(stored[2 * (V + uint32_t(original)) + 1]));
        }
        indices.push_back(mapped);
    }
    TessellatorPolygons rest;
    rest.vertices = vertices.data();
    rest.indices = indices.data();
    rest.vertexCount = int32_t(vertices.size() / 2);
    rest.indexCount = int32_t(indices.size());
    rest.elementCount = rest.indexCount / e;
    rest.primitive = set.primitive;
    rest.fill = set.fill;
    (void)primitive;
    // The rest may join the last batch or be split again. Numbering by first use puts the first
    // element's vertices at the front, so with a limit of at least one element's vertices each
    // round places at least one element and the recursion ends.
    OnPolygons(rest);
}

// Later calls return the same stream, so batches added after the first call do not appear in it.
const MemoryStream* TessellatorResult::Serialize()
{
    if (serialised)
        return serialised.get();
    serialised = std::make_unique<MemoryStream>(kStreamCapacity, kStreamGrowth);
    MemoryStream& s = *serialised;
    s.WriteInt32(int32_t(mesh.vertexBytes.size()));
    s.Write(mesh.vertexBytes.data(), int32_t(mesh.vertexBytes.size()));
    s.WriteInt32(int32_t(mesh.indexBytes.size()));
    s.Write(mesh.indexBytes.data(), int32_t(mesh.indexBytes.size()));
    s.WriteUInt32(mesh.vertexSize);
    s.WriteUInt32(mesh.indexSize);
    s.WriteInt32(int32_t(batches.size()));
    for (const TessellatorBatch& b : batches) {
        b.fill->Serialize(s);
        s.WriteUInt8(uint8_t(b.primitive));
        s.WriteDouble(b.bounds.x);
        s.WriteDouble(b.bounds.y);
        s.WriteDouble(b.bounds.width);
        s.WriteDouble(b.bounds.height);
        s.WriteUInt32(b.firstVertex);
        s.WriteUInt32(b.firstIndex);
        s.WriteUInt32(b.indexCount);
    }
    return serialised.get();
}

uint32_t TessellatorResult::SerializedSize()
{
    Serialize();
    // The stream's position after the last write is its length.
    return uint32_t(serialised->Tell());
}

bool TessellatorResult::Read(const void* data, uint32_t size)
{
    // The stream takes its length as int32_t, so a larger size could not be passed on intact.
    if (!data || size > uint32_t(INT32_MAX))
        return false;
    MemoryStream s(data, int32_t(size));
    int32_t vertexBytes = 0, indexBytes = 0, batchCount = 0;
    if (!ReadCount(s, vertexBytes, 1))
        return false;
    mesh.vertexBytes.resize(size_t(vertexBytes));
    if (s.Read(mesh.vertexBytes.data(), vertexBytes) != vertexBytes || !ReadCount(s, indexBytes, 1))
        return false;
    mesh.indexBytes.resize(size_t(indexBytes));
    if (s.Read(mesh.indexBytes.data(), indexBytes) != indexBytes)
        return false;
    if (!ReadUInt32Value(s, mesh.vertexSize) || !ReadUInt32Value(s, mesh.indexSize))
        return false;
    // The checks below read the index bytes as uint16_t, and Append and Split write 8-byte
    // vertices, so no other layout is accepted.
    if (mesh.vertexSize != 8 || mesh.indexSize != 2 || vertexBytes % 8 != 0 || indexBytes % 2 != 0)
        return false;
    if (!ReadCount(s, batchCount, kBatchFixedBytes))
        return false;
    batches.resize(size_t(batchCount));
    const uint16_t* indices = reinterpret_cast<const uint16_t*>(mesh.indexBytes.data());
    for (TessellatorBatch& b : batches) {
        uint8_t primitive = 0;
        FillStyle fill;
        if (!fill.Deserialize(s) || s.ReadUInt8(primitive) != 1 ||
            !ReadDoubles(s, {&b.bounds.x, &b.bounds.y, &b.bounds.width, &b.bounds.height}) ||
            !ReadUInt32Value(s, b.firstVertex) || !ReadUInt32Value(s, b.firstIndex) ||
            !ReadUInt32Value(s, b.indexCount))
            return false;
        b.fill = fill;
        b.primitive = primitive;
        // Every index of the batch must name a vertex of the mesh.
        if (uint64_t(b.firstIndex) + b.indexCount > IndexCount())
            return false;
        for (uint32_t k = 0; k < b.indexCount; ++k)
            if (uint64_t(b.firstVertex) + indices[b.firstIndex + k] >= VertexCount())
                return false;
    }
    return true;
}

} // namespace zavra::render
