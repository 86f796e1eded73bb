#pragma once
// Vector shapes of glyphs by face and glyph index, shared by all text that
// uses them. Entries stay until the cache is cleared; faces with the
// converted-SWF flag (bit 7) hold shapes that cannot be rebuilt from a font
// file and survive a partial clear.
#include <memory>
#include <unordered_map>

#include "render/glyphs/GlyphAtlas.h"
#include "render/shapes/ShapeModel.h"

namespace zavra::render {

class GlyphShapeCache {
public:
    static constexpr uint8_t kConvertedFaceFlag = 0x80;

    GlyphShapeCache() { entries_.max_load_factor(1.0f); }

    // The value of the key, inserting a null one when the key is new.
    std::shared_ptr<ShapeModel>& GetOrInsert(const GlyphKey& key) { return entries_[key]; }
    // Null when the key is absent.
    std::shared_ptr<ShapeModel>* Find(const GlyphKey& key);
    // all: every entry; otherwise only faces without the converted-SWF flag.
    void Clear(bool all);
    size_t GetCount() const { return entries_.size(); }

private:
    std::unordered_map<GlyphKey, std::shared_ptr<ShapeModel>, GlyphKeyHash> entries_;
};

}  // namespace zavra::render
