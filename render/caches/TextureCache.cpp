/*
 * Forwards back-end changes, clearing and the release of evicted textures to the pools, which do
 * the actual work.
 */
#include "render/caches/TextureCache.h"

namespace zavra::render {

void TextureCache::SetBackend(RenderBackend* backend) {
    assets.GetLoader().SetBackend(backend);
    fixed.GetLoader().SetBackend(backend);
    lru.GetLoader().SetBackend(backend);
}

void TextureCache::Clear() {
    fixed.Clear();
    lru.Clear();
}

void TextureCache::ReleaseEvicted() { lru.ReleaseEvicted(); }

}  // namespace zavra::render
