#pragma once
// The renderer's mesh buffers: a fixed budget for the renderer's own quads
// and image meshes, and an evicting budget for shape levels of detail and
// text meshes.

#include "render/caches/FixedCapacityPolicy.h"
#include "render/caches/LRUPolicy.h"
#include "render/caches/VertexBufferLoader.h"

#include <cstdint>

namespace zavra::render {

inline constexpr uint64_t kVertexBufferFixedCapacity = CacheCapacity(64.0f * 1024.0f * 1024.0f);
inline constexpr uint64_t kVertexBufferLRUCapacity = CacheCapacity(64.0f * 1024.0f * 1024.0f);

struct VertexBufferCache {
    // The evicting part's budget; the renderer's is kVertexBufferLRUCapacity.
    explicit VertexBufferCache(uint64_t lruCapacity = kVertexBufferLRUCapacity) : lru(lruCapacity) {}

    FixedCapacityPolicy<VertexBufferLoader> fixed{kVertexBufferFixedCapacity};
    LRUPolicy<VertexBufferLoader> lru;

    void SetBackend(RenderBackend* backend);

    // The evicting part under the names the drawing code uses.
    VertexBufferObject* Find(uint64_t id) { return lru.Find(id); }
    VertexBufferObject* Find(uint64_t id, uint32_t& slot) { return lru.Find(id, slot); }
    VertexBufferObject* Insert(uint64_t id, VertexBufferObject* buffer) { return lru.Insert(id, buffer); }
    void Evict() { lru.EvictOldest(); }
    // Makes the evicting part hold a buffer under the id: an uncounted lookup
    // that marks the id used, else a new buffer made from the data. Null when
    // no buffer could be made or it does not fit the budget at all.
    VertexBufferObject* Load(uint64_t id, const VertexBufferData& data);
    // The same, taking the data's mesh over when the buffer keeps it.
    VertexBufferObject* Load(uint64_t id, VertexBufferData&& data);

    // Removes and unloads every entry of both parts and resets the hit
    // statistics.
    void Clear();
    // Destroys the buffers evicted during the frame; call once the frame's
    // draw commands have been issued.
    void ReleaseEvicted();
};

}  // namespace zavra::render
