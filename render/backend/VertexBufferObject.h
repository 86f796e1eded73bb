#pragma once
// A GPU vertex store plus a 16-bit index store, drawn with one call. Created
// and destroyed only through the RenderBackend.

#include <cstdint>

namespace zavra::render {

// Vertex formats; the kind numbers are those of RenderBackend::CreateVertexBuffer.
struct VertexP {
    float x, y;
};
struct VertexPC {
    float x, y, z;
    uint8_t r, g, b, a;
};
struct VertexPT {
    float x, y;
    float u, v;
};
struct VertexPTC {
    float x, y;
    float u, v;
    uint8_t r, g, b, a;
};
static_assert(sizeof(VertexP) == 8 && sizeof(VertexPC) == 16 && sizeof(VertexPT) == 16 && sizeof(VertexPTC) == 20);

class VertexBufferObject {
public:
    virtual ~VertexBufferObject() = default;

    // Sizes the store (contents undefined); dynamic stores are refilled often.
    virtual void AllocateVertices(int32_t bytes, bool dynamic) = 0;
    virtual void AllocateIndices(int32_t bytes) = 0;
    virtual void UpdateVertices(int32_t byteOffset, int32_t byteCount, const void* data) = 0;
    virtual void UpdateIndices(int32_t byteOffset, int32_t byteCount, const void* data) = 0;
    // Re-specifies the store at its size so a writer need not wait for draws
    // that still read the old contents.
    virtual void OrphanVertices() = 0;
    virtual void OrphanIndices() = 0;
    // Draws `indexCount` indices starting at index `firstIndex`, with the
    // vertex attributes starting at `vertexByteOffset`; primitive 2 draws
    // triangles, anything else lines.
    virtual void Draw(int32_t vertexByteOffset, int32_t firstIndex, int32_t indexCount, int32_t primitive) = 0;

    virtual int64_t GetVertexBytes() const = 0;
    virtual int64_t GetIndexBytes() const = 0;
};

}  // namespace zavra::render
