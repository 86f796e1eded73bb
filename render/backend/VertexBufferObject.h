#pragma once
// A GPU vertex store plus a 16-bit index store, drawn with one call. Created
// and destroyed only through the RenderBackend. A buffer may also keep its
// mesh in memory: the renderer then gathers the vertices of many such
// buffers into one streaming draw, and a buffer whose stores were never
// allocated holds no GPU memory at all until something draws it on its own.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "render/backend/MeshData.h"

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

// Records that belong to a buffer's contents and are kept by it (the draw
// batches of a shape level), so that they go when the buffer goes and are
// counted with it.
class BufferRecords {
public:
    virtual ~BufferRecords() = default;
    // Heap bytes of the records, the block holding this object included.
    virtual uint64_t GetHeldBytes() const = 0;
};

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
    // Everything the object costs: its GPU stores with the driver's own
    // records of them, and the memory of the object and of its kept mesh.
    virtual uint64_t GetHeldBytes() const = 0;

    // Keeps a copy of the mesh the stores were filled from (or are to be
    // filled from, when drawn on their own).
    void KeepMesh(const MeshData& mesh) { keptMesh_.emplace(mesh); }
    void KeepMesh(MeshData&& mesh) { keptMesh_.emplace(std::move(mesh)); }
    // The kept mesh; null unless kept.
    const MeshData* GetKeptMesh() const { return keptMesh_ ? &*keptMesh_ : nullptr; }
    // Memory of records that live and die with this buffer elsewhere,
    // counted with it.
    void SetRecordBytes(uint64_t bytes) { recordBytes_ = bytes; }
    // Keeps records that go with the buffer; counted with it.
    void KeepRecords(std::shared_ptr<const BufferRecords> records) { records_ = std::move(records); }

    // Where the back end that made the buffer keeps it; the back end's own.
    void SetOwnerSlot(size_t slot) { ownerSlot_ = slot; }
    size_t GetOwnerSlot() const { return ownerSlot_; }

protected:
    // The kept mesh's blocks (as the allocator rounds them) and the records.
    uint64_t GetMemoryBytes() const;

    // Inside the object: one heap block fewer per buffer.
    std::optional<MeshData> keptMesh_;
    std::shared_ptr<const BufferRecords> records_;
    uint64_t recordBytes_ = 0;
    size_t ownerSlot_ = ~size_t(0);
};

}  // namespace zavra::render
