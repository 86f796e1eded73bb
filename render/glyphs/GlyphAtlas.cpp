#include "render/glyphs/GlyphAtlas.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "render/backend/RenderBackend.h"
#include "render/backend/TextureObject.h"

namespace zavra::render {
namespace {

// Texture ids of atlas levels never repeat within a run.
std::atomic<uint64_t> nextTextureId{0};

uint64_t NextTextureId()
{
    return nextTextureId.fetch_add(1) + 1;
}

}  // namespace

int BitmapTextLODForScale(float scale)
{
    for (int i = 0; i < GlyphAtlas::kLevelCount; ++i) {
        if (scale <= GlyphAtlas::kLevelScales[i])
            return i;
    }
    return GlyphAtlas::kLevelCount - 1;
}

GlyphAtlas::GlyphAtlas()
{
    for (Level& level : levels_)
        level.cells.max_load_factor(1.0f);
}

void GlyphAtlas::SetTexturePool(AssetPolicy<TextureLoader>* pool, RenderBackend* backend)
{
    pool_ = pool;
    backend_ = backend;
}

int32_t GlyphAtlas::FirstTextureHeight(int level)
{
    const int32_t size = static_cast<int32_t>(kGlyphEm * kLevelScales[std::clamp(level, 0, kLevelCount - 1)]);
    int32_t height = 1;
    while (height < size)
        height *= 2;
    return height;
}

TextureObject* GlyphAtlas::FindTexture(uint64_t id) const
{
    return pool_ == nullptr || id == 0 ? nullptr : pool_->Find(id);
}

int32_t GlyphAtlas::MaxEdge() const
{
    const int32_t driver = backend_ != nullptr && backend_->GetCaps() != nullptr ? backend_->GetCaps()->maxTextureSize : 0;
    return std::min(driver, kMaxTextureEdge);
}

void GlyphAtlas::ResetCells(Level& level)
{
    level.cells = {};
    level.cells.max_load_factor(1.0f);
}

TextureObject* GlyphAtlas::CreateLevelTexture(Level& level, int32_t width, int32_t height)
{
    if (!level.cells.empty())
        ResetCells(level);
    level.textureId = NextTextureId();
    level.cursorX = kGap;
    level.cursorY = kGap;
    level.rowHeight = 0;
    if (pool_ == nullptr)
        return nullptr;
    TextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.format = TextureFormat::Luminance;
    desc.linear = 1;
    desc.zeroFill = true;
    TextureObject* texture = pool_->Get(level.textureId, desc);
    // The pool remembers a failed id; forget it, since a new id is drawn for
    // every attempt.
    if (texture == nullptr)
        pool_->Remove(level.textureId);
    return texture;
}

const AtlasCell& GlyphAtlas::GetAtlasGlyph(const FontFaceId& face, int glyph, int levelIndex,
                                           const GlyphRenderer& render)
{
    noCell_ = {};
    const int index = std::clamp(levelIndex, 0, kLevelCount - 1);
    Level& level = levels_[index];
    if (FindTexture(level.textureId) == nullptr) {
        // A driver whose largest texture is below a level's first height
        // gets textures of its largest size.
        const int32_t height = std::min(MaxEdge(), FirstTextureHeight(index));
        if (CreateLevelTexture(level, MaxEdge(), height) == nullptr)
            return noCell_;
    }
    GlyphKey key(face, glyph);
    const auto found = level.cells.find(key);
    if (found != level.cells.end())
        return found->second;
    return AddGlyph(level, index, key, render);
}

const AtlasCell& GlyphAtlas::AddGlyph(Level& level, int index, const GlyphKey& key, const GlyphRenderer& render)
{
    const GlyphBitmap bitmap = render ? render(key.first, key.second, kGlyphEm * kLevelScales[index]) : GlyphBitmap();
    if (!bitmap.HasPixels())
        return level.cells[key] = AtlasCell();

    TextureObject* texture = FindTexture(level.textureId);
    int32_t w = texture->GetWidth();
    int32_t h = texture->GetHeight();
    // A glyph wider or taller than a whole texture can never be placed.
    if (bitmap.width + 2 * kGap >= w || bitmap.height + 2 * kGap >= MaxEdge())
        return level.cells[key] = AtlasCell();

    if (level.cursorX + bitmap.width + kGap >= w) {
        level.cursorX = kGap;
        level.cursorY = static_cast<uint16_t>(level.cursorY + level.rowHeight + kGap);
        level.rowHeight = 0;
    }
    if (level.cursorY + bitmap.height + kGap >= h) {
        const int32_t grown = std::min(MaxEdge(), 2 * h);
        pendingRelease_.push_back(level.textureId);
        texture = CreateLevelTexture(level, w, grown);
        if (texture == nullptr)
            return noCell_;
        w = texture->GetWidth();
        h = texture->GetHeight();
    }
    AtlasCell& cell = level.cells[key];
    texture->Bind();
    texture->UploadRegion(level.cursorX, level.cursorY, bitmap.width, bitmap.height, bitmap.pixels);
    cell = {level.cursorX,
            level.cursorY,
            static_cast<uint16_t>(bitmap.width),
            static_cast<uint16_t>(bitmap.height),
            static_cast<int16_t>(bitmap.left),
            static_cast<int16_t>(bitmap.top)};
    level.cursorX = static_cast<uint16_t>(level.cursorX + bitmap.width + kGap);
    level.rowHeight = std::max<uint16_t>(level.rowHeight, static_cast<uint16_t>(bitmap.height));
    return cell;
}

uint64_t GlyphAtlas::GetAtlasTexture(int level) const
{
    return levels_[std::clamp(level, 0, kLevelCount - 1)].textureId;
}

std::pair<int32_t, int32_t> GlyphAtlas::GetLevelTextureSize(int level) const
{
    const TextureObject* texture = FindTexture(GetAtlasTexture(level));
    return texture == nullptr ? std::pair<int32_t, int32_t>{0, 0}
                              : std::pair<int32_t, int32_t>{texture->GetWidth(), texture->GetHeight()};
}

size_t GlyphAtlas::GetCellCount(int level) const
{
    return levels_[std::clamp(level, 0, kLevelCount - 1)].cells.size();
}

void GlyphAtlas::ReleaseGlyphTextures()
{
    for (Level& level : levels_) {
        pendingRelease_.push_back(level.textureId);
        level.textureId = 0;
        ResetCells(level);
        level.cursorX = 0;
        level.cursorY = 0;
        level.rowHeight = 0;
    }
}

void GlyphAtlas::DestroyReleasedGlyphTextures()
{
    for (uint64_t id : pendingRelease_) {
        if (pool_ == nullptr || id == 0)
            continue;
        TextureObject* texture = pool_->Remove(id);
        if (texture != nullptr)
            pool_->GetLoader().Unload(texture);
    }
    pendingRelease_.clear();
}

void GlyphAtlas::ReleaseAllGlyphTextures()
{
    ReleaseGlyphTextures();
    DestroyReleasedGlyphTextures();
}

void GlyphAtlas::Forget()
{
    for (Level& level : levels_) {
        level = Level();
        level.cells.max_load_factor(1.0f);
    }
    pendingRelease_.clear();
}

}  // namespace zavra::render
