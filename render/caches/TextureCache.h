#pragma once
// The renderer's textures: an unbounded pool for glyph atlas levels, a fixed
// budget for pictures that stay, and an evicting budget for pictures that may
// be dropped and loaded again.

#include "render/caches/FixedCapacityPolicy.h"
#include "render/caches/LRUPolicy.h"
#include "render/caches/TextureLoader.h"

#include <cstdint>

namespace zavra::render {

inline constexpr uint64_t kTextureAssetCapacity = CacheCapacity(18446744073709551616.0f);  // 2^64: no limit
inline constexpr uint64_t kTextureFixedCapacity = CacheCapacity(128.0f * 1024.0f * 1024.0f);
inline constexpr uint64_t kTextureLRUCapacity = CacheCapacity(128.0f * 1024.0f * 1024.0f);

struct TextureCache {
    AssetPolicy<TextureLoader> assets{kTextureAssetCapacity};
    FixedCapacityPolicy<TextureLoader> fixed{kTextureFixedCapacity};
    LRUPolicy<TextureLoader> lru{kTextureLRUCapacity};

    // Gives every part the back end its loader creates textures with.
    void SetBackend(RenderBackend* backend);
    // Removes and unloads every entry of `fixed` and `lru` and resets the hit
    // statistics; `assets` is left alone.
    void Clear();
    // Destroys the textures evicted during the frame; call once the frame's
    // draw commands have been issued.
    void ReleaseEvicted();
};

}  // namespace zavra::render
