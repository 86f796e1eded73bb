#pragma once
// Creates and destroys mesh vertex buffers for the vertex-buffer cache
// through the back end. Without a back end (no renderer) nothing is created
// and sizes are 0.

#include "render/backend/MeshData.h"

#include <cstdint>

namespace zavra::render {

class RenderBackend;
class VertexBufferObject;

// A buffer of the data's vertex kind holding its vertex and index bytes
// (static use) and, when asked, a copy of the mesh; null only for an
// unknown vertex kind.
VertexBufferObject* CreateVertexBuffer(RenderBackend& backend, const VertexBufferData& data);
// The same, taking the data's mesh over instead of copying it when the
// buffer keeps its mesh.
VertexBufferObject* CreateVertexBuffer(RenderBackend& backend, VertexBufferData&& data);
// What a buffer holds in GPU and CPU memory (VertexBufferObject::GetHeldBytes).
uint64_t GetVertexBufferByteSize(const VertexBufferObject* buffer);

class VertexBufferLoader {
public:
    using Object = VertexBufferObject;
    using Desc = VertexBufferData;
    static constexpr bool kRetryFailedLoads = true;

    explicit VertexBufferLoader(RenderBackend* backend = nullptr) : backend_(backend) {}
    void SetBackend(RenderBackend* backend) { backend_ = backend; }
    bool CanLoad() const { return backend_ != nullptr; }

    VertexBufferObject* Load(const VertexBufferData& data) const;
    VertexBufferObject* Load(VertexBufferData&& data) const;
    void Unload(VertexBufferObject* buffer) const;
    uint64_t GetSize(const VertexBufferObject* buffer) const;

private:
    RenderBackend* backend_;
};

}  // namespace zavra::render
