/*
 * Serves glyphs in two forms: vector shapes kept in the shape cache, and coverage bitmaps that the
 * atlas requests through a callback when it lacks a cell. The converted-face flag picks the source
 * in both paths. Ordinary faces go to the font manager, while converted faces are read only from
 * the shape cache, so their shapes must be registered there before a glyph is requested. Bitmaps
 * further need the installed manager to be the FreeType one.
 */
#include "render/glyphs/RendererFontManager.h"

#include "render/glyphs/GlyphOutlineWrapper.h"
#include "render/shapes/Shape2D.h"
#include "render/shapes/ShapeRaster.h"
#include "text/CoreFileInterface.h"
#include "text/FreetypeFontManager.h"

namespace zavra::render {

RendererFontManager::RendererFontManager() : fontManager_(std::make_unique<FreetypeFontManager>())
{
    fontManager_->SetFileInterface(std::make_unique<text::CoreFileInterface>());
}

RendererFontManager::~RendererFontManager()
{
    // The atlas drops its texture records first, so its destruction leaves the GPU textures to the
    // pool that owns them.
    atlas_.Forget();
    shapeCache_.Clear(true);
    fontManager_.reset();
}

void RendererFontManager::SetFontManager(std::unique_ptr<FontManager> manager)
{
    if (manager != nullptr)
        fontManager_ = std::move(manager);
}

void RendererFontManager::SetFileInterface(std::unique_ptr<text::FileInterface> fileInterface)
{
    fontManager_->SetFileInterface(std::move(fileInterface));
}

FreetypeFontManager* RendererFontManager::Freetype() const
{
    // The manager can be replaced by another kind, so the type is checked on each call.
    return dynamic_cast<FreetypeFontManager*>(fontManager_.get());
}

std::shared_ptr<ShapeModel>& RendererFontManager::GetGlyphShape(const FontFaceId& face, int glyph)
{
    const GlyphKey key(face, glyph);
    // A key stored with a null shape counts as found and is returned as it is, without another
    // outline walk.
    if (std::shared_ptr<ShapeModel>* found = shapeCache_.Find(key))
        return *found;
    // Converted SWF glyphs exist only as the outlines their conversion put
    // here; the font manager would draw a missing one in the fallback font.
    if ((face.GetFlags() & GlyphShapeCache::kConvertedFaceFlag) != 0) {
        static std::shared_ptr<ShapeModel> missing;
        // Callers get a writable reference and may have assigned through it, so the shared
        // placeholder is emptied before each return.
        missing.reset();
        return missing;
    }
    std::shared_ptr<ShapeModel>& value = shapeCache_.GetOrInsert(key);
    value = MakeGlyphShape(face, glyph);
    return value;
}

std::shared_ptr<ShapeModel> RendererFontManager::MakeGlyphShape(const FontFaceId& face, int glyph)
{
    auto model = std::make_shared<ShapeModel>();
    const std::shared_ptr<Shape2D>& shape = model->GetShape();
    shape->SetSubPathTag(1);
    // The path must be open before the outline walk, whose calls land directly in this shape.
    shape->BeginClosedPath();
    GlyphOutlineWrapper<Shape2D> receiver(shape);
    fontManager_->GetGlyphOutline(face, glyph, receiver);
    return model;
}

GlyphBitmap RendererFontManager::RenderGlyph(const FontFaceId& face, int glyph, float pixelSize)
{
    GlyphBitmap bitmap;
    FreetypeFontManager* freetype = Freetype();
    if (freetype == nullptr)
        return bitmap;
    if ((face.GetFlags() & GlyphShapeCache::kConvertedFaceFlag) == 0) {
        const uint8_t* pixels = nullptr;
        const GlyphBox box = freetype->RenderGlyph(face, glyph, pixelSize, &pixels);
        bitmap.left = static_cast<int32_t>(box.x);
        bitmap.top = static_cast<int32_t>(box.y);
        bitmap.width = static_cast<int32_t>(box.width);
        bitmap.height = static_cast<int32_t>(box.height);
        // These pixels are borrowed and last only until the font manager's next render, so the
        // caller has to consume them first.
        bitmap.pixels = pixels;
        return bitmap;
    }
    // Converted SWF glyphs exist only as shapes put into the cache by the
    // conversion; a missing one renders nothing.
    std::shared_ptr<ShapeModel>* model = shapeCache_.Find({face, glyph});
    if (model == nullptr || *model == nullptr)
        return bitmap;
    ShapeRaster raster;
    // Shapes are stored in an em of 24 units, so a pixel size of 48 gives a scale of 48 / 24 = 2.
    RasterizeShape(raster, *freetype, *(*model)->GetShape(), pixelSize / GlyphAtlas::kGlyphEm);
    bitmap.left = raster.left;
    bitmap.top = raster.top;
    bitmap.width = raster.width;
    bitmap.height = raster.height;
    bitmap.ownedPixels = std::move(raster.pixels);
    // Taken after the move, so the pointer refers to the buffer that the bitmap now owns.
    bitmap.pixels = bitmap.ownedPixels.get();
    return bitmap;
}

const AtlasCell& RendererFontManager::GetAtlasGlyph(const FontFaceId& face, int glyph, int level)
{
    return atlas_.GetAtlasGlyph(face, glyph, level, [this](const FontFaceId& f, int g, float size) {
        return RenderGlyph(f, g, size);
    });
}

}  // namespace zavra::render
