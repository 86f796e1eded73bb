/*
 * Hands the back end to both mesh-buffer parts and fills the evicting one on demand: a held id is
 * returned at once, otherwise a buffer is created and inserted.
 */
#include "render/caches/VertexBufferCache.h"

#include <utility>

namespace zavra::render {

void VertexBufferCache::SetBackend(RenderBackend* backend) {
    fixed.GetLoader().SetBackend(backend);
    lru.GetLoader().SetBackend(backend);
}

VertexBufferObject* VertexBufferCache::Load(uint64_t id, const VertexBufferData& data) {
    if (VertexBufferObject* held = lru.Touch(id)) return held;
    VertexBufferObject* buffer = lru.GetLoader().Load(data);
    if (buffer == nullptr) return nullptr;
    return Insert(id, buffer);
}

VertexBufferObject* VertexBufferCache::Load(uint64_t id, VertexBufferData&& data) {
    if (VertexBufferObject* held = lru.Touch(id)) return held;
    // The data is moved only after the lookup has missed, so a hit leaves the caller's mesh
    // untouched.
    VertexBufferObject* buffer = lru.GetLoader().Load(std::move(data));
    if (buffer == nullptr) return nullptr;
    return Insert(id, buffer);
}

void VertexBufferCache::Clear() {
    fixed.Clear();
    lru.Clear();
}

void VertexBufferCache::ReleaseEvicted() { lru.ReleaseEvicted(); }

}  // namespace zavra::render
