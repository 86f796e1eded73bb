/*
 * Builds quads as raw vertex and index bytes and hands out ids for cached vertex buffers. Both
 * quad functions share one builder, which differs only in how much of each vertex it copies.
 */
#include "render/backend/MeshData.h"

#include <atomic>
#include <cstring>

namespace zavra::render {

MeshData::MeshData(uint32_t vertexSize_, uint32_t vertexCount, uint32_t indexCount)
    : vertexBytes(size_t(vertexSize_) * vertexCount, 0),
      indexBytes(size_t(2) * indexCount, 0),
      vertexSize(vertexSize_),
      indexSize(2)
{
}

namespace {

constexpr float kCorners[4][2] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}};
constexpr float kTexCoords[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
// The two triangles share the diagonal from corner 1 to corner 3 and both run counter-clockwise
// before the matrix is applied.
constexpr uint16_t kQuadIndices[6] = {0, 1, 3, 1, 2, 3};

MeshData MakeQuad(const float m[16], bool textured)
{
    const uint32_t vertexSize = textured ? 16 : 8;
    MeshData mesh(vertexSize, 4, 6);
    for (int i = 0; i < 4; ++i) {
        const float x = kCorners[i][0];
        const float y = kCorners[i][1];
        // Column vector (x, y, 0, 1) times a column-major matrix.
        float v[4] = {m[0] * x + m[4] * y + m[12], m[1] * x + m[5] * y + m[13],
                      kTexCoords[i][0], kTexCoords[i][1]};
        // The vertex size decides what is copied: 8 bytes take only x and y, 16 also take the
        // texture coordinates.
        std::memcpy(mesh.vertexBytes.data() + size_t(i) * vertexSize, v, vertexSize);
    }
    std::memcpy(mesh.indexBytes.data(), kQuadIndices, sizeof(kQuadIndices));
    return mesh;
}

} // namespace

MeshData MakeQuadMesh(const float matrix[16]) { return MakeQuad(matrix, false); }
MeshData MakeTexturedQuadMesh(const float matrix[16]) { return MakeQuad(matrix, true); }

uint64_t NewVertexBufferId()
{
    // fetch_add returns the old value, so adding one makes the first id 1 and leaves 0 free to
    // mean no buffer.
    static std::atomic<uint32_t> counter{0};
    return uint64_t(counter.fetch_add(1) + 1);
}

} // namespace zavra::render
