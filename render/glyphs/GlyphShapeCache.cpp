/*
 * Looks up cached glyph shapes and clears them, wholly or by face flag; a lookup leaves the map
 * unchanged, so absent keys stay absent.
 */
#include "render/glyphs/GlyphShapeCache.h"

namespace zavra::render {

std::shared_ptr<ShapeModel>* GlyphShapeCache::Find(const GlyphKey& key)
{
    const auto found = entries_.find(key);
    return found == entries_.end() ? nullptr : &found->second;
}

void GlyphShapeCache::Clear(bool all)
{
    if (all) {
        entries_.clear();
        return;
    }
    for (auto it = entries_.begin(); it != entries_.end();) {
        // Taking the iterator erase returns keeps the walk valid.
        if ((it->first.first.GetFlags() & kConvertedFaceFlag) == 0)
            it = entries_.erase(it);
        else
            ++it;
    }
}

}  // namespace zavra::render
