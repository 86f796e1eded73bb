// The glyph atlas: level choice, shelf packing with growth and replacement,
// releases, and level textures that hold the glyphs FreeType renders.

#include "render/glyphs/GlyphAtlas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "GLTestContext.h"
#include "render/glyphs/RendererFontManager.h"
#include "render/backend/ShaderProgramDef.h"
#include "render/caches/TextureCache.h"
#include "render/backend/TextureObject.h"
#include "text/FontManager.h"
#include "text/FreetypeFontManager.h"

namespace zavra::render::test {
namespace glyph_atlas_test {

const std::string kDejaVuFolder = "/usr/share/fonts/truetype/dejavu/";
const std::string kDejaVuFile = "DejaVuSans.ttf";

TEST(GlyphAtlasLevels, LevelForScale)
{
    struct Case {
        float scale;
        int level;
    };
    const Case cases[] = {{0.1f, 0}, {0.25f, 0}, {0.26f, 1}, {0.5f, 1}, {1.0f, 2}, {1.5f, 3}, {3.0f, 4},
                          {4.0f, 4}, {100.0f, 4}, {-1.0f, 0}, {std::numeric_limits<float>::quiet_NaN(), 4}};
    for (const Case& c : cases)
        EXPECT_EQ(BitmapTextLODForScale(c.scale), c.level) << c.scale;
    const int32_t heights[] = {8, 16, 32, 64, 128};
    for (int level = 0; level < GlyphAtlas::kLevelCount; ++level)
        EXPECT_EQ(GlyphAtlas::FirstTextureHeight(level), heights[level]) << level;
}

// A glyph renderer of plain rectangles: glyph g of the table has the given
// size; every pixel holds the glyph's number so that uploads can be told apart.
class BoxGlyphs {
public:
    struct Size {
        int32_t width, height;
    };
    explicit BoxGlyphs(std::vector<Size> sizes) : sizes_(std::move(sizes)) {}

    GlyphAtlas::GlyphRenderer Renderer()
    {
        return [this](const FontFaceId&, int glyph, float) {
            ++calls;
            GlyphBitmap b;
            const Size s = sizes_[size_t(glyph)];
            b.width = s.width;
            b.height = s.height;
            b.left = -glyph;
            b.top = glyph;
            b.ownedPixels.reset(new uint8_t[size_t(std::max(1, s.width * s.height))]);
            std::fill(b.ownedPixels.get(), b.ownedPixels.get() + s.width * s.height, uint8_t(glyph));
            b.pixels = s.width * s.height > 0 ? b.ownedPixels.get() : nullptr;
            return b;
        };
    }
    int calls = 0;

private:
    std::vector<Size> sizes_;
};

class GlyphAtlasTest : public GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        textures.SetBackend(backend.get());
        atlas.SetTexturePool(&textures.assets, backend.get());
    }
    void TearDown() override
    {
        atlas.ReleaseAllGlyphTextures();
        textures.assets.Clear();
        GLTest::TearDown();
    }
    TextureCache textures;
    GlyphAtlas atlas;
    const FontFaceId face{"F", 0};
};

TEST_F(GlyphAtlasTest, ShelfPacking)
{
    // Glyph 0 is a space (no pixels); glyph 3 would end exactly at W - 2.
    BoxGlyphs glyphs({{0, 0}, {1000, 20}, {10, 30}, {0, 0}, {5, 5}});
    const int32_t width = std::min(backend->GetCaps()->maxTextureSize, 2048);
    glyphs = BoxGlyphs({{0, 0}, {1000, 20}, {10, 30}, {width - 2 - 1016, 12}, {5, 5}});
    auto render = glyphs.Renderer();
    EXPECT_EQ(atlas.GetAtlasTexture(4), 0u);

    EXPECT_EQ(atlas.GetAtlasGlyph(face, 0, 4, render), AtlasCell());
    EXPECT_EQ(atlas.GetLevelTextureSize(4), (std::pair<int32_t, int32_t>{width, 128}));
    EXPECT_EQ(atlas.GetAtlasGlyph(face, 1, 4, render), (AtlasCell{2, 2, 1000, 20, -1, 1}));
    EXPECT_EQ(atlas.GetAtlasGlyph(face, 2, 4, render), (AtlasCell{1004, 2, 10, 30, -2, 2}));
    // cursorX (1016) + width + 2 == W: a new row below the tallest glyph.
    EXPECT_EQ(atlas.GetAtlasGlyph(face, 3, 4, render), (AtlasCell{2, 34, uint16_t(width - 1018), 12, -3, 3}));
    EXPECT_EQ(atlas.GetAtlasGlyph(face, 4, 4, render).x, width - 1014);
    EXPECT_EQ(glyphs.calls, 5);
    // Known glyphs, the space included, are not rendered again.
    atlas.GetAtlasGlyph(face, 0, 4, render);
    atlas.GetAtlasGlyph(face, 2, 4, render);
    EXPECT_EQ(glyphs.calls, 5);
    // Another flags byte is another glyph.
    atlas.GetAtlasGlyph(FontFaceId("F", FontFaceId::kBoldFlag), 2, 4, render);
    EXPECT_EQ(glyphs.calls, 6);
}

// One level of many distinct glyphs (CJK text, a long multilingual page):
// the first page grows to the largest texture, then further pages of that
// size take the glyphs that do not fit, and every glyph keeps its cell. Only
// a level that needs more than kMaxPages pages starts over.
TEST_F(GlyphAtlasTest, FullLevelsGrowThenAddPagesThenStartOver)
{
    ASSERT_GE(backend->GetCaps()->maxTextureSize, 2048);
    // 100-texel glyphs: 20 per row. While the first page grows (heights 128
    // to 1024 hold 1, 2, 4 and 10 rows) its cells go, so the glyphs kept are
    // those from the first one placed in the 2048 texture on: 20 x 20 per
    // page, kMaxPages pages.
    const int growing = 20 * (1 + 2 + 4 + 10);
    const int perPage = 20 * 20;
    const int kept = perPage * GlyphAtlas::kMaxPages;
    std::vector<BoxGlyphs::Size> sizes(size_t(growing + kept + 1), {100, 100});
    BoxGlyphs glyphs(sizes);
    auto render = glyphs.Renderer();
    std::vector<int32_t> firstPageHeights;
    std::set<uint64_t> ids;
    for (int glyph = 0; glyph < growing + kept; ++glyph) {
        const AtlasCell cell = atlas.GetAtlasGlyph(face, glyph, 4, render);
        const uint64_t first = atlas.GetAtlasTexture(4, 0);
        if (ids.insert(first).second)
            firstPageHeights.push_back(atlas.GetLevelTextureSize(4, 0).second);
        ids.insert(atlas.GetAtlasTexture(4, cell.page));
        const auto [w, h] = atlas.GetLevelTextureSize(4, cell.page);
        ASSERT_LE(cell.x + cell.width + 2, w);
        ASSERT_LE(cell.y + cell.height + 2, h);
    }
    EXPECT_EQ(firstPageHeights, (std::vector<int32_t>{128, 256, 512, 1024, 2048}));
    ASSERT_EQ(atlas.GetPageCount(4), size_t(GlyphAtlas::kMaxPages));
    EXPECT_EQ(atlas.GetCellCount(4), size_t(kept));
    EXPECT_EQ(ids.size(), size_t(4 + GlyphAtlas::kMaxPages)) << "texture ids never repeat";

    // Every kept glyph still has its cell (no second rendering), each page is
    // a full texture, and no two cells of a page overlap (brute force).
    const int callsBefore = glyphs.calls;
    std::vector<std::vector<AtlasCell>> byPage(static_cast<size_t>(GlyphAtlas::kMaxPages));
    for (int glyph = growing; glyph < growing + kept; ++glyph) {
        const AtlasCell cell = atlas.GetAtlasGlyph(face, glyph, 4, render);
        ASSERT_EQ(cell.page, (glyph - growing) / perPage) << glyph;
        byPage[cell.page].push_back(cell);
    }
    EXPECT_EQ(glyphs.calls, callsBefore);
    for (size_t page = 0; page < byPage.size(); ++page) {
        EXPECT_EQ(atlas.GetLevelTextureSize(4, int(page)), (std::pair<int32_t, int32_t>{2048, 2048}));
        const std::vector<AtlasCell>& cells = byPage[page];
        for (size_t i = 0; i < cells.size(); ++i)
            for (size_t j = i + 1; j < cells.size(); ++j) {
                const bool apart = cells[i].x + cells[i].width <= cells[j].x ||
                                   cells[j].x + cells[j].width <= cells[i].x ||
                                   cells[i].y + cells[i].height <= cells[j].y ||
                                   cells[j].y + cells[j].height <= cells[i].y;
                ASSERT_TRUE(apart) << "page " << page << " cells " << i << " and " << j;
            }
    }

    // One glyph more than the pages hold: the level starts over with it.
    const AtlasCell last = atlas.GetAtlasGlyph(face, growing + kept, 4, render);
    EXPECT_EQ(atlas.GetPageCount(4), 1u);
    EXPECT_EQ(atlas.GetCellCount(4), 1u);
    const int lastGlyph = growing + kept;
    EXPECT_EQ(last, (AtlasCell{2, 2, 100, 100, int16_t(-lastGlyph), int16_t(lastGlyph), 0}));
    // Replaced textures stay in the pool until the next frame start.
    EXPECT_EQ(textures.assets.GetCount(), size_t(4 + GlyphAtlas::kMaxPages + 1));
    atlas.DestroyReleasedGlyphTextures();
    EXPECT_EQ(textures.assets.GetCount(), 1u);
}

TEST_F(GlyphAtlasTest, LevelWidthFollowsTheLargestTexture)
{
    struct Case {
        int32_t maxTextureSize;
        int level;
        std::pair<int32_t, int32_t> size;
    };
    const Case cases[] = {{4096, 2, {2048, 32}}, {1024, 2, {1024, 32}}, {1024, 0, {1024, 8}}, {4096, 4, {2048, 128}}};
    // The driver's limit as the back end reports it; restored afterwards.
    auto* caps = const_cast<BackendCaps*>(backend->GetCaps());
    const int32_t driver = caps->maxTextureSize;
    ASSERT_GE(driver, 4096);
    BoxGlyphs glyphs({{0, 0}, {3, 3}});
    for (const Case& c : cases) {
        caps->maxTextureSize = c.maxTextureSize;
        atlas.ReleaseAllGlyphTextures();
        atlas.GetAtlasGlyph(face, 1, c.level, glyphs.Renderer());
        EXPECT_EQ(atlas.GetLevelTextureSize(c.level), c.size) << c.maxTextureSize << " level " << c.level;
    }
    // A glyph too large for any texture of the level is left out, not
    // written past the texture's edge.
    caps->maxTextureSize = 64;
    atlas.ReleaseAllGlyphTextures();
    BoxGlyphs huge({{0, 0}, {70, 10}, {10, 70}, {58, 58}});
    EXPECT_EQ(atlas.GetAtlasGlyph(face, 1, 4, huge.Renderer()), AtlasCell());
    EXPECT_EQ(atlas.GetAtlasGlyph(face, 2, 4, huge.Renderer()), AtlasCell());
    EXPECT_EQ(atlas.GetAtlasGlyph(face, 3, 4, huge.Renderer()), (AtlasCell{2, 2, 58, 58, -3, 3}));
    atlas.ReleaseAllGlyphTextures();
    // A back end that refuses every texture: empty cells, and the pool does
    // not collect a dead entry per attempt.
    {
        zavra::test::MessageCapture log;
        caps->maxTextureSize = 0;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(atlas.GetAtlasGlyph(face, 3, 2, huge.Renderer()), AtlasCell());
        EXPECT_EQ(textures.assets.GetCount(), 0u);
    }
    caps->maxTextureSize = driver;
}

TEST_F(GlyphAtlasTest, ReleaseStartsEveryLevelOver)
{
    // Small enough for the first texture of every level (2 + 3 + 2 < 8).
    BoxGlyphs glyphs({{0, 0}, {3, 3}});
    auto render = glyphs.Renderer();
    for (int level = 0; level < GlyphAtlas::kLevelCount; ++level)
        atlas.GetAtlasGlyph(face, 1, level, render);
    const uint64_t before = atlas.GetAtlasTexture(2);
    EXPECT_EQ(textures.assets.GetCount(), 5u);
    atlas.ReleaseGlyphTextures();
    EXPECT_EQ(atlas.GetAtlasTexture(2), 0u);
    EXPECT_EQ(textures.assets.GetCount(), 5u) << "destroyed only at the next frame start";
    atlas.GetAtlasGlyph(face, 1, 2, render);
    EXPECT_GT(atlas.GetAtlasTexture(2), before);
    EXPECT_EQ(atlas.GetLevelTextureSize(2).second, 32);
    atlas.DestroyReleasedGlyphTextures();
    EXPECT_EQ(textures.assets.GetCount(), 1u);
    EXPECT_EQ(glyphs.calls, 6);
}

TEST(GlyphAtlasWithoutTextures, GivesEmptyCells)
{
    GlyphAtlas atlas;
    BoxGlyphs glyphs({{0, 0}, {8, 8}});
    EXPECT_EQ(atlas.GetAtlasGlyph(FontFaceId(), 1, 2, glyphs.Renderer()), AtlasCell());
    EXPECT_EQ(atlas.GetAtlasGlyph(FontFaceId(), 1, 99, glyphs.Renderer()), AtlasCell());
    atlas.ReleaseAllGlyphTextures();
}

// FreeType's own rendering of a glyph, through a library of our own.
struct FreeTypeGlyph {
    int32_t left = 0, top = 0, width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

FreeTypeGlyph RenderWithFreeType(const std::string& file, uint32_t codepoint, float pixelSize, int* glyphIndex)
{
    FreeTypeGlyph g;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, file.c_str(), 0, &face) != 0)
        return g;
    FT_Set_Char_Size(face, 0, FT_F26Dot6(pixelSize * 64), 72, 72);
    *glyphIndex = int(FT_Get_Char_Index(face, codepoint));
    if (FT_Load_Glyph(face, FT_UInt(*glyphIndex), FT_LOAD_NO_HINTING | FT_LOAD_RENDER) == 0) {
        const FT_Bitmap& b = face->glyph->bitmap;
        g = {face->glyph->bitmap_left, face->glyph->bitmap_top, int32_t(b.width), int32_t(b.rows), {}};
        for (unsigned row = 0; row < b.rows; ++row)
            g.pixels.insert(g.pixels.end(), b.buffer + row * unsigned(b.pitch), b.buffer + row * unsigned(b.pitch) + b.width);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return g;
}

TEST_F(GlyphAtlasTest, LevelTexturesDrawTheGlyphsOfARealFont)
{
    RendererFontManager fonts;
    fonts.SetTexturePool(&textures.assets, backend.get());
    const FontFaceId sans("DejaVu Sans", 0);
    fonts.GetFontManager().SetFontDirectory(kDejaVuFolder);
    fonts.GetFontManager().SetFontSource(kDejaVuFile, sans, "");

    struct Case {
        uint32_t codepoint;
        int level;
    };
    const Case cases[] = {{'A', 2}, {'g', 2}, {'@', 3}, {'W', 1}, {'e', 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, char(c.codepoint)) + " at level " + std::to_string(c.level));
        int glyphIndex = 0;
        const FreeTypeGlyph expected = RenderWithFreeType(kDejaVuFolder + kDejaVuFile, c.codepoint,
                                                          24.0f * GlyphAtlas::kLevelScales[c.level], &glyphIndex);
        ASSERT_GT(expected.width, 0);
        const AtlasCell cell = fonts.GetAtlasGlyph(sans, glyphIndex, c.level);
        EXPECT_EQ(cell.width, expected.width);
        EXPECT_EQ(cell.height, expected.height);
        EXPECT_EQ(cell.left, expected.left);
        EXPECT_EQ(cell.top, expected.top);
        ASSERT_LE(cell.width, kTargetSize);
        ASSERT_LE(cell.height, kTargetSize);

        // Draw the whole level texture texel for pixel, shifted so that the
        // cell lands at the target's top-left corner.
        const auto [w, h] = fonts.GetAtlas().GetLevelTextureSize(c.level);
        TextureObject* texture = textures.assets.Find(fonts.GetAtlasTexture(c.level));
        ASSERT_NE(texture, nullptr);
        ClearTarget(0, 0, 0, 0);
        texture->Bind();
        TextSamplerUniforms u;
        const Matrix4f m = PixelSpace();
        std::copy(m.begin(), m.end(), u.mvp);
        u.alpha = 1.0f;
        DrawRect(ProgramId::TextSampler, &u, -float(cell.x), -float(cell.y), float(w - cell.x), float(h - cell.y));
        const std::vector<RGBA> pixels = ReadTarget();
        int worst = 0;
        for (int y = 0; y < expected.height; ++y)
            for (int x = 0; x < expected.width; ++x)
                worst = std::max(worst, std::abs(PixelAt(pixels, x, y).a - expected.pixels[size_t(y * expected.width + x)]));
        EXPECT_LE(worst, 1);
        // The gap around the cell stays empty.
        if (cell.width + 1 < kTargetSize) {
            EXPECT_EQ(PixelAt(pixels, cell.width + 1, 0).a, 0);
        }
    }
}

}  // namespace glyph_atlas_test
}  // namespace zavra::render::test
