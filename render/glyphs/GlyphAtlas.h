#pragma once
// Bitmaps of small text: per size class ("level") a list of 8-bit textures
// ("pages"), glyphs packed into them row by row with a 2-texel gap. The first
// page grows to twice its height up to the largest texture edge (at most
// 2048); once it is full, further glyphs go to new pages of the largest size,
// up to kMaxPages, so a page of many distinct glyphs (CJK text, a long
// multilingual page) keeps every glyph. Only a level that would need more
// pages starts over empty. Replaced textures are destroyed only at the next
// DestroyReleasedGlyphTextures, so quads of the current frame stay valid.
//
// Frame thread only.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "render/caches/FixedCapacityPolicy.h"
#include "render/glyphs/GlyphBitmap.h"
#include "render/caches/TextureLoader.h"
#include "text/FontFaceId.h"

namespace zavra::render {

class RenderBackend;

struct AtlasCell {
    // The bitmap's rectangle in the level texture, in texels.
    uint16_t x = 0;
    uint16_t y = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    // Placement relative to the glyph origin at the level's glyph size.
    int16_t left = 0;
    int16_t top = 0;
    // The level's texture page the rectangle lies in.
    uint16_t page = 0;

    bool operator==(const AtlasCell&) const = default;
};

// Key of glyph caches: a face and a glyph index of it.
using GlyphKey = std::pair<FontFaceId, int>;

struct GlyphKeyHash {
    size_t operator()(const GlyphKey& key) const noexcept
    {
        return std::hash<FontFaceId>()(key.first) ^ static_cast<size_t>(key.second);
    }
};

// The first level whose scale is at least `scale`; 4 when none is (NaN too).
int BitmapTextLODForScale(float scale);

class GlyphAtlas {
public:
    static constexpr int kLevelCount = 5;
    static constexpr float kLevelScales[kLevelCount] = {0.25f, 0.5f, 1.0f, 2.0f, 4.0f};
    // Glyph pixel size of a level's scale 1.
    static constexpr float kGlyphEm = 24.0f;
    static constexpr int32_t kMaxTextureEdge = 2048;
    static constexpr int32_t kGap = 2;
    // 16 pages of 2048 x 2048 texels hold about 6,000 glyphs of the largest
    // level (4 MB each).
    static constexpr int kMaxPages = 16;

    // Renders a glyph at a pixel size.
    using GlyphRenderer = std::function<GlyphBitmap(const FontFaceId& face, int glyph, float pixelSize)>;

    GlyphAtlas();

    // The texture pool level textures are kept in and the back end that
    // creates, binds and measures them; not owned.
    void SetTexturePool(AssetPolicy<TextureLoader>* pool, RenderBackend* backend);

    // The glyph's cell, rendering and packing it on first use. Valid until
    // the texture id of its page changes. A level out of 0..4 is clamped;
    // without a texture (no pool, or the back end refused it) the cell is all
    // zero.
    const AtlasCell& GetAtlasGlyph(const FontFaceId& face, int glyph, int level, const GlyphRenderer& render);
    // The texture id of a page of the level, 0 while there is none; changes
    // whenever that texture is replaced.
    uint64_t GetAtlasTexture(int level, int page = 0) const;
    // True when the id is the texture of one of the level's pages.
    bool IsPageTexture(int level, uint64_t textureId) const;
    size_t GetPageCount(int level) const;
    // Texture width and height of a page of the level, zeros without one.
    std::pair<int32_t, int32_t> GetLevelTextureSize(int level, int page = 0) const;
    size_t GetCellCount(int level) const;

    // Empties every level; its textures wait for DestroyReleasedGlyphTextures.
    void ReleaseGlyphTextures();
    // Destroys the textures of released and replaced levels.
    void DestroyReleasedGlyphTextures();
    void ReleaseAllGlyphTextures();
    // Forgets every level and pending release without touching the GPU (the
    // pool owns the textures and destroys them itself).
    void Forget();
    // Counts, over every atlas, the times a page left the level (0..4) or
    // took a new texture: while it stays, every page texture the level had
    // is still there, under the same id.
    static uint64_t PageSerial(int level) {
        return pageSerials[std::clamp(level, 0, kLevelCount - 1)].load(std::memory_order_relaxed);
    }

    // Height of a level's first texture: the smallest power of two not below
    // the whole pixels of its glyph size.
    static int32_t FirstTextureHeight(int level);

private:
    struct Page {
        uint64_t textureId = 0;
        uint16_t cursorX = 0;
        uint16_t cursorY = 0;
        uint16_t rowHeight = 0;
    };
    struct Level {
        std::vector<Page> pages;
        std::unordered_map<GlyphKey, AtlasCell, GlyphKeyHash> cells;
    };

    TextureObject* FindTexture(uint64_t id) const;
    int32_t MaxEdge() const;
    // A fresh texture for the page; the page's cursor goes back to its start.
    TextureObject* CreatePageTexture(Page& page, int32_t width, int32_t height);
    // Empties the level and gives it one page of the given size.
    TextureObject* StartLevel(Level& level, int32_t width, int32_t height);
    // The page a bitmap of this size goes to, growing the first page or adding
    // one (or starting the level over) when the last page is full; null when
    // no texture could be had.
    TextureObject* PageForBitmap(Level& level, int32_t width, int32_t height);
    const AtlasCell& AddGlyph(Level& level, int index, const GlyphKey& key, const GlyphRenderer& render);
    void ReleasePages(Level& level);
    static void ResetCells(Level& level);

    void NotePagesLeft(const Level& level) {
        pageSerials[&level - levels_].fetch_add(1, std::memory_order_relaxed);
    }

    static inline std::atomic<uint64_t> pageSerials[kLevelCount] = {};
    Level levels_[kLevelCount];
    std::vector<uint64_t> pendingRelease_;
    AssetPolicy<TextureLoader>* pool_ = nullptr;
    RenderBackend* backend_ = nullptr;
    AtlasCell noCell_;
};

}  // namespace zavra::render
