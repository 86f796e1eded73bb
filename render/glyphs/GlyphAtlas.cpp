/*
 * Packs rendered glyph bitmaps into luminance textures, with separate pages and cells for each
 * scale level. GetAtlasGlyph returns a level's stored cell or renders the glyph and places it at
 * the last page's cursor, row by row; when that page is full, the level grows its texture, adds a
 * page or starts over. Pages refer to pool textures by id, so a lookup can miss. Dropped pages are
 * queued in pendingRelease_, and their textures stay in the pool until
 * DestroyReleasedGlyphTextures runs.
 */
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
    // fetch_add returns the value before the addition, so ids start at 1 and 0 stays free to mean
    // no texture.
    return nextTextureId.fetch_add(1) + 1;
}

}  // namespace

// Picks the first level whose scale is not below the requested one, so a glyph is shrunk rather
// than enlarged. A scale above them all, or NaN, gets the last level.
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

// Gives the smallest power of two not below the level's glyph size in pixels: 48 gives 64, and 64
// stays 64.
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

void GlyphAtlas::ReleasePages(Level& level)
{
    if (!level.pages.empty())
        NotePagesLeft(level);
    for (const Page& page : level.pages)
        pendingRelease_.push_back(page.textureId);
    level.pages.clear();
}

TextureObject* GlyphAtlas::CreatePageTexture(Page& page, int32_t width, int32_t height)
{
    // This overwrites the page's id, so a caller that reuses a page must queue the old id in
    // pendingRelease_ first, or its texture could no longer be found for destruction.
    page.textureId = NextTextureId();
    page.cursorX = kGap;
    page.cursorY = kGap;
    page.rowHeight = 0;
    if (pool_ == nullptr)
        return nullptr;
    TextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.format = TextureFormat::Luminance;
    desc.linear = 1;
    // Linear filtering at a glyph's edge blends in the gap around it, which no glyph upload
    // writes, so the gap must start at zero.
    desc.zeroFill = true;
    TextureObject* texture = pool_->Get(page.textureId, desc);
    // The pool remembers a failed id; forget it, since a new id is drawn for
    // every attempt.
    if (texture == nullptr)
        pool_->Remove(page.textureId);
    return texture;
}

TextureObject* GlyphAtlas::StartLevel(Level& level, int32_t width, int32_t height)
{
    ReleasePages(level);
    ResetCells(level);
    level.pages.emplace_back();
    return CreatePageTexture(level.pages.back(), width, height);
}

// Failing to get a texture returns the shared noCell_ and stores nothing, so the next call tries
// again. The returned reference is short-lived: noCell_ is cleared on each call, and a stored cell
// goes when the level's cells are reset, which adding another glyph can cause.
const AtlasCell& GlyphAtlas::GetAtlasGlyph(const FontFaceId& face, int glyph, int levelIndex,
                                           const GlyphRenderer& render)
{
    noCell_ = {};
    const int index = std::clamp(levelIndex, 0, kLevelCount - 1);
    Level& level = levels_[index];
    if (level.pages.empty() || FindTexture(level.pages.front().textureId) == nullptr) {
        // A driver whose largest texture is below a level's first height
        // gets textures of its largest size.
        const int32_t height = std::min(MaxEdge(), FirstTextureHeight(index));
        if (StartLevel(level, MaxEdge(), height) == nullptr)
            return noCell_;
    }
    GlyphKey key(face, glyph);
    const auto found = level.cells.find(key);
    if (found != level.cells.end())
        return found->second;
    return AddGlyph(level, index, key, render);
}

TextureObject* GlyphAtlas::PageForBitmap(Level& level, int32_t width, int32_t height)
{
    Page& page = level.pages.back();
    TextureObject* texture = FindTexture(page.textureId);
    if (texture == nullptr)
        return nullptr;
    const int32_t w = texture->GetWidth();
    const int32_t h = texture->GetHeight();
    // With a gap of 1, a texture 256 wide and the cursor at 240, a bitmap 15 wide reaches 256 and
    // moves to a new row, while one 14 wide still fits.
    if (page.cursorX + width + kGap >= w) {
        page.cursorX = kGap;
        page.cursorY = static_cast<uint16_t>(page.cursorY + page.rowHeight + kGap);
        page.rowHeight = 0;
    }
    if (page.cursorY + height + kGap < h)
        return texture;
    if (level.pages.size() == 1 && h < MaxEdge()) {
        // The only page grows; its glyphs are rendered again into the new
        // texture as they are asked for.
        pendingRelease_.push_back(page.textureId);
        NotePagesLeft(level);
        ResetCells(level);
        return CreatePageTexture(page, w, std::min(MaxEdge(), 2 * h));
    }
    if (level.pages.size() < static_cast<size_t>(kMaxPages)) {
        level.pages.emplace_back();
        return CreatePageTexture(level.pages.back(), w, MaxEdge());
    }
    // With kMaxPages in use, every page is queued for release and the level starts again with one;
    // its glyphs are rendered anew when asked for.
    return StartLevel(level, w, MaxEdge());
}

const AtlasCell& GlyphAtlas::AddGlyph(Level& level, int index, const GlyphKey& key, const GlyphRenderer& render)
{
    const GlyphBitmap bitmap = render ? render(key.first, key.second, kGlyphEm * kLevelScales[index]) : GlyphBitmap();
    // A glyph without pixels is stored as an empty cell, so it is not rendered on every request.
    if (!bitmap.HasPixels())
        return level.cells[key] = AtlasCell();

    const TextureObject* current = FindTexture(level.pages.back().textureId);
    // A glyph wider or taller than a whole texture can never be placed.
    if (current == nullptr || bitmap.width + 2 * kGap >= current->GetWidth() ||
        bitmap.height + 2 * kGap >= MaxEdge())
        return level.cells[key] = AtlasCell();

    TextureObject* texture = PageForBitmap(level, bitmap.width, bitmap.height);
    if (texture == nullptr)
        return noCell_;
    // The page is looked up only now, because PageForBitmap may have added or replaced pages and
    // emptied the cells; earlier references could dangle.
    Page& page = level.pages.back();
    AtlasCell& cell = level.cells[key];
    texture->Bind();
    texture->UploadRegion(page.cursorX, page.cursorY, bitmap.width, bitmap.height, bitmap.pixels);
    cell = {page.cursorX,
            page.cursorY,
            static_cast<uint16_t>(bitmap.width),
            static_cast<uint16_t>(bitmap.height),
            static_cast<int16_t>(bitmap.left),
            static_cast<int16_t>(bitmap.top),
            static_cast<uint16_t>(level.pages.size() - 1)};
    page.cursorX = static_cast<uint16_t>(page.cursorX + bitmap.width + kGap);
    page.rowHeight = std::max<uint16_t>(page.rowHeight, static_cast<uint16_t>(bitmap.height));
    return cell;
}

// A page outside the level's range gives 0, which FindTexture turns into null, so
// GetLevelTextureSize then reports 0 by 0.
uint64_t GlyphAtlas::GetAtlasTexture(int level, int page) const
{
    const Level& entry = levels_[std::clamp(level, 0, kLevelCount - 1)];
    return page >= 0 && static_cast<size_t>(page) < entry.pages.size() ? entry.pages[static_cast<size_t>(page)].textureId
                                                                        : 0;
}

bool GlyphAtlas::IsPageTexture(int level, uint64_t textureId) const
{
    for (const Page& page : levels_[std::clamp(level, 0, kLevelCount - 1)].pages) {
        if (page.textureId == textureId && textureId != 0)
            return true;
    }
    return false;
}

size_t GlyphAtlas::GetPageCount(int level) const
{
    return levels_[std::clamp(level, 0, kLevelCount - 1)].pages.size();
}

std::pair<int32_t, int32_t> GlyphAtlas::GetLevelTextureSize(int level, int page) const
{
    const TextureObject* texture = FindTexture(GetAtlasTexture(level, page));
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
        ReleasePages(level);
        ResetCells(level);
    }
}

void GlyphAtlas::DestroyReleasedGlyphTextures()
{
    for (uint64_t id : pendingRelease_) {
        if (pool_ == nullptr || id == 0)
            continue;
        // Remove takes the texture out of the pool without destroying it, so the loader has to
        // unload it here.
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

// Unlike ReleaseAllGlyphTextures, this leaves the pool alone: pages and queued ids are dropped,
// and textures still in the pool can no longer be destroyed through the atlas.
void GlyphAtlas::Forget()
{
    for (Level& level : levels_) {
        if (!level.pages.empty())
            NotePagesLeft(level);
        level.pages.clear();
        ResetCells(level);
    }
    pendingRelease_.clear();
}

}  // namespace zavra::render
