#pragma once
// The renderer's text entity. It turns the glyph runs of its TextEntity part
// into drawable data of two kinds and picks one in every update by the
// on-screen size of its largest glyph:
// - vector mode: each visible glyph is the shared, tessellated outline from
//   the glyph-shape cache, placed by a translation and a uniform scale;
// - atlas mode: each glyph is a textured quad cut from the glyph atlas at one
//   of its five levels, the quads of a level batched into vertex buffers, one
//   batch per atlas texture.
// The background box, list bullets and underlines are vector shapes in both
// modes. The renderer calls Update with the view right before it draws the
// entity, then draws what the accessors below offer.
//
// Glyphs come from the scene's font services; vertex buffers live in the
// cache that shape levels use (ShapeModel::GetVertexBufferCache).
//
// Frame thread only.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Color.h"
#include "foundation/Transform2D.h"
#include "render/glyphs/GlyphAtlas.h"
#include "render/backend/MeshData.h"
#include "render/scene/TextEntity.h"
#include "render/TextPlacement.h"
#include "render/backend/UniformLayouts.h"
#include "render/scene/Matrix4.h"
#include "text/TextLayout.h"

namespace zavra::render {

class RendererFontManager;
class ShapeModel;

class TextEntityLocal final : public TextEntity {
public:
    static constexpr float kVectorModeScale = kTextVectorModeScale;
    // 16-bit indices address 65,536 vertices: four per quad.
    static constexpr uint32_t kMaxQuadsPerBatch = 16384;

    // One vector shape to draw: a glyph outline or a decoration.
    struct VectorShapeData {
        Color color;
        // Where the shape's own units go in the entity; the angle is always 0.
        Transform2D placement;
        // Written by the renderer before each draw.
        TextCanvasUniforms drawParams = IdentityCanvasUniforms();
        std::shared_ptr<ShapeModel> shape;

        static TextCanvasUniforms IdentityCanvasUniforms();
    };
    using ShapeList = std::vector<std::shared_ptr<VectorShapeData>>;

    // The quads of consecutive glyphs of one level that share one atlas
    // texture, in one vertex buffer of the cache. Destroying a batch makes
    // its buffer drop its contents; the cache entry stays until evicted.
    struct AtlasBatch {
        AtlasBatch();
        ~AtlasBatch();
        AtlasBatch(AtlasBatch&& other) noexcept;
        AtlasBatch& operator=(AtlasBatch&& other) noexcept;
        AtlasBatch(const AtlasBatch&) = delete;
        AtlasBatch& operator=(const AtlasBatch&) = delete;

        // Written by the renderer before each draw.
        TextSamplerUniforms drawParams;
        uint64_t vertexBufferId = 0;  // 0: owns no buffer
        // The atlas page texture its quads sample.
        uint64_t textureId = 0;
        uint32_t indexCount = 0;
        // The largest quad width and height, in local units, over the glyphs
        // of the whole build up to and including this batch.
        float maxGlyphWidth = 0.0f;
        float maxGlyphHeight = 0.0f;
        // Where the cache last found the buffer: a hint that spares the
        // drawing code a table lookup (VertexBufferCache::Find).
        mutable uint32_t cacheSlot = ~0u;

    private:
        void DiscardBuffer();
    };
    using BatchList = std::vector<AtlasBatch>;

    explicit TextEntityLocal(SceneLocal* scene);
    ~TextEntityLocal() override;

    // Bounds update, then every cache is dropped.
    void Invalidate() override;
    // Copies the record, then takes the largest glyph scale as the scale
    // factor (kept when the record has no glyphs).
    void SetTextLayout(const Layout& layout) override;
    // Lays the text out with the scene's fonts and shows it.
    void SetStyledText(const Text& text, const CharacterStyleContainer& defaultStyle) override;
    void SetPlainText(const std::string& utf8, const CharacterStyleContainer& style, double width) override;
    // SetStyledText that hands the layout back for queries (the text must
    // outlive it); empty when the scene has no fonts.
    std::optional<text::TextLayout> LayOutText(const Text& text, const CharacterStyleContainer& defaultStyle);

    // Chooses vector or atlas mode for the view and prepares that mode's
    // data; a text without glyphs changes nothing.
    void Update(const ViewDef& view);
    // Whether the last Update chose from the view alone: it asked for no
    // glyph outline and had fonts to draw with.
    bool IsSteady() const { return steady_; }
    // The entity under the view: its matrix, in doubles and as the GPU
    // takes it, and the pixels per local unit (GetScreenScale) it gives.
    using ViewPlacement = PlacedUnderView;
    ViewPlacement PlacementUnder(const ViewDef& view) const;
    // Whether Update under the view (placed as given) would choose what the
    // last one chose (mode, atlas level, glyphs in view) with nothing to
    // build or ask for, making the lookups it makes; a text without glyphs
    // changes nothing.
    bool UpdatesAsLast(const ViewDef& view, const ViewPlacement& placed);

    // The commands the renderer's last draw of the entity queued, for a
    // render it keeps to draw again: the render's serial (0: none) and
    // what each command draws, in queue order.
    struct DrawnCommand {
        const void* uniforms;
        const void* vertexBuffer;
        const void* texture;
        uint32_t firstIndex;
        uint32_t indexCount;
        bool operator==(const DrawnCommand&) const = default;
    };
    // The buffer a shape's level was found in, where the cache held it,
    // and whether the shape queued a command (a level without batches
    // queues none).
    struct ShapeBuffer {
        uint64_t vertexBufferId;
        mutable uint32_t cacheSlot;
        bool queued;
    };
    struct DrawnRecord {
        uint64_t render = 0;
        std::vector<DrawnCommand> commands;
        // The level the shapes were drawn at (-1: none yet), which is all a
        // redraw reads of them: where PrefetchForRedraw looks.
        int level = -1;
        // Each shape's buffer, decorations then glyphs, when every shape
        // was drawn at `level` (else empty), and ShapeModel::ReleaseSerial
        // before the draw: while the serial stays and the cache holds a
        // buffer, the shape's level is that buffer and its batches are
        // those drawn, and a redraw at the level reads neither the shape
        // nor its level.
        std::vector<ShapeBuffer> shapeBuffers;
        uint64_t releases = 0;
    };
    DrawnRecord& GetDrawnRecord() { return drawn_; }
    bool IsVectorMode() const { return vectorMode_; }
    // Pixels per local unit.
    float GetScreenScale(const ViewDef& view) const;
    float GetScaleFactor() const { return scaleFactor_; }

    // Asks for what the text's redraw reads, one pointer deeper at each step
    // (see EntityKindRow::prefetchRedraw): the entity; the commands drawn,
    // the shape lists and the atlas batches; the shapes' records and the
    // batches' cache slots; the shape models.
    void PrefetchForRedraw(int step) const;

    // Background first, then bullets, then underline segments.
    const ShapeList& GetDecorationShapes() const { return decorationShapes_; }
    // The glyphs visible in the last update in vector range.
    const ShapeList& GetVisibleGlyphShapes() const { return visibleGlyphShapes_; }
    // The level chosen by the last update that fell back to the atlas.
    int GetAtlasLevel() const { return atlasLevel_; }
    BatchList& GetAtlasBatches(int level) { return atlasBatches_[static_cast<size_t>(level)]; }
    // Whether every batch of the level samples a page the atlas has now (a
    // page that grew or left while the batches were built leaves batches on
    // a texture on its way out); looks nothing up in the caches.
    bool BatchesOnAtlasPages(int level) const;

private:
    RendererFontManager* Fonts() const;
    void BuildDecorations();
    void BuildVisibleGlyphShapes(const ViewDef& view);
    void EnsureAtlasBatches(int level);
    // Whether the level's batches are there with their buffers and page
    // textures.
    bool AtlasBatchesValid(int level) const;
    // Calls `visit` with the index of each glyph whose cell meets the view.
    template <class Visit>
    void ForEachGlyphInView(const ViewDef& view, Visit&& visit) const;
    void BuildAtlasBatches(int level);
    void ClearCaches();

    float scaleFactor_ = 1.0f;
    std::array<BatchList, GlyphAtlas::kLevelCount> atlasBatches_;
    ShapeList visibleGlyphShapes_;
    // The glyphs of visibleGlyphShapes_, by index in the layout's runs.
    std::vector<uint32_t> visibleGlyphs_;
    DrawnRecord drawn_;
    bool steady_ = false;
    ShapeList decorationShapes_;
    int atlasLevel_ = 0;
    bool vectorMode_ = false;
};

}  // namespace zavra::render
