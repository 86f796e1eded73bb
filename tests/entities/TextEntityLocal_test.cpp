// The text entity on a headless context: the choice between vector glyphs and
// atlas levels by on-screen size, the atlas batches and when they are kept or
// rebuilt, the decoration shapes, and what new content drops.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <thread>

#include "tests/render/GLTestContext.h"
#include "foundation/JobSystem.h"
#include "render/glyphs/RendererFontManager.h"
#include "render/scene/SceneLocal.h"
#include "render/shapes/Shape2D.h"
#include "render/shapes/ShapeModel.h"
#include "entities/TextEntityLocal.h"
#include "render/caches/TextureCache.h"
#include "render/caches/VertexBufferCache.h"
#include "render/scene/ViewDef.h"
#include "text/Text.h"
#include "text/UtfConversion.h"

namespace zavra::render::test {
namespace text_entity_local_test {

// The font has to be installed at this path. SetUp maps kSans to it, and Lay, Glyph and the
// hand-made layouts all name that face.
const std::string kFontFolder = "/usr/share/fonts/truetype/dejavu/";
const std::string kFontFile = "DejaVuSans.ttf";
const FontFaceId kSans("DejaVu Sans", 0);

// Wires a text entity to its own caches, font manager and job system. A test sets the content with
// Lay or SetTextLayout, the on-screen size with Place, and then calls Update, which picks the mode
// and builds what is missing.
class TextEntityLocalTest : public GLTest {
protected:
    void SetUp() override
    {
        // The base comes first, as the caches below are given its backend.
        GLTest::SetUp();
        textures.SetBackend(backend.get());
        vertexBuffers.SetBackend(backend.get());
        // A static pointer to a member of this fixture, so TearDown has to reset it before the
        // member dies.
        ShapeModel::SetVertexBufferCache(&vertexBuffers);
        fonts.SetTexturePool(&textures.assets, backend.get());
        fonts.GetFontManager().SetFontDirectory(kFontFolder);
        fonts.GetFontManager().SetFontSource(kFontFile, kSans, "");
        GetJobSystem().Start();
        scene = std::make_unique<SceneLocal>(SceneResources{nullptr, &fonts});
        // The scene owns the entity; this pointer is dead after scene.reset().
        text = static_cast<TextEntityLocal*>(scene->CreateTextEntity());
        view.viewport = {0, 0, kTargetSize, kTargetSize};
        // One world unit covers one pixel, so the scale given to Place is the on-screen scale.
        view.projection.SetOrtho(0, kTargetSize, kTargetSize, 0, -1, 1);
        view.UpdateMatrices();
    }
    void TearDown() override
    {
        // The order matters: the scene goes first because its entity uses the fonts and caches,
        // the job system stops before the outlines it works on are cleared, and the base goes last
        // because the caches release resources through its backend.
        scene.reset();
        GetJobSystem().Stop();
        fonts.ClearShapeCache(true);
        fonts.ReleaseAllGlyphTextures();
        ShapeModel::SetVertexBufferCache(nullptr);
        vertexBuffers.Clear();
        textures.Clear();
        GLTest::TearDown();
    }

    // Replaces the content with one style. The `has` flags mark the family and size as set, and
    // with kNoWidth the tests count on unwrapped text.
    void Lay(const std::string& utf8, float size)
    {
        CharacterStyleContainer style;
        style.family = kSans.GetFamily();
        style.has[kStyleFamily] = true;
        style.size = size;
        style.has[kStyleSize] = true;
        text->SetPlainText(utf8, style, Text::kNoWidth);
    }
    // Centred in the view, `scale` pixels per local unit.
    void Place(double scale) { text->SetPositionScaleRotation({32, 32}, {scale, scale}, 0); }

    // Runs job completions until every visible glyph shape has a level of
    // detail (false after 20 s).
    bool FinishGlyphShapes()
    {
        // Reads the list that Update filled. An empty list counts as ready, so callers check its
        // size or have updated in vector range first.
        const auto ready = [this] {
            for (const auto& glyph : text->GetVisibleGlyphShapes())
                if (!glyph->shape->HasAnyLOD())
                    return false;
            return true;
        };
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!ready()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            // Completions run on this thread, so without this call the shapes would not become
            // ready. The sleep avoids spinning while the workers are busy.
            if (GetJobSystem().ProcessCompleted(50) == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Returns 0 when nothing was shaped. That is also the index of the missing glyph in TrueType
    // fonts, so callers can treat 0 as absent.
    int Glyph(char32_t c)
    {
        const std::vector<ShapedGlyph> shaped = fonts.GetFontManager().Shape(kSans, std::u32string(1, c));
        return shaped.empty() ? 0 : shaped.front().glyph;
    }

    // The ids identify the built buffers: an equal set after an Update means the batches were
    // kept, a different one that they were rebuilt.
    std::set<uint64_t> BatchIds(int level)
    {
        std::set<uint64_t> ids;
        for (const TextEntityLocal::AtlasBatch& batch : text->GetAtlasBatches(level))
            ids.insert(batch.vertexBufferId);
        return ids;
    }

    // The caches and fonts are declared before the scene that uses them, so they are also
    // destroyed after it.
    TextureCache textures;
    VertexBufferCache vertexBuffers;
    RendererFontManager fonts;
    std::unique_ptr<SceneLocal> scene;
    TextEntityLocal* text = nullptr;
    ViewDef view;
};

TEST_F(TextEntityLocalTest, ModeAndLevelFollowTheLargestGlyphOnScreen)
{
    // s = on-screen scale x (font size / 24).
    struct Case {
        const char* what;
        float fontSize;
        double screenScale;
        bool vector;
        int level;  // atlas level, or the level of detail asked for in vector mode
    };
    // A level is taken whose bitmaps need no enlarging: s 2 uses level 3, while s 2.5 goes on to
    // level 4. Exactly 4 still belongs to the atlas, and anything larger asks for vector outlines.
    const Case cases[] = {
        {"s 0.25", 24, 0.25, false, 0},
        {"s 0.3", 24, 0.3, false, 1},
        {"s 1", 24, 1, false, 2},
        {"s 2.5", 24, 2.5, false, 4},
        {"s 4 exactly", 24, 4, false, 4},
        {"s 2 from a 48-unit font", 48, 1, false, 3},
        {"s 4.5", 24, 4.5, true, 2},
        {"s 16 from a 48-unit font", 48, 8, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh glyph shapes, so that no level of detail is left from a case before.
        Lay("", c.fontSize);
        fonts.ClearShapeCache(true);
        Lay("Hg", c.fontSize);
        // Font sizes are measured against 24 units, so 48 gives a factor of 2.
        EXPECT_FLOAT_EQ(text->GetScaleFactor(), c.fontSize / 24);
        Place(c.screenScale);
        text->Update(view);
        if (!c.vector) {
            EXPECT_FALSE(text->IsVectorMode());
            EXPECT_EQ(text->GetAtlasLevel(), c.level);
            EXPECT_FALSE(text->GetAtlasBatches(c.level).empty());
            continue;
        }
        // Outlines are still being tessellated: the largest atlas level meanwhile.
        EXPECT_FALSE(text->IsVectorMode());
        EXPECT_EQ(text->GetAtlasLevel(), 4);
        // The list is filled while the outlines are still pending; FinishGlyphShapes relies on
        // that to know what to wait for.
        ASSERT_EQ(text->GetVisibleGlyphShapes().size(), 2u);
        ASSERT_TRUE(FinishGlyphShapes());
        // Finished outlines do not switch the mode by themselves; the next Update does.
        text->Update(view);
        EXPECT_TRUE(text->IsVectorMode());
        for (const auto& glyph : text->GetVisibleGlyphShapes()) {
            EXPECT_TRUE(glyph->shape->HasLOD(c.level));
            // The shared outlines are in 24-unit size, so the font size has to come in through the
            // placement.
            EXPECT_EQ(glyph->placement.scale, c.fontSize / 24);
        }
        // Back to a small size: the atlas again.
        Place(c.screenScale / 8);
        // An eighth of the scale gives s 0.5625 and 2, both in atlas range although the outlines
        // are ready now.
        text->Update(view);
        EXPECT_FALSE(text->IsVectorMode());
    }
}

TEST_F(TextEntityLocalTest, AtlasBatchesHoldAQuadPerInkedGlyph)
{
    struct Case {
        const char* text;
        uint32_t inked;
    };
    // Spaces take up room in the layout but have no ink: "Hello world" has 11 characters and 10
    // quads.
    const Case cases[] = {{"a b", 2}, {"Hello world", 10}, {"   ", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Lay(c.text, 24);
        Place(1);
        text->Update(view);
        ASSERT_FALSE(text->IsVectorMode());
        const TextEntityLocal::BatchList& batches = text->GetAtlasBatches(2);
        if (c.inked == 0) {
            EXPECT_TRUE(batches.empty()) << "spaces make no quads";
            continue;
        }
        ASSERT_EQ(batches.size(), 1u);
        // A quad is two triangles, six indices over four vertices: "a b" gives 12 indices here and
        // 8 vertices in the kept mesh below.
        EXPECT_EQ(batches[0].indexCount, 6 * c.inked);
        EXPECT_EQ(batches[0].textureId, fonts.GetAtlasTexture(2));
        VertexBufferObject* buffer = vertexBuffers.Find(batches[0].vertexBufferId);
        ASSERT_NE(buffer, nullptr);
        // The quads are kept for the renderer's textured stream; the GPU
        // stores wait for a draw of the batch on its own.
        ASSERT_NE(buffer->GetKeptMesh(), nullptr);
        EXPECT_EQ(buffer->GetKeptMesh()->vertexBytes.size(), 4 * sizeof(VertexPTC) * c.inked);
        EXPECT_EQ(buffer->GetVertexBytes(), 0);
        // 24-unit glyphs at scale 1 are drawn from 24-pixel bitmaps: a quad
        // is as large as its glyph's bitmap, which lies within the em.
        EXPECT_GT(batches[0].maxGlyphHeight, 10.0f);
        EXPECT_LT(batches[0].maxGlyphHeight, 30.0f);
    }
}

TEST_F(TextEntityLocalTest, BatchesAreKeptUntilTheirTextureOrBufferGoes)
{
    Lay("Keep me", 24);
    Place(1);
    text->Update(view);
    const std::set<uint64_t> first = BatchIds(2);
    ASSERT_EQ(first.size(), 1u);
    text->Update(view);
    // Compared by buffer id, so a rebuild with identical quads would fail too.
    EXPECT_EQ(BatchIds(2), first) << "a valid level is kept";

    // Zooming to level 3 and back reuses the level-2 batches.
    Place(2);
    text->Update(view);
    // Levels keep separate batch lists, so building level 3 leaves the level 2 list in place for
    // the way back.
    EXPECT_EQ(text->GetAtlasLevel(), 3);
    EXPECT_FALSE(BatchIds(3).empty());
    Place(1);
    text->Update(view);
    EXPECT_EQ(BatchIds(2), first);

    // A buffer that left the cache is rebuilt.
    VertexBufferObject* evicted = vertexBuffers.lru.Remove(*first.begin());
    vertexBuffers.lru.GetLoader().Unload(evicted);
    text->Update(view);
    const std::set<uint64_t> rebuilt = BatchIds(2);
    ASSERT_EQ(rebuilt.size(), 1u);
    EXPECT_NE(rebuilt, first);
    EXPECT_NE(vertexBuffers.Find(*rebuilt.begin()), nullptr);

    // Released atlas textures (the viewer's glyph-cache clear) rebuild the
    // quads against the new level texture.
    const uint64_t oldTexture = fonts.GetAtlasTexture(2);
    // Clearing takes two steps: the textures are released first and destroyed afterwards. Both
    // happen before the Update, so the old quads have no texture left to refer to.
    fonts.ReleaseGlyphTextures();
    fonts.DestroyReleasedGlyphTextures();
    text->Update(view);
    ASSERT_EQ(text->GetAtlasBatches(2).size(), 1u);
    EXPECT_NE(text->GetAtlasBatches(2)[0].textureId, oldTexture);
    EXPECT_EQ(text->GetAtlasBatches(2)[0].textureId, fonts.GetAtlasTexture(2));
    // The buffer itself was still in the cache; the lost texture alone forces the rebuild.
    EXPECT_NE(BatchIds(2), rebuilt);
}

// Text of 5,000 distinct glyphs at the largest atlas level fills several
// atlas pages: every glyph with ink gets its quad on a live page, and once
// built the batches stay as they are, frame after frame.
TEST_F(TextEntityLocalTest, FiveThousandDistinctGlyphsDrawCompletelyAndStayStable)
{
    std::u32string chars;
    std::set<int> distinct;
    // Skips characters the font lacks and those that share a glyph with an earlier one. The 200
    // above 5,000 are a reserve, since shaping the whole string may choose other glyphs than
    // shaping single characters.
    for (char32_t c = 0x21; c < 0x30000 && distinct.size() < 5200; ++c) {
        const int glyph = Glyph(c);
        if (glyph != 0 && distinct.insert(glyph).second)
            chars += c;
    }
    Lay(Utf32ToUtf8(chars), 24);
    // At s 3 the level 4 bitmaps are used, the largest ones, so the fewest glyphs fit on a page.
    Place(3);
    text->Update(view);
    ASSERT_EQ(text->GetAtlasLevel(), 4);

    // What must be drawn: every laid-out glyph whose bitmap at the level's
    // size has ink, as the font manager renders it.
    const text::GlyphRuns& runs = text->GetLayout().runs;
    std::set<std::pair<int, int>> laidOut;
    size_t inked = 0;
    // Distinct glyphs go into the set, but ink is counted per placement, because a glyph laid out
    // twice needs two quads.
    for (const text::PlacedGlyph& g : runs.glyphs) {
        // Rendered at the same pixel size as the atlas level, so that both agree on which glyphs
        // have ink.
        laidOut.insert({g.face, g.glyph});
        if (fonts.RenderGlyph(runs.faces[size_t(g.face)], g.glyph, GlyphAtlas::kGlyphEm * GlyphAtlas::kLevelScales[4])
                .HasPixels())
            ++inked;
    }
    ASSERT_GE(laidOut.size(), 5000u);

    std::set<uint64_t> settled;
    // Repeats until an Update leaves the ids as they were, at most 8 times. Released textures are
    // destroyed before each Update, so a batch that still names one is caught.
    for (int update = 0; update < 8 && settled != BatchIds(4); ++update) {
        settled = BatchIds(4);
        fonts.DestroyReleasedGlyphTextures();
        text->Update(view);
    }
    // Without a second page the test would not cover what it is meant to.
    EXPECT_GT(fonts.GetAtlas().GetPageCount(4), 1u);
    for (int frame = 0; frame < 3; ++frame) {
        fonts.DestroyReleasedGlyphTextures();
        text->Update(view);
        EXPECT_EQ(BatchIds(4), settled) << "frame " << frame;
    }
    size_t quads = 0;
    for (const TextEntityLocal::AtlasBatch& batch : text->GetAtlasBatches(4)) {
        // Two separate conditions: the texture is a current page of the level, and it still exists
        // in the pool.
        EXPECT_TRUE(fonts.GetAtlas().IsPageTexture(4, batch.textureId));
        EXPECT_NE(textures.assets.Find(batch.textureId), nullptr);
        quads += batch.indexCount / 6;
    }
    // Equality catches both a glyph left out and one drawn twice when batches are split between
    // pages.
    EXPECT_EQ(quads, inked);
}

TEST_F(TextEntityLocalTest, ATextureReplacedDuringABuildSplitsTheBatches)
{
    // Level 4 starts 128 texels high: two rows of 96-pixel glyphs do not fit,
    // so the level grows while the quads are being built.
    Lay("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 24);
    Place(3);
    text->Update(view);
    ASSERT_EQ(text->GetAtlasLevel(), 4);
    // A reference to the live list: the loops below see the rebuilt batches through it without
    // asking again.
    const TextEntityLocal::BatchList& batches = text->GetAtlasBatches(4);
    ASSERT_GE(batches.size(), 2u);
    // Quads built before the growth keep the old texture, those after it use the new one, so the
    // build has to start another batch at that point.
    EXPECT_NE(batches.front().textureId, batches.back().textureId);
    EXPECT_EQ(batches.back().textureId, fonts.GetAtlasTexture(4));
    uint32_t indices = 0;
    for (size_t i = 0; i < batches.size(); ++i) {
        indices += batches[i].indexCount;
        if (i > 0) {
            // The maxima run over the whole build.
            EXPECT_GE(batches[i].maxGlyphWidth, batches[i - 1].maxGlyphWidth);
            EXPECT_GE(batches[i].maxGlyphHeight, batches[i - 1].maxGlyphHeight);
        }
    }
    // All 52 letters are there, so the change of texture lost no quad.
    EXPECT_EQ(indices, 52u * 6);

    // Later updates rebuild until one texture holds every glyph, then keep it.
    for (int update = 0; update < 6; ++update) {
        text->Update(view);
        bool current = true;
        for (const TextEntityLocal::AtlasBatch& batch : batches)
            current = current && batch.textureId == fonts.GetAtlasTexture(4);
        if (current)
            break;
    }
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].indexCount, 52u * 6);
    const std::set<uint64_t> settled = BatchIds(4);
    text->Update(view);
    EXPECT_EQ(BatchIds(4), settled);
}

TEST_F(TextEntityLocalTest, QuadsBeyondSixteenBitIndicesGoToAnotherBatch)
{
    TextEntity::Layout layout;
    layout.runs.faces = {kSans};
    // Glyph 0 would mean the font lacks the letter, and the counts below would say nothing.
    const int h = Glyph(U'H');
    ASSERT_NE(h, 0);
    // Four vertices per quad and 16-bit indices limit a batch. Ten quads beyond the limit leave
    // exactly ten for the second one.
    const uint32_t count = TextEntityLocal::kMaxQuadsPerBatch + 10;
    // A grid of 100 columns that repeats one glyph. A single bitmap is enough, so the atlas cannot
    // be the cause of a split.
    for (uint32_t i = 0; i < count; ++i)
        layout.runs.glyphs.push_back({float(i % 100), float(i / 100), h, 0x000000FFu, 0, 1.0f});
    layout.width = 100;
    layout.height = 200;
    text->SetTextLayout(layout);
    Place(0.1);
    // At scale 0.1 the smallest level, 0, is used.
    text->Update(view);
    const TextEntityLocal::BatchList& batches = text->GetAtlasBatches(0);
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].indexCount, TextEntityLocal::kMaxQuadsPerBatch * 6);
    EXPECT_EQ(batches[1].indexCount, 10u * 6);
    // The same texture on both sides shows that the split came from the index limit.
    EXPECT_EQ(batches[0].textureId, batches[1].textureId);
}

TEST_F(TextEntityLocalTest, GlyphsNamingAFaceThatIsNotListedAreLeftOut)
{
    TextEntity::Layout layout;
    layout.runs.faces = {kSans};
    const int h = Glyph(U'H');
    // With one face listed, index 0 is valid, 3 lies past the end and -1 before the start. The two
    // bad glyphs are skipped without affecting the good one.
    layout.runs.glyphs = {{0, 0, h, 0x000000FFu, 0, 1.0f}, {20, 0, h, 0x000000FFu, 3, 1.0f},
                          {40, 0, h, 0x000000FFu, -1, 1.0f}};
    layout.width = 60;
    layout.height = 24;
    text->SetTextLayout(layout);
    Place(1);
    text->Update(view);
    ASSERT_EQ(text->GetAtlasBatches(2).size(), 1u);
    EXPECT_EQ(text->GetAtlasBatches(2)[0].indexCount, 6u);
    Place(6);
    // Scale 6 is beyond the atlas range, so this covers the vector path, which has to check the
    // face index as well.
    text->Update(view);
    EXPECT_EQ(text->GetVisibleGlyphShapes().size(), 1u);
}

TEST_F(TextEntityLocalTest, DecorationsFollowTheBackgroundBulletsAndUnderlines)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        Color background;
        Vector2<float> padding;
        bool withBackground;
    };
    // A NaN alpha compares false with everything, so the last case pins down that only a
    // background known to be transparent is left out.
    const Case cases[] = {
        {"transparent background", Color(1, 0, 0, 0), {0, 0}, false},
        {"background with padding", Color(1, 0, 0, 0.5f), {3, 2}, true},
        {"background of NaN alpha", Color(0, 0, 1, nan), {0, 0}, true},
    };
    const int h = Glyph(U'H');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextEntity::Layout layout;
        layout.runs.faces = {kSans};
        // One glyph is needed, since a layout without glyphs builds no decorations at all.
        layout.runs.glyphs = {{-10, 5, h, 0x112233FFu, 0, 1.0f}};
        layout.runs.bullets = {{-20, -3, 2.5f, 0xFF0000FFu}};
        text::TextDecoration underline;
        underline.x = -10;
        underline.y = 7;
        underline.width = 30;
        underline.thickness = 1.5f;
        underline.color = 0x00FF00FFu;
        layout.runs.decorations = {underline};
        layout.background = c.background;
        layout.margin = c.padding;
        layout.width = 40;
        layout.height = 16;
        text->SetTextLayout(layout);
        Place(1);
        text->Update(view);

        const TextEntityLocal::ShapeList& shapes = text->GetDecorationShapes();
        // The order is background, bullet, underline; `next` skips the background where there is
        // one.
        ASSERT_EQ(shapes.size(), c.withBackground ? 3u : 2u);
        size_t next = 0;
        if (c.withBackground) {
            const Rectangle box = shapes[0]->shape->GetShape()->GetBounds();
            // The layout is centred on the origin, so half its size plus the padding gives the
            // edge: 40 by 16 with padding (3, 2) gives a box from (-23, -10) that is 46 wide and
            // 20 high.
            const float hx = 20 + c.padding.x, hy = 8 + c.padding.y;
            EXPECT_NEAR(box.x, -hx, 1e-4);
            EXPECT_NEAR(box.y, -hy, 1e-4);
            EXPECT_NEAR(box.width, 2 * hx, 1e-4);
            EXPECT_NEAR(box.height, 2 * hy, 1e-4);
            EXPECT_EQ(shapes[0]->color.b, c.background.b);
            ++next;
        }
        const TextEntityLocal::VectorShapeData& bullet = *shapes[next];
        // The circle is built around its own origin with radius 2.5, and the placement carries the
        // position. The underline below does the opposite.
        const Rectangle circle = bullet.shape->GetShape()->GetBounds();
        EXPECT_NEAR(circle.x, -2.5, 0.05);
        EXPECT_NEAR(circle.y, -2.5, 0.05);
        EXPECT_NEAR(circle.width, 5, 0.1);
        EXPECT_NEAR(circle.height, 5, 0.1);
        EXPECT_EQ(bullet.placement.x, -20);
        EXPECT_EQ(bullet.placement.y, -3);
        // Packed colours hold red in the highest byte and alpha in the lowest: 0xFF0000FF is
        // opaque red.
        EXPECT_EQ(bullet.color.r, 1.0f);
        EXPECT_EQ(bullet.color.g, 0.0f);

        const TextEntityLocal::VectorShapeData& line = *shapes[next + 1];
        const Rectangle bar = line.shape->GetShape()->GetBounds();
        EXPECT_NEAR(bar.x, -10, 1e-4);
        // The bar's thickness extends towards smaller y from the given position: 7 - 1.5 = 5.5.
        EXPECT_NEAR(bar.y, 5.5, 1e-4);
        EXPECT_NEAR(bar.width, 30, 1e-4);
        EXPECT_NEAR(bar.height, 1.5, 1e-4);
        EXPECT_EQ(line.placement.x, 0);
        EXPECT_EQ(line.color.g, 1.0f);
    }

    // Without glyphs nothing is built, not even the background.
    TextEntity::Layout empty;
    // Opaque on purpose, so that the missing glyphs are the one reason for building nothing.
    empty.background = Color(1, 1, 1, 1);
    empty.width = 10;
    empty.height = 10;
    text->SetTextLayout(empty);
    text->Update(view);
    EXPECT_TRUE(text->GetDecorationShapes().empty());
    for (int level = 0; level < GlyphAtlas::kLevelCount; ++level)
        EXPECT_TRUE(text->GetAtlasBatches(level).empty());
}

TEST_F(TextEntityLocalTest, NewContentDropsEveryCache)
{
    // Size 48 doubles the scale: Place(0.5) gives s 1 and atlas level 2, Place(4) gives s 8 and
    // vector mode. Together they fill every kind of cache before the text changes.
    Lay("ab", 48);
    ASSERT_EQ(text->GetScaleFactor(), 2.0f);
    text->SetBackground(Color(0, 0, 0, 1), {2, 2});
    Place(0.5);
    text->Update(view);
    EXPECT_EQ(text->GetDecorationShapes().size(), 1u);
    const std::set<uint64_t> before = BatchIds(2);
    ASSERT_EQ(before.size(), 1u);
    Place(4);
    text->Update(view);
    ASSERT_TRUE(FinishGlyphShapes());
    text->Update(view);
    ASSERT_TRUE(text->IsVectorMode());
    EXPECT_EQ(text->GetVisibleGlyphShapes().size(), 2u);

    // The local bounds are centred on the origin, so the upper corner is half the size.
    const auto halfSize = [this] {
        const BoundingBox<float> b = text->GetLocalBounds();
        return Vector2<float>(b.max.x, b.max.y);
    };
    EXPECT_FLOAT_EQ(halfSize().x, text->GetLayout().width / 2 + 2) << "the margin widens the bounds";
    EXPECT_FLOAT_EQ(halfSize().y, text->GetLayout().height / 2 + 2);

    // New text: no background or margin any more, no glyph shapes, no batches.
    Lay("xyz", 48);
    EXPECT_FLOAT_EQ(halfSize().x, text->GetLayout().width / 2);
    EXPECT_FLOAT_EQ(halfSize().y, text->GetLayout().height / 2);
    // Checked before the next Update: setting the text has to drop the caches at once, or a draw
    // in between would show the old content.
    EXPECT_TRUE(text->GetDecorationShapes().empty());
    EXPECT_TRUE(text->GetVisibleGlyphShapes().empty());
    for (int level = 0; level < GlyphAtlas::kLevelCount; ++level)
        EXPECT_TRUE(text->GetAtlasBatches(level).empty());
    Place(0.5);
    text->Update(view);
    EXPECT_TRUE(text->GetDecorationShapes().empty());
    ASSERT_EQ(text->GetAtlasBatches(2).size(), 1u);
    EXPECT_EQ(text->GetAtlasBatches(2)[0].indexCount, 3u * 6);
    // A new buffer id shows that the quads of "ab" were not reused for the new text.
    EXPECT_FALSE(before.count(text->GetAtlasBatches(2)[0].vertexBufferId));

    // A record without glyphs keeps the scale factor.
    Lay("x", 72);
    ASSERT_EQ(text->GetScaleFactor(), 3.0f);
    // Without glyphs there is no size to derive a factor from, so the 72 / 24 = 3 of the text
    // before stays.
    text->SetTextLayout(TextEntity::Layout{});
    EXPECT_EQ(text->GetScaleFactor(), 3.0f);
}

TEST_F(TextEntityLocalTest, VectorGlyphsOutsideTheViewAreLeftOut)
{
    TextEntity::Layout layout;
    layout.runs.faces = {kSans};
    const int h = Glyph(U'H');
    // Two H in 24-unit glyphs: one at the origin, one far to the right.
    layout.runs.glyphs = {{0, 0, h, 0x000000FFu, 0, 1.0f}, {1000, 0, h, 0xFF0000FFu, 0, 1.0f}};
    layout.width = 1020;
    layout.height = 24;
    text->SetTextLayout(layout);
    // Scale 5 is in vector range. The first glyph lands at x 10, the second at 10 + 5 * 1000 =
    // 5010, far outside the view.
    text->SetPositionScaleRotation({10, 40}, {5, 5}, 0);
    text->Update(view);
    // One Update is enough, as the list is filled before the outlines are ready.
    ASSERT_EQ(text->GetVisibleGlyphShapes().size(), 1u);
    const TextEntityLocal::VectorShapeData& seen = *text->GetVisibleGlyphShapes()[0];
    EXPECT_EQ(seen.placement.x, 0);
    // The second glyph is red, so a red part of 0 confirms that the first one was kept.
    EXPECT_EQ(seen.color.r, 0.0f);
    EXPECT_EQ(seen.shape, fonts.GetGlyphShape(kSans, h)) << "the shared outline of the glyph-shape cache";
}

}  // namespace text_entity_local_test
}  // namespace zavra::render::test
