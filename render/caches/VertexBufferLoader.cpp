/*
 * Builds mesh buffers from vertex data, by copy or by move, and measures and destroys them for the
 * cache. Both ways of creating end in the moving CreateVertexBuffer, which fills the buffer's
 * storage first and hands the mesh over last.
 */
#include "render/caches/VertexBufferLoader.h"

#include "render/backend/RenderBackend.h"
#include "render/backend/VertexBufferObject.h"

#include <utility>

namespace zavra::render {

VertexBufferObject* CreateVertexBuffer(RenderBackend& backend, const VertexBufferData& data) {
    VertexBufferData copy = data;
    // std::move picks the rvalue overload; passing the copy as a plain lvalue would call this
    // function again without end.
    return CreateVertexBuffer(backend, std::move(copy));
}

VertexBufferObject* CreateVertexBuffer(RenderBackend& backend, VertexBufferData&& data) {
    VertexBufferObject* buffer = backend.CreateVertexBuffer(data.vertexKind);
    if (buffer == nullptr) return nullptr;
    buffer->SetRecordBytes(data.recordBytes);
    buffer->KeepRecords(std::move(data.records));
    // Skipped only for a mesh that is kept and not marked for upload; the buffer then starts with
    // its kept mesh alone.
    if (!data.keepMesh || data.upload) {
        const auto vertexBytes = static_cast<int32_t>(data.mesh.vertexBytes.size());
        const auto indexBytes = static_cast<int32_t>(data.mesh.indexBytes.size());
        buffer->AllocateVertices(vertexBytes, false);
        buffer->AllocateIndices(indexBytes);
        buffer->UpdateVertices(0, vertexBytes, data.mesh.vertexBytes.data());
        buffer->UpdateIndices(0, indexBytes, data.mesh.indexBytes.data());
    }
    // Moving the mesh gives its byte vectors away, so this has to follow the size and data reads
    // above.
    if (data.keepMesh) buffer->KeepMesh(std::move(data.mesh));
    return buffer;
}

uint64_t GetVertexBufferByteSize(const VertexBufferObject* buffer) {
    return buffer != nullptr ? buffer->GetHeldBytes() : 0;
}

VertexBufferObject* VertexBufferLoader::Load(const VertexBufferData& data) const {
    return backend_ != nullptr ? CreateVertexBuffer(*backend_, data) : nullptr;
}

VertexBufferObject* VertexBufferLoader::Load(VertexBufferData&& data) const {
    return backend_ != nullptr ? CreateVertexBuffer(*backend_, std::move(data)) : nullptr;
}

void VertexBufferLoader::Unload(VertexBufferObject* buffer) const {
    if (backend_ != nullptr) backend_->DestroyVertexBuffer(buffer);
}

uint64_t VertexBufferLoader::GetSize(const VertexBufferObject* buffer) const {
    return backend_ != nullptr ? GetVertexBufferByteSize(buffer) : 0;
}

}  // namespace zavra::render
