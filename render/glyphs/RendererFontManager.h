#pragma once
// The renderer's font services: the font manager used for text layout, the
// cache of glyph shapes and the glyph atlas. Glyph outlines become closed,
// non-zero filled Shape2D contours in an em of 24 units, y down.
//
// Frame thread only.
#include <memory>

#include "render/glyphs/GlyphAtlas.h"
#include "render/glyphs/GlyphBitmap.h"
#include "render/glyphs/GlyphShapeCache.h"
#include "text/FontFaceId.h"

namespace zavra {
class FontManager;
class FreetypeFontManager;
namespace text {
class FileInterface;
}
}  // namespace zavra

namespace zavra::render {

class RendererFontManager {
public:
    // A FreeType font manager reading font files through the engine's file
    // system.
    RendererFontManager();
    virtual ~RendererFontManager();
    RendererFontManager(const RendererFontManager&) = delete;
    RendererFontManager& operator=(const RendererFontManager&) = delete;

    FontManager& GetFontManager() { return *fontManager_; }
    // A null manager is ignored.
    void SetFontManager(std::unique_ptr<FontManager> manager);
    void SetFileInterface(std::unique_ptr<text::FileInterface> fileInterface);

    // The cached shape of the glyph, made from its outline on first use. A
    // converted SWF face (GlyphShapeCache::kConvertedFaceFlag) is never asked
    // of the font manager: without its registered outline the shape is null.
    std::shared_ptr<ShapeModel>& GetGlyphShape(const FontFaceId& face, int glyph);
    GlyphShapeCache& GetShapeCache() { return shapeCache_; }
    void ClearShapeCache(bool all) { shapeCache_.Clear(all); }

    // The glyph in 8-bit coverage at pixelSize pixels per em; empty when it
    // has no pixels or cannot be had.
    GlyphBitmap RenderGlyph(const FontFaceId& face, int glyph, float pixelSize);

    GlyphAtlas& GetAtlas() { return atlas_; }
    void SetTexturePool(AssetPolicy<TextureLoader>* pool, RenderBackend* backend)
    {
        atlas_.SetTexturePool(pool, backend);
    }
    const AtlasCell& GetAtlasGlyph(const FontFaceId& face, int glyph, int level);
    uint64_t GetAtlasTexture(int level, int page = 0) const { return atlas_.GetAtlasTexture(level, page); }
    void ReleaseGlyphTextures() { atlas_.ReleaseGlyphTextures(); }
    void DestroyReleasedGlyphTextures() { atlas_.DestroyReleasedGlyphTextures(); }
    void ReleaseAllGlyphTextures() { atlas_.ReleaseAllGlyphTextures(); }

private:
    std::shared_ptr<ShapeModel> MakeGlyphShape(const FontFaceId& face, int glyph);
    // The FreeType manager behind fontManager_, or null when another kind
    // of manager was installed.
    FreetypeFontManager* Freetype() const;

    std::unique_ptr<FontManager> fontManager_;
    GlyphShapeCache shapeCache_;
    GlyphAtlas atlas_;
};

}  // namespace zavra::render
