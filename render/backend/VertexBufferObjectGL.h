#pragma once
// The OpenGL vertex buffer of one vertex format: a GL array buffer and a GL
// element buffer of 16-bit indices. The GL buffers are made when first
// allocated; a buffer drawn before that uploads its kept mesh, if any.

#include "render/backend/VertexBufferObject.h"

#include <cstdint>

namespace zavra::render {

struct BackendCounters;

// What the driver keeps for one GL buffer object besides its contents
// (Mesa's buffer object, its storage record and the allocation's alignment),
// measured as resident memory per buffer by the render benchmarks
// (BM_GLBufferResidentBytes).
inline constexpr uint64_t kDriverBytesPerGLBuffer = 1024;
// The allocator's header and rounding of one heap block.
inline constexpr uint64_t kHeapBlockBytes = 16;
// The back end's record of an object it owns: its pointer in a list that
// may be twice the size it needs.
inline constexpr uint64_t kBackendRecordBytes = 2 * sizeof(void*);

template <typename Vertex>
class VertexBufferObjectGL final : public VertexBufferObject {
public:
    explicit VertexBufferObjectGL(BackendCounters& counters);
    ~VertexBufferObjectGL() override;

    void AllocateVertices(int32_t bytes, bool dynamic) override;
    void AllocateIndices(int32_t bytes) override;
    void UpdateVertices(int32_t byteOffset, int32_t byteCount, const void* data) override;
    void UpdateIndices(int32_t byteOffset, int32_t byteCount, const void* data) override;
    void OrphanVertices() override;
    void OrphanIndices() override;
    void Draw(int32_t vertexByteOffset, int32_t firstIndex, int32_t indexCount, int32_t primitive) override;

    int64_t GetVertexBytes() const override { return vertexBytes_; }
    int64_t GetIndexBytes() const override { return indexBytes_; }
    uint64_t GetHeldBytes() const override;

private:
    // Allocates and fills both stores from the kept mesh; false without one.
    bool UploadKeptMesh();

    BackendCounters& counters_;
    int64_t vertexBytes_ = 0;
    int64_t indexBytes_ = 0;
    uint32_t vertexBufferName_ = 0;
    uint32_t indexBufferName_ = 0;
    uint32_t usage_;
};

extern template class VertexBufferObjectGL<VertexP>;
extern template class VertexBufferObjectGL<VertexPC>;
extern template class VertexBufferObjectGL<VertexPT>;
extern template class VertexBufferObjectGL<VertexPTC>;

}  // namespace zavra::render
